#include "device/CaptureConfiguration.h"
#include "common/GdiHandles.h"
#include "device/GDIWindowCapturer.h"
#include "tests/device/CaptureChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace
{

const ColourGrid Grid{4, 4};

RECT screenRect()
{
    return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

TEST(CaptureDisplay, IsTheTrueColourDisplay)
{
    // Wine reports a depth-24 X display as 32 bits per pixel.
    ASSERT_EQ(ScreenBitsPerPixel(), 32);
    ASSERT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
    ASSERT_EQ(GetSystemMetrics(SM_CYSCREEN), 1024);
}

struct GridCase {
    const char* name;
    RECT window;        // where the pattern window lies on the screen
    bool captureWindow; // capture the window itself (type 4) instead of its area of the desktop (type 0)
    int optimization;
    ExpectedFit fit; // into 320 x 240
};

const GridCase GridCases[] = {
    // The whole 1280 x 1024 screen: 8 rows are cut at the top and 8 at the bottom.
    {"FullScreen", {0, 0, 1280, 1024}, false, 0, {320, 256, 0, -8}},
    // 1024 x 768 makes 239 rows: the bottom row stays black.
    {"Landscape4x3", {100, 50, 1124, 818}, false, 0, {320, 239, 0, 0}},
    {"Portrait", {300, 100, 900, 900}, false, 0, {180, 240, 70, 0}},
    {"Square", {200, 200, 700, 700}, false, 0, {240, 240, 40, 0}},
    {"WindowItself", {300, 100, 900, 900}, true, 0, {180, 240, 70, 0}},
    {"BestQuality", {100, 50, 1124, 818}, false, 1, {320, 239, 0, 0}},
};

void PrintTo(const GridCase& c, std::ostream* os)
{
    *os << c.name;
}

class GridCapture : public testing::TestWithParam<std::tuple<GridCase, int>>
{
};

TEST_P(GridCapture, PutsTheScaledPictureWhereTheFitSays)
{
    const GridCase& c = std::get<0>(GetParam());
    const int bitCount = std::get<1>(GetParam());
    TestWindow pattern(c.window, [](HDC dc, int w, int h) { Grid.paint(dc, w, h); });
    const int srcW = c.window.right - c.window.left;
    const int srcH = c.window.bottom - c.window.top;

    GDIWindowCapturer capturer;
    ASSERT_EQ(capturer.Initialize(), 1);
    Frame frame(320, 240, bitCount, 0x5A);
    const RECT source = c.captureWindow ? RECT{0, 0, srcW, srcH} : c.window;
    const HWND window = c.captureWindow ? pattern.handle() : GetDesktopWindow();
    const int type = c.captureWindow ? CaptureType::Window : CaptureType::EntireDesktop;
    ASSERT_TRUE(capturer.Capture(window, &source, frame.pixels(), frame.format(), false, false, type, c.optimization));

    EXPECT_EQ(CompareWithGrid(frame, Grid, srcW, srcH, c.fit), "");
}

INSTANTIATE_TEST_SUITE_P(Cases, GridCapture, testing::Combine(testing::ValuesIn(GridCases), testing::Values(32, 24)),
                         [](const testing::TestParamInfo<GridCapture::ParamType>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    std::to_string(std::get<1>(info.param)) + "bit";
                         });

TEST(GDIWindowCapturer, CursorTrackingCentresOnTheCursorAndCopiesWhatLiesOffScreen)
{
    TestWindow pattern(screenRect(), [](HDC dc, int w, int h) { Grid.paint(dc, w, h); });
    ASSERT_TRUE(SetCursorPos(10, 10));
    PumpMessages();
    POINT cursor;
    ASSERT_TRUE(GetCursorPos(&cursor));
    ASSERT_EQ(cursor.x, 10);
    ASSERT_EQ(cursor.y, 10);

    GDIWindowCapturer capturer;
    Frame frame(320, 240, 32, 0x5A);
    // Only the size of the rectangle counts: 640 x 480 around the cursor, so
    // the source starts at (-310, -230) and the screen's origin lands at (155, 115).
    const RECT source = {500, 500, 1140, 980};
    ASSERT_TRUE(capturer.Capture(GetDesktopWindow(), &source, frame.pixels(), frame.format(), false, false,
                                 CaptureType::CursorTracking, 0));
    int checked = 0;
    for (int y = 120; y < 240; y += 3)
        for (int x = 160; x < 320; x += 3) {
            const int sx = (x - 155) * 2, sy = (y - 115) * 2;
            if (sx % 320 < 6 || sx % 320 > 314 || sy % 256 < 6 || sy % 256 > 250)
                continue; // next to a cell border
            ASSERT_EQ(frame.at(x, y), frame.encode(Grid.colourOfPoint(sx, sy, 1280, 1024))) << x << "," << y;
            ++checked;
        }
    EXPECT_GT(checked, 1000);
}

// Differences from the background colour in a frame region.
int countDifferent(const Frame& frame, const RECT& region, std::uint32_t background)
{
    int count = 0;
    for (int y = std::max<LONG>(region.top, 0); y < std::min<LONG>(region.bottom, frame.height()); ++y)
        for (int x = std::max<LONG>(region.left, 0); x < std::min<LONG>(region.right, frame.width()); ++x)
            count += frame.at(x, y) != background;
    return count;
}

class CursorCapture : public testing::Test
{
  protected:
    void SetUp() override
    {
        m_window = std::make_unique<TestWindow>(screenRect(), [](HDC dc, int w, int h) {
            const RECT all = {0, 0, w, h};
            HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255));
            FillRect(dc, &all, blue);
            DeleteObject(blue);
        });
        // The cursor shown is the one of the foreground window's thread.
        SetForegroundWindow(m_window->handle());
        ASSERT_TRUE(SetCursorPos(640, 512));
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        PumpMessages();
        CURSORINFO info = {};
        info.cbSize = sizeof(info);
        ASSERT_TRUE(GetCursorInfo(&info));
        ASSERT_NE(info.hCursor, nullptr);
        ICONINFO icon = {};
        ASSERT_TRUE(GetIconInfo(info.hCursor, &icon));
        DeleteObject(icon.hbmColor);
        DeleteObject(icon.hbmMask);
        // 1280 x 1024 into 320 x 240 at scale 0.25 with yOff -8.
        m_at = POINT{static_cast<LONG>((640 - icon.xHotspot) / 4), static_cast<LONG>(-8 + (512 - icon.yHotspot) / 4)};
        m_cursorSize = GetSystemMetrics(SM_CXCURSOR) / 4;
    }

    Frame capture(bool showCursor, bool highlight)
    {
        GDIWindowCapturer capturer;
        Frame frame(320, 240, 32);
        const RECT source = screenRect();
        EXPECT_TRUE(capturer.Capture(GetDesktopWindow(), &source, frame.pixels(), frame.format(), showCursor, highlight,
                                     CaptureType::EntireDesktop, 0));
        return frame;
    }

    std::unique_ptr<TestWindow> m_window;
    POINT m_at{};
    int m_cursorSize = 0;
    static constexpr std::uint32_t Blue = 0x0000FF;
};

TEST_F(CursorCapture, CursorIsDrawnScaledOnlyWhenAsked)
{
    const RECT cursorBox = {m_at.x, m_at.y, m_at.x + m_cursorSize, m_at.y + m_cursorSize};
    const RECT around = {m_at.x - 20, m_at.y - 20, m_at.x + 30, m_at.y + 30};

    const Frame without = capture(false, false);
    EXPECT_EQ(countDifferent(without, around, Blue), 0);
    // Asking for the highlight alone draws nothing either.
    const Frame highlightOnly = capture(false, true);
    EXPECT_EQ(countDifferent(highlightOnly, around, Blue), 0);

    const Frame with = capture(true, false);
    const int inBox = countDifferent(with, cursorBox, Blue);
    EXPECT_GT(inBox, 0);
    // Nothing beyond the scaled cursor's box.
    EXPECT_EQ(countDifferent(with, around, Blue), inBox);
}

TEST_F(CursorCapture, HighlightIsAHalfTransparentYellowCircleOverTheCursor)
{
    const Frame frame = capture(true, true);
    // Diameter 12 at scale 0.25, centred on the cursor image's top-left corner.
    const POINT insideCircle[] = {{m_at.x - 4, m_at.y}, {m_at.x, m_at.y - 4}, {m_at.x - 3, m_at.y - 3}};
    for (const POINT& p : insideCircle) {
        int r, g, b;
        frame.components(frame.at(p.x, p.y), r, g, b);
        EXPECT_NEAR(r, 128, 12) << p.x << "," << p.y;
        EXPECT_NEAR(g, 128, 12) << p.x << "," << p.y;
        EXPECT_NEAR(b, 127, 12) << p.x << "," << p.y;
    }
    const POINT outsideCircle[] = {{m_at.x - 9, m_at.y}, {m_at.x, m_at.y - 9}, {m_at.x - 7, m_at.y - 7}};
    for (const POINT& p : outsideCircle)
        EXPECT_EQ(frame.at(p.x, p.y), Blue) << p.x << "," << p.y;
}

TEST(GDIWindowCapturer, RefusesADestroyedWindowOrAnEmptySourceAndLeavesTheBufferAlone)
{
    HWND destroyed;
    {
        TestWindow window(RECT{10, 10, 110, 110}, [](HDC, int, int) {});
        destroyed = window.handle();
    }
    GDIWindowCapturer capturer;
    const struct {
        const char* what;
        HWND window;
        RECT source;
    } cases[] = {
        {"destroyed window", destroyed, {0, 0, 100, 100}},
        {"zero width", GetDesktopWindow(), {50, 0, 50, 100}},
        {"zero height", GetDesktopWindow(), {0, 70, 100, 70}},
        {"inverted", GetDesktopWindow(), {100, 100, 0, 0}},
    };
    for (const auto& c : cases) {
        Frame frame(320, 240, 32, 0xAB);
        EXPECT_FALSE(capturer.Capture(c.window, &c.source, frame.pixels(), frame.format(), true, true,
                                      CaptureType::CursorTracking, 0))
            << c.what;
        EXPECT_TRUE(std::all_of(frame.bytes().begin(), frame.bytes().end(), [](BYTE b) { return b == 0xAB; }))
            << c.what;
    }
}

} // namespace

namespace
{

// The screen's pixels of a rectangle, read straight from the screen.
Frame screenPixels(const RECT& area)
{
    Frame frame(area.right - area.left, area.bottom - area.top, 32);
    const WindowDC screen(nullptr);
    const MemoryDC memory(screen.get());
    const GdiObject<HBITMAP> bitmap(CreateCompatibleBitmap(screen.get(), frame.width(), frame.height()));
    {
        const SelectedObject selected(memory.get(), bitmap.get());
        BitBlt(memory.get(), 0, 0, frame.width(), frame.height(), screen.get(), area.left, area.top, SRCCOPY);
    }
    BITMAPINFOHEADER header = *frame.format();
    GetDIBits(screen.get(), bitmap.get(), 0, static_cast<UINT>(frame.height()), frame.pixels(),
              reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS);
    return frame;
}

TEST(GDIWindowCapturer, WindowCaptureTakesTheWholeWindowFromItsOuterCorner)
{
    // 2:1, so that the fit maps the window one to one.
    const RECT outer = {200, 150, 600, 350};
    const COLORREF ClientColour = 0x20C040;
    TestWindow window(
        outer,
        [&](HDC dc, int w, int h) {
            const RECT all = {0, 0, w, h};
            const GdiObject<HBRUSH> brush(CreateSolidBrush(RGB(0x20, 0xC0, 0x40)));
            FillRect(dc, &all, brush.get());
        },
        TestWindow::Captioned);
    RECT client;
    GetClientRect(window.handle(), &client);
    POINT clientOrigin = {0, 0};
    ClientToScreen(window.handle(), &clientOrigin);
    // A caption and borders: the client area starts below and right of the outer corner.
    ASSERT_GT(clientOrigin.y - outer.top, clientOrigin.x - outer.left);
    ASSERT_LT(client.right, 400);
    const Frame expected = screenPixels(outer);

    GDIWindowCapturer capturer;
    for (const int type : {CaptureType::Window, CaptureType::StreamingVideo}) {
        // The rectangle of these types: the window's outer size, here at scale 1.
        Frame frame(400, 200, 32, 0x5A);
        const RECT source = {0, 0, 400, 200};
        ASSERT_TRUE(capturer.Capture(window.handle(), &source, frame.pixels(), frame.format(), false, false, type, 0));
        // Exactly what the screen shows there, caption and borders included.
        int different = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 400; ++x)
                different += frame.at(x, y) != expected.at(x, y);
        EXPECT_EQ(different, 0) << "type " << type;
        // The client area where the window has it, up to its last row and column: no black bands.
        const int left = clientOrigin.x - outer.left, top = clientOrigin.y - outer.top;
        for (const POINT p : {POINT{left, top}, POINT{left + client.right - 1, top + client.bottom - 1},
                              POINT{left + client.right - 1, top}, POINT{left, top + client.bottom - 1}})
            EXPECT_EQ(frame.at(p.x, p.y), ClientColour) << "type " << type << " at " << p.x << "," << p.y;
        // The caption above it.
        EXPECT_NE(frame.at(200, top / 2), ClientColour) << "type " << type;
    }
}

} // namespace
