// Streaming benchmark: the device filter in a graph (device -> sample grabber
// -> null renderer) while the user broadcasts, for many frames. Reports the
// frame rate, the process's working set and its GDI object count at the start
// and at the end: both must stay flat (no per-frame leak).
// Run on demand (bench/run.sh); it reports, it does not assert.

#include "common/RegistryKey.h"
#include "common/UniqueHandle.h"
#include "device/CTavloVirtualVideoDevice.h"
#include "common/ITavloVirtualVideoDevice.h"
#include "device/baseclasses/CFactoryTemplate.h"
#include "tests/device/filter/DeviceGraph.h"
#include "tests/support/TestWindow.h"

#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>

CFactoryTemplate g_Templates[1] = {};
int g_cTemplates = 0;

namespace
{

struct Usage {
    SIZE_T workingSet;
    DWORD gdiObjects;
};

Usage usage()
{
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof(counters);
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
    return Usage{counters.WorkingSetSize, GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS)};
}

struct Run {
    double seconds;
    double meanIntervalMs;
    Usage start, end;
};

// Streams `frames` 640 x 480 frames (after 50 to settle) from a new device filter at `fps`, while the user
// broadcasts as a promotional account (screen picture with the banner).
bool stream(DWORD fps, int frames, Run& result)
{
    RegDeleteTreeW(HKEY_CURRENT_USER, DeviceRegistryKeyPath);
    {
        const RegistryKey key = RegistryKey::create(HKEY_CURRENT_USER, DeviceRegistryKeyPath);
        key.writeDword(L"CaptureFPS", fps);
        key.writeDword(L"IsPromoUser", 1);
    }
    HRESULT hr = S_OK;
    CUnknown* object = CTavloVirtualVideoDevice::CreateInstance(nullptr, &hr);
    ComPtr<IBaseFilter> device;
    object->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(device.GetAddressOf()));
    ComPtr<IAMStreamConfig> config;
    device.As(&config);
    AM_MEDIA_TYPE* vga = nullptr;
    VIDEO_STREAM_CONFIG_CAPS caps;
    config->GetStreamCaps(3, &vga, reinterpret_cast<BYTE*>(&caps));
    config->SetFormat(vga);

    DeviceGraph graph;
    hr = graph.build(device.Get(), vga);
    CoTaskMemFree(vga->pbFormat);
    CoTaskMemFree(vga);
    if (FAILED(hr)) {
        std::printf("graph: %08lx\n", static_cast<unsigned long>(hr));
        return false;
    }
    graph.run();
    graph.frames.waitFor(50, 60000);
    result.start = usage();
    LARGE_INTEGER frequency, t0, t1;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&t0);
    const size_t base = graph.frames.frames().size();
    graph.frames.waitFor(base + static_cast<size_t>(frames), 3600000);
    QueryPerformanceCounter(&t1);
    result.end = usage();
    graph.stop();
    const std::vector<GrabbedFrame> all = graph.frames.frames();
    const size_t last = std::min(all.size() - 1, base + static_cast<size_t>(frames));
    const double ticks = static_cast<double>(all[last].arrivedTicks - all[base].arrivedTicks);
    result.meanIntervalMs = ticks * 1000.0 / static_cast<double>(frequency.QuadPart) / static_cast<double>(last - base);
    result.seconds = static_cast<double>(t1.QuadPart - t0.QuadPart) / static_cast<double>(frequency.QuadPart);
    return true;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const int frames = argc > 1 ? _wtoi(argv[1]) : 10000;
    const int pacedFrames = argc > 2 ? _wtoi(argv[2]) : 600;
    const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
    TestWindow card(RECT{0, 0, screenW, screenH}, [](HDC dc, int w, int h) { ColourGrid{8, 6}.paint(dc, w, h); });
    const UniqueHandle broadcast(CreateMutexW(nullptr, TRUE, BroadcastMutexName));
    ComScope com;
    std::printf("stream of 640x480 frames, %d-bit build\n", static_cast<int>(sizeof(void*) * 8));

    Run paced;
    if (!stream(30, pacedFrames, paced))
        return 1;
    std::printf("paced at 30 fps: %d frames in %.1f s, mean interval %.2f ms against 33.33 ms (%.2f fps)\n",
                pacedFrames, paced.seconds, paced.meanIntervalMs, 1000.0 / paced.meanIntervalMs);

    // As fast as the frame path allows: a leak per frame shows over many frames.
    Run fast;
    if (!stream(1000, frames, fast))
        return 1;
    std::printf("unpaced: %d frames in %.1f s, %.1f fps\n", frames, fast.seconds, frames / fast.seconds);
    std::printf("working set: %.1f MiB at the start, %.1f MiB at the end\n", fast.start.workingSet / 1048576.0,
                fast.end.workingSet / 1048576.0);
    std::printf("GDI objects: %lu at the start, %lu at the end%s\n", fast.start.gdiObjects, fast.end.gdiObjects,
                fast.start.gdiObjects == 0 && fast.end.gdiObjects == 0
                    ? " (GetGuiResources returns 0 under Wine: not counted here)"
                    : "");
    RegDeleteTreeW(HKEY_CURRENT_USER, DeviceRegistryKeyPath);
    return 0;
}
