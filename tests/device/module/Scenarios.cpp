/*
 * Child-process scenarios that a test starts by name through RunScenario and steers with named
 * manual-reset events called "<base>.<what>". Each returns 0 on success, or a ChildFailure value
 * saying where it stopped. Each wait on a test event gives up after SignalTimeoutMs.
 * FollowConfiguration writes its measurements to a ScenarioReport file in the current directory
 * for the test to judge; the other scenarios report only through their exit code.
 */
#include "tests/device/module/Scenarios.h"

#include "common/ITavloVirtualVideoDevice.h"
#include "device/CaptureConfiguration.h"
#include "tests/device/module/OwnedMediaType.h"
#include "tests/device/module/ScenarioReport.h"
#include "tests/support/VideoInputDevices.h"

#include <uuids.h>

namespace
{

constexpr DWORD SignalTimeoutMs = 30000;

// The values start at 10, which keeps them apart from 0 (success) and from RunScenario's 2
// (unknown name). Each later name is one more than the one before.
enum ChildFailure : int {
    NoDevice = 10,
    NoGraph,
    NoRun,
    NoFrames,
    NoSignal,
    NoCapabilities,
    NoCategory,
    NoFormat,
    WrongFrameSize,
    NoReport,
};

bool waitForSignal(const UniqueHandle& event)
{
    return WaitForSingleObject(event.get(), SignalTimeoutMs) == WAIT_OBJECT_0;
}

} // namespace

UniqueHandle ScenarioEvent(const std::string& base, const char* what)
{
    const std::string name = base + "." + what;
    // The event is manual-reset and starts unset. Test and child open the same event by name, so
    // either side may create it first. The name is widened byte by byte.
    return UniqueHandle(CreateEventW(nullptr, TRUE, FALSE, std::wstring(name.begin(), name.end()).c_str()));
}

double MeanIntervalMs(const std::vector<GrabbedFrame>& frames)
{
    if (frames.size() < 2)
        return 0;
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    // The span runs from the first arrival to the last and is divided by the number of gaps. For
    // example, 5 frames spread over 400 ms give 400 / 4 = 100 ms.
    const double ticks = static_cast<double>(frames.back().arrivedTicks - frames.front().arrivedTicks);
    return ticks * 1000.0 / static_cast<double>(frequency.QuadPart) / static_cast<double>(frames.size() - 1);
}

int HoldBroadcastMutex(const std::string& base)
{
    const UniqueHandle ready = ScenarioEvent(base, "ready");
    const UniqueHandle done = ScenarioEvent(base, "done");
    // The mutex is requested with initial ownership, so this child holds it before it signals
    // ready.
    const UniqueHandle broadcast(CreateMutexW(nullptr, TRUE, BroadcastMutexName));
    if (!broadcast)
        return NoSignal;
    SetEvent(ready.get());
    return waitForSignal(done) ? 0 : NoSignal;
}

int FollowConfiguration(const std::string& base)
{
    const ComScope com;
    const UniqueHandle ready = ScenarioEvent(base, "ready");
    const UniqueHandle saving = ScenarioEvent(base, "saving");
    const UniqueHandle saved = ScenarioEvent(base, "saved");
    ComPtr<IBaseFilter> device = CreateListedDevice();
    ComPtr<ITavloVirtualVideoDevice> settings;
    if (!device || FAILED(device.As(&settings)))
        return NoDevice;
    DeviceGraph graph;
    if (FAILED(graph.build(device.Get())))
        return NoGraph;
    if (FAILED(graph.run()))
        return NoRun;
    // Two frames show that the graph streams. Clearing them makes the before-measurement start at
    // ready.
    if (!graph.frames.waitFor(2, SignalTimeoutMs))
        return NoFrames;
    graph.frames.clear();
    SetEvent(ready.get());

    // The frame rates this instance holds, each time it changes, from now
    // until the after-measurement begins.
    std::vector<DWORD> ratesHeld;
    // A rate is noted only when it differs from the last one noted. For example, readings of 30,
    // 30, 10 give {30, 10}.
    const auto noteRate = [&] {
        CaptureConfiguration values;
        if (SUCCEEDED(settings->GetConfiguration(&values)) &&
            (ratesHeld.empty() || ratesHeld.back() != values.getCaptureFPS()))
            ratesHeld.push_back(values.getCaptureFPS());
    };
    // Every 2 ms until the event is set (true) or the time is up (false).
    const auto noteRatesUntil = [&](HANDLE event, DWORD timeoutMs) {
        const DWORD start = GetTickCount();
        while (WaitForSingleObject(event, 2) == WAIT_TIMEOUT) {
            noteRate();
            // The unsigned DWORD subtraction still gives the right elapsed time across a
            // GetTickCount wrap.
            if (GetTickCount() - start > timeoutMs)
                return false;
        }
        // One more reading after the event is set catches a change made just before it.
        noteRate();
        return true;
    };
    const auto noteRatesFor = [&](DWORD ms) {
        for (const DWORD start = GetTickCount(); GetTickCount() - start < ms; Sleep(2))
            noteRate();
    };

    if (!noteRatesUntil(saving.get(), SignalTimeoutMs))
        return NoSignal;
    const std::vector<GrabbedFrame> before = graph.frames.frames();
    if (!noteRatesUntil(saved.get(), SignalTimeoutMs))
        return NoSignal;
    // Time for the reloads and for the last frame paced at an earlier rate.
    noteRatesFor(600);
    // Frames paced at the old rate are dropped here. The after-set covers only the following 2000
    // ms.
    graph.frames.clear();
    Sleep(2000);
    noteRate();
    const std::vector<GrabbedFrame> after = graph.frames.frames();
    graph.release();
    settings.Reset();
    device.Reset();

    ScenarioReport report;
    report.set("framesBefore", static_cast<double>(before.size()));
    report.set("intervalBeforeMs", MeanIntervalMs(before));
    report.set("framesAfter", static_cast<double>(after.size()));
    report.set("intervalAfterMs", MeanIntervalMs(after));
    // The count is stored first, then ratesHeld.0, ratesHeld.1 and so on, so the test can read the
    // rates back by index.
    report.set("ratesHeld", static_cast<double>(ratesHeld.size()));
    for (size_t i = 0; i < ratesHeld.size(); ++i)
        report.set("ratesHeld." + std::to_string(i), static_cast<double>(ratesHeld[i]));
    return report.save(ScenarioReport::FileName) ? 0 : NoReport;
}

int KeepDevice(const std::string& base)
{
    const ComScope com;
    const UniqueHandle ready = ScenarioEvent(base, "ready");
    const UniqueHandle done = ScenarioEvent(base, "done");
    ComPtr<IBaseFilter> device = CreateListedDevice();
    if (!device)
        return NoDevice;
    SetEvent(ready.get());
    return waitForSignal(done) ? 0 : NoSignal;
}

int NegotiateAndStream()
{
    const ComScope com;
    ComPtr<IBaseFilter> device = CreateListedDevice();
    if (!device)
        return NoDevice;
    ComPtr<IPin> pin = FindPin(device.Get(), PINDIR_OUTPUT);
    ComPtr<IAMStreamConfig> config;
    ComPtr<IKsPropertySet> properties;
    if (!pin || FAILED(pin.As(&config)) || FAILED(pin.As(&properties)))
        return NoCapabilities;

    int count = 0, size = 0;
    // At least 4 capabilities are needed because index 3 is taken below. The size must match
    // VIDEO_STREAM_CONFIG_CAPS because GetStreamCaps writes into one.
    if (FAILED(config->GetNumberOfCapabilities(&count, &size)) || count < 4 ||
        size != static_cast<int>(sizeof(VIDEO_STREAM_CONFIG_CAPS)))
        return NoCapabilities;
    GUID category = GUID_NULL;
    DWORD returned = 0;
    // Only S_OK counts as success here; S_FALSE or any error fails the check, as does any category
    // other than capture.
    if (properties->Get(AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY, nullptr, 0, &category, sizeof(category), &returned) !=
            S_OK ||
        category != PIN_CATEGORY_CAPTURE)
        return NoCategory;

    OwnedMediaType vga;
    VIDEO_STREAM_CONFIG_CAPS caps = {};
    // The fourth capability must be a video-info type. Otherwise header() is null, and the frame
    // size could not be checked at the end.
    if (config->GetStreamCaps(3, vga.out(), reinterpret_cast<BYTE*>(&caps)) != S_OK || !vga.header() ||
        config->SetFormat(vga.get()) != S_OK)
        return NoFormat;

    DeviceGraph graph;
    if (FAILED(graph.build(device.Get(), vga.get())))
        return NoGraph;
    if (FAILED(graph.run()))
        return NoRun;
    if (!graph.frames.waitFor(3, SignalTimeoutMs))
        return NoFrames;
    // The last grabbed buffer must be exactly the image size of the negotiated type.
    const size_t bytes = graph.frames.last().bytes.size();
    graph.release();
    return bytes == vga.header()->biSizeImage ? 0 : WrongFrameSize;
}

int RunScenario(const std::string& name, const std::vector<std::string>& arguments)
{
    // base is empty when no arguments are given; negotiate does not use it.
    const std::string base = arguments.empty() ? std::string() : arguments[0];
    if (name == "broadcast")
        return HoldBroadcastMutex(base);
    if (name == "follow")
        return FollowConfiguration(base);
    if (name == "keep")
        return KeepDevice(base);
    if (name == "negotiate")
        return NegotiateAndStream();
    return 2;
}
