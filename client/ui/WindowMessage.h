#pragma once

#include <windows.h>

// One message as a window procedure receives it.
struct WindowMessage {
    HWND window;
    UINT id;
    WPARAM wParam;
    LPARAM lParam;

    // For WM_COMMAND: the control or menu identifier and the notification code.
    WORD commandId() const { return LOWORD(wParam); }
    WORD notification() const { return HIWORD(wParam); }
    HWND control() const { return reinterpret_cast<HWND>(lParam); }
};
