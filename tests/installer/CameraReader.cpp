// A webcam program of either architecture as the installed product meets it,
// driven by the installer's end-to-end test:
//   camera_reader list
//       lists the video input devices and the filter class's registered
//       module in this process's registry view. Exit 0: the device is listed,
//       its module is registered, exists and opens; 3: neither listed nor
//       registered; 1: anything in between.
//   camera_reader configure
//       stores a capture of the whole screen at 640 x 480 for every device instance.
//   camera_reader stream SELF PEER
//       paints a colour grid over the screen, streams the device and, once the
//       peer reader streams too (named events SELF and PEER), checks that the
//       frames both get meanwhile show the screen. Exit 0 when they do.
//   camera_reader version FILE
//       prints the file's product version.

#include "common/RegistryKey.h"
#include "common/UniqueHandle.h"
#include "common/ITavloVirtualVideoDevice.h"
#include "tests/device/CaptureChecks.h"
#include "tests/device/filter/DeviceGraph.h"
#include "tests/support/Frame.h"
#include "tests/support/TestWindow.h"
#include "tests/support/VideoInputDevices.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

constexpr DWORD PeerTimeoutMs = 120000;
// How long frames are read until one shows the screen.
constexpr DWORD ScreenCheckMs = 20000;
constexpr int Width = 640, Height = 480;

std::wstring registeredModule()
{
    wchar_t clsid[40] = {};
    StringFromGUID2(CLSID_TavloVirtualVideoDevice, clsid, 40);
    const std::wstring key = std::wstring(L"CLSID\\") + clsid + L"\\InprocServer32";
    wchar_t path[MAX_PATH] = {};
    DWORD size = sizeof(path);
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, path, &size) != ERROR_SUCCESS)
        return {};
    return path;
}

int list()
{
    ComScope com;
    bool listed = false;
    for (const ListedDevice& device : ListVideoInputDevices()) {
        std::printf("video input device: %ls\n", device.friendlyName.c_str());
        listed = listed || device.friendlyName == DeviceFriendlyName;
    }
    const std::wstring module = registeredModule();
    const bool exists = !module.empty() && GetFileAttributesW(module.c_str()) != INVALID_FILE_ATTRIBUTES;
    std::printf("registered module: %ls (%s)\n", module.empty() ? L"none" : module.c_str(),
                exists ? "present" : "missing");
    if (!listed && module.empty())
        return 3;
    if (!listed || !exists)
        return 1;
    const bool opens = CreateListedDevice() != nullptr;
    std::printf("the device %s\n", opens ? "opens" : "does not open");
    return opens ? 0 : 1;
}

int configure()
{
    const RegistryKey key = RegistryKey::create(HKEY_CURRENT_USER, DeviceRegistryKeyPath);
    const auto store = [&](const wchar_t* name, DWORD value) { key.writeDword(name, value); };
    store(L"CaptureType", CaptureType::EntireDesktop);
    store(L"CaptureRect.Left", 0);
    store(L"CaptureRect.Top", 0);
    store(L"CaptureRect.Right", static_cast<DWORD>(GetSystemMetrics(SM_CXSCREEN)));
    store(L"CaptureRect.Bottom", static_cast<DWORD>(GetSystemMetrics(SM_CYSCREEN)));
    store(L"CaptureResolutionIndex", 3); // 640 x 480
    return 0;
}

UniqueHandle namedEvent(const std::wstring& name)
{
    return UniqueHandle(CreateEventW(nullptr, TRUE, FALSE, (L"TavloCameraReader." + name).c_str()));
}

// Where a landscape or portrait screen lands in the 640 x 480 frame.
ExpectedFit screenFit(int width, int height)
{
    ExpectedFit fit = {Width, Height, 0, 0};
    const float ratio = static_cast<float>(width) / static_cast<float>(height);
    if (width > height) {
        fit.dstH = static_cast<int>(Width / ratio);
        fit.yOff = (Height - fit.dstH) / 2;
    } else {
        fit.dstW = static_cast<int>(Height * ratio);
        fit.xOff = (Width - fit.dstW) / 2;
    }
    return fit;
}

int stream(const std::wstring& self, const std::wstring& peer)
{
    const UniqueHandle streaming = namedEvent(self + L".streaming"), peerStreaming = namedEvent(peer + L".streaming");
    const UniqueHandle checked = namedEvent(self + L".checked"), peerChecked = namedEvent(peer + L".checked");
    const int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    // Both readers paint the same grid, so the screen shows it whichever is on top.
    const ColourGrid grid{8, 6};
    TestWindow screen(RECT{0, 0, width, height}, [&](HDC dc, int w, int h) { grid.paint(dc, w, h); });

    ComScope com;
    ComPtr<IBaseFilter> device = CreateListedDevice();
    if (!device) {
        std::printf("%ls: the device is not listed\n", self.c_str());
        return 1;
    }
    ComPtr<IAMStreamConfig> config;
    if (FAILED(FindPin(device.Get(), PINDIR_OUTPUT).As(&config)))
        return 1;
    AM_MEDIA_TYPE* type = nullptr;
    if (FAILED(config->GetFormat(&type)) || type == nullptr)
        return 1;
    const int bitCount = reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat)->bmiHeader.biBitCount;
    config->SetFormat(type);
    DeviceGraph graph;
    const HRESULT built = graph.build(device.Get(), type);
    CoTaskMemFree(type->pbFormat);
    CoTaskMemFree(type);
    if (FAILED(built) || FAILED(graph.run()) || !graph.frames.waitFor(2)) {
        std::printf("%ls: no frames (graph %08lx)\n", self.c_str(), static_cast<unsigned long>(built));
        return 1;
    }
    SetEvent(streaming.get());
    if (WaitForSingleObject(peerStreaming.get(), PeerTimeoutMs) != WAIT_OBJECT_0) {
        std::printf("%ls: the other reader never streamed\n", self.c_str());
        return 1;
    }
    // Both graphs run now: the frames that arrive from here on are read at
    // the same time. The client's notification balloons may cover a corner
    // of the screen for a few seconds: frames are read until one shows the
    // screen or the time is up.
    Frame frame(Width, Height, bitCount);
    std::string mismatch = "no frame";
    const ULONGLONG deadline = GetTickCount64() + ScreenCheckMs;
    do {
        const size_t seen = graph.frames.frames().size();
        if (!graph.frames.waitFor(seen + 3))
            break;
        const GrabbedFrame last = graph.frames.last();
        if (last.bytes.size() != frame.bytes().size())
            continue;
        std::copy(last.bytes.begin(), last.bytes.end(), frame.pixels());
        mismatch = CompareWithGrid(frame, grid, width, height, screenFit(width, height));
    } while (!mismatch.empty() && GetTickCount64() < deadline);
    std::printf("%ls: %zu frames, the last one %s\n", self.c_str(), graph.frames.frames().size(),
                mismatch.empty() ? "shows the screen" : mismatch.c_str());
    // Streams on until the peer has checked its frames too.
    SetEvent(checked.get());
    WaitForSingleObject(peerChecked.get(), PeerTimeoutMs);
    graph.stop();
    return mismatch.empty() ? 0 : 1;
}

int version(const wchar_t* file)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file, &ignored);
    std::vector<BYTE> data(size);
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    if (size == 0 || !GetFileVersionInfoW(file, 0, size, data.data()) ||
        !VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length) || info == nullptr)
        return 1;
    std::printf("%lu.%lu.%lu.%lu\n", static_cast<unsigned long>(HIWORD(info->dwProductVersionMS)),
                static_cast<unsigned long>(LOWORD(info->dwProductVersionMS)),
                static_cast<unsigned long>(HIWORD(info->dwProductVersionLS)),
                static_cast<unsigned long>(LOWORD(info->dwProductVersionLS)));
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::wstring command = argc > 1 ? argv[1] : L"";
    if (command == L"list")
        return list();
    if (command == L"configure")
        return configure();
    if (command == L"stream" && argc > 3)
        return stream(argv[2], argv[3]);
    if (command == L"version" && argc > 2)
        return version(argv[2]);
    std::printf("usage: camera_reader list | configure | stream SELF PEER | version FILE\n");
    return 2;
}
