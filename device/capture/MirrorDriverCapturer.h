#pragma once

#include "common/UniqueHandle.h"
#include "device/CaptureGeometry.h"
#include "device/CaptureSurface.h"
#include "device/WindowCapturer.h"
#include "device/capture/VIDEODRIVER.h"
#include "device/compose/GdiplusSession.h"

#include <memory>

class GDIWindowCapturer;

namespace Gdiplus
{
class Graphics;
class SolidBrush;
} // namespace Gdiplus

// Captures from the mirror display driver's frame buffer where the driver is
// installed: one stretch from memory per frame, the mouse pointer drawn by the
// driver itself. Streaming video goes through GDI. Every initialised capturer
// in any process holds the machine-wide usage mutex; the last one to go
// detaches the driver.
class MirrorDriverCapturer : public WindowCapturer
{
  public:
    static const wchar_t* const UsageMutexName;

    explicit MirrorDriverCapturer(DisplayDevices& devices = PlatformDisplayDevices());
    ~MirrorDriverCapturer() override;
    MirrorDriverCapturer(const MirrorDriverCapturer&) = delete;
    MirrorDriverCapturer& operator=(const MirrorDriverCapturer&) = delete;

    int Initialize() override;
    void Shutdown() override;
    bool Capture(HWND window, const RECT* sourceRect, BYTE* pixels, const BITMAPINFOHEADER* format, bool showCursor,
                 bool highlightCursor, int captureType, int optimization) override;

    const VIDEODRIVER& Driver() const { return *m_driver; }

  private:
    bool prepareSurface(const BITMAPINFOHEADER& format);
    GDIWindowCapturer& gdiCapturer();
    // Whether the frame buffer holds a whole picture of that display mode.
    bool frameBufferHolds(int width, int height, int bitsPerPixel) const;
    void drawHighlight(POINT srcOrigin, int srcW, int srcH, int outH, const FitGeometry& fit);

    GdiplusSession m_gdiplus;
    std::unique_ptr<VIDEODRIVER> m_driver;
    UniqueHandle m_usage;
    std::unique_ptr<GDIWindowCapturer> m_gdi; // streaming video, and a frame buffer of another mode
    std::unique_ptr<CaptureSurface> m_surface;
    std::unique_ptr<Gdiplus::Graphics> m_highlightGraphics; // on the surface
    std::unique_ptr<Gdiplus::SolidBrush> m_highlightBrush;
};
