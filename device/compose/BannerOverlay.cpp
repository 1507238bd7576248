/*
 * Blends a scaled banner into the lowest rows of a bottom-up frame buffer. The banner is rescaled
 * through GDI+ only when the frame width changes, then cached as top-row-first ARGB words. Each
 * draw blends those words into the buffer pixel by pixel, weighing the fixed opacity by each
 * banner pixel's own alpha, for 16, 24 or 32 bits per pixel.
 */
#include "device/compose/BannerOverlay.h"

#include "device/FrameTiming.h"

#include <gdiplus.h>

#include <cmath>
#include <cstring>

namespace
{

// Weighted mean in 256ths: alpha 256 gives the source, 0 the target; source 200, target 100 and
// alpha 166 give (33200 + 9000) >> 8 = 164.
inline unsigned mix(unsigned source, unsigned target, unsigned alpha)
{
    return (source * alpha + target * (256 - alpha)) >> 8;
}

} // namespace

// The opacity becomes 256ths: 0.65 gives lround(166.4) = 166.
BannerOverlay::BannerOverlay(Gdiplus::Bitmap* banner, float opacity)
    : m_banner(banner), m_alpha(static_cast<unsigned>(std::lround(opacity * 256.0f)))
{
}

void BannerOverlay::scaleTo(int width)
{
    // State is reset first, and m_width is set even when scaling fails, so draw does not retry for
    // the same width and blends no rows.
    m_width = width;
    m_rows = 0;
    m_scaled.clear();
    if (m_banner == nullptr || width <= 0)
        return;
    const int rows =
        BannerHeight(width, static_cast<int>(m_banner->GetWidth()), static_cast<int>(m_banner->GetHeight()));
    if (rows <= 0)
        return;
    // The Graphics object is destroyed before LockBits, so drawing on the bitmap is finished when
    // its bits are read.
    Gdiplus::Bitmap scaled(width, rows, PixelFormat32bppARGB);
    {
        Gdiplus::Graphics graphics(&scaled);
        graphics.DrawImage(m_banner, 0, 0, width, rows);
    }
    Gdiplus::BitmapData data;
    const Gdiplus::Rect all(0, 0, width, rows);
    if (scaled.LockBits(&all, Gdiplus::ImageLockModeRead, PixelFormat32bppARGB, &data) != Gdiplus::Ok)
        return;
    m_scaled.resize(static_cast<size_t>(width) * rows);
    // Copied row by row through the locked Stride, so m_scaled holds exactly `width` words per
    // row.
    for (int y = 0; y < rows; ++y)
        std::memcpy(&m_scaled[static_cast<size_t>(y) * width], static_cast<const BYTE*>(data.Scan0) + y * data.Stride,
                    static_cast<size_t>(width) * 4);
    scaled.UnlockBits(&data);
    // Set last: only a complete copy makes rows drawable.
    m_rows = rows;
}

void BannerOverlay::draw(const BITMAPINFOHEADER& format, BYTE* buffer)
{
    if (buffer == nullptr || format.biWidth <= 0 || format.biHeight <= 0)
        return;
    // A new width rescales; a failed scale leaves m_rows at 0, so no rows are drawn.
    if (format.biWidth != m_width)
        scaleTo(format.biWidth);
    const int width = m_width;
    // Clipped to the frame height, so a banner taller than the frame writes no row past the
    // buffer.
    const int rows = m_rows < format.biHeight ? m_rows : format.biHeight;
    // The frame's own padding: width 101 at 24 bits gives (2424 + 31) / 32 * 4 = 304 bytes.
    const int stride = ((width * format.biBitCount + 31) / 32) * 4;
    for (int row = 0; row < rows; ++row) {
        // The banner's top row lands on the highest of its buffer rows: upright on screen.
        const std::uint32_t* source = &m_scaled[static_cast<size_t>(m_rows - 1 - row) * width];
        BYTE* target = buffer + static_cast<size_t>(row) * stride;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t s = source[x];
            // The scaled banner's own alpha (soft edges) weighs in too.
            const unsigned alpha = (m_alpha * ((s >> 24) & 0xFF) + 127) / 255;
            const unsigned sr = (s >> 16) & 0xFF, sg = (s >> 8) & 0xFF, sb = s & 0xFF;
            switch (format.biBitCount) {
            case 32:
            case 24: {
                BYTE* p = target + x * (format.biBitCount / 8);
                p[0] = static_cast<BYTE>(mix(sb, p[0], alpha));
                p[1] = static_cast<BYTE>(mix(sg, p[1], alpha));
                p[2] = static_cast<BYTE>(mix(sr, p[2], alpha));
                break;
            }
            case 16: {
                auto* p = reinterpret_cast<std::uint16_t*>(target) + x;
                // The 16-bit pixel is read as 5-6-5, each component widened to 8 bits, blended,
                // then cut back to its bit count.
                const unsigned r = (*p >> 11) << 3, g = ((*p >> 5) & 0x3F) << 2, b = (*p & 0x1F) << 3;
                *p = static_cast<std::uint16_t>(((mix(sr, r, alpha) >> 3) << 11) | ((mix(sg, g, alpha) >> 2) << 5) |
                                                (mix(sb, b, alpha) >> 3));
                break;
            }
            // Any other depth stops the draw at its first pixel, so the buffer stays unchanged.
            default:
                return;
            }
        }
    }
}
