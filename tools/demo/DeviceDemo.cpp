// The demo: a webcam program's view of the device. Finds "Tavlo Virtual
// Video Device" among the system's video input devices, opens it at 640 x 480
// and grabs frames: while nobody broadcasts, while the user broadcasts (the
// screen, here a test card), and for a promotional account (with the banner).
// Each frame is written as a .bmp into the folder given on the command line.

#include "common/UniqueHandle.h"
#include "common/ITavloVirtualVideoDevice.h"
#include "tests/device/filter/DeviceGraph.h"
#include "tests/support/Frame.h"
#include "tests/support/TestWindow.h"
#include "tests/support/VideoInputDevices.h"

#include <uuids.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace
{

bool saveFrame(const GrabbedFrame& grabbed, const std::wstring& path)
{
    Frame frame(640, 480, 32);
    if (grabbed.bytes.size() != frame.bytes().size())
        return false;
    std::memcpy(frame.pixels(), grabbed.bytes.data(), grabbed.bytes.size());
    return frame.saveBmp(path.c_str());
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::wstring folder = argc > 1 ? argv[1] : L".";
    SetCurrentDirectoryW(folder.c_str()); // the device's log lands here too
    const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
    TestWindow card(RECT{0, 0, screenW, screenH}, [](HDC dc, int w, int h) {
        ColourGrid{8, 6}.paint(dc, w, h);
        SetBkMode(dc, TRANSPARENT);
        HFONT font = CreateFontW(h / 12, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Arial");
        HGDIOBJ previous = SelectObject(dc, font);
        RECT text = {0, 0, w, h};
        DrawTextW(dc, L"The user's screen", -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        SelectObject(dc, previous);
        DeleteObject(font);
    });

    ComScope com;
    for (const ListedDevice& listed : ListVideoInputDevices())
        std::printf("video input device: %ls\n", listed.friendlyName.c_str());
    ComPtr<IBaseFilter> device = CreateListedDevice();
    if (!device) {
        std::printf("the device is not registered\n");
        return 1;
    }
    ComPtr<IAMStreamConfig> config;
    ComPtr<IKsPropertySet> properties;
    device.As(&config);
    device.As(&properties);
    int count = 0, size = 0;
    config->GetNumberOfCapabilities(&count, &size);
    std::printf("the device offers %d sizes\n", count);
    AM_MEDIA_TYPE* vga = nullptr;
    VIDEO_STREAM_CONFIG_CAPS caps;
    config->GetStreamCaps(3, &vga, reinterpret_cast<BYTE*>(&caps));
    config->SetFormat(vga);

    DeviceGraph graph;
    const HRESULT built = graph.build(device.Get(), vga);
    CoTaskMemFree(vga->pbFormat);
    CoTaskMemFree(vga);
    if (FAILED(built)) {
        std::printf("could not build the graph: %08lx\n", static_cast<unsigned long>(built));
        return 1;
    }
    graph.run();

    int failures = 0;
    const auto shoot = [&](const char* what, const wchar_t* file) {
        Sleep(1200); // past the fade of a change
        const size_t seen = graph.frames.frames().size();
        graph.frames.waitFor(seen + 2);
        const bool ok = saveFrame(graph.frames.last(), folder + L"\\" + file);
        std::printf("%-40s %s\n", what, ok ? "written" : "FAILED");
        failures += ok ? 0 : 1;
    };
    shoot("not broadcasting", L"1-not-broadcasting.bmp");
    {
        const UniqueHandle broadcast(CreateMutexW(nullptr, TRUE, BroadcastMutexName));
        shoot("broadcasting the screen", L"2-broadcasting.bmp");
        DWORD promo = 1;
        properties->Set(AMPROPSETID_Pin, PinPropertyPromoUser, nullptr, 0, &promo, sizeof(promo));
        shoot("broadcasting, promotional account", L"3-promotional.bmp");
        promo = 0;
        properties->Set(AMPROPSETID_Pin, PinPropertyPromoUser, nullptr, 0, &promo, sizeof(promo));
    }
    shoot("broadcast stopped", L"4-stopped.bmp");
    graph.release();
    return failures == 0 ? 0 : 1;
}
