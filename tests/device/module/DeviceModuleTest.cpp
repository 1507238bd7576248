// The device module as built, end to end: registered with regsvr32 into the
// test prefix, found through the system device enumerator, streamed in real
// graphs, and used by several processes at once (child processes of this
// program, started with a scenario argument).
#include "common/RegistryKey.h"
#include "common/ITavloVirtualVideoDevice.h"
#include "device/CaptureConfiguration.h"
#include "tests/device/CaptureChecks.h"
#include "tests/device/module/ChildProcess.h"
#include "tests/device/module/DeviceRegistration.h"
#include "tests/device/module/OwnedMediaType.h"
#include "tests/device/module/ScenarioReport.h"
#include "tests/device/module/Scenarios.h"
#include "tests/support/VideoInputDevices.h"
#include "tests/support/Frame.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/TestWindow.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <uuids.h>

#include <algorithm>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

namespace
{

// The filter's class id in registry form, "{...}".
std::wstring DeviceClsid()
{
    wchar_t text[40] = {};
    StringFromGUID2(CLSID_TavloVirtualVideoDevice, text, 40);
    return text;
}

std::wstring ServerKey()
{
    return L"CLSID\\" + DeviceClsid() + L"\\InprocServer32";
}
constexpr DWORD MeritNormal = 0x600000;
constexpr DWORD ChildTimeoutMs = 30000;
// More than the 200 ms in which a new instance ignores announced saves.
constexpr DWORD PastStartUpMs = 300;

// A doubled frame rate at 15 frames per second shows as a mean interval below
// 0.8 of the 66.7 ms target. A busy machine only ever makes intervals longer,
// so there is no upper bound: the rate the device holds is measured in bench/.
constexpr double MinIntervalAt15Ms = 0.8 * 1000.0 / 15;

std::string UniqueEventBase()
{
    static int counter = 0;
    return "TavloDeviceModuleTest." + std::to_string(GetCurrentProcessId()) + "." + std::to_string(++counter);
}

// The lines of a device log file, without their CR LF.
std::vector<std::string> LogLines(const std::wstring& directory)
{
    const std::string text = ReadFileBytes(directory + L"\\TavloBroadcast.log");
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// One whole log line: date and time, source position, thread, level, message.
std::regex LinePattern(const std::string& function, int line, const std::string& thread, const std::string& message)
{
    return std::regex(R"(\d{4}-\d{2}-\d{2}, \d{2}:\d{2}:\d{2}\.\d{3})"
                      "\tTavloVirtualVideoDevice " +
                      function + ":" + std::to_string(line) + "\tThreadID: " + thread + "\tDEBUG\t" + message);
}

size_t CountMatching(const std::vector<std::string>& lines, const std::regex& pattern)
{
    return static_cast<size_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return std::regex_match(l, pattern); }));
}

const std::regex UpdatingConfiguration =
    LinePattern("CTavloVirtualVideoDevice::OnUpdateConfiguration", 1460, R"(\d+)", "Updating configuration");

std::optional<DWORD> StoredValue(const wchar_t* name)
{
    const RegistryKey key = RegistryKey::open(HKEY_CURRENT_USER, DeviceRegistryKeyPath);
    const std::optional<std::vector<BYTE>> bytes = key ? key.readRaw(name, sizeof(DWORD)) : std::nullopt;
    if (!bytes)
        return std::nullopt;
    DWORD value = 0;
    std::memcpy(&value, bytes->data(), sizeof(value));
    return value;
}

std::wstring StoredText(const RegistryKey& key, const wchar_t* name)
{
    DWORD type = 0;
    std::vector<BYTE> data;
    if (!key.readAny(name, type, data) || type != REG_SZ)
        return {};
    data.resize(data.size() + sizeof(wchar_t), 0);
    return std::wstring(reinterpret_cast<const wchar_t*>(data.data()));
}

bool IsBlack(const std::vector<BYTE>& bytes, size_t offset, size_t count)
{
    return std::all_of(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                       bytes.begin() + static_cast<std::ptrdiff_t>(offset + count), [](BYTE b) { return b == 0; });
}

const BITMAPINFOHEADER& HeaderOf(const AM_MEDIA_TYPE& type)
{
    return reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
}

TEST(DeviceModuleRegistration, Regsvr32ListsAVideoInputOfNormalMeritAndUnregisterRemovesIt)
{
    const ComScope com;
    ASSERT_EQ(DeviceRegistration::Regsvr32(false), 0u);
    const auto findDevice = [] {
        std::vector<ListedDevice> found;
        for (ListedDevice& device : ListVideoInputDevices())
            if (device.friendlyName == DeviceFriendlyName)
                found.push_back(std::move(device));
        return found;
    };
    const std::vector<ListedDevice> registered = findDevice();
    ASSERT_EQ(registered.size(), 1u);
    EXPECT_EQ(registered[0].clsid, DeviceClsid());
    ASSERT_TRUE(registered[0].merit.has_value());
    EXPECT_EQ(*registered[0].merit, MeritNormal);
    const RegistryKey server = RegistryKey::open(HKEY_CLASSES_ROOT, ServerKey());
    ASSERT_TRUE(server);
    EXPECT_EQ(lstrcmpiW(StoredText(server, L"").c_str(), DeviceRegistration::ModulePath().c_str()), 0)
        << Narrow(StoredText(server, L""));
    EXPECT_EQ(StoredText(server, L"ThreadingModel"), L"Both");
    {
        // What the enumerator lists is the device itself.
        ComPtr<IBaseFilter> filter = CreateListedDevice();
        ASSERT_TRUE(filter);
        CLSID clsid = {};
        ASSERT_EQ(filter->GetClassID(&clsid), S_OK);
        EXPECT_EQ(clsid, CLSID_TavloVirtualVideoDevice);
    }

    ASSERT_EQ(DeviceRegistration::Regsvr32(true), 0u);
    EXPECT_TRUE(findDevice().empty());
    EXPECT_FALSE(RegistryKey::open(HKEY_CLASSES_ROOT, ServerKey()));
}

// The registered device on a clean stored configuration.
class DeviceModule : public testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_EQ(m_registration.result(), 0u) << "regsvr32 could not register the device";
        RegDeleteTreeW(HKEY_CURRENT_USER, DeviceRegistryKeyPath);
    }
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, DeviceRegistryKeyPath); }

    static void store(const wchar_t* name, DWORD value)
    {
        ASSERT_TRUE(RegistryKey::create(HKEY_CURRENT_USER, DeviceRegistryKeyPath).writeDword(name, value));
    }

    const ComScope m_com;
    const DeviceRegistration m_registration;
};

TEST_F(DeviceModule, WithoutBroadcastTheSetSizeCarriesTheFixedPictureTimedAt15FramesPerSecond)
{
    ComPtr<IBaseFilter> device = CreateListedDevice();
    ASSERT_TRUE(device);
    ComPtr<IAMStreamConfig> config;
    ASSERT_EQ(device.As(&config), S_OK);
    OwnedMediaType vga;
    VIDEO_STREAM_CONFIG_CAPS caps = {};
    ASSERT_EQ(config->GetStreamCaps(3, vga.out(), reinterpret_cast<BYTE*>(&caps)), S_OK);
    ASSERT_TRUE(vga.header());
    ASSERT_EQ(vga.header()->biWidth, 640);
    ASSERT_EQ(vga.header()->biHeight, 480);
    ASSERT_EQ(config->SetFormat(vga.get()), S_OK);

    DeviceGraph graph;
    ASSERT_EQ(graph.build(device.Get(), vga.get()), S_OK);
    ASSERT_TRUE(SUCCEEDED(graph.run()));
    ASSERT_TRUE(graph.frames.waitFor(30));
    graph.stop();
    const std::vector<GrabbedFrame> frames = graph.frames.frames();

    // The picture: 230 x 157 fitted into 640 x 480 is 640 x 436 at buffer rows
    // 22..457; the rows above and below keep the fresh buffer's black. (Scaling
    // softens the picture's outermost rows, so the inside check keeps off them.)
    const std::vector<BYTE>& last = frames.back().bytes;
    ASSERT_EQ(last.size(), vga.header()->biSizeImage);
    const size_t stride = last.size() / 480;
    EXPECT_TRUE(IsBlack(last, 0, 22 * stride));
    EXPECT_TRUE(IsBlack(last, 458 * stride, 22 * stride));
    int pictureRows = 0;
    for (size_t row = 23; row <= 456; ++row)
        pictureRows += IsBlack(last, row * stride + stride / 2 - 8, 16) ? 0 : 1;
    EXPECT_EQ(pictureRows, 434);

    // The frame produced while the graph pauses on its way to running has no
    // times; from the first frame after the run on, every one is stamped with
    // the stream time and the frame's duration.
    const auto firstTimed = std::find_if(frames.begin(), frames.end(), [](const GrabbedFrame& f) { return f.timed; });
    EXPECT_LE(firstTimed - frames.begin(), 1);
    for (auto frame = firstTimed; frame != frames.end(); ++frame) {
        const auto i = frame - frames.begin();
        ASSERT_TRUE(frame->timed) << "frame " << i;
        EXPECT_EQ(frame->stop - frame->start, 666666) << "frame " << i;
        if (frame != firstTimed) {
            EXPECT_GT(frame->start, (frame - 1)->start) << "frame " << i;
        }
    }
    const double interval = MeanIntervalMs(frames);
    EXPECT_GE(interval, MinIntervalAt15Ms) << "mean over " << frames.size() << " frames";
}

TEST_F(DeviceModule, WhileAnotherProcessHoldsTheBroadcastMutexFramesShowTheScreen)
{
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    const ColourGrid grid{8, 6};
    const TestWindow screen(RECT{0, 0, width, height}, [&](HDC dc, int w, int h) { grid.paint(dc, w, h); });
    store(L"CaptureType", 0);
    store(L"CaptureRect.Left", 0);
    store(L"CaptureRect.Top", 0);
    store(L"CaptureRect.Right", static_cast<DWORD>(width));
    store(L"CaptureRect.Bottom", static_cast<DWORD>(height));
    store(L"CaptureResolutionIndex", 3);

    const std::string base = UniqueEventBase();
    const UniqueHandle ready = ScenarioEvent(base, "ready");
    const UniqueHandle done = ScenarioEvent(base, "done");
    TempDirectory directory;
    ChildProcess client("broadcast", {base}, directory.path());
    ASSERT_TRUE(client.started());
    ASSERT_EQ(WaitForSingleObject(ready.get(), ChildTimeoutMs), WAIT_OBJECT_0);

    ComPtr<IBaseFilter> device = CreateListedDevice();
    ASSERT_TRUE(device);
    ComPtr<IAMStreamConfig> config;
    ASSERT_EQ(device.As(&config), S_OK);
    // The stored row is the pin's format, which the program keeps.
    OwnedMediaType stored;
    ASSERT_EQ(config->GetFormat(stored.out()), S_OK);
    ASSERT_TRUE(stored.header());
    ASSERT_EQ(stored.header()->biWidth, 640);
    ASSERT_EQ(stored.header()->biHeight, 480);
    ASSERT_EQ(config->SetFormat(stored.get()), S_OK);
    DeviceGraph graph;
    ASSERT_EQ(graph.build(device.Get(), stored.get()), S_OK);
    ASSERT_TRUE(SUCCEEDED(graph.run()));
    ASSERT_TRUE(graph.frames.waitFor(4));
    graph.stop();

    Frame frame(640, 480, stored.header()->biBitCount);
    const std::vector<BYTE>& bytes = graph.frames.last().bytes;
    ASSERT_EQ(bytes.size(), frame.bytes().size());
    std::copy(bytes.begin(), bytes.end(), frame.pixels());
    // A landscape screen fills the width and is centred vertically.
    ExpectedFit fit = {640, 480, 0, 0};
    if (width > height) {
        fit.dstH = static_cast<int>(640 / (static_cast<float>(width) / static_cast<float>(height)));
        fit.yOff = (480 - fit.dstH) / 2;
    } else {
        fit.dstW = static_cast<int>(480 * (static_cast<float>(width) / static_cast<float>(height)));
        fit.xOff = (640 - fit.dstW) / 2;
    }
    EXPECT_EQ(CompareWithGrid(frame, grid, width, height, fit), "");

    SetEvent(done.get());
    EXPECT_EQ(client.wait(ChildTimeoutMs), 0u);
}

TEST_F(DeviceModule, ProgramsGetFramesOfTheCapabilityTheySet)
{
    const struct {
        int index;
        LONG width, height;
    } cases[] = {{0, 160, 120},
                 {6, 800, 600},
                 {11, 1280, 720},
                 {22, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "capability " << c.index);
        ComPtr<IBaseFilter> device = CreateListedDevice();
        ASSERT_TRUE(device);
        // As capture programs do: through the pin's interfaces.
        ComPtr<IPin> pin = FindPin(device.Get(), PINDIR_OUTPUT);
        ASSERT_TRUE(pin);
        ComPtr<IAMStreamConfig> config;
        ComPtr<IKsPropertySet> properties;
        ASSERT_EQ(pin.As(&config), S_OK);
        ASSERT_EQ(pin.As(&properties), S_OK);
        GUID category = GUID_NULL;
        DWORD returned = 0;
        ASSERT_EQ(properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, sizeof(category),
                                  &returned),
                  S_OK);
        EXPECT_EQ(category, PIN_CATEGORY_CAPTURE);

        int count = 0, size = 0;
        ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
        EXPECT_EQ(count, 23);
        EXPECT_EQ(size, static_cast<int>(sizeof(VIDEO_STREAM_CONFIG_CAPS)));
        OwnedMediaType type;
        VIDEO_STREAM_CONFIG_CAPS caps = {};
        ASSERT_EQ(config->GetStreamCaps(c.index, type.out(), reinterpret_cast<BYTE*>(&caps)), S_OK);
        ASSERT_TRUE(type.header());
        EXPECT_EQ(caps.InputSize.cx, c.width);
        EXPECT_EQ(caps.InputSize.cy, c.height);
        EXPECT_EQ(type.header()->biWidth, c.width);
        EXPECT_EQ(type.header()->biHeight, c.height);
        ASSERT_EQ(config->SetFormat(type.get()), S_OK);

        DeviceGraph graph;
        ASSERT_EQ(graph.build(device.Get(), type.get()), S_OK);
        AM_MEDIA_TYPE connected = {};
        ASSERT_EQ(graph.connectedType(connected), S_OK);
        EXPECT_EQ(HeaderOf(connected).biWidth, c.width);
        EXPECT_EQ(HeaderOf(connected).biHeight, c.height);
        CoTaskMemFree(connected.pbFormat);
        if (connected.pUnk)
            connected.pUnk->Release();
        ASSERT_TRUE(SUCCEEDED(graph.run()));
        ASSERT_TRUE(graph.frames.waitFor(2));
        graph.stop();
        EXPECT_EQ(graph.frames.last().bytes.size(), type.header()->biSizeImage);
    }
}

TEST_F(DeviceModule, NewResolutionOnARunningGraphReconnectsAtTheNewSize)
{
    ComPtr<IBaseFilter> device = CreateListedDevice();
    ASSERT_TRUE(device);
    ComPtr<IAMStreamConfig> config;
    ComPtr<ITavloVirtualVideoDevice> settings;
    ASSERT_EQ(device.As(&config), S_OK);
    ASSERT_EQ(device.As(&settings), S_OK);
    OwnedMediaType vga;
    VIDEO_STREAM_CONFIG_CAPS caps = {};
    ASSERT_EQ(config->GetStreamCaps(3, vga.out(), reinterpret_cast<BYTE*>(&caps)), S_OK);
    ASSERT_EQ(config->SetFormat(vga.get()), S_OK);
    int selected = -2;
    ASSERT_EQ(settings->GetSelectedFormatIndex(&selected), S_OK);
    EXPECT_EQ(selected, 3);

    // A grabber that takes any video: the pin offers the selected size first.
    DeviceGraph graph;
    ASSERT_EQ(graph.build(device.Get()), S_OK);
    ASSERT_TRUE(SUCCEEDED(graph.run()));
    ASSERT_TRUE(graph.frames.waitFor(2));
    EXPECT_EQ(graph.frames.last().bytes.size(), vga.header()->biSizeImage);

    CaptureConfiguration values;
    ASSERT_EQ(settings->GetConfiguration(&values), S_OK);
    values.setCaptureResolutionIndex(1);
    ASSERT_EQ(settings->SetConfiguration(&values), S_OK);

    ASSERT_EQ(settings->GetSelectedFormatIndex(&selected), S_OK);
    EXPECT_EQ(selected, -1);
    OAFilterState state = State_Stopped;
    EXPECT_EQ(graph.control->GetState(5000, &state), S_OK);
    EXPECT_EQ(state, State_Running);
    AM_MEDIA_TYPE connected = {};
    ASSERT_EQ(graph.connectedType(connected), S_OK);
    const BITMAPINFOHEADER header = HeaderOf(connected);
    CoTaskMemFree(connected.pbFormat);
    if (connected.pUnk)
        connected.pUnk->Release();
    EXPECT_EQ(header.biWidth, 320);
    EXPECT_EQ(header.biHeight, 240);
    graph.frames.clear();
    ASSERT_TRUE(graph.frames.waitFor(2));
    EXPECT_EQ(graph.frames.last().bytes.size(), header.biSizeImage);
    EXPECT_EQ(StoredValue(L"CaptureResolutionIndex"), 1u);
}

TEST_F(DeviceModule, TwoSaves100msApartBothReachAnotherProcessAndTheLastOutlivesBothInstances)
{
    const std::string base = UniqueEventBase();
    const UniqueHandle ready = ScenarioEvent(base, "ready");
    const UniqueHandle saving = ScenarioEvent(base, "saving");
    const UniqueHandle saved = ScenarioEvent(base, "saved");
    TempDirectory directory;
    ChildProcess follower("follow", {base}, directory.path());
    ASSERT_TRUE(follower.started());
    ASSERT_EQ(WaitForSingleObject(ready.get(), ChildTimeoutMs), WAIT_OBJECT_0);

    ComPtr<IBaseFilter> device = CreateListedDevice();
    ASSERT_TRUE(device);
    ComPtr<ITavloVirtualVideoDevice> settings;
    ASSERT_EQ(device.As(&settings), S_OK);
    // Past both instances' start-up, and long enough for the follower to
    // measure its rate at the stored 15 frames per second.
    Sleep(1200);

    CaptureConfiguration values;
    ASSERT_EQ(settings->GetConfiguration(&values), S_OK);
    SetEvent(saving.get());
    values.setCaptureFPS(30);
    ASSERT_EQ(settings->SetConfiguration(&values), S_OK);
    // Too soon after the follower's reload of the first save to be reloaded
    // at once: it is reloaded when the 200 ms have passed.
    Sleep(100);
    values.setCaptureFPS(5);
    values.setShowCursor(TRUE);
    ASSERT_EQ(settings->SetConfiguration(&values), S_OK);
    SetEvent(saved.get());

    ASSERT_EQ(follower.wait(ChildTimeoutMs), 0u);
    const ScenarioReport report = ScenarioReport::load(directory.file(ScenarioReport::FileName));

    // The follower held the first save's rate, then the second's.
    std::vector<double> ratesHeld;
    for (int i = 0; i < static_cast<int>(report.get("ratesHeld").value_or(0)); ++i)
        ratesHeld.push_back(report.get("ratesHeld." + std::to_string(i)).value_or(0));
    EXPECT_THAT(ratesHeld, testing::ElementsAre(15, 30, 5));
    const std::vector<std::string> lines = LogLines(directory.path());
    EXPECT_EQ(CountMatching(lines, UpdatingConfiguration), 2u);
    // The reloads run on the filter's own thread.
    const std::string onMainThread = std::to_string(follower.mainThreadId());
    EXPECT_EQ(CountMatching(lines, LinePattern("CTavloVirtualVideoDevice::OnUpdateConfiguration", 1460, onMainThread,
                                               "Updating configuration")),
              0u);

    // Its frames follow the last rate: from 15 to 5 frames per second, three
    // times the interval, where a follower left at 15 or 30 stays at or below one.
    EXPECT_GE(report.get("framesBefore").value_or(0), 10);
    EXPECT_GE(report.get("framesAfter").value_or(0), 4);
    const double before = report.get("intervalBeforeMs").value_or(0);
    const double after = report.get("intervalAfterMs").value_or(0);
    ASSERT_GT(before, 0);
    EXPECT_GE(after / before, 1.6) << before << " ms, then " << after << " ms";

    // This instance ends with the last values too, and with both instances
    // gone (the follower's first) the stored values are still the last save's.
    CaptureConfiguration held;
    ASSERT_EQ(settings->GetConfiguration(&held), S_OK);
    EXPECT_EQ(held.getCaptureFPS(), 5u);
    settings.Reset();
    device.Reset();
    EXPECT_EQ(StoredValue(L"CaptureFPS"), 5u);
    EXPECT_EQ(StoredValue(L"ShowCursor"), 1u);
}

TEST_F(DeviceModule, DestroyingAFilterSavesItsConfigurationWithoutAnnouncingIt)
{
    const std::string base = UniqueEventBase();
    const UniqueHandle ready = ScenarioEvent(base, "ready");
    const UniqueHandle done = ScenarioEvent(base, "done");
    TempDirectory directory;
    ChildProcess other("keep", {base}, directory.path());
    ASSERT_TRUE(other.started());
    ASSERT_EQ(WaitForSingleObject(ready.get(), ChildTimeoutMs), WAIT_OBJECT_0);

    ComPtr<IBaseFilter> device = CreateListedDevice();
    ASSERT_TRUE(device);
    ComPtr<ITavloVirtualVideoDevice> settings;
    ComPtr<IKsPropertySet> properties;
    ASSERT_EQ(device.As(&settings), S_OK);
    ASSERT_EQ(device.As(&properties), S_OK);
    Sleep(PastStartUpMs);

    // An announced save reaches the other process...
    ASSERT_EQ(settings->SaveConfiguration(), S_OK);
    Sleep(PastStartUpMs);
    EXPECT_EQ(CountMatching(LogLines(directory.path()), UpdatingConfiguration), 1u);
    EXPECT_EQ(StoredValue(L"IsPromoUser"), 0u);

    // ...the save of a filter that goes away does not.
    DWORD promo = 1;
    ASSERT_EQ(properties->Set(AMPROPSETID_Pin, PinPropertyPromoUser, nullptr, 0, &promo, sizeof(promo)), S_OK);
    properties.Reset();
    settings.Reset();
    device.Reset();
    EXPECT_EQ(StoredValue(L"IsPromoUser"), 1u);
    Sleep(PastStartUpMs);
    EXPECT_EQ(CountMatching(LogLines(directory.path()), UpdatingConfiguration), 1u);

    // The other instance, which changed nothing itself, does not write its
    // older values back when it goes.
    SetEvent(done.get());
    EXPECT_EQ(other.wait(ChildTimeoutMs), 0u);
    EXPECT_EQ(StoredValue(L"IsPromoUser"), 1u);
}

TEST_F(DeviceModule, TheHostsLogFileHoldsTheDevicesLinesInFullLayout)
{
    TempDirectory directory;
    ChildProcess program("negotiate", {}, directory.path());
    ASSERT_TRUE(program.started());
    ASSERT_EQ(program.wait(ChildTimeoutMs), 0u);

    const std::vector<std::string> lines = LogLines(directory.path());
    ASSERT_FALSE(lines.empty());
    const std::string thread = std::to_string(program.mainThreadId());
    const struct {
        const char* function;
        int line;
        const char* message;
    } expected[] = {
        {"CTavloVirtualVideoDevice::CTavloVirtualVideoDevice", 1067, "Ctor"},
        {"CTavloVirtualVideoDevicePin::CTavloVirtualVideoDevicePin", 64, "Ctor"},
        {"CTavloVirtualVideoDevicePin::CTavloVirtualVideoDevicePin", 93, "Using GDI Window Capturer"},
        {"CTavloVirtualVideoDevicePin::GetNumberOfCapabilities", 844, "GetNumberOfCapabilities: 23"},
        {"CTavloVirtualVideoDevicePin::GetMediaType", 362, "iPosition: 0; result: 0"},
        {"CTavloVirtualVideoDevice::~CTavloVirtualVideoDevice", 1120, "Dtor"},
    };
    for (const auto& e : expected)
        EXPECT_GE(CountMatching(lines, LinePattern(e.function, e.line, thread, e.message)), 1u)
            << e.function << ":" << e.line << " " << e.message;
    EXPECT_TRUE(std::regex_match(lines.front(),
                                 LinePattern(expected[0].function, expected[0].line, thread, expected[0].message)))
        << "the filter's construction is logged first: " << lines.front();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::string(argv[1]) == ChildProcess::ScenarioSwitch)
        return RunScenario(argv[2], std::vector<std::string>(argv + 3, argv + argc));
    testing::InitGoogleMock(&argc, argv);
    // The devices this program hosts itself log into a directory of their own.
    wchar_t previous[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, previous);
    int result = 0;
    {
        TempDirectory logs;
        SetCurrentDirectoryW(logs.path().c_str());
        result = RUN_ALL_TESTS();
        SetCurrentDirectoryW(previous);
    }
    return result;
}
