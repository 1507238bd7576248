/*
 * Builds and reuses a GDI surface shaped exactly like the outgoing frame, so stretching into it
 * also converts pixels. create validates the header, and the constructor makes a DIB section
 * selected into the surface's own memory DC. clearOutside blackens what a capture left uncovered,
 * and copyTo or copyTopRowFirstTo move the finished pixels into the frame buffer after flushing
 * GDI.
 */
#include "device/CaptureSurface.h"

#include <cstring>

namespace
{

const DWORD* masksBehind(const BITMAPINFOHEADER& format)
{
    // Reads three DWORDs straight after the header, so a bit-field header must sit in a block that
    // carries its masks.
    return reinterpret_cast<const DWORD*>(&format + 1);
}

} // namespace

std::unique_ptr<CaptureSurface> CaptureSurface::create(const BITMAPINFOHEADER& format)
{
    if (format.biWidth <= 0 || format.biHeight <= 0)
        return nullptr;
    if (format.biBitCount != 16 && format.biBitCount != 24 && format.biBitCount != 32)
        return nullptr;
    // BI_RGB at 16, 24 or 32 bits passes, and bit fields only at 16 or 32; BI_RGB surfaces keep
    // zero masks.
    if (format.biCompression != BI_RGB && !(format.biCompression == BI_BITFIELDS && format.biBitCount != 24))
        return nullptr;
    static const DWORD none[3] = {};
    std::unique_ptr<CaptureSurface> surface(
        new CaptureSurface(format, format.biCompression == BI_BITFIELDS ? masksBehind(format) : none));
    if (!surface->m_dc || !surface->m_bitmap || surface->m_bits == nullptr)
        return nullptr;
    return surface;
}

CaptureSurface::CaptureSurface(const BITMAPINFOHEADER& header, const DWORD masks[3])
    : m_header(header), m_dc(static_cast<HDC>(nullptr))
{
    std::memcpy(m_masks, masks, sizeof(m_masks));
    // Header followed by masks: the BITMAPINFO layout GDI expects for BI_BITFIELDS, and harmless
    // trailing zeros for BI_RGB.
    struct {
        BITMAPINFOHEADER header;
        DWORD masks[3];
    } info = {};
    info.header = header;
    // A standard biSize puts the masks right after the header, and biSizeImage 0 leaves the size
    // for GDI to work out.
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biPlanes = 1;
    info.header.biSizeImage = 0;
    info.header.biClrUsed = 0;
    info.header.biClrImportant = 0;
    std::memcpy(info.masks, m_masks, sizeof(info.masks));
    if (!m_dc)
        return;
    m_bitmap.reset(
        CreateDIBSection(m_dc.get(), reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, &m_bits, nullptr, 0));
    if (!m_bitmap) {
        m_bits = nullptr;
        return;
    }
    // The DC's previous bitmap is kept so the destructor can select it back.
    m_previous = SelectObject(m_dc.get(), m_bitmap.get());
    // Rows pad to 4 bytes: 641 pixels at 24 bits give ((15384 + 31) / 32) * 4 = 1924 bytes per
    // row.
    m_bytes = static_cast<size_t>(((header.biWidth * header.biBitCount + 31) / 32) * 4) * header.biHeight;
}

CaptureSurface::~CaptureSurface()
{
    // Selecting the old bitmap back frees the section from the DC before m_bitmap, declared after
    // m_dc, is destroyed, since a selected bitmap cannot be deleted.
    if (m_previous && m_previous != HGDI_ERROR)
        SelectObject(m_dc.get(), m_previous);
}

bool CaptureSurface::matches(const BITMAPINFOHEADER& format) const
{
    if (format.biWidth != m_header.biWidth || format.biHeight != m_header.biHeight ||
        format.biBitCount != m_header.biBitCount || format.biCompression != m_header.biCompression)
        return false;
    // Masks matter only for bit-field layouts; BI_RGB headers match on size, depth and compression
    // alone.
    return format.biCompression != BI_BITFIELDS || std::memcmp(masksBehind(format), m_masks, sizeof(m_masks)) == 0;
}

void CaptureSurface::clearOutside(const RECT& covered)
{
    const int w = width(), h = height();
    RECT inside;
    const RECT all = {0, 0, w, h};
    // No overlap with the surface blackens it whole.
    if (!IntersectRect(&inside, &covered, &all)) {
        PatBlt(m_dc.get(), 0, 0, w, h, BLACKNESS);
        return;
    }
    if (inside.top > 0)
        PatBlt(m_dc.get(), 0, 0, w, inside.top, BLACKNESS);
    if (inside.bottom < h)
        PatBlt(m_dc.get(), 0, inside.bottom, w, h - inside.bottom, BLACKNESS);
    // Side strips span only the rows between the top and bottom strips, so no pixel is painted
    // twice; on 640x480, covering {0,60,640,420} paints only the two 60-row bands.
    if (inside.left > 0)
        PatBlt(m_dc.get(), 0, inside.top, inside.left, inside.bottom - inside.top, BLACKNESS);
    if (inside.right < w)
        PatBlt(m_dc.get(), inside.right, inside.top, w - inside.right, inside.bottom - inside.top, BLACKNESS);
}

void CaptureSurface::copyTo(BYTE* pixels) const
{
    // GDI may still be drawing into the section.
    GdiFlush();
    // The destination must hold m_bytes bytes.
    std::memcpy(pixels, m_bits, m_bytes);
}

void CaptureSurface::copyTopRowFirstTo(BYTE* pixels) const
{
    GdiFlush();
    const int rows = height();
    // m_bytes is the padded stride times the height, so this division gives the padded row length.
    const size_t row = m_bytes / static_cast<size_t>(rows);
    const auto* bits = static_cast<const BYTE*>(m_bits);
    // The section is bottom-up: its last row in memory is the picture's top.
    for (int i = 0; i < rows; ++i)
        std::memcpy(pixels + static_cast<size_t>(i) * row, bits + static_cast<size_t>(rows - 1 - i) * row, row);
}
