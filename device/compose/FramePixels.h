#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>

// How a frame stores one pixel: 2, 3 or 4 bytes, blue first; a 16-bit pixel
// by its bit-field masks (RGB555 when the header names none).
struct PixelLayout {
    int bytesPerPixel; // 0: a layout the composer does not draw into
    DWORD masks[3];    // red, green, blue of 16-bit pixels
    int shifts[3];
    int bits[3];
};

// The layout of frames with `header`; `masks` are the three masks that follow a bit-field header.
PixelLayout PixelLayoutOf(const BITMAPINFOHEADER& header, const DWORD masks[3]);

// Writes `count` 0x00RRGGBB colours as pixels of the layout.
void EncodePixels(const std::uint32_t* rgb, int count, const PixelLayout& layout, BYTE* out);

// Blends `count` pixels of `source` over as many of `target` (both in the
// layout) at `alpha` / 256 of the source, in integer arithmetic.
void BlendPixels(BYTE* target, const BYTE* source, int count, const PixelLayout& layout, unsigned alpha);

// Blends `bytes` bytes of `source` over `target` at `alpha` / 256, byte by
// byte: pixels of 3 or 4 bytes, their padding alike.
void BlendBytes(BYTE* target, const BYTE* source, size_t bytes, unsigned alpha);
