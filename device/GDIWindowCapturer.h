#pragma once

#include "device/CaptureSurface.h"
#include "device/WindowCapturer.h"
#include "device/compose/GdiplusSession.h"

#include <memory>

namespace Gdiplus
{
class Graphics;
class SolidBrush;
} // namespace Gdiplus

// Copies the source area out of a window's device context with GDI, scaled
// into the output, and draws the cursor and its highlight itself. The picture
// is painted into a surface kept per format, so a frame creates no GDI object.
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
    bool prepareSurface(const BITMAPINFOHEADER& format);

    GdiplusSession m_gdiplus; // for the highlight; outlives the objects below
    std::unique_ptr<CaptureSurface> m_surface;
    std::unique_ptr<Gdiplus::Graphics> m_highlightGraphics; // on the surface
    std::unique_ptr<Gdiplus::SolidBrush> m_highlightBrush;
};
