// Frame-path benchmark: CPU time per frame of the device's frame composition
// (the screen picture, the fixed picture fitted and fading in, the banner)
// next to a bare loop of the GDI work a screen frame needs (one stretch-copy
// and one GetDIBits per frame into a reused bitmap), from the full screen.
// Run on demand (bench/run.sh); it reports, it does not assert.

#include "common/GdiHandles.h"
#include "device/CaptureConfiguration.h"
#include "device/FrameTiming.h"
#include "device/GDIWindowCapturer.h"
#include "device/compose/FrameComposer.h"
#include "tests/support/Frame.h"
#include "tests/support/TestWindow.h"

#include <gdiplus.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <functional>

namespace
{

// One benchmark result: frames per second by the wall clock, and the process's CPU milliseconds
// per frame; the table prints only the latter.
struct Measure {
    double framesPerSecond;
    double cpuMsPerFrame;
};

// Kernel plus user CPU time of the whole process so far, in seconds. FILETIME counts
// 100-nanosecond units in two 32-bit halves, so the high half is scaled by 2^32 and the sum is
// divided by 1e7.
double cpuSeconds()
{
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    const auto seconds = [](const FILETIME& t) {
        return (static_cast<double>(t.dwHighDateTime) * 4294967296.0 + t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

// Calls `frame` once unmeasured, then `frames` times between two readings of both clocks. Wall
// time comes from the performance counter and CPU time from cpuSeconds. CPU time is spread over
// `frames`, so 100 frames and 0.5 s of CPU give 5 ms per frame.
Measure run(int frames, const std::function<void()>& frame)
{
    // The first call pays one-time costs that would otherwise skew a short measurement.
    frame(); // warm up
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    const double cpuStart = cpuSeconds();
    QueryPerformanceCounter(&start);
    for (int i = 0; i < frames; ++i)
        frame();
    QueryPerformanceCounter(&end);
    const double wall = static_cast<double>(end.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
    return Measure{frames / wall, (cpuSeconds() - cpuStart) * 1000.0 / frames};
}

// The bare GDI work of one frame into a bitmap kept across frames.
class BareLoop
{
  public:
    // Holds the screen DC, a compatible memory DC and an output-sized bitmap selected into it for
    // the object's whole lifetime, so each frame costs only the two copies. COLORONCOLOR drops the
    // eliminated rows and columns instead of blending them.
    BareLoop(int width, int height, Frame& frame) : m_frame(frame)
    {
        m_screen = GetDC(nullptr);
        m_memory = CreateCompatibleDC(m_screen);
        m_bitmap = CreateCompatibleBitmap(m_screen, width, height);
        m_previous = SelectObject(m_memory, m_bitmap);
        SetStretchBltMode(m_memory, COLORONCOLOR);
    }
    // Undoes the constructor in reverse: the original bitmap goes back into the memory DC before
    // the frame bitmap is deleted, because a bitmap still selected into a DC cannot be deleted.
    ~BareLoop()
    {
        SelectObject(m_memory, m_previous);
        DeleteObject(m_bitmap);
        DeleteDC(m_memory);
        ReleaseDC(nullptr, m_screen);
    }
    void frame()
    {
        const int w = m_frame.width(), h = m_frame.height();
        // Scales the whole screen into the output-sized bitmap; CAPTUREBLT also takes in layered
        // windows.
        StretchBlt(m_memory, 0, 0, w, h, m_screen, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                   SRCCOPY | CAPTUREBLT);
        // GetDIBits may write into the header it is given, so it gets a copy and the frame's own
        // format stays unchanged.
        BITMAPINFOHEADER header = *m_frame.format();
        GetDIBits(m_screen, m_bitmap, 0, h, m_frame.pixels(), reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS);
    }

  private:
    Frame& m_frame;
    HDC m_screen, m_memory;
    HBITMAP m_bitmap;
    HGDIOBJ m_previous;
};

// Builds the composer's media format from the frame's header and colour masks, copied as one block
// on the layout the memcpy relies on: the masks directly follow the header in both.
FrameFormat formatOf(const Frame& frame)
{
    FrameFormat format = {};
    std::memcpy(&format.header, frame.format(), sizeof(BITMAPINFOHEADER) + sizeof(format.masks));
    format.avgTimePerFrame = 333333;
    format.valid = true;
    return format;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    // Frames per measurement come from the first argument, 100 by default; _wtoi gives 0 for text
    // that is not a number.
    const int frames = argc > 1 ? _wtoi(argv[1]) : 100;
    const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
    // A full-screen window painted with a colour grid gives every screen copy the same non-blank
    // content.
    TestWindow card(RECT{0, 0, screenW, screenH}, [](HDC dc, int w, int h) { ColourGrid{8, 6}.paint(dc, w, h); });
    // The desktop's bit depth, read through a DC that WindowDC releases when the lambda ends, sets
    // the bit depth of every output frame.
    const int bits = [] {
        const WindowDC desktop(GetDesktopWindow());
        return GetDeviceCaps(desktop.get(), BITSPIXEL);
    }();

    // The device's own pictures, linked into this program.
    FrameComposer composer(std::make_unique<GDIWindowCapturer>(),
                           FrameComposer::ResourcesOf(GetModuleHandleW(nullptr)));
    // The banner alone: a composer without capturer.
    FrameComposer bannerOnly(nullptr, FrameComposer::ResourcesOf(GetModuleHandleW(nullptr)));
    // The two configurations differ only in IsPromoUser: `screen` captures the whole desktop and
    // `promo` adds the banner, so the "screen" and "+banner" columns differ by the banner's cost.
    CaptureConfigurationValues screen = {};
    screen.WindowShared = ConfigurationValueFromWindow(GetDesktopWindow());
    screen.CaptureRect = RECT{0, 0, screenW, screenH};
    screen.CaptureType = CaptureType::EntireDesktop;
    CaptureConfigurationValues promo = screen;
    promo.IsPromoUser = TRUE;

    std::printf("%d-bit build, screen %dx%d at %d bits, %d frames per measurement, CPU ms per frame\n",
                static_cast<int>(sizeof(void*) * 8), screenW, screenH, bits, frames);
    std::printf("%-10s %9s %9s %7s %9s %9s %9s %9s\n", "output", "bare", "screen", "ratio", "+banner", "banner",
                "fixed", "fade");
    const struct {
        int w, h;
    } sizes[] = {{640, 480}, {1280, 720}, {1920, 1080}};
    for (const auto& size : sizes) {
        Frame frame(size.w, size.h, bits);
        const FrameFormat format = formatOf(frame);
        BareLoop bare(size.w, size.h, frame);
        const Measure b = run(frames, [&] { bare.frame(); });
        // All measurements write into the same frame pixels. The ratio column divides this time by
        // the bare loop's, so 2.10 ms against 2.00 ms prints 1.05x, the goal printed at the end.
        const Measure s = run(frames, [&] { composer.composeScreen(format, frame.pixels(), screen, true); });
        const Measure sb = run(frames, [&] { composer.composeScreen(format, frame.pixels(), promo, true); });
        const Measure banner = run(frames, [&] { bannerOnly.composeScreen(format, frame.pixels(), promo, true); });
        // The fixed and fade columns differ only in the third argument, 5000 against 500, with
        // 1000 as the fourth in both.
        const Measure fixed = run(frames, [&] { composer.composeFixedPicture(format, frame.pixels(), 5000, 1000); });
        const Measure fade = run(frames, [&] { composer.composeFixedPicture(format, frame.pixels(), 500, 1000); });
        char label[32];
        std::snprintf(label, sizeof(label), "%dx%d", size.w, size.h);
        std::printf("%-10s %9.2f %9.2f %6.2fx %9.2f %9.2f %9.2f %9.2f\n", label, b.cpuMsPerFrame, s.cpuMsPerFrame,
                    s.cpuMsPerFrame / b.cpuMsPerFrame, sb.cpuMsPerFrame, banner.cpuMsPerFrame, fixed.cpuMsPerFrame,
                    fade.cpuMsPerFrame);
    }
    std::printf("goals: screen at most 1.05x the bare loop; fixed picture no more than the screen\n");
    return 0;
}
