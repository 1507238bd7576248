#pragma once

#include <windows.h>

#include <dshow.h>

#include <string>

// Sizes and fields of the uncompressed RGB formats the device offers.

// Bytes of one bottom-up frame: rows padded to 4 bytes.
DWORD BitmapImageSize(LONG width, LONG height, WORD bitCount);

// Bytes of the frame a bitmap header describes: the row stride (padded to 4
// bytes) times the number of rows, whatever biSizeImage claims. 0 for a header
// that describes no frame (no width or rows, no bits, or beyond 2 GiB).
DWORD FrameBytes(const BITMAPINFOHEADER& header);

// The bit-field masks of the device's 16-bit frames (RGB565).
extern const DWORD Rgb565Masks[3];

// Fills a zeroed VIDEOINFO for one output size in the screen's layout: 16-bit
// frames are RGB565 with their bit-field masks, others plain RGB.
void FillVideoInfo(VIDEOINFO& info, LONG width, LONG height, WORD bitCount, WORD planes,
                   REFERENCE_TIME avgTimePerFrame);

// The bitmap header fields of one output size, leaving the rest of the header alone.
void SetBitmapSize(BITMAPINFOHEADER& header, LONG width, LONG height, WORD bitCount, WORD planes);

// The capabilities the device reports for one output size.
void FillStreamCaps(VIDEO_STREAM_CONFIG_CAPS& caps, LONG width, LONG height, WORD bitCount);

// An HRESULT as lower-case hexadecimal digits without prefix or padding.
std::string HexResult(HRESULT result);
