/*
 * Runs the GDI capturer on a 16-bit display and compares the 320 x 240 RGB565 frames it fills with
 * the painted colour grid, from a desktop area and from the whole screen.
 */
#include "device/CaptureConfiguration.h"
#include "device/GDIWindowCapturer.h"
#include "tests/device/CaptureChecks.h"

#include <gtest/gtest.h>

namespace
{

const ColourGrid Grid{4, 4};

TEST(Capture16Bit, RunsOnTheSixteenBitDisplay)
{
    // The other tests here rely on this depth.
    ASSERT_EQ(ScreenBitsPerPixel(), 16);
}

TEST(Capture16Bit, DesktopAreaIntoRgb565)
{
    // For 1024 x 768 the fit expects only 239 rows, so the bottom row is not filled.
    const RECT area = {100, 50, 1124, 818};
    TestWindow pattern(area, [](HDC dc, int w, int h) { Grid.paint(dc, w, h); });
    GDIWindowCapturer capturer;
    Frame frame(320, 240, 16, 0x5A);
    ASSERT_TRUE(capturer.Capture(GetDesktopWindow(), &area, frame.pixels(), frame.format(), false, false,
                                 CaptureType::EntireDesktop, 0));
    EXPECT_EQ(CompareWithGrid(frame, Grid, 1024, 768, ExpectedFit{320, 239, 0, 0}), "");
}

TEST(Capture16Bit, WholeScreenIntoRgb565CutsTopAndBottom)
{
    const RECT screen = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    ASSERT_EQ(screen.right, 1280);
    ASSERT_EQ(screen.bottom, 1024);
    TestWindow pattern(screen, [](HDC dc, int w, int h) { Grid.paint(dc, w, h); });
    GDIWindowCapturer capturer;
    Frame frame(320, 240, 16, 0x5A);
    ASSERT_TRUE(capturer.Capture(GetDesktopWindow(), &screen, frame.pixels(), frame.format(), false, false,
                                 CaptureType::EntireDesktop, 0));
    // 1280 x 1024 at scale 0.25 makes 320 x 256; offset -8 cuts 8 rows top and bottom.
    EXPECT_EQ(CompareWithGrid(frame, Grid, 1280, 1024, ExpectedFit{320, 256, 0, -8}), "");
}

} // namespace
