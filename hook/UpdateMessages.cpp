#include "hook/UpdateMessages.h"

bool changesAppearance(UINT message)
{
    switch (message) {
    case WM_SETFOCUS:
    case WM_ENABLE:
    case WM_SETTEXT:
    case WM_PAINT:
    case WM_SYSCOLORCHANGE:
    case EM_SETSEL:
    case BM_SETCHECK:
    case BM_SETSTATE:
    case WM_KEYUP:
    case WM_CHAR:
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
    case WM_PALETTECHANGED:
        return true;
    default:
        return false;
    }
}

PackedRect packUpdateRect(const RECT& rect)
{
    const auto word = [](LONG value) { return static_cast<DWORD>(static_cast<WORD>(value)); };
    return {static_cast<WPARAM>((word(rect.left) << 16) | word(rect.top)),
            static_cast<LPARAM>((word(rect.right) << 16) | word(rect.bottom))};
}
