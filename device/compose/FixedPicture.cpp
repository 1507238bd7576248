/*
 * Prepares two frame-sized copies of the picture in the frame's own pixel layout, then copies or
 * blends them into bottom-up buffers. prepare runs before each draw and rebuilds both copies only
 * when the format key changes; a format that cannot be drawn is remembered, so later calls return
 * at once. drawFitted copies only the fitted picture's rows or spans, while drawBlended blends the
 * stretched copy over the whole frame.
 */
#include "device/compose/FixedPicture.h"

#include "device/CaptureGeometry.h"

#include <gdiplus.h>

#include <algorithm>
#include <cstring>

FixedPicture::FixedPicture(std::unique_ptr<Gdiplus::Bitmap> picture) : m_picture(std::move(picture))
{
    if (m_picture) {
        // A null picture keeps 0 x 0, which prepare refuses.
        m_pictureW = static_cast<int>(m_picture->GetWidth());
        m_pictureH = static_cast<int>(m_picture->GetHeight());
    }
}

FixedPicture::~FixedPicture() = default;

std::vector<std::uint32_t> FixedPicture::scaled(int width, int height) const
{
    std::vector<std::uint32_t> pixels(static_cast<size_t>(width) * height, 0);
    // The bitmap draws straight into `pixels`, width * 4 bytes per row, so nothing has to be
    // copied out of GDI+.
    Gdiplus::Bitmap target(width, height, width * 4, PixelFormat32bppRGB, reinterpret_cast<BYTE*>(pixels.data()));
    Gdiplus::Graphics graphics(&target);
    // Mirrored edges keep the outermost pixels opaque instead of fading them
    // into whatever lies beyond the picture.
    Gdiplus::ImageAttributes attributes;
    attributes.SetWrapMode(Gdiplus::WrapModeTileFlipXY);
    graphics.DrawImage(m_picture.get(), Gdiplus::Rect(0, 0, width, height), 0, 0, m_pictureW, m_pictureH,
                       Gdiplus::UnitPixel, &attributes);
    return pixels;
}

bool FixedPicture::prepare(const FrameFormat& format)
{
    const BITMAPINFOHEADER& header = format.header;
    // Masks enter the key only for bit-field formats, so masks left over in other formats cause no
    // rebuild.
    Key key = {header.biWidth, header.biHeight, header.biBitCount, header.biCompression, {}};
    if (header.biCompression == BI_BITFIELDS)
        std::memcpy(key.masks, format.masks, sizeof(key.masks));
    if (m_prepared && key == m_key)
        return m_layout.bytesPerPixel != 0;

    // Marked prepared before the checks, so a format that cannot be drawn is not retried on every
    // frame.
    m_prepared = true;
    m_key = key;
    m_layout = PixelLayoutOf(header, format.masks);
    m_fitted.clear();
    m_stretched.clear();
    m_rows = 0;
    m_wholeRows = false;
    if (m_layout.bytesPerPixel == 0 || !m_picture || m_pictureW <= 0 || m_pictureH <= 0 || FrameBytes(header) == 0) {
        // Zero bytes per pixel is what the cached answer above reads as failure.
        m_layout.bytesPerPixel = 0;
        return false;
    }
    const int width = header.biWidth, height = header.biHeight;
    m_stride = static_cast<size_t>(FrameStride(header));
    const size_t bpp = static_cast<size_t>(m_layout.bytesPerPixel);

    // Stretched: scaled row y goes to buffer row y.
    m_stretched.assign(m_stride * height, 0);
    {
        const std::vector<std::uint32_t> rgb = scaled(width, height);
        for (int y = 0; y < height; ++y)
            EncodePixels(&rgb[static_cast<size_t>(y) * width], width, m_layout, &m_stretched[y * m_stride]);
    }

    // Fitted: the part of the scaled picture that falls inside the frame.
    const FitGeometry fit = FitSourceIntoOutput(m_pictureW, m_pictureH, width, height);
    // The fitted rectangle is clipped to the frame: for width 640, xOff 80 and dstW 480, columns
    // 80 to 560 are drawn.
    const int left = std::max(fit.xOff, 0), right = std::min(fit.xOff + fit.dstW, width);
    const int top = std::max(fit.yOff, 0), bottom = std::min(fit.yOff + fit.dstH, height);
    m_fitted.assign(m_stride * height, 0);
    // Bytes outside the clipped rectangle stay zero and unused; an empty intersection leaves
    // m_rows 0, so drawFitted writes nothing.
    if (left < right && top < bottom) {
        const std::vector<std::uint32_t> rgb = scaled(fit.dstW, fit.dstH);
        for (int y = top; y < bottom; ++y)
            EncodePixels(&rgb[static_cast<size_t>(y - fit.yOff) * fit.dstW + (left - fit.xOff)], right - left, m_layout,
                         &m_fitted[y * m_stride + left * bpp]);
        m_firstRow = top;
        m_rows = bottom - top;
        // At 4 bytes per pixel the example above gives m_firstByte 320 and m_spanBytes 1920.
        m_firstByte = left * bpp;
        m_spanBytes = (right - left) * bpp;
        // Spans of full width let drawFitted copy all its rows in one run.
        m_wholeRows = left == 0 && right == width;
    }
    return true;
}

void FixedPicture::drawFitted(const FrameFormat& format, BYTE* buffer)
{
    if (buffer == nullptr || !prepare(format))
        return;
    if (m_wholeRows) {
        // Whole rows: one copy, the rows' padding included.
        const size_t offset = m_firstRow * m_stride;
        std::memcpy(buffer + offset, &m_fitted[offset], m_rows * m_stride);
        return;
    }
    // Narrower spans are copied row by row, leaving the buffer's bytes beside them untouched.
    for (int y = m_firstRow; y < m_firstRow + m_rows; ++y) {
        const size_t offset = y * m_stride + m_firstByte;
        std::memcpy(buffer + offset, &m_fitted[offset], m_spanBytes);
    }
}

void FixedPicture::drawBlended(const FrameFormat& format, BYTE* buffer, unsigned alpha)
{
    if (buffer == nullptr || !prepare(format))
        return;
    const int width = format.header.biWidth;
    if (m_layout.bytesPerPixel != 2) {
        // Every byte blends alike, so the frame is one run (the padding blends with zeros).
        BlendBytes(buffer, m_stretched.data(), m_stretched.size(), alpha);
        return;
    }
    // 16-bit pixels blend row by row over `width` pixels, so each row's padding is left as it is.
    for (int y = 0; y < format.header.biHeight; ++y)
        BlendPixels(buffer + y * m_stride, &m_stretched[y * m_stride], width, m_layout, alpha);
}
