// Media types handed in by the programs that use the device: whatever their
// size fields say, frames never reach past a sample's buffer, and readers of
// the current type always see one whole legal type.
#include "device/VideoFormats.h"
#include "device/baseclasses/MediaTypeHelpers.h"
#include "tests/device/CaptureChecks.h"
#include "tests/device/filter/DeviceFixture.h"
#include "tests/device/filter/GuardedSink.h"

#include <uuids.h>
#include <vfwmsgs.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{

// biSizeImage and lSampleSize are both set to sizeImage, so a test can hand the pin a size field
// that is zero, too small, or right.
CMediaType rgbType(LONG width, LONG height, DWORD sizeImage)
{
    CMediaType type;
    auto* info = reinterpret_cast<VIDEOINFO*>(type.AllocFormatBuffer(sizeof(VIDEOINFO)));
    FillVideoInfo(*info, width, height, 32, 1, 333333);
    info->bmiHeader.biSizeImage = sizeImage;
    type.SetType(&MEDIATYPE_Video);
    type.SetSubtype(&MEDIASUBTYPE_RGB32);
    type.SetFormatType(&FORMAT_VideoInfo);
    type.SetTemporalCompression(FALSE);
    // Fixed-size samples whose size field may be as wrong as biSizeImage.
    type.bFixedSizeSamples = TRUE;
    type.lSampleSize = sizeImage;
    return type;
}

class CallerTypes : public DeviceTest
{
  protected:
    void storeSettings() override { store(L"CaptureFPS", 1000); }
    void SetUp() override
    {
        DeviceTest::SetUp();
        // Every type these tests build is RGB32, and the desktop is required to be 32 bits before
        // the device is made.
        ASSERT_EQ(ScreenBitsPerPixel(), 32);
        createDevice();
        ASSERT_EQ(filter.As(&config), S_OK);
        devicePin = FindPin(filter.Get(), PINDIR_OUTPUT);
        ASSERT_TRUE(devicePin);
    }
    void TearDown() override
    {
        // Stops through the graph when a test built one, otherwise the bare filter, then
        // disconnects both pins before the base teardown runs.
        if (graph) {
            ComPtr<IMediaControl> control;
            graph.As(&control);
            control->Stop();
            graph->RemoveFilter(filter.Get());
            graph->RemoveFilter(&sink);
            graph.Reset();
        } else {
            filter->Stop();
        }
        devicePin->Disconnect();
        sink.pin()->Disconnect();
        devicePin.Reset();
        config.Reset();
        DeviceTest::TearDown();
    }
    // Streams for a while, broadcasting and not, straight into the sink.
    void streamDirectly()
    {
        ASSERT_EQ(filter->Run(0), S_OK);
        {
            // The first five frames arrive while broadcasting and the next five after Broadcasting
            // is destroyed, so both drawing paths fill the sink's buffers.
            Broadcasting broadcast;
            EXPECT_TRUE(sink.waitFor(sink.received() + 5));
        }
        EXPECT_TRUE(sink.waitFor(sink.received() + 5));
        ASSERT_EQ(filter->Stop(), S_OK);
    }

    GuardedSink sink;
    ComPtr<IAMStreamConfig> config;
    ComPtr<IPin> devicePin;
    ComPtr<IGraphBuilder> graph;
};

TEST_F(CallerTypes, AConnectionWithoutASizeFieldGetsBuffersOfTheWholeFrame)
{
    CMediaType zero = rgbType(640, 480, 0);
    ASSERT_EQ(devicePin->Connect(sink.pin(), &zero), S_OK);
    // A size field of 0 yields buffers of the full 640 × 480 × 4 = 1228800 bytes.
    EXPECT_EQ(sink.bufferSize(), 640 * 480 * 4);
    streamDirectly();
    EXPECT_GE(sink.received(), 10u);
    EXPECT_EQ(sink.overlong(), 0u);
}

TEST_F(CallerTypes, AConnectionWhoseSizeFieldCannotHoldTheFrameIsRefused)
{
    // 640 × 480 bytes is a quarter of the 1228800 an RGB32 frame needs, so the connection fails
    // and no buffers are made.
    CMediaType small = rgbType(640, 480, 640 * 480);
    EXPECT_TRUE(FAILED(devicePin->Connect(sink.pin(), &small)));
    ComPtr<IPin> peer;
    EXPECT_EQ(devicePin->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
    EXPECT_EQ(sink.bufferSize(), 0);
}

TEST_F(CallerTypes, SetFormatOnARunningGraphNeverLeavesFramesLargerThanTheirBuffers)
{
    ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph)), S_OK);
    ASSERT_EQ(graph->AddFilter(filter.Get(), L"device"), S_OK);
    ASSERT_EQ(graph->AddFilter(&sink, L"sink"), S_OK);
    CMediaType qvga = rgbType(320, 240, 320 * 240 * 4);
    ASSERT_EQ(graph->ConnectDirect(devicePin.Get(), sink.pin(), &qvga), S_OK);
    ComPtr<IMediaControl> control;
    ASSERT_EQ(graph.As(&control), S_OK);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    Broadcasting broadcast;
    ASSERT_TRUE(sink.waitFor(3));

    // With size 0 the format may be taken and the field filled in; 1000 bytes can never hold a 640
    // × 480 frame, so it must be refused.
    for (DWORD sizeImage : {0u, 1000u}) {
        CMediaType vga = rgbType(640, 480, sizeImage);
        const HRESULT hr = config->SetFormat(&vga);
        AM_MEDIA_TYPE* current = nullptr;
        ASSERT_EQ(config->GetFormat(&current), S_OK);
        const BITMAPINFOHEADER header = reinterpret_cast<VIDEOINFOHEADER*>(current->pbFormat)->bmiHeader;
        DeleteMediaType(current);
        if (SUCCEEDED(hr)) {
            // Taken: the pin produces the whole frame into buffers that hold it.
            EXPECT_EQ(sizeImage, 0u);
            EXPECT_EQ(header.biWidth, 640);
            EXPECT_EQ(header.biSizeImage, 640u * 480 * 4);
        } else {
            // Refused, or the reconnection failed: nothing changed.
            EXPECT_EQ(header.biWidth, 320) << std::hex << hr;
        }
        // Runs again and waits for five more frames whatever SetFormat returned; the buffers must
        // then hold the frame the current header describes.
        ASSERT_TRUE(SUCCEEDED(control->Run()));
        const size_t before = sink.received();
        EXPECT_TRUE(sink.waitFor(before + 5)) << "size field " << sizeImage;
        EXPECT_GE(sink.bufferSize(), static_cast<long>(FrameBytes(header)));
    }
    EXPECT_EQ(sink.overlong(), 0u);
}

TEST_F(CallerTypes, ReadersOfTheCurrentTypeAlwaysSeeOneWholeLegalType)
{
    CMediaType qvga = rgbType(320, 240, 320 * 240 * 4);
    ASSERT_EQ(devicePin->Connect(sink.pin(), &qvga), S_OK);

    // SetFormat alternates two sizes (each is taken, then put back because the
    // pin is in no graph to reconnect in) while other threads copy the type.
    const CMediaType sizes[] = {rgbType(640, 480, 640 * 480 * 4), rgbType(1280, 720, 0)};
    std::atomic<bool> done{false};
    std::atomic<int> copies{0}, illegal{0};
    // 1280 × 720 is passed with size 0, so a reader that sees any biSizeImage other than the full
    // 3686400 has caught a copy before the size was filled in.
    const auto legal = [](const AM_MEDIA_TYPE& type) {
        if (type.formattype != FORMAT_VideoInfo || type.cbFormat < sizeof(VIDEOINFOHEADER) || !type.pbFormat)
            return false;
        const BITMAPINFOHEADER& h = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
        return (h.biWidth == 320 && h.biHeight == 240) || (h.biWidth == 640 && h.biHeight == 480) ||
               (h.biWidth == 1280 && h.biHeight == 720 && h.biSizeImage == 1280u * 720 * 4);
    };
    std::vector<std::thread> readers;
    for (int r = 0; r < 2; ++r) {
        readers.emplace_back([&, r] {
            // Each reader joins the multithreaded apartment, since it calls the pin from its own
            // thread.
            CoInitializeEx(nullptr, COINIT_MULTITHREADED);
            while (!done) {
                if (r == 0) {
                    AM_MEDIA_TYPE type = {};
                    if (devicePin->ConnectionMediaType(&type) == S_OK) {
                        illegal += legal(type) ? 0 : 1;
                        FreeMediaType(type);
                        ++copies;
                    }
                } else {
                    AM_MEDIA_TYPE* type = nullptr;
                    if (config->GetFormat(&type) == S_OK) {
                        illegal += legal(*type) ? 0 : 1;
                        DeleteMediaType(type);
                        ++copies;
                    }
                }
            }
            CoUninitialize();
        });
    }
    for (int i = 0; i < 2000; ++i)
        config->SetFormat(const_cast<CMediaType*>(&sizes[i % 2]));
    done = true;
    for (std::thread& reader : readers)
        reader.join();
    // copies above zero shows the readers really overlapped the SetFormat calls rather than seeing
    // nothing.
    EXPECT_GT(copies.load(), 0);
    EXPECT_EQ(illegal.load(), 0);
}

} // namespace
