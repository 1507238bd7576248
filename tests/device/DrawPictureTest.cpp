#include "device/DrawPicture.h"
#include "tests/support/Frame.h"

#include <gdiplus.h>
#include <gtest/gtest.h>

#include <memory>

namespace
{

class DrawPictureTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::GdiplusStartup(&m_token, &input, nullptr), Gdiplus::Ok);
    }
    void TearDown() override { Gdiplus::GdiplusShutdown(m_token); }

    // A picture whose first `split` rows (GDI+ order) have colour `a` and the
    // rest colour `b`; with `vertical`, the first `split` columns instead.
    static std::unique_ptr<Gdiplus::Bitmap> twoColours(int w, int h, int split, Gdiplus::ARGB a, Gdiplus::ARGB b,
                                                       bool vertical = false)
    {
        auto bitmap = std::make_unique<Gdiplus::Bitmap>(w, h, PixelFormat24bppRGB);
        Gdiplus::Graphics g(bitmap.get());
        Gdiplus::SolidBrush first{Gdiplus::Color(a)}, second{Gdiplus::Color(b)};
        if (vertical) {
            g.FillRectangle(&first, 0, 0, split, h);
            g.FillRectangle(&second, split, 0, w - split, h);
        } else {
            g.FillRectangle(&first, 0, 0, w, split);
            g.FillRectangle(&second, 0, split, w, h - split);
        }
        return bitmap;
    }

    // The pixel at buffer row `row` (memory order) and column x.
    static std::uint32_t atRow(const Frame& frame, int x, int row) { return frame.at(x, frame.height() - 1 - row); }

    ULONG_PTR m_token = 0;
};

TEST_F(DrawPictureTest, FittedPictureLeavesTheUncoveredRowsAlone)
{
    // The fixed picture's proportions: 640 x 436 at row 22 of a 640 x 480 frame.
    const auto picture = twoColours(230, 157, 78, 0xFFFF0000, 0xFF0000FF);
    Frame frame(640, 480, 32, 0x11);
    DrawPicture(picture.get(), *frame.format(), frame.pixels(), nullptr, 0.5f);

    const std::uint32_t untouched = 0x111111;
    for (int row : {0, 21, 458, 479})
        for (int x : {0, 320, 639})
            EXPECT_EQ(atRow(frame, x, row), untouched) << "row " << row;
    // The picture's first rows go to the first buffer rows it covers: the
    // frame is bottom-up, so callers flip what they want upright. (Scaling
    // softens the picture's outermost pixels, so the checks keep off them.)
    for (int x : {3, 320, 636}) {
        EXPECT_EQ(atRow(frame, x, 25), 0xFF0000u) << x;
        EXPECT_EQ(atRow(frame, x, 200), 0xFF0000u) << x;
        EXPECT_EQ(atRow(frame, x, 260), 0x0000FFu) << x;
        EXPECT_EQ(atRow(frame, x, 454), 0x0000FFu) << x;
    }
}

TEST_F(DrawPictureTest, StretchedPictureBlendsAtTheOpacity)
{
    const auto picture = twoColours(230, 157, 157, 0xFFFF0000, 0xFFFF0000);
    Frame frame(320, 240, 32, 0x00);
    const RECT whole = {0, 0, 320, 240};
    DrawPicture(picture.get(), *frame.format(), frame.pixels(), &whole, 0.25f);
    for (const POINT p : {POINT{3, 3}, POINT{160, 120}, POINT{316, 236}}) {
        int r, g, b;
        frame.components(frame.at(p.x, p.y), r, g, b);
        EXPECT_NEAR(r, 64, 3);
        EXPECT_EQ(g, 0);
        EXPECT_EQ(b, 0);
    }
}

TEST_F(DrawPictureTest, NegativeHeightRectangleDrawsTheBannerUprightAlongTheBottom)
{
    // Banner proportions: 800 x 50 over a 640-wide frame is 40 rows; top half yellow, bottom half green.
    const auto banner = twoColours(800, 50, 25, 0xFFFFFF00, 0xFF00FF00);
    Frame frame(640, 480, 32, 0x00);
    const RECT rows = {0, 40, 640, 0};
    DrawPicture(banner.get(), *frame.format(), frame.pixels(), &rows, 0.65f);

    int r, g, b;
    // Buffer row 39 is the banner's top row on screen; row 0 its bottom row.
    frame.components(atRow(frame, 320, 30), r, g, b);
    EXPECT_NEAR(r, 166, 3);
    EXPECT_NEAR(g, 166, 3);
    EXPECT_EQ(b, 0);
    frame.components(atRow(frame, 320, 5), r, g, b);
    EXPECT_EQ(r, 0);
    EXPECT_NEAR(g, 166, 3);
    // Over the full width, and not a row more than 40.
    for (int x : {3, 636}) {
        EXPECT_NE(atRow(frame, x, 1), 0u) << x;
        EXPECT_NE(atRow(frame, x, 38), 0u) << x;
    }
    for (int x : {0, 320, 639})
        EXPECT_EQ(atRow(frame, x, 40), 0u) << x;
}

TEST_F(DrawPictureTest, RowsPaddedToFourBytesStayStraight)
{
    // 1366 x 768 in 24 bits: 4100 bytes a row for 4098 bytes of pixels.
    const auto picture = twoColours(400, 300, 200, 0xFFFF0000, 0xFF00FF00, true);
    Frame frame(1366, 768, 24, 0x00);
    ASSERT_EQ(frame.stride(), 4100);
    DrawPicture(picture.get(), *frame.format(), frame.pixels(), nullptr, 1.0f);
    // Fitted: 1366 x 1024 at row -128, so every row is covered.
    int sheared = 0;
    for (int row = 0; row < 768; row += 7) {
        sheared += atRow(frame, 600, row) != 0xFF0000u;
        sheared += atRow(frame, 760, row) != 0x00FF00u;
    }
    EXPECT_EQ(sheared, 0);
}

TEST_F(DrawPictureTest, SixteenBitFramesAreRgb565)
{
    const auto picture = twoColours(230, 157, 157, 0xFF0000FF, 0xFF0000FF);
    Frame frame(320, 240, 16, 0x00);
    DrawPicture(picture.get(), *frame.format(), frame.pixels(), nullptr, 1.0f);
    EXPECT_EQ(frame.at(160, 120), 0x001Fu);
    EXPECT_EQ(frame.at(0, 120), 0x001Fu);
}

} // namespace
