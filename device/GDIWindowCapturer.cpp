#include "device/GDIWindowCapturer.h"

#include "common/GdiHandles.h"
#include "device/CaptureConfiguration.h"
#include "device/CaptureGeometry.h"

#include <gdiplus.h>

#include <cstring>

namespace
{

constexpr DWORD SrcCopyWithLayeredWindows = SRCCOPY | CAPTUREBLT; // 0x40CC0020
constexpr Gdiplus::ARGB HighlightColour = 0x80FFFF00;             // yellow, alpha 128

// Copies the source area into the surface, black around it. An area that
// reaches past the source device (cursor tracking near a screen edge) copies
// its visible part to where it belongs in the whole picture; the rest is
// black. Some drivers give nothing at all for a source that is not entirely
// inside.
void stretchVisiblePart(HDC source, CaptureSurface& target, const StretchBlit& blit)
{
    RECT bounds;
    const RECT wanted = {blit.src.x, blit.src.y, blit.src.x + blit.src.w, blit.src.y + blit.src.h};
    RECT inside;
    std::optional<StretchBlit> visible = blit;
    if (GetClipBox(source, &bounds) != ERROR &&
        !(IntersectRect(&inside, &wanted, &bounds) && EqualRect(&inside, &wanted)))
        visible = ClipStretchToSource(blit, bounds);
    if (!visible) {
        target.clearOutside(RECT{0, 0, 0, 0});
        return;
    }
    target.clearOutside(
        RECT{visible->dst.x, visible->dst.y, visible->dst.x + visible->dst.w, visible->dst.y + visible->dst.h});
    StretchBlt(target.dc(), visible->dst.x, visible->dst.y, visible->dst.w, visible->dst.h, source, visible->src.x,
               visible->src.y, visible->src.w, visible->src.h, SrcCopyWithLayeredWindows);
}

// Types 4 and 5 name the chosen window's whole rectangle, counted from its
// outer top-left corner; the others an area of the window's client area.
bool capturesWholeWindow(int captureType)
{
    return captureType == CaptureType::Window || captureType == CaptureType::StreamingVideo;
}

void drawCursor(HWND window, bool wholeWindow, HDC target, POINT srcOrigin, int srcW, int srcH, const FitGeometry& fit,
                Gdiplus::Graphics* highlight, Gdiplus::Brush* brush)
{
    CURSORINFO cursor = {};
    cursor.cbSize = sizeof(cursor);
    if (!GetCursorInfo(&cursor))
        return;
    ICONINFO icon = {};
    if (!GetIconInfo(cursor.hCursor, &icon))
        return;
    const GdiObject<HBITMAP> colour(icon.hbmColor);
    const GdiObject<HBITMAP> mask(icon.hbmMask);

    POINT position = cursor.ptScreenPos;
    if (wholeWindow) {
        RECT outer;
        if (!GetWindowRect(window, &outer))
            return;
        position.x -= outer.left;
        position.y -= outer.top;
    } else {
        ScreenToClient(window, &position);
    }
    const POINT hotspot = {static_cast<LONG>(icon.xHotspot), static_cast<LONG>(icon.yHotspot)};
    const POINT at = MapCursorToOutput(position, hotspot, srcOrigin, srcW, srcH, fit);

    DrawIconEx(target, at.x, at.y, cursor.hCursor, ScaledCursorExtent(GetSystemMetrics(SM_CXCURSOR), fit.scale),
               ScaledCursorExtent(GetSystemMetrics(SM_CYCURSOR), fit.scale), 0, nullptr, DI_NORMAL);

    if (highlight && brush) {
        // The icon went through GDI; the circle goes over it.
        GdiFlush();
        const int diameter = HighlightDiameter(fit.scale);
        highlight->FillEllipse(brush, at.x - diameter / 2, at.y - diameter / 2, diameter, diameter);
        highlight->Flush(Gdiplus::FlushIntentionSync);
    }
}

} // namespace

GDIWindowCapturer::GDIWindowCapturer() = default;

// The GDI+ objects go before the session that serves them.
GDIWindowCapturer::~GDIWindowCapturer()
{
    m_highlightGraphics.reset();
    m_highlightBrush.reset();
    m_surface.reset();
}

int GDIWindowCapturer::Initialize()
{
    return 1;
}

void GDIWindowCapturer::Shutdown()
{
}

bool GDIWindowCapturer::prepareSurface(const BITMAPINFOHEADER& format)
{
    if (m_surface && m_surface->matches(format))
        return true;
    m_highlightGraphics.reset();
    m_surface = CaptureSurface::create(format);
    if (!m_surface)
        return false;
    if (m_gdiplus.started()) {
        m_highlightGraphics = std::make_unique<Gdiplus::Graphics>(m_surface->dc());
        if (!m_highlightBrush)
            m_highlightBrush = std::make_unique<Gdiplus::SolidBrush>(Gdiplus::Color(HighlightColour));
    }
    return true;
}

bool GDIWindowCapturer::Capture(HWND window, const RECT* sourceRect, BYTE* pixels, const BITMAPINFOHEADER* format,
                                bool showCursor, bool highlightCursor, int captureType, int optimization)
{
    if (!IsWindow(window) || sourceRect == nullptr || pixels == nullptr || format == nullptr)
        return false;
    const int srcW = sourceRect->right - sourceRect->left;
    const int srcH = sourceRect->bottom - sourceRect->top;
    // An empty or inverted source area has no proportions to keep.
    if (srcW <= 0 || srcH <= 0)
        return false;
    const int outW = format->biWidth;
    const int outH = format->biHeight;
    if (outW <= 0 || outH <= 0)
        return false;

    POINT srcOrigin = {sourceRect->left, sourceRect->top};
    if (captureType == CaptureType::CursorTracking) {
        POINT cursor;
        srcOrigin = GetCursorPos(&cursor) ? CursorTrackingOrigin(cursor, srcW, srcH) : POINT{0, 0};
    }
    const FitGeometry fit = FitSourceIntoOutput(srcW, srcH, outW, outH);

    // The whole window is copied from the screen where the window lies, so
    // its caption and borders come with it exactly as the viewer sees them.
    const bool wholeWindow = capturesWholeWindow(captureType);
    POINT blitOrigin = srcOrigin;
    if (wholeWindow) {
        RECT outer;
        if (!GetWindowRect(window, &outer))
            return false;
        blitOrigin.x += outer.left;
        blitOrigin.y += outer.top;
    }
    const WindowDC source(wholeWindow ? GetDesktopWindow() : window);
    if (!source)
        return false;
    if (!prepareSurface(*format))
        return false;
    HDC target = m_surface->dc();
    SetStretchBltMode(target, optimization == CaptureOptimization::BestQuality ? HALFTONE : COLORONCOLOR);
    stretchVisiblePart(source.get(), *m_surface,
                       StretchBlit{{blitOrigin.x, blitOrigin.y, srcW, srcH}, {fit.xOff, fit.yOff, fit.dstW, fit.dstH}});
    if (showCursor)
        drawCursor(window, wholeWindow, target, srcOrigin, srcW, srcH, fit,
                   highlightCursor ? m_highlightGraphics.get() : nullptr, m_highlightBrush.get());
    m_surface->copyTo(pixels);
    return true;
}
