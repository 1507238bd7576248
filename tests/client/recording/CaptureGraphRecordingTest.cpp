/*
 * Records through the full capture graph with the registered test device and a real audio input,
 * while the preview keeps running in a host window. SetUp requires a successful device
 * registration, clears the device's stored configuration, moves the working directory into a
 * temporary folder, then builds and runs the preview; TearDown undoes these steps in reverse. The
 * helpers read graph state straight from DirectShow: whether the graph runs, whether the writer
 * filter sits in a graph, and the size and frame duration the device pin was connected at.
 * Finished recordings are read back with MediaProbe.
 */
#include "client/recording/CaptureGraph.h"
#include "client/recording/DeviceEnumeration.h"
#include "client/recording/RecordingProfiles.h"
#include "device/CaptureConfiguration.h"
#include "tests/client/recording/MediaProbe.h"
#include "tests/client/ui/MessagePump.h"
#include "tests/device/module/DeviceRegistration.h"
#include "tests/support/ComScope.h"
#include "tests/support/TempDirectory.h"

#include <gtest/gtest.h>

using Microsoft::WRL::ComPtr;

namespace
{

// The registered device on a clean stored configuration, the preview
// running in a host window, and the run's audio server's input in use.
class CaptureGraphRecordingTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_EQ(m_registration.result(), 0u) << "regsvr32 could not register the device";
        // The key is deleted again in TearDown, so no stored setting carries from one test to the
        // next.
        RegDeleteTreeW(HKEY_CURRENT_USER, DeviceRegistryKeyPath);
        GetCurrentDirectoryW(MAX_PATH, m_previousDirectory);
        // Files written relative to the working directory land in m_logs until TearDown restores
        // the saved directory.
        SetCurrentDirectoryW(m_logs.path().c_str());
        m_host = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE | SS_BLACKFRAME, 60, 60, 306, 192, nullptr,
                                 nullptr, nullptr, nullptr);
        ASSERT_NE(m_host, nullptr);
        ASSERT_TRUE(m_graph.build(m_host));
        ASSERT_TRUE(m_graph.run());
        ASSERT_TRUE(listAudioDevices(m_audio));
        ASSERT_FALSE(m_audio.empty()) << "the test run provides an audio input";
    }
    void TearDown() override
    {
        m_graph.stop();
        DestroyWindow(m_host);
        SetCurrentDirectoryW(m_previousDirectory);
        RegDeleteTreeW(HKEY_CURRENT_USER, DeviceRegistryKeyPath);
    }

    bool running()
    {
        ComPtr<IMediaControl> control;
        OAFilterState state = State_Stopped;
        // Only S_OK within 5 s counts; a state change still under way returns another code and
        // reads as not running.
        return SUCCEEDED(m_graph.graph()->QueryInterface(IID_PPV_ARGS(&control))) &&
               control->GetState(5000, &state) == S_OK && state == State_Running;
    }
    bool writerInGraph()
    {
        IBaseFilter* writer = m_graph.writer();
        if (writer == nullptr)
            return false;
        FILTER_INFO info = {};
        // QueryFilterInfo adds a reference to the graph it reports, which is released below; a
        // writer outside any graph reports null.
        if (FAILED(writer->QueryFilterInfo(&info)))
            return false;
        const bool inGraph = info.pGraph != nullptr;
        if (info.pGraph)
            info.pGraph->Release();
        return inGraph;
    }
    // The size the device's pin was connected at.
    SIZE deviceSize()
    {
        ComPtr<IEnumPins> pins;
        ComPtr<IPin> pin;
        AM_MEDIA_TYPE type = {};
        SIZE size = {0, 0};
        // Only the device's first pin is read; any failure returns 0x0 and leaves m_frameDuration
        // at 0, which the recording test's asserts reject.
        if (FAILED(m_graph.videoDevice()->EnumPins(&pins)) || pins->Next(1, &pin, nullptr) != S_OK ||
            pin->ConnectionMediaType(&type) != S_OK)
            return size;
        if (type.formattype == FORMAT_VideoInfo && type.cbFormat >= sizeof(VIDEOINFOHEADER)) {
            const auto* video = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat);
            // A negative height marks a top-down bitmap, so its absolute value is the frame
            // height.
            size = {video->bmiHeader.biWidth, std::abs(video->bmiHeader.biHeight)};
            m_frameDuration = video->AvgTimePerFrame;
        }
        // ConnectionMediaType allocates the format block and may add a pUnk reference; both are
        // released here as FreeMediaType would.
        CoTaskMemFree(type.pbFormat);
        if (type.pUnk)
            type.pUnk->Release();
        return size;
    }

    // Members are destroyed in reverse order, so m_graph goes before the registration and the
    // apartment scope declared above it.
    const ApartmentScope m_com;
    const DeviceRegistration m_registration;
    TempDirectory m_logs;
    TempDirectory m_recordings;
    wchar_t m_previousDirectory[MAX_PATH] = {};
    HWND m_host = nullptr;
    CaptureGraph m_graph;
    std::vector<AudioDevice> m_audio;
    REFERENCE_TIME m_frameDuration = 0;
};

// The first AVI profile, used for every recording in these tests.
RecordingProfile AviProfile()
{
    std::vector<RecordingProfile> profiles;
    listAviProfiles(profiles);
    return profiles.front();
}

TEST_F(CaptureGraphRecordingTest, WithoutWindowsMediaTheProfilesAreOurAviProfiles)
{
    if (windowsMediaRecordingAvailable())
        GTEST_SKIP() << "this platform records Windows Media files";
    std::vector<RecordingProfile> profiles;
    EXPECT_EQ(listRecordingProfiles(profiles), S_OK);
    // Exactly two profiles, each AVI with no profile object and the .avi extension, told apart by
    // name.
    ASSERT_EQ(profiles.size(), 2u);
    for (const RecordingProfile& profile : profiles) {
        EXPECT_EQ(profile.container, RecordingContainer::Avi) << profile.name;
        EXPECT_FALSE(profile.profile) << profile.name;
        EXPECT_STREQ(recordingExtension(profile), ".avi");
    }
    EXPECT_NE(profiles[0].name, profiles[1].name);
}

TEST_F(CaptureGraphRecordingTest, RecordsMotionJpegVideoOfTheDeviceSizeAndPcmAudioAndThePreviewGoesOn)
{
    const SIZE size = deviceSize();
    ASSERT_GT(size.cx, 0);
    ASSERT_GT(m_frameDuration, 0);
    const std::wstring file = m_recordings.file(L"Tavlo_capture_test.avi");

    // Twice through the same graph: the writer is taken out and added again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("recording " + std::to_string(round + 1));
        ASSERT_TRUE(m_graph.useAudioDevice(m_audio.front().moniker.Get()));
        ASSERT_TRUE(m_graph.startRecording(Narrow(file), AviProfile()));
        // Timed from startRecording's return to just before stopRecording, so the span is a lower
        // bound on the recorded time.
        const ULONGLONG started = GetTickCount64();
        EXPECT_TRUE(writerInGraph());
        EXPECT_TRUE(running());
        PumpFor(3000);
        const ULONGLONG recordedMs = GetTickCount64() - started;
        ASSERT_TRUE(m_graph.stopRecording());
        EXPECT_EQ(m_graph.recordingFailure(), S_OK);
        EXPECT_FALSE(writerInGraph());
        EXPECT_TRUE(running()) << "the preview runs again";

        std::string diagnostics;
        const auto streams = ProbeMediaFile(file, &diagnostics);
        ASSERT_TRUE(streams) << diagnostics;
        const ProbedStream* video = nullptr;
        const ProbedStream* audio = nullptr;
        for (const ProbedStream& stream : *streams) {
            if (stream.type == "video")
                video = &stream;
            if (stream.type == "audio")
                audio = &stream;
        }
        ASSERT_NE(video, nullptr) << diagnostics;
        ASSERT_NE(audio, nullptr) << diagnostics;
        EXPECT_EQ(video->codec, "mjpeg");
        EXPECT_EQ(video->width, size.cx);
        EXPECT_EQ(video->height, size.cy);
        // The video lasts as long as the recording (it ran at least from the
        // start's return to the stop's call) and holds nearly every frame
        // its rate promises over that length.
        EXPECT_GT(video->duration, static_cast<double>(recordedMs) / 1000.0 - 1.0) << diagnostics;
        // Frames the rate promises over the stream's length: 3 s at 333333 units a frame is 90
        // frames, so at least 85.5 must be read.
        const double expected = video->duration * 10000000.0 / static_cast<double>(m_frameDuration);
        EXPECT_GE(static_cast<double>(video->frames), 0.95 * expected)
            << "frames " << video->frames << " of " << expected;
        // rfind from position 0 tests that the codec name starts with pcm_.
        EXPECT_EQ(audio->codec.rfind("pcm_", 0), 0u) << audio->codec;
        EXPECT_GT(audio->frames, 0);
        EXPECT_GT(audio->sampleRate, 0);
        // One timeline: the audio input starts late (a second or more under
        // Wine) and is padded to the first frame, so both streams end
        // together.
        EXPECT_NEAR(audio->end, video->duration, 0.2) << diagnostics;
        // Removed so the second round writes a new file at the same path.
        DeleteFileW(file.c_str());
    }
}

TEST_F(CaptureGraphRecordingTest, AFailedStartLeavesNoWriterInTheGraphOnceStoppedAndThePreviewRuns)
{
    ASSERT_TRUE(m_graph.useAudioDevice(m_audio.front().moniker.Get()));
    // The folder does not exist, so the file can't be created there.
    const std::wstring unwritable = m_recordings.file(L"no such folder\\Tavlo_capture_test.avi");
    EXPECT_FALSE(m_graph.startRecording(Narrow(unwritable), AviProfile()));
    // stopRecording after a failed start still reports success.
    EXPECT_TRUE(m_graph.stopRecording());
    EXPECT_FALSE(writerInGraph());
    EXPECT_TRUE(running());
    // No file may appear at the unwritable path.
    EXPECT_EQ(GetFileAttributesW(unwritable.c_str()), INVALID_FILE_ATTRIBUTES);
}

} // namespace
