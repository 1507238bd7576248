#pragma once

#include <windows.h>

// A source of screen pictures for the output pin: one call of Capture fits the
// configured source area into the sample's buffer in the negotiated format.
class WindowCapturer
{
  public:
    virtual ~WindowCapturer() = default;
    // Nonzero when the capturer is usable.
    virtual int Initialize() = 0;
    virtual void Shutdown() = 0;
    // Captures sourceRect of window's client area into pixels, described by
    // format (a bitmap header; its biHeight is positive, rows bottom-up).
    virtual bool Capture(HWND window, const RECT* sourceRect, BYTE* pixels, const BITMAPINFOHEADER* format,
                         bool showCursor, bool highlightCursor, int captureType, int optimization) = 0;
};
