/*
 * Captures a window area from the mirror driver's mapped frame buffer. Initialize activates the
 * driver at the current screen mode and opens the machine-wide named mutex. Capture checks that
 * the mapping still fits the display mode and stretches the requested area from memory onto a
 * reusable surface. It can then paint a translucent highlight over the cursor with GDI+, and
 * finally copies the picture out. Streaming video, and a mode the mapping cannot hold, go to a GDI
 * capturer that is built on first use.
 */
#include "device/capture/MirrorDriverCapturer.h"

#include "common/GdiHandles.h"
#include "device/CaptureConfiguration.h"
#include "device/CaptureGeometry.h"
#include "device/GDIWindowCapturer.h"
#include "device/capture/DisplayDriverRules.h"

#include <gdiplus.h>

namespace
{

constexpr Gdiplus::ARGB HighlightColour = 0x80FFFF00; // yellow, alpha 128

int RowBytes(int width, int bitsPerPixel)
{
    // DIB rows are padded to 4 bytes: width 1366 at 24 bpp gives (32784+31)/32*4 = 4100 bytes
    // rather than 4098.
    return (width * bitsPerPixel + 31) / 32 * 4;
}

} // namespace

const wchar_t* const MirrorDriverCapturer::UsageMutexName = L"Global\\Tavlo Mirror Driver Capturers";

MirrorDriverCapturer::MirrorDriverCapturer(DisplayDevices& devices) : m_driver(std::make_unique<VIDEODRIVER>(devices))
{
}

MirrorDriverCapturer::~MirrorDriverCapturer()
{
    // Shutdown runs while the driver still exists. The GDI+ objects are released before the
    // surface whose DC they use. The GDI+ session, declared first, is destroyed after all of them.
    Shutdown();
    m_highlightGraphics.reset();
    m_highlightBrush.reset();
    m_surface.reset();
    m_gdi.reset();
    m_driver.reset();
}

int MirrorDriverCapturer::Initialize()
{
    // Without a screen DC the driver gets zero sizes and depth. A zero depth makes the driver take
    // the current mode's depth.
    const HDC screen = CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
    const int width = screen ? GetDeviceCaps(screen, HORZRES) : 0;
    const int height = screen ? GetDeviceCaps(screen, VERTRES) : 0;
    const int depth = screen ? GetDeviceCaps(screen, BITSPIXEL) : 0;
    m_driver->Activate(0, 0, width, height, depth);
    m_driver->EnableCursor();
    if (screen)
        DeleteDC(screen);
    // Held even when the driver is unusable: the mutex counts the capturers.
    if (!m_usage)
        m_usage.reset(CreateMutexW(nullptr, FALSE, UsageMutexName));
    // Returns 1 only when the frame file was mapped.
    return m_driver->ViewBase() && m_driver->FrameBuffer() && m_driver->ChangeArea() ? 1 : 0;
}

void MirrorDriverCapturer::Shutdown()
{
    // Only a capturer that counts itself among the users may be the last one.
    if (!m_usage)
        return;
    m_usage.reset();
    // The open succeeds while another capturer, in any process, still holds a handle to the named
    // mutex. Only when none does is the driver detached.
    const UniqueHandle other(OpenMutexW(MUTEX_ALL_ACCESS, FALSE, UsageMutexName));
    if (!other)
        m_driver->Deactivate();
}

GDIWindowCapturer& MirrorDriverCapturer::gdiCapturer()
{
    if (!m_gdi)
        m_gdi = std::make_unique<GDIWindowCapturer>();
    return *m_gdi;
}

bool MirrorDriverCapturer::prepareSurface(const BITMAPINFOHEADER& format)
{
    // A surface of the same format is reused. Otherwise the Graphics bound to the old surface's DC
    // is dropped before that surface is replaced.
    if (m_surface && m_surface->matches(format))
        return true;
    m_highlightGraphics.reset();
    m_surface = CaptureSurface::create(format);
    if (!m_surface)
        return false;
    // Without a started GDI+ session no Graphics is made, and drawHighlight then does nothing.
    if (m_gdiplus.started()) {
        m_highlightGraphics = std::make_unique<Gdiplus::Graphics>(m_surface->dc());
        if (!m_highlightBrush)
            m_highlightBrush = std::make_unique<Gdiplus::SolidBrush>(Gdiplus::Color(HighlightColour));
    }
    return true;
}

bool MirrorDriverCapturer::frameBufferHolds(int width, int height, int bitsPerPixel) const
{
    // The size is taken in 64 bits. For example, 1920x1080 at 32 bpp needs FrameFileHeaderBytes +
    // 7680*1080 bytes within the mapped size.
    const ULONGLONG needed =
        FrameFileHeaderBytes + static_cast<ULONGLONG>(RowBytes(width, bitsPerPixel)) * static_cast<ULONGLONG>(height);
    return width > 0 && height > 0 && needed <= m_driver->MappedBytes();
}

void MirrorDriverCapturer::drawHighlight(POINT srcOrigin, int srcW, int srcH, int outH, const FitGeometry& fit)
{
    if (!m_highlightGraphics || !m_highlightBrush)
        return;
    CURSORINFO cursor = {};
    cursor.cbSize = sizeof(cursor);
    if (!GetCursorInfo(&cursor))
        return;
    ICONINFO icon = {};
    if (!GetIconInfo(cursor.hCursor, &icon))
        return;
    // Only the hotspot is needed, so the bitmaps that GetIconInfo created are deleted at once.
    DeleteObject(icon.hbmColor);
    DeleteObject(icon.hbmMask);
    const POINT centre = MirrorHighlightCentre(
        cursor.ptScreenPos, POINT{static_cast<LONG>(icon.xHotspot), static_cast<LONG>(icon.yHotspot)},
        SIZE{GetSystemMetrics(SM_CXCURSOR), GetSystemMetrics(SM_CYCURSOR)}, srcOrigin, srcW, srcH, outH, fit);
    const int diameter = HighlightDiameter(fit.scale);
    // GdiFlush completes the GDI stretch on the surface before GDI+ draws over it. The synchronous
    // flush completes the ellipse before the pixels are copied out.
    GdiFlush();
    m_highlightGraphics->FillEllipse(m_highlightBrush.get(), static_cast<int>(centre.x) - diameter / 2,
                                     static_cast<int>(centre.y) - diameter / 2, diameter, diameter);
    m_highlightGraphics->Flush(Gdiplus::FlushIntentionSync);
}

bool MirrorDriverCapturer::Capture(HWND window, const RECT* sourceRect, BYTE* pixels, const BITMAPINFOHEADER* format,
                                   bool showCursor, bool highlightCursor, int captureType, int optimization)
{
    // Video overlays and players are not in the driver's picture.
    if (captureType == CaptureType::StreamingVideo)
        return gdiCapturer().Capture(window, sourceRect, pixels, format, showCursor, highlightCursor, captureType,
                                     optimization);
    if (m_driver->FrameBuffer() == nullptr || !IsWindow(window))
        return false;
    if (sourceRect == nullptr || pixels == nullptr || format == nullptr)
        return false;
    RECT outer;
    if (!GetWindowRect(window, &outer))
        return false;
    const int srcW = sourceRect->right - sourceRect->left;
    const int srcH = sourceRect->bottom - sourceRect->top;
    const int outW = format->biWidth;
    const int outH = format->biHeight;
    // An empty source area has no proportions to keep.
    if (srcW <= 0 || srcH <= 0 || outW <= 0 || outH <= 0)
        return false;

    const WindowDC windowDC(window);
    if (!windowDC)
        return false;
    const int depth = GetDeviceCaps(windowDC.get(), BITSPIXEL);
    const int width = GetDeviceCaps(windowDC.get(), HORZRES);
    // The window DC reports the current display mode, which is checked against the frame file
    // mapped at Initialize.
    const int height = GetDeviceCaps(windowDC.get(), VERTRES);
    // The frame file was sized for the mode of the initialisation: after a
    // mode change, or from a short file, the screen comes through GDI.
    if (!frameBufferHolds(width, height, depth))
        return gdiCapturer().Capture(window, sourceRect, pixels, format, showCursor, highlightCursor, captureType,
                                     optimization);
    if (!prepareSurface(*format))
        return true;

    // The buffer holds the top screen row first; described as bottom-up, the
    // source rectangle selects the right screen rows and the picture lands
    // upside down, which the copy into the bottom-up frame turns upright.
    BITMAPINFOHEADER frameBuffer = {};
    frameBuffer.biSize = sizeof(BITMAPINFOHEADER);
    frameBuffer.biWidth = width;
    frameBuffer.biHeight = height;
    frameBuffer.biPlanes = 1;
    frameBuffer.biBitCount = static_cast<WORD>(depth);
    frameBuffer.biCompression = BI_RGB;
    frameBuffer.biSizeImage = static_cast<DWORD>(RowBytes(width, depth) * height);

    HDC target = m_surface->dc();
    SetStretchBltMode(target, optimization == CaptureOptimization::BestQuality ? HALFTONE : COLORONCOLOR);
    // sourceRect is relative to the window, so adding the window's screen origin gives the area in
    // screen, and so frame buffer, coordinates. Cursor tracking uses an area around the pointer
    // instead, or the screen origin when the pointer position cannot be read.
    POINT srcOrigin = {sourceRect->left + outer.left, sourceRect->top + outer.top};
    if (captureType == CaptureType::CursorTracking) {
        POINT cursor;
        srcOrigin = GetCursorPos(&cursor) ? CursorTrackingOrigin(cursor, srcW, srcH) : POINT{0, 0};
    }
    const FitGeometry fit = FitSourceIntoOutput(srcW, srcH, outW, outH);
    m_surface->clearOutside(RECT{fit.xOff, fit.yOff, fit.xOff + fit.dstW, fit.yOff + fit.dstH});
    StretchDIBits(target, fit.xOff, fit.yOff, fit.dstW, fit.dstH, srcOrigin.x, srcOrigin.y, srcW, srcH,
                  m_driver->FrameBuffer(), reinterpret_cast<const BITMAPINFO*>(&frameBuffer), DIB_RGB_COLORS, SRCCOPY);

    // The driver draws the pointer into the frames that follow.
    if (showCursor)
        m_driver->EnableCursor();
    else
        m_driver->DisableCursor();
    // Drawn after the stretch so it lies over the picture, and before the copy so it appears in
    // the output.
    if (highlightCursor)
        drawHighlight(srcOrigin, srcW, srcH, outH, fit);
    m_surface->copyTopRowFirstTo(pixels);
    return true;
}
