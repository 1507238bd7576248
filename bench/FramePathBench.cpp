// Frame-path benchmark: frames per second and CPU time per frame of the
// device's own frame production (screen capture scaled into the output, the
// banner over it) next to a bare loop of the same GDI work (one stretch-copy
// and one GetDIBits per frame into a reused bitmap), from the full screen.
// Run on demand (bench/run.sh); it reports, it does not assert.

#include "device/compose/BannerOverlay.h"
#include "device/CaptureConfiguration.h"
#include "device/FrameTiming.h"
#include "device/GDIWindowCapturer.h"
#include "tests/support/Frame.h"
#include "tests/support/TestWindow.h"

#include <gdiplus.h>

#include <cstdio>
#include <cwchar>
#include <functional>

namespace
{

struct Measure {
    double framesPerSecond;
    double cpuMsPerFrame;
};

double cpuSeconds()
{
    FILETIME created, exited, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    const auto seconds = [](const FILETIME& t) {
        return (static_cast<double>(t.dwHighDateTime) * 4294967296.0 + t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

Measure run(int frames, const std::function<void()>& frame)
{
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
    BareLoop(int width, int height, Frame& frame) : m_frame(frame)
    {
        m_screen = GetDC(nullptr);
        m_memory = CreateCompatibleDC(m_screen);
        m_bitmap = CreateCompatibleBitmap(m_screen, width, height);
        m_previous = SelectObject(m_memory, m_bitmap);
        SetStretchBltMode(m_memory, COLORONCOLOR);
    }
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
        StretchBlt(m_memory, 0, 0, w, h, m_screen, 0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                   SRCCOPY | CAPTUREBLT);
        BITMAPINFOHEADER header = *m_frame.format();
        GetDIBits(m_screen, m_bitmap, 0, h, m_frame.pixels(), reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS);
    }

  private:
    Frame& m_frame;
    HDC m_screen, m_memory;
    HBITMAP m_bitmap;
    HGDIOBJ m_previous;
};

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const int frames = argc > 1 ? _wtoi(argv[1]) : 200;
    const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
    TestWindow card(RECT{0, 0, screenW, screenH}, [](HDC dc, int w, int h) { ColourGrid{8, 6}.paint(dc, w, h); });

    GDIWindowCapturer capturer; // starts GDI+ for the banner too
    Gdiplus::Bitmap banner(800, 50, PixelFormat24bppRGB);
    {
        Gdiplus::Graphics g(&banner);
        Gdiplus::SolidBrush orange{Gdiplus::Color(0xFFE07020)};
        g.FillRectangle(&orange, 0, 0, 800, 50);
    }

    std::printf("screen %dx%d, %d frames per measurement\n", screenW, screenH, frames);
    std::printf("%-10s %12s %12s %12s %12s %8s\n", "output", "bare fps", "bare cpu ms", "device fps", "device cpu ms",
                "ratio");
    const struct {
        int w, h;
    } sizes[] = {{640, 480}, {1280, 720}, {1920, 1080}};
    for (const auto& size : sizes) {
        Frame frame(size.w, size.h, 32);
        BareLoop bare(size.w, size.h, frame);
        const Measure b = run(frames, [&] { bare.frame(); });

        const RECT source = {0, 0, screenW, screenH};
        BannerOverlay overlay(&banner, 0.65f);
        const Measure d = run(frames, [&] {
            capturer.Capture(GetDesktopWindow(), &source, frame.pixels(), frame.format(), true, false,
                             CaptureType::EntireDesktop, CaptureOptimization::BestPerformance);
            overlay.draw(*frame.format(), frame.pixels());
        });
        const Measure captureOnly = run(frames, [&] {
            capturer.Capture(GetDesktopWindow(), &source, frame.pixels(), frame.format(), false, false,
                             CaptureType::EntireDesktop, CaptureOptimization::BestPerformance);
        });
        const Measure bannerOnly = run(frames, [&] { overlay.draw(*frame.format(), frame.pixels()); });
        std::printf("  capture alone %.2f ms cpu, banner alone %.2f ms cpu\n", captureOnly.cpuMsPerFrame,
                    bannerOnly.cpuMsPerFrame);
        char label[32];
        std::snprintf(label, sizeof(label), "%dx%d", size.w, size.h);
        std::printf("%-10s %12.1f %12.2f %12.1f %12.2f %7.2fx\n", label, b.framesPerSecond, b.cpuMsPerFrame,
                    d.framesPerSecond, d.cpuMsPerFrame, d.cpuMsPerFrame / b.cpuMsPerFrame);
    }
    std::printf("goals: device cost per frame within 1.2x of the bare loop; 30 frames per second at 1280x720\n");
    return 0;
}
