/*
 * Computes the integer layout of a scaled capture: the fitted picture and its scale, the cursor's
 * source origin and output position, scaled cursor and highlight sizes, and the clipping of a
 * stretched copy to the source's bounds.
 */
#include "device/CaptureGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

FitGeometry FitSourceIntoOutput(int srcW, int srcH, int outW, int outH)
{
    const float ratio = static_cast<float>(srcW) / static_cast<float>(srcH);
    FitGeometry fit = {};
    // 1920x1080 into 640x480: ratio 1.7778, dstH 360, yOff (480 - 360) / 2 = 60; a squarer
    // 1000x900 gives dstH 576 and yOff -48.
    if (srcW > srcH) {
        fit.dstW = outW;
        fit.dstH = static_cast<int>(static_cast<double>(outW) / static_cast<double>(ratio));
        fit.xOff = 0;
        fit.yOff = (outH - fit.dstH) / 2;
    } else {
        // 1080x1920 into 640x480: dstW 480 * 0.5625 = 270, xOff (640 - 270) / 2 = 185.
        fit.dstH = outH;
        fit.dstW = static_cast<int>(static_cast<double>(outH) * static_cast<double>(ratio));
        fit.xOff = (outW - fit.dstW) / 2;
        fit.yOff = 0;
    }
    fit.scale = static_cast<float>(fit.dstW) / static_cast<float>(srcW);
    return fit;
}

POINT CursorTrackingOrigin(POINT cursor, int srcW, int srcH)
{
    // A cursor at (500,400) with a 640x480 area gives the origin (180,160).
    return POINT{cursor.x - srcW / 2, cursor.y - srcH / 2};
}

POINT MapCursorToOutput(POINT cursorInClient, POINT hotspot, POINT srcOrigin, int srcW, int srcH,
                        const FitGeometry& fit)
{
    const auto dx = static_cast<std::uint32_t>(cursorInClient.x - hotspot.x - srcOrigin.x);
    const auto dy = static_cast<std::uint32_t>(cursorInClient.y - hotspot.y - srcOrigin.y);
    // Multiplying before dividing truncates once: with the 1920x1080 fit above, a cursor at
    // (300,200) maps to (100, 60 + 200 * 360 / 1080) = (100,126).
    const std::uint32_t mappedX = dx * static_cast<std::uint32_t>(fit.dstW) / static_cast<std::uint32_t>(srcW);
    const std::uint32_t mappedY = dy * static_cast<std::uint32_t>(fit.dstH) / static_cast<std::uint32_t>(srcH);
    return POINT{static_cast<LONG>(static_cast<std::uint32_t>(fit.xOff) + mappedX),
                 static_cast<LONG>(static_cast<std::uint32_t>(fit.yOff) + mappedY)};
}

int ScaledCursorExtent(int systemExtent, float scale)
{
    // A 32-pixel cursor at scale 0.3333 becomes 10 pixels, and HighlightDiameter gives 16 at that
    // scale.
    return static_cast<int>(static_cast<float>(systemExtent) * scale);
}

int HighlightDiameter(float scale)
{
    return static_cast<int>(static_cast<double>(scale) * 50.0);
}

std::optional<StretchBlit> ClipStretchToSource(const StretchBlit& blit, const RECT& bounds)
{
    const BlitRect& src = blit.src;
    const BlitRect& dst = blit.dst;
    const int left = std::max<int>(src.x, bounds.left);
    const int top = std::max<int>(src.y, bounds.top);
    const int right = std::min<int>(src.x + src.w, bounds.right);
    const int bottom = std::min<int>(src.y + src.h, bounds.bottom);
    // The empty-size check also keeps mapX and mapY from dividing by zero.
    if (left >= right || top >= bottom || src.w <= 0 || src.h <= 0)
        return std::nullopt;

    // Each edge is rounded on its own, and widths are differences of rounded edges, so clipped
    // edges land where they would in the whole picture.
    const auto mapX = [&](int x) {
        return dst.x + static_cast<int>(std::lround(static_cast<double>(x - src.x) * dst.w / src.w));
    };
    const auto mapY = [&](int y) {
        return dst.y + static_cast<int>(std::lround(static_cast<double>(y - src.y) * dst.h / src.h));
    };
    // Source {-100,0,400,300} onto {0,0,200,150} within a 1920x1080 screen gives source
    // {0,0,300,300} and destination {50,0,150,150}.
    const BlitRect clippedDst = {mapX(left), mapY(top), mapX(right) - mapX(left), mapY(bottom) - mapY(top)};
    if (clippedDst.w <= 0 || clippedDst.h <= 0)
        return std::nullopt;
    return StretchBlit{{left, top, right - left, bottom - top}, clippedDst};
}
