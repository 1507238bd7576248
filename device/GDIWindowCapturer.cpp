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

// A bitmap header with room for the largest colour table or the three
// bit-field masks: the copy writes them, and never past the caller's header.
struct BitmapInfoWithColours {
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];
};

// Copies the source area into the output. An area that reaches past the
// source device (cursor tracking near a screen edge) copies its visible part
// to where it belongs in the whole picture; the rest stays black. Some
// drivers give nothing at all for a source that is not entirely inside.
void stretchVisiblePart(HDC source, HDC target, const StretchBlit& blit)
{
    RECT bounds;
    const RECT wanted = {blit.src.x, blit.src.y, blit.src.x + blit.src.w, blit.src.y + blit.src.h};
    RECT inside;
    if (GetClipBox(source, &bounds) == ERROR ||
        (IntersectRect(&inside, &wanted, &bounds) && EqualRect(&inside, &wanted))) {
        StretchBlt(target, blit.dst.x, blit.dst.y, blit.dst.w, blit.dst.h, source, blit.src.x, blit.src.y, blit.src.w,
                   blit.src.h, SrcCopyWithLayeredWindows);
        return;
    }
    if (const std::optional<StretchBlit> visible = ClipStretchToSource(blit, bounds))
        StretchBlt(target, visible->dst.x, visible->dst.y, visible->dst.w, visible->dst.h, source, visible->src.x,
                   visible->src.y, visible->src.w, visible->src.h, SrcCopyWithLayeredWindows);
}

void drawCursor(HWND window, HDC target, POINT srcOrigin, int srcW, int srcH, const FitGeometry& fit,
                bool highlightCursor)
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
    ScreenToClient(window, &position);
    const POINT hotspot = {static_cast<LONG>(icon.xHotspot), static_cast<LONG>(icon.yHotspot)};
    const POINT at = MapCursorToOutput(position, hotspot, srcOrigin, srcW, srcH, fit);

    DrawIconEx(target, at.x, at.y, cursor.hCursor, ScaledCursorExtent(GetSystemMetrics(SM_CXCURSOR), fit.scale),
               ScaledCursorExtent(GetSystemMetrics(SM_CYCURSOR), fit.scale), 0, nullptr, DI_NORMAL);

    if (highlightCursor) {
        Gdiplus::Graphics graphics(target);
        Gdiplus::SolidBrush brush{Gdiplus::Color(HighlightColour)};
        const int diameter = HighlightDiameter(fit.scale);
        graphics.FillEllipse(&brush, at.x - diameter / 2, at.y - diameter / 2, diameter, diameter);
    }
}

} // namespace

GDIWindowCapturer::GDIWindowCapturer()
{
    Gdiplus::GdiplusStartupInput input; // version 1, no debug callback, background thread on
    Gdiplus::GdiplusStartup(&m_gdiplusToken, &input, nullptr);
}

GDIWindowCapturer::~GDIWindowCapturer()
{
    if (m_gdiplusToken != 0)
        Gdiplus::GdiplusShutdown(m_gdiplusToken);
}

int GDIWindowCapturer::Initialize()
{
    return 1;
}

void GDIWindowCapturer::Shutdown()
{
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

    POINT srcOrigin = {sourceRect->left, sourceRect->top};
    if (captureType == CaptureType::CursorTracking) {
        POINT cursor;
        srcOrigin = GetCursorPos(&cursor) ? CursorTrackingOrigin(cursor, srcW, srcH) : POINT{0, 0};
    }
    const FitGeometry fit = FitSourceIntoOutput(srcW, srcH, outW, outH);

    const WindowDC source(window);
    if (!source)
        return false;
    const MemoryDC memory(source.get());
    if (!memory)
        return false;
    const GdiObject<HBITMAP> bitmap(CreateCompatibleBitmap(source.get(), outW, outH));
    if (!bitmap)
        return false;
    {
        const SelectedObject selected(memory.get(), bitmap.get());
        SetStretchBltMode(memory.get(), optimization == CaptureOptimization::BestQuality ? HALFTONE : COLORONCOLOR);
        stretchVisiblePart(
            source.get(), memory.get(),
            StretchBlit{{srcOrigin.x, srcOrigin.y, srcW, srcH}, {fit.xOff, fit.yOff, fit.dstW, fit.dstH}});
        if (showCursor)
            drawCursor(window, memory.get(), srcOrigin, srcW, srcH, fit, highlightCursor);
    }

    BitmapInfoWithColours info = {};
    info.header = *format;
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    // A bit-field format carries its three masks right after the header; they
    // choose the layout (RGB565 or RGB555) of the copied pixels.
    if (format->biCompression == BI_BITFIELDS)
        std::memcpy(info.colours, format + 1, 3 * sizeof(DWORD));
    const int lines = GetDIBits(source.get(), bitmap.get(), 0, static_cast<UINT>(outH), pixels,
                                reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS);
    if (lines <= 0)
        return false;
    // Some drivers deliver 16-bit pixels in their own bit-field layout and
    // report it in the masks; bring them into the layout the format asks for.
    if (format->biCompression == BI_BITFIELDS && format->biBitCount == 16) {
        const auto* wanted = reinterpret_cast<const DWORD*>(format + 1);
        const auto* delivered = reinterpret_cast<const DWORD*>(info.colours);
        if (std::memcmp(wanted, delivered, 3 * sizeof(DWORD)) != 0 && delivered[0] && delivered[1] && delivered[2])
            ConvertBitFields16(pixels, outW, lines, ((outW * 16 + 31) / 32) * 4, delivered, wanted);
    }
    return true;
}
