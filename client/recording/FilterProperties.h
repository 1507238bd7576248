#pragma once

#include <dshow.h>

// Shows the filter's property pages in a modal frame owned by the window,
// captioned with the filter's name. True when the frame was shown; nothing
// is shown without a filter.
bool showFilterProperties(HWND owner, IBaseFilter* filter);
