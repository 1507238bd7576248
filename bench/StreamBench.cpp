// Streaming benchmark: the device filter in a graph (device -> sample grabber
// -> null renderer) while the user broadcasts, for many frames. Reports the
// frame rate, the process's working set and its GDI object count at the start
// and at the end: both must stay flat (no per-frame leak).
// Run on demand (bench/run.sh); it reports, it does not assert.

#include "common/RegistryKey.h"
#include "common/UniqueHandle.h"
#include "device/CTavloVirtualVideoDevice.h"
#include "device/ITavloVirtualVideoDevice.h"
#include "device/baseclasses/CFactoryTemplate.h"
#include "tests/device/filter/DeviceGraph.h"
#include "tests/support/TestWindow.h"

#include <psapi.h>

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

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const int frames = argc > 1 ? _wtoi(argv[1]) : 10000;
    const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
    TestWindow card(RECT{0, 0, screenW, screenH}, [](HDC dc, int w, int h) { ColourGrid{8, 6}.paint(dc, w, h); });

    // Stream as fast as the frame path allows, at 640 x 480, with the banner.
    RegDeleteTreeW(HKEY_CURRENT_USER, CaptureConfiguration::KeyPath);
    const RegistryKey key = RegistryKey::create(HKEY_CURRENT_USER, CaptureConfiguration::KeyPath);
    key.writeDword(L"CaptureFPS", 1000);
    key.writeDword(L"IsPromoUser", 1);
    const UniqueHandle broadcast(CreateMutexW(nullptr, TRUE, BroadcastMutexName));

    ComScope com;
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
    if (FAILED(hr = graph.build(device.Get(), vga))) {
        std::printf("graph: %08lx\n", static_cast<unsigned long>(hr));
        return 1;
    }
    CoTaskMemFree(vga->pbFormat);
    CoTaskMemFree(vga);

    graph.run();
    graph.frames.waitFor(50, 60000);
    const Usage start = usage();
    LARGE_INTEGER frequency, t0, t1;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&t0);
    const size_t base = graph.frames.frames().size();
    graph.frames.waitFor(base + static_cast<size_t>(frames), 3600000);
    QueryPerformanceCounter(&t1);
    const Usage end = usage();
    graph.stop();

    const double seconds = static_cast<double>(t1.QuadPart - t0.QuadPart) / static_cast<double>(frequency.QuadPart);
    std::printf("%d frames of 640x480 in %.1f s: %.1f frames per second\n", frames, seconds, frames / seconds);
    std::printf("working set: %.1f MiB at the start, %.1f MiB at the end\n", start.workingSet / 1048576.0,
                end.workingSet / 1048576.0);
    std::printf("GDI objects: %lu at the start, %lu at the end%s\n", start.gdiObjects, end.gdiObjects,
                start.gdiObjects == 0 && end.gdiObjects == 0 ? " (this system does not count them)" : "");
    RegDeleteTreeW(HKEY_CURRENT_USER, CaptureConfiguration::KeyPath);
    return 0;
}
