#pragma once

#include <windows.h>

#include <strmif.h>

#include "device/VideoFormats.h"

#include <cstddef>
#include <cstdint>

// The negotiated format of the frames: the bitmap header with the three
// bit-field masks right behind it (a capturer handed the header reads them
// there), and the frame time.
struct FrameFormat {
    BITMAPINFOHEADER header;
    DWORD masks[3];
    REFERENCE_TIME avgTimePerFrame;
    bool valid;
};
static_assert(offsetof(FrameFormat, masks) == sizeof(BITMAPINFOHEADER), "the masks follow the header");

// Bytes of one row of a bottom-up RGB frame: padded to a multiple of 4.
inline std::int64_t FrameStride(const BITMAPINFOHEADER& header)
{
    return ((static_cast<std::int64_t>(header.biWidth) * header.biBitCount + 31) / 32) * 4;
}
