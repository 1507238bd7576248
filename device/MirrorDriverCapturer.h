#pragma once

#include "device/WindowCapturer.h"

// Captures through the mirror display driver's frame buffer where the driver
// is installed. Driver capture is not available in this build: Initialize
// reports the capturer unusable, so the pin captures through GDI.
class MirrorDriverCapturer : public WindowCapturer
{
  public:
    int Initialize() override { return 0; }
    void Shutdown() override {}
    bool Capture(HWND, const RECT*, BYTE*, const BITMAPINFOHEADER*, bool, bool, int, int) override { return false; }
};
