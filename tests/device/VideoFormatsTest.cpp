/*
 * Checks the DirectShow video format helpers: bitmap sizes with rows padded to four bytes, a
 * frame's byte count taken from its header alone, the filling of VIDEOINFO and stream
 * capabilities, and the printing of an HRESULT in hex.
 */
#include "device/VideoFormats.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

TEST(BitmapImageSize, RowsArePaddedToFourBytes)
{
    EXPECT_EQ(BitmapImageSize(640, 480, 32), 1228800u);
    // 1366 pixels of 24 bits are 32784 bits, or 4098 bytes, padded up to 4100; times 768 rows this
    // gives 3148800.
    EXPECT_EQ(BitmapImageSize(1366, 768, 24), 3148800u); // 4100 bytes a row
    EXPECT_EQ(BitmapImageSize(1366, 768, 16), 2098176u); // 2732 bytes a row
    // 161 × 3 = 483 bytes, padded to 484 for the single row.
    EXPECT_EQ(BitmapImageSize(161, 1, 24), 484u);
}

TEST(FrameBytes, FromTheHeaderNotFromItsSizeField)
{
    const struct {
        LONG width, height;
        WORD bits;
        DWORD sizeImage;
        DWORD bytes;
    } cases[] = {
        {640, 480, 32, 0, 1228800},           // biSizeImage 0 is legal for RGB
        {640, 480, 32, 1000, 1228800},        // a too small claim does not shrink the frame
        {1366, 768, 24, 0, 3148800},          // rows padded to 4 bytes
        {640, -480, 32, 0, 1228800},          // top-down frames have as many rows
        {0, 480, 32, 0, 0},                   // no width
        {640, 0, 32, 0, 0},                   // no rows
        {640, 480, 0, 0, 0},                  // no bits
        {-640, 480, 32, 0, 0},                // negative width
        {0x7FFFFFFF, 0x7FFFFFFF, 32, 0, 0},   // beyond what a buffer can hold
        {65536, 65536, 32, 0, 0},             // 16 GiB
    };
    // Each case fills an RGB header that claims the given biSizeImage. A width, height or bit
    // count of zero, or a negative width, must give 0, and so must a size past what a DWORD can
    // hold (65536 × 65536 × 4 bytes). A negative height counts by its magnitude.
    for (const auto& c : cases) {
        BITMAPINFOHEADER h = {sizeof(h), c.width, c.height, 1, c.bits, BI_RGB, c.sizeImage, 0, 0, 0, 0};
        EXPECT_EQ(FrameBytes(h), c.bytes) << c.width << " x " << c.height << " x " << c.bits;
    }
}

TEST(FillVideoInfo, TrueColourFormat)
{
    VIDEOINFO info;
    // Filling with 0xCD first shows that FillVideoInfo sets every field checked below rather than
    // leaving it as it found it.
    std::memset(&info, 0xCD, sizeof(info));
    FillVideoInfo(info, 640, 480, 32, 1, 666666);
    EXPECT_EQ(sizeof(VIDEOINFO), 1128u);
    EXPECT_EQ(info.AvgTimePerFrame, 666666);
    EXPECT_TRUE(IsRectEmpty(&info.rcSource));
    EXPECT_TRUE(IsRectEmpty(&info.rcTarget));
    EXPECT_EQ(info.dwBitRate, 0u);
    const BITMAPINFOHEADER& h = info.bmiHeader;
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 640);
    EXPECT_EQ(h.biHeight, 480);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, 32);
    EXPECT_EQ(h.biCompression, static_cast<DWORD>(BI_RGB));
    EXPECT_EQ(h.biSizeImage, 1228800u);
    EXPECT_EQ(h.biClrImportant, 0u);
    EXPECT_EQ(info.dwBitMasks[0], 0u);
}

TEST(FillVideoInfo, SixteenBitIsRgb565WithMasks)
{
    VIDEOINFO info;
    FillVideoInfo(info, 320, 240, 16, 1, 333333);
    EXPECT_EQ(info.bmiHeader.biCompression, static_cast<DWORD>(BI_BITFIELDS));
    EXPECT_EQ(info.dwBitMasks[0], 0xF800u);
    EXPECT_EQ(info.dwBitMasks[1], 0x07E0u);
    EXPECT_EQ(info.dwBitMasks[2], 0x001Fu);
    // 320 × 240 × 2 bytes; a 640-byte row needs no padding.
    EXPECT_EQ(info.bmiHeader.biSizeImage, 153600u);
}

TEST(FillStreamCaps, OneOutputSize)
{
    VIDEO_STREAM_CONFIG_CAPS caps = {};
    FillStreamCaps(caps, 1280, 720, 32);
    EXPECT_EQ(caps.guid, FORMAT_VideoInfo);
    EXPECT_EQ(caps.InputSize.cx, 1280);
    EXPECT_EQ(caps.InputSize.cy, 720);
    // Cropping and the minimum output size step in units of 80 × 60. The frame interval runs from
    // FrameDuration(30) to FrameDuration(1), the two ends of the frame-rate list.
    EXPECT_EQ(caps.MinCroppingSize.cx, 80);
    EXPECT_EQ(caps.MinCroppingSize.cy, 60);
    EXPECT_EQ(caps.MaxCroppingSize.cx, 1280);
    EXPECT_EQ(caps.MaxOutputSize.cy, 720);
    EXPECT_EQ(caps.CropGranularityX, 80);
    EXPECT_EQ(caps.CropGranularityY, 60);
    EXPECT_EQ(caps.MinOutputSize.cx, 80);
    EXPECT_EQ(caps.OutputGranularityX, 0);
    EXPECT_EQ(caps.MinFrameInterval, 333333);
    EXPECT_EQ(caps.MaxFrameInterval, 10000000);
    EXPECT_EQ(caps.MinBitsPerSecond, 32 * 3840);
    EXPECT_EQ(caps.MaxBitsPerSecond, 32 * 24000000);
    EXPECT_EQ(sizeof(caps), 128u);
}

TEST(HexResult, LowerCaseWithoutPadding)
{
    EXPECT_EQ(HexResult(E_INVALIDARG), "80070057");
    // No leading zeros: S_OK prints as a single 0.
    EXPECT_EQ(HexResult(S_OK), "0");
    EXPECT_EQ(HexResult(VFW_S_NO_MORE_ITEMS), "40103");
    EXPECT_EQ(HexResult(VFW_E_INVALIDMEDIATYPE), "80040200");
}

} // namespace
