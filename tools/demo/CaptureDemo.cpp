// Shows what the device's capture core does on the current display: paints a
// test card, then captures it the ways a user can share the screen and writes
// the frames as .bmp files into the folder given on the command line.

#include "device/CaptureConfiguration.h"
#include "device/GDIWindowCapturer.h"
#include "device/ResolutionTable.h"
#include "device/logger/Logger.h"
#include "tests/support/Frame.h"
#include "tests/support/TestWindow.h"

#include <cstdio>
#include <sstream>
#include <string>

namespace
{

void paintCard(HDC dc, int width, int height)
{
    // An 8 x 6 grid of the non-black palette, so the black label stays readable over every cell.
    const ColourGrid grid{8, 6};
    grid.paint(dc, width, height);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    // A 40-pixel band around the vertical centre.
    RECT text = {0, height / 2 - 20, width, height / 2 + 20};
    DrawTextW(dc, L"Tavlo Broadcast - capture demo", -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
}

struct Shot {
    const wchar_t* file;
    const char* what;
    int width, height, bits;
    int captureType;
    bool cursor, highlight;
};

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::wstring folder = argc > 1 ? argv[1] : L".";
    SetCurrentDirectoryW(folder.c_str());

    CaptureConfiguration config;
    config.Load();
    std::printf("Stored capture configuration: type %ld, %lu frames per second, resolution row %ld\n",
                config.getCaptureType(), config.getCaptureFPS(), config.getCaptureResolutionIndex());
    const std::vector<VideoResolution> table = BuildResolutionTable();
    std::printf("Resolution table: %zu rows, last \"%ls\" %dx%d\n", table.size(), table.back().name.c_str(),
                table.back().width, table.back().height);

    const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
    // Covers the primary screen; the constructor returns only once the card is visible, so every
    // capture sees known content.
    TestWindow card(RECT{0, 0, screenW, screenH}, paintCard);
    SetForegroundWindow(card.handle());
    // Places the cursor over the card for the shots that draw it.
    SetCursorPos(screenW / 3, screenH / 3);
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    PumpMessages();

    const Shot shots[] = {
        {L"desktop-320x240-32bit.bmp", "entire desktop", 320, 240, 32, CaptureType::EntireDesktop, false, false},
        {L"desktop-640x480-24bit.bmp", "entire desktop", 640, 480, 24, CaptureType::EntireDesktop, false, false},
        {L"cursor-highlight-640x480.bmp", "desktop with cursor and highlight", 640, 480, 32, CaptureType::EntireDesktop,
         true, true},
        {L"cursor-tracking-320x240.bmp", "cursor tracking, 640x480 around the cursor", 320, 240, 32,
         CaptureType::CursorTracking, true, false},
    };
    GDIWindowCapturer capturer;
    capturer.Initialize();
    int failures = 0;
    for (const Shot& shot : shots) {
        Frame frame(shot.width, shot.height, shot.bits);
        // Cursor tracking takes a 640 x 480 source; the other shots take the whole screen, scaled
        // to the frame size.
        const RECT source =
            shot.captureType == CaptureType::CursorTracking ? RECT{0, 0, 640, 480} : RECT{0, 0, screenW, screenH};
        const bool ok = capturer.Capture(GetDesktopWindow(), &source, frame.pixels(), frame.format(), shot.cursor,
                                         shot.highlight, shot.captureType, CaptureOptimization::BestPerformance);
        // saveBmp runs only after a successful capture.
        const bool saved = ok && frame.saveBmp((folder + L"\\" + shot.file).c_str());
        std::printf("%-45s %dx%d %2d bit: %s\n", shot.what, shot.width, shot.height, shot.bits,
                    saved ? "written" : "FAILED");
        std::ostringstream message;
        message << "Captured " << shot.what << " " << shot.width << "x" << shot.height;
        // One log entry per shot, whatever its outcome.
        logger::logDebug(".\\TavloVirtualVideoDevice", "CaptureDemo::wmain", 1, message.str());
        failures += saved ? 0 : 1;
    }
    // Any failed shot makes the exit code 1.
    return failures == 0 ? 0 : 1;
}
