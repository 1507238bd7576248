#include "tests/device/filter/DeviceFixture.h"
#include "tests/device/filter/FakeSample.h"
#include "tests/support/TestWindow.h"
#include "device/baseclasses/MediaTypeHelpers.h"

#include <uuids.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace
{

constexpr int Width = 640, Height = 480;
constexpr size_t FrameBytes = Width * Height * 4;

// Bytes of the pixel at (x, row) in buffer (bottom-up) order.
std::uint32_t pixel(const std::vector<BYTE>& buffer, int x, int row)
{
    const BYTE* p = buffer.data() + (static_cast<size_t>(row) * Width + x) * 4;
    return static_cast<std::uint32_t>(p[0] | (p[1] << 8) | (p[2] << 16));
}

int brightness(std::uint32_t rgb)
{
    return static_cast<int>(((rgb >> 16) & 0xFF) + ((rgb >> 8) & 0xFF) + (rgb & 0xFF));
}

// Average brightness of a block of buffer rows.
double averageBrightness(const std::vector<BYTE>& buffer, int firstRow, int lastRow, int firstX, int lastX)
{
    double sum = 0;
    int count = 0;
    for (int row = firstRow; row <= lastRow; ++row)
        for (int x = firstX; x <= lastX; ++x, ++count)
            sum += brightness(pixel(buffer, x, row));
    return sum / count;
}

bool rowsAre(const std::vector<BYTE>& buffer, int firstRow, int lastRow, std::uint32_t rgb)
{
    for (int row = firstRow; row <= lastRow; ++row)
        for (int x = 0; x < Width; ++x)
            if (pixel(buffer, x, row) != rgb)
                return false;
    return true;
}

// A 640 x 480 device streaming fast, capturing the whole screen.
class DeviceFrames : public DeviceTest
{
  protected:
    void storeSettings() override
    {
        store(L"CaptureResolutionIndex", 3);
        store(L"CaptureFPS", 1000);
    }
    void SetUp() override
    {
        DeviceTest::SetUp();
        SteppedClock::now = 100000;
        createDevice();
    }
    HRESULT fill(FakeSample& sample) { return pin->FillBuffer(&sample); }
};

TEST_F(DeviceFrames, NotBroadcastingShowsTheFixedPictureFittedAndUpright)
{
    FakeSample sample(FrameBytes, 0x5A);
    ASSERT_EQ(fill(sample), S_OK);
    const std::uint32_t untouched = 0x5A5A5A;
    // 230 x 157 fitted into 640 x 480: 640 x 436 at rows 22..457.
    EXPECT_TRUE(rowsAre(sample.buffer, 0, 21, untouched));
    EXPECT_TRUE(rowsAre(sample.buffer, 458, 479, untouched));
    EXPECT_NE(pixel(sample.buffer, 320, 240), untouched);
    // Upright for the viewer: the picture is lighter at its top, which is at
    // the end of the bottom-up buffer.
    EXPECT_GT(averageBrightness(sample.buffer, 420, 440, 30, 60), averageBrightness(sample.buffer, 40, 60, 30, 60));
    // Never run: no times.
    EXPECT_FALSE(sample.timed);
    EXPECT_FALSE(sample.syncPoint);
    EXPECT_EQ(sample.actualLength, static_cast<long>(FrameBytes));
}

TEST_F(DeviceFrames, StoppingTheBroadcastFadesTheStretchedPictureInOverOneSecond)
{
    auto broadcast = std::make_unique<Broadcasting>();
    FakeSample sample(FrameBytes, 0);
    ASSERT_EQ(fill(sample), S_OK);
    broadcast.reset();

    const auto frameAt = [&](DWORD clock) {
        SteppedClock::now = clock;
        FakeSample faded(FrameBytes, 0);
        EXPECT_EQ(fill(faded), S_OK);
        return faded.buffer;
    };
    const std::vector<BYTE> start = frameAt(200000); // the change is seen here
    const std::vector<BYTE> quarter = frameAt(200250);
    const std::vector<BYTE> half = frameAt(200500);
    const std::vector<BYTE> done = frameAt(201000);

    EXPECT_TRUE(rowsAre(start, 0, Height - 1, 0));
    // Stretched over the whole frame, rows 0..21 included.
    EXPECT_GT(averageBrightness(quarter, 0, 10, 0, Width - 1), 0.0);
    const double q = averageBrightness(quarter, 100, 380, 0, Width - 1);
    const double h = averageBrightness(half, 100, 380, 0, Width - 1);
    EXPECT_GT(q, 5.0);
    EXPECT_NEAR(h / q, 2.0, 0.15);
    // From one second on: fitted at full opacity, rows 0..21 untouched.
    EXPECT_TRUE(rowsAre(done, 0, 21, 0));
    EXPECT_GT(averageBrightness(done, 100, 380, 0, Width - 1), h);
}

class BannerFrames : public DeviceFrames
{
  protected:
    void SetUp() override
    {
        screen = std::make_unique<TestWindow>(RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)},
                                              [](HDC dc, int w, int h) {
                                                  const RECT all = {0, 0, w, h};
                                                  HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
                                                  FillRect(dc, &all, blue);
                                                  DeleteObject(blue);
                                              });
        DeviceFrames::SetUp();
        ASSERT_EQ(filter.As(&properties), S_OK);
    }
    void setProperty(DWORD id, DWORD value)
    {
        ASSERT_EQ(properties->Set(AMPROPSETID_Pin, id, nullptr, 0, &value, sizeof(value)), S_OK);
    }
    std::unique_ptr<TestWindow> screen;
    ComPtr<IKsPropertySet> properties;
};

TEST_F(BannerFrames, BannerOverTheBottomRowsOnlyForPromotionalUsersWhereItIsPermitted)
{
    Broadcasting broadcast;
    const std::uint32_t blue = 0x0000FF;
    const struct {
        DWORD promo, permitted;
        bool banner;
    } cases[] = {{1, 1, true}, {0, 1, false}, {1, 0, false}, {0, 0, false}};
    for (const auto& c : cases) {
        setProperty(PinPropertyPromoUser, c.promo);
        setProperty(PinPropertyBannerPermitted, c.permitted);
        FakeSample sample(FrameBytes, 0);
        ASSERT_EQ(fill(sample), S_OK);
        // The screen picture everywhere but the banner's 40 rows (640 / 16).
        EXPECT_TRUE(rowsAre(sample.buffer, 40, Height - 1, blue)) << c.promo << c.permitted;
        if (c.banner) {
            int warm = 0;
            for (int row = 2; row < 38; ++row)
                for (int x = 4; x < Width - 4; ++x)
                    warm += ((pixel(sample.buffer, x, row) >> 16) & 0xFF) > 100;
            EXPECT_GT(warm, 36 * (Width - 8) * 9 / 10) << "the banner covers the full width";
        } else {
            EXPECT_TRUE(rowsAre(sample.buffer, 0, 39, blue)) << c.promo << c.permitted;
        }
    }
}

TEST_F(BannerFrames, NoBannerOverTheFixedPicture)
{
    setProperty(PinPropertyPromoUser, 1);
    SteppedClock::now = 500000;
    FakeSample sample(FrameBytes, 0x5A);
    ASSERT_EQ(fill(sample), S_OK);
    EXPECT_TRUE(rowsAre(sample.buffer, 0, 21, 0x5A5A5A));
}

TEST_F(DeviceFrames, SamplesAreTimedOnceTheGraphRanWithANonZeroStart)
{
    ASSERT_EQ(pin->Run(1234), S_OK);
    FakeSample sample(FrameBytes);
    ASSERT_EQ(fill(sample), S_OK);
    ASSERT_TRUE(sample.timed);
    // No clock in this graph-less filter: the stream time counts as 0.
    EXPECT_EQ(sample.start, 0);
    EXPECT_EQ(sample.stop, 10000); // the format's frame time at 1000 frames per second
    EXPECT_TRUE(sample.mediaTimed);
    EXPECT_EQ(sample.mediaStop, 10000);
    EXPECT_TRUE(sample.syncPoint);
}

TEST_F(DeviceFrames, RefusesSamplesItCannotFill)
{
    EXPECT_EQ(pin->FillBuffer(nullptr), E_POINTER);
    FakeSample broken(FrameBytes, 0x5A);
    broken.mediaTypeResult = E_FAIL;
    EXPECT_EQ(fill(broken), E_INVALIDARG);
    EXPECT_TRUE(rowsAre(broken.buffer, 0, Height - 1, 0x5A5A5A));

    // A buffer smaller than the frame is never written past, or at all.
    FakeSample small(FrameBytes / 2, 0x5A);
    EXPECT_EQ(fill(small), S_OK);
    EXPECT_TRUE(std::all_of(small.buffer.begin(), small.buffer.end(), [](BYTE b) { return b == 0x5A; }));
}

// The frame size a device agreed with a downstream pin that takes any video.
std::pair<LONG, LONG> connectedSize(DeviceGraph& graph, IBaseFilter* device)
{
    AM_MEDIA_TYPE type = {};
    if (FAILED(graph.build(device)) || FAILED(graph.connectedType(type)))
        return {0, 0};
    const BITMAPINFOHEADER& header = reinterpret_cast<VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
    const std::pair<LONG, LONG> size{header.biWidth, header.biHeight};
    FreeMediaType(type);
    return size;
}

// The device streaming in a graph of this process.
class DeviceGraphFrames : public DeviceTest
{
  protected:
    void storeSettings() override { store(L"CaptureFPS", 30); }
};

TEST_F(DeviceGraphFrames, ConnectsAtTheUsersSizeStreamsAndRunsAgainAfterAStop)
{
    createDevice();
    DeviceGraph graph;
    // A downstream pin that takes any video gets the stored size: 320 x 240 by default.
    ASSERT_EQ(connectedSize(graph, filter.Get()), std::make_pair(320L, 240L));

    ASSERT_TRUE(SUCCEEDED(graph.run()));
    ASSERT_TRUE(graph.frames.waitFor(10));
    ASSERT_EQ(graph.stop(), S_OK);
    const GrabbedFrame last = graph.frames.last();
    EXPECT_EQ(last.bytes.size(), 320u * 240 * 4);
    EXPECT_TRUE(last.timed);
    EXPECT_EQ(last.stop - last.start, 333333);

    // Run again after a stop.
    graph.frames.clear();
    ASSERT_TRUE(SUCCEEDED(graph.run()));
    EXPECT_TRUE(graph.frames.waitFor(3));
}

class DeviceGraphAtStoredSize : public DeviceTest
{
  protected:
    void storeSettings() override { store(L"CaptureResolutionIndex", 11); }
};

TEST_F(DeviceGraphAtStoredSize, AProgramThatDoesNotChooseGetsTheSizeTheUserChose)
{
    createDevice();
    DeviceGraph graph;
    EXPECT_EQ(connectedSize(graph, filter.Get()), std::make_pair(1280L, 720L));
    // The other positions stay: position 1 still offers 320 x 240.
    CMediaType second;
    ASSERT_EQ(pin->GetMediaType(1, &second), S_OK);
    EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(second.Format())->bmiHeader.biWidth, 320);
}

} // namespace
