#pragma once

#include <windows.h>

// The dialog framework's module state: the window class of the ActiveX host,
// which dialogs with a browser pane need before they are created.
bool initializeUiModule(HINSTANCE instance);
void releaseUiModule(HINSTANCE instance);
