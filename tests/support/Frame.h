#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

// A captured bottom-up RGB frame with its format, read top-down.
class Frame
{
  public:
    // A buffer for width x height at bitCount bits per pixel (16 means RGB565
    // with bit-field masks), filled with `fill` bytes.
    Frame(int width, int height, int bitCount, BYTE fill = 0);

    BYTE* pixels() { return m_pixels.data(); }
    const std::vector<BYTE>& bytes() const { return m_pixels; }
    // The header followed by room for the bit-field masks.
    const BITMAPINFOHEADER* format() const { return &m_info.header; }
    int width() const { return m_info.header.biWidth; }
    int height() const { return m_info.header.biHeight; }
    int stride() const;

    // The raw pixel value at (x, y), y counted from the top: 0xRRGGBB for 24
    // and 32 bits, the 16-bit word for RGB565.
    std::uint32_t at(int x, int y) const;
    // A 0xRRGGBB colour in this frame's own encoding.
    std::uint32_t encode(COLORREF rgb) const;
    // Splits a raw value into 8-bit components (RGB565 expanded by shifting).
    void components(std::uint32_t value, int& r, int& g, int& b) const;
    // Writes the frame as a .bmp file; false when the file cannot be written.
    bool saveBmp(const wchar_t* path) const;

  private:
    struct Info {
        BITMAPINFOHEADER header;
        DWORD masks[3];
    } m_info;
    std::vector<BYTE> m_pixels;
};
