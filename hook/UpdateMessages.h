#pragma once

#include <windows.h>

// Messages after which a window usually looks different.
bool changesAppearance(UINT message);

struct PackedRect {
    WPARAM wParam; // high word left, low word top
    LPARAM lParam; // high word right, low word bottom
};

// The rectangle as posted to the notify thread, each value cut to 16 bits.
PackedRect packUpdateRect(const RECT& rect);
