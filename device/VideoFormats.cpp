/*
 * Computes frame sizes and fills DirectShow format and capability records for uncompressed RGB
 * output sizes. BitmapImageSize and FrameBytes share one row rule: bits per row rounded up to a
 * multiple of 32, in bytes. FrameBytes works in 64-bit values and returns 0 for a header that
 * describes no frame. FillVideoInfo zeroes the whole VIDEOINFO, sets its header through
 * SetBitmapSize, and for 16 bits adds the RGB565 masks to match the BI_BITFIELDS compression that
 * SetBitmapSize chose.
 */
#include "device/VideoFormats.h"

#include <cstring>
#include <sstream>

DWORD BitmapImageSize(LONG width, LONG height, WORD bitCount)
{
    // Example: width 641 at 24 bits is 15384 bits; (15384 + 31) / 32 = 481 words, times 4 gives
    // 1924 bytes per row, then times height.
    return static_cast<DWORD>(((width * bitCount + 31) / 32) * 4 * height);
}

DWORD FrameBytes(const BITMAPINFOHEADER& header)
{
    const long long width = header.biWidth;
    // A negative biHeight marks top-down rows; only the row count matters here.
    const long long rows = header.biHeight < 0 ? -static_cast<long long>(header.biHeight) : header.biHeight;
    if (width <= 0 || rows <= 0 || header.biBitCount == 0)
        return 0;
    const long long stride = ((width * header.biBitCount + 31) / 32) * 4;
    constexpr long long Limit = 0x7FFFFFFF;
    // Tests stride * rows > Limit by dividing first, so the product is formed only once it is
    // known to fit.
    if (stride > Limit / rows)
        return 0;
    return static_cast<DWORD>(stride * rows);
}

const DWORD Rgb565Masks[3] = {0xF800, 0x07E0, 0x001F};

void SetBitmapSize(BITMAPINFOHEADER& header, LONG width, LONG height, WORD bitCount, WORD planes)
{
    header.biSize = sizeof(BITMAPINFOHEADER);
    header.biWidth = width;
    header.biHeight = height;
    header.biPlanes = planes;
    header.biBitCount = bitCount;
    // 16-bit frames use BI_BITFIELDS so the masks in dwBitMasks apply; every other depth is plain
    // BI_RGB.
    header.biCompression = bitCount == 16 ? BI_BITFIELDS : BI_RGB;
    header.biSizeImage = BitmapImageSize(width, height, bitCount);
}

void FillVideoInfo(VIDEOINFO& info, LONG width, LONG height, WORD bitCount, WORD planes, REFERENCE_TIME avgTimePerFrame)
{
    // Zeroing first leaves every field not set below, such as rcSource and rcTarget, at zero.
    std::memset(&info, 0, sizeof(info));
    info.AvgTimePerFrame = avgTimePerFrame;
    SetBitmapSize(info.bmiHeader, width, height, bitCount, planes);
    info.bmiHeader.biClrImportant = 0;
    if (bitCount == 16) {
        // The three masks (12 bytes) go into dwBitMasks, right after the header inside VIDEOINFO.
        std::memcpy(info.dwBitMasks, Rgb565Masks, sizeof(Rgb565Masks));
    }
}

void FillStreamCaps(VIDEO_STREAM_CONFIG_CAPS& caps, LONG width, LONG height, WORD bitCount)
{
    caps.guid = FORMAT_VideoInfo;
    caps.VideoStandard = 0;
    caps.InputSize = {width, height};
    caps.MinCroppingSize = {80, 60};
    caps.MaxCroppingSize = {width, height};
    caps.CropGranularityX = 80;
    caps.CropGranularityY = 60;
    caps.CropAlignX = 0;
    caps.CropAlignY = 0;
    caps.MinOutputSize = {80, 60};
    caps.MaxOutputSize = {width, height};
    caps.OutputGranularityX = 0;
    caps.OutputGranularityY = 0;
    caps.StretchTapsX = 0;
    caps.StretchTapsY = 0;
    caps.ShrinkTapsX = 0;
    caps.ShrinkTapsY = 0;
    // Intervals are in 100-ns units, so frames come between 333333 (about 33 ms) and one second
    // apart.
    caps.MinFrameInterval = 333333;
    caps.MaxFrameInterval = 10000000;
    // Example at 24 bits: minimum 24 * 19200 / 5 = 92160, maximum 24 * 24000000 = 576000000.
    caps.MinBitsPerSecond = bitCount * 19200 / 5;
    caps.MaxBitsPerSecond = bitCount * 24000000;
}

std::string HexResult(HRESULT result)
{
    std::ostringstream out;
    // The cast through ULONG prints the raw bit pattern, so a failure code appears as eight digits
    // and not as a negative number.
    out << std::hex << static_cast<unsigned long>(static_cast<ULONG>(result));
    return out.str();
}
