#pragma once

#include "device/WindowCapturer.h"

// Copies the source area out of a window's device context with GDI, scaled
// into the output, and draws the cursor and its highlight itself.
class GDIWindowCapturer : public WindowCapturer
{
  public:
    GDIWindowCapturer();
    ~GDIWindowCapturer() override;
    GDIWindowCapturer(const GDIWindowCapturer&) = delete;
    GDIWindowCapturer& operator=(const GDIWindowCapturer&) = delete;

    int Initialize() override;
    void Shutdown() override;
    bool Capture(HWND window, const RECT* sourceRect, BYTE* pixels, const BITMAPINFOHEADER* format, bool showCursor,
                 bool highlightCursor, int captureType, int optimization) override;

  private:
    ULONG_PTR m_gdiplusToken = 0;
};
