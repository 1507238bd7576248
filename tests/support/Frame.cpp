/*
 * Holds one uncompressed frame as a BITMAPINFOHEADER, three RGB565 masks and a byte buffer stored
 * bottom-up with rows padded to 4 bytes; at reads it top-down, encode and components convert
 * between 0xRRGGBB colours and the frame's pixel format, and saveBmp writes header and bytes to a
 * .bmp file.
 */
#include "tests/support/Frame.h"

#include <cstdio>

Frame::Frame(int width, int height, int bitCount, BYTE fill) : m_info{}
{
    BITMAPINFOHEADER& h = m_info.header;
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biBitCount = static_cast<WORD>(bitCount);
    // 16-bit frames need BI_BITFIELDS with the masks below to mean 5-6-5; 24 and 32 bits use
    // BI_RGB.
    h.biCompression = bitCount == 16 ? BI_BITFIELDS : BI_RGB;
    h.biSizeImage = static_cast<DWORD>(stride() * height);
    if (bitCount == 16) {
        m_info.masks[0] = 0xF800;
        m_info.masks[1] = 0x07E0;
        m_info.masks[2] = 0x001F;
    }
    m_pixels.assign(h.biSizeImage, fill);
}

int Frame::stride() const
{
    // Rounds each row up to whole 32-bit words: width 3 at 24 bits gives (72 + 31) / 32 = 3 words,
    // a 12-byte stride for 9 bytes of pixels.
    return ((m_info.header.biWidth * m_info.header.biBitCount + 31) / 32) * 4;
}

std::uint32_t Frame::at(int x, int y) const
{
    // Rows are stored bottom-up, so y = 0 reads the last stored row.
    const BYTE* row = m_pixels.data() + static_cast<size_t>(height() - 1 - y) * stride();
    switch (m_info.header.biBitCount) {
    case 16:
        return static_cast<std::uint32_t>(row[x * 2] | (row[x * 2 + 1] << 8));
    case 24:
        return static_cast<std::uint32_t>(row[x * 3] | (row[x * 3 + 1] << 8) | (row[x * 3 + 2] << 16));
    default:
        return static_cast<std::uint32_t>(row[x * 4] | (row[x * 4 + 1] << 8) | (row[x * 4 + 2] << 16));
    }
}

std::uint32_t Frame::encode(COLORREF rgb) const
{
    const std::uint32_t r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    if (m_info.header.biBitCount == 16)
        return ((r >> 3) << 11) | ((g >> 2) << 5) | (b >> 3);
    return (r << 16) | (g << 8) | b;
}

void Frame::components(std::uint32_t value, int& r, int& g, int& b) const
{
    if (m_info.header.biBitCount == 16) {
        r = static_cast<int>((value >> 11) & 0x1F) << 3;
        g = static_cast<int>((value >> 5) & 0x3F) << 2;
        b = static_cast<int>(value & 0x1F) << 3;
        return;
    }
    r = static_cast<int>((value >> 16) & 0xFF);
    g = static_cast<int>((value >> 8) & 0xFF);
    b = static_cast<int>(value & 0xFF);
}

bool Frame::saveBmp(const wchar_t* path) const
{
    // The masks are written only for 16-bit frames, matching the pixel data offset in bfOffBits.
    const DWORD headerSize = sizeof(BITMAPINFOHEADER) + (m_info.header.biBitCount == 16 ? sizeof(m_info.masks) : 0);
    BITMAPFILEHEADER file = {};
    file.bfType = 0x4D42; // "BM"
    file.bfOffBits = sizeof(file) + headerSize;
    file.bfSize = file.bfOffBits + static_cast<DWORD>(m_pixels.size());
    FILE* out = _wfopen(path, L"wb");
    if (!out)
        return false;
    const bool written = fwrite(&file, sizeof(file), 1, out) == 1 && fwrite(&m_info, headerSize, 1, out) == 1 &&
                         fwrite(m_pixels.data(), m_pixels.size(), 1, out) == 1;
    // The file is closed even after a failed write; success needs every write and the close to
    // succeed.
    return fclose(out) == 0 && written;
}
