/*
 * Checks that on a 16-bit screen the device offers, accepts and produces RGB565 frames described
 * by BI_BITFIELDS masks. Each test first asserts the screen depth is 16. Device16Bit stores
 * resolution row 1 and 1000 frames per second before the filter is created.
 * expectScreenFrameAt320x240 covers the screen with a colour grid window, holds the broadcast
 * mutex and compares one filled frame against the grid. The last test sends a mask-less type
 * through IAMStreamConfig and checks that GetFormat and later capabilities still carry the masks.
 */
#include "tests/device/CaptureChecks.h"
#include "tests/device/filter/DeviceFixture.h"
#include "device/baseclasses/MediaTypeHelpers.h"
#include "tests/device/filter/FakeSample.h"
#include "tests/support/Frame.h"
#include "tests/support/TestWindow.h"

#include <uuids.h>
#include <vfwmsgs.h>

#include <cstring>
#include <vector>

namespace
{

class Device16Bit : public DeviceTest
{
  protected:
    void storeSettings() override
    {
        // Row 1 gives the 320 x 240 frames the helper sizes its sample for.
        store(L"CaptureResolutionIndex", 1);
        store(L"CaptureFPS", 1000);
    }
    // One broadcast frame of a grid painted over the whole screen, in RGB565.
    void expectScreenFrameAt320x240()
    {
        const ColourGrid grid{4, 4};
        const RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        TestWindow pattern(screen, [&](HDC dc, int w, int h) { grid.paint(dc, w, h); });
        Broadcasting broadcast;
        // Two bytes per pixel. The 0x5A fill makes any byte the pin did not write stand out in the
        // comparison.
        FakeSample sample(320 * 240 * 2, 0x5A);
        ASSERT_EQ(pin->FillBuffer(&sample), S_OK);
        Frame frame(320, 240, 16);
        std::memcpy(frame.pixels(), sample.buffer.data(), sample.buffer.size());
        // CompareWithGrid returns an empty string on a match, so a mismatch prints its
        // description.
        EXPECT_EQ(CompareWithGrid(frame, grid, screen.right, screen.bottom, ExpectedFit{320, 256, 0, -8}), "");
    }
};

TEST_F(Device16Bit, OffersRgb565WithItsMasksAndRefusesOtherDepths)
{
    // Asserting stops the test at once on another depth, instead of checking RGB565 fields against
    // a different screen.
    ASSERT_EQ(ScreenBitsPerPixel(), 16);
    createDevice();
    CMediaType type;
    ASSERT_EQ(pin->GetMediaType(3, &type), S_OK);
    EXPECT_EQ(*type.Subtype(), MEDIASUBTYPE_RGB565);
    const auto* info = reinterpret_cast<const VIDEOINFO*>(type.Format());
    EXPECT_EQ(info->bmiHeader.biBitCount, 16);
    // With BI_BITFIELDS, the three masks after the header define the channels: 0xF800 is 5 red
    // bits (11-15), 0x07E0 is 6 green bits (5-10) and 0x001F is 5 blue bits (0-4).
    EXPECT_EQ(info->bmiHeader.biCompression, static_cast<DWORD>(BI_BITFIELDS));
    EXPECT_EQ(info->dwBitMasks[0], 0xF800u);
    EXPECT_EQ(info->dwBitMasks[1], 0x07E0u);
    EXPECT_EQ(info->dwBitMasks[2], 0x001Fu);
    EXPECT_EQ(info->bmiHeader.biSizeImage, 640u * 480 * 2);
    EXPECT_EQ(pin->CheckMediaType(&type), S_OK);

    // The same 640 x 480 row at 24 bits with BI_RGB does not match the screen's depth and must be
    // refused.
    CMediaType rgb24 = type;
    auto* header = &reinterpret_cast<VIDEOINFO*>(rgb24.Format())->bmiHeader;
    header->biBitCount = 24;
    header->biCompression = BI_RGB;
    EXPECT_EQ(pin->CheckMediaType(&rgb24), E_INVALIDARG);
}

TEST_F(Device16Bit, BroadcastFramesAreTheScreenInRgb565)
{
    ASSERT_EQ(ScreenBitsPerPixel(), 16);
    createDevice();
    expectScreenFrameAt320x240();
}

TEST_F(Device16Bit, AMasklessTypeOfTheCapabilitiesStillGivesRgb565Frames)
{
    ASSERT_EQ(ScreenBitsPerPixel(), 16);
    createDevice();
    ComPtr<IAMStreamConfig> config;
    ASSERT_EQ(filter.As(&config), S_OK);
    // The masks sit directly after the VIDEOINFOHEADER-sized prefix, where VIDEOINFO keeps its
    // dwBitMasks.
    const auto masksOf = [](const AM_MEDIA_TYPE* type) {
        std::vector<DWORD> masks(3);
        std::memcpy(masks.data(), type->pbFormat + sizeof(VIDEOINFOHEADER), 3 * sizeof(DWORD));
        return masks;
    };
    const std::vector<DWORD> rgb565 = {0xF800, 0x07E0, 0x001F};

    // The capability's type holds its masks within its own block.
    VIDEO_STREAM_CONFIG_CAPS caps;
    AM_MEDIA_TYPE* offered = nullptr;
    ASSERT_EQ(config->GetStreamCaps(1, &offered, reinterpret_cast<BYTE*>(&caps)), S_OK);
    // The extra 12 bytes are the three DWORD masks.
    ASSERT_EQ(offered->cbFormat, sizeof(VIDEOINFOHEADER) + 12);
    EXPECT_EQ(masksOf(offered), rgb565);

    // A program that cut the type down to the bare header still gets RGB565.
    offered->cbFormat = sizeof(VIDEOINFOHEADER);
    // SetFormat must accept a format block that ends at the bare header and supply the masks
    // itself.
    ASSERT_EQ(config->SetFormat(offered), S_OK);
    // The offered type is freed only after SetFormat has used it.
    DeleteMediaType(offered);
    AM_MEDIA_TYPE* current = nullptr;
    ASSERT_EQ(config->GetFormat(&current), S_OK);
    // The size is asserted before masksOf reads 12 bytes past the header, so that read stays
    // inside the block.
    ASSERT_GE(current->cbFormat, sizeof(VIDEOINFOHEADER) + 12);
    EXPECT_EQ(masksOf(current), rgb565);
    DeleteMediaType(current);
    AM_MEDIA_TYPE* next = nullptr;
    // Another row still carries its masks, so the cut-down type did not change later offers.
    ASSERT_EQ(config->GetStreamCaps(3, &next, reinterpret_cast<BYTE*>(&caps)), S_OK);
    ASSERT_EQ(next->cbFormat, sizeof(VIDEOINFOHEADER) + 12);
    EXPECT_EQ(masksOf(next), rgb565);
    DeleteMediaType(next);

    expectScreenFrameAt320x240();
}

} // namespace
