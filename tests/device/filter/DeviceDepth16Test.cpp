#include "tests/device/CaptureChecks.h"
#include "tests/device/filter/DeviceFixture.h"
#include "tests/device/filter/FakeSample.h"
#include "tests/support/Frame.h"
#include "tests/support/TestWindow.h"

#include <uuids.h>
#include <vfwmsgs.h>

#include <cstring>

namespace
{

class Device16Bit : public DeviceTest
{
  protected:
    void storeSettings() override
    {
        store(L"CaptureResolutionIndex", 1);
        store(L"CaptureFPS", 1000);
    }
};

TEST_F(Device16Bit, OffersRgb565WithItsMasksAndRefusesOtherDepths)
{
    ASSERT_EQ(ScreenBitsPerPixel(), 16);
    createDevice();
    CMediaType type;
    ASSERT_EQ(pin->GetMediaType(3, &type), S_OK);
    EXPECT_EQ(*type.Subtype(), MEDIASUBTYPE_RGB565);
    const auto* info = reinterpret_cast<const VIDEOINFO*>(type.Format());
    EXPECT_EQ(info->bmiHeader.biBitCount, 16);
    EXPECT_EQ(info->bmiHeader.biCompression, static_cast<DWORD>(BI_BITFIELDS));
    EXPECT_EQ(info->dwBitMasks[0], 0xF800u);
    EXPECT_EQ(info->dwBitMasks[1], 0x07E0u);
    EXPECT_EQ(info->dwBitMasks[2], 0x001Fu);
    EXPECT_EQ(info->bmiHeader.biSizeImage, 640u * 480 * 2);
    EXPECT_EQ(pin->CheckMediaType(&type), S_OK);

    CMediaType rgb24 = type;
    auto* header = &reinterpret_cast<VIDEOINFO*>(rgb24.Format())->bmiHeader;
    header->biBitCount = 24;
    header->biCompression = BI_RGB;
    EXPECT_EQ(pin->CheckMediaType(&rgb24), E_INVALIDARG);
}

TEST_F(Device16Bit, BroadcastFramesAreTheScreenInRgb565)
{
    ASSERT_EQ(ScreenBitsPerPixel(), 16);
    const ColourGrid grid{4, 4};
    const RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    TestWindow pattern(screen, [&](HDC dc, int w, int h) { grid.paint(dc, w, h); });
    createDevice();
    Broadcasting broadcast;
    FakeSample sample(320 * 240 * 2, 0x5A);
    ASSERT_EQ(pin->FillBuffer(&sample), S_OK);

    Frame frame(320, 240, 16);
    std::memcpy(frame.pixels(), sample.buffer.data(), sample.buffer.size());
    EXPECT_EQ(CompareWithGrid(frame, grid, screen.right, screen.bottom, ExpectedFit{320, 256, 0, -8}), "");
}

} // namespace
