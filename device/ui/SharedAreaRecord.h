#pragma once

#include <windows.h>

// What is shared, as the first six values of the device's configuration:
// the window (its 32-bit value), the rectangle and the capture type.
struct SharedAreaRecord {
    DWORD window;
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
    LONG captureType;
};
static_assert(sizeof(SharedAreaRecord) == 24, "six 32-bit values");
