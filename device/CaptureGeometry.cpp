#include "device/CaptureGeometry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

FitGeometry FitSourceIntoOutput(int srcW, int srcH, int outW, int outH)
{
    const float ratio = static_cast<float>(srcW) / static_cast<float>(srcH);
    FitGeometry fit = {};
    if (srcW > srcH) {
        fit.dstW = outW;
        fit.dstH = static_cast<int>(static_cast<double>(outW) / static_cast<double>(ratio));
        fit.xOff = 0;
        fit.yOff = (outH - fit.dstH) / 2;
    } else {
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
    return POINT{cursor.x - srcW / 2, cursor.y - srcH / 2};
}

POINT MapCursorToOutput(POINT cursorInClient, POINT hotspot, POINT srcOrigin, int srcW, int srcH,
                        const FitGeometry& fit)
{
    const auto dx = static_cast<std::uint32_t>(cursorInClient.x - hotspot.x - srcOrigin.x);
    const auto dy = static_cast<std::uint32_t>(cursorInClient.y - hotspot.y - srcOrigin.y);
    const std::uint32_t mappedX = dx * static_cast<std::uint32_t>(fit.dstW) / static_cast<std::uint32_t>(srcW);
    const std::uint32_t mappedY = dy * static_cast<std::uint32_t>(fit.dstH) / static_cast<std::uint32_t>(srcH);
    return POINT{static_cast<LONG>(static_cast<std::uint32_t>(fit.xOff) + mappedX),
                 static_cast<LONG>(static_cast<std::uint32_t>(fit.yOff) + mappedY)};
}

int ScaledCursorExtent(int systemExtent, float scale)
{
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
    if (left >= right || top >= bottom || src.w <= 0 || src.h <= 0)
        return std::nullopt;

    const auto mapX = [&](int x) {
        return dst.x + static_cast<int>(std::lround(static_cast<double>(x - src.x) * dst.w / src.w));
    };
    const auto mapY = [&](int y) {
        return dst.y + static_cast<int>(std::lround(static_cast<double>(y - src.y) * dst.h / src.h));
    };
    const BlitRect clippedDst = {mapX(left), mapY(top), mapX(right) - mapX(left), mapY(bottom) - mapY(top)};
    if (clippedDst.w <= 0 || clippedDst.h <= 0)
        return std::nullopt;
    return StretchBlit{{left, top, right - left, bottom - top}, clippedDst};
}

namespace
{

struct Component {
    int shift;
    int bits;
};

Component componentOf(DWORD mask)
{
    Component c = {0, 0};
    if (mask == 0)
        return c;
    while (!(mask & 1)) {
        mask >>= 1;
        ++c.shift;
    }
    while (mask & 1) {
        mask >>= 1;
        ++c.bits;
    }
    return c;
}

} // namespace

void ConvertBitFields16(BYTE* pixels, int width, int height, int stride, const DWORD fromMasks[3],
                        const DWORD toMasks[3])
{
    Component from[3], to[3];
    for (int i = 0; i < 3; ++i) {
        from[i] = componentOf(fromMasks[i]);
        to[i] = componentOf(toMasks[i]);
    }
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint16_t*>(pixels + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x) {
            std::uint32_t out = 0;
            for (int i = 0; i < 3; ++i) {
                std::uint32_t value = (row[x] & fromMasks[i]) >> from[i].shift;
                if (to[i].bits > from[i].bits)
                    value = (value << (to[i].bits - from[i].bits)) | (value >> (2 * from[i].bits - to[i].bits));
                else
                    value >>= from[i].bits - to[i].bits;
                out |= (value << to[i].shift) & toMasks[i];
            }
            row[x] = static_cast<std::uint16_t>(out);
        }
    }
}
