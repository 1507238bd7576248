#include "device/compose/BannerOverlay.h"
#include "tests/support/Frame.h"

#include <gdiplus.h>
#include <gtest/gtest.h>

#include <memory>

namespace
{

class BannerOverlayTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        Gdiplus::GdiplusStartupInput input;
        ASSERT_EQ(Gdiplus::GdiplusStartup(&m_token, &input, nullptr), Gdiplus::Ok);
        // 800 x 50: the upper half yellow, the lower half green.
        m_banner = std::make_unique<Gdiplus::Bitmap>(800, 50, PixelFormat24bppRGB);
        Gdiplus::Graphics g(m_banner.get());
        Gdiplus::SolidBrush yellow{Gdiplus::Color(0xFFFFFF00)}, green{Gdiplus::Color(0xFF00FF00)};
        g.FillRectangle(&yellow, 0, 0, 800, 25);
        g.FillRectangle(&green, 0, 25, 800, 25);
    }
    void TearDown() override
    {
        m_banner.reset();
        Gdiplus::GdiplusShutdown(m_token);
    }

    // Components at (x, buffer row), buffer rows counted from the bottom of the picture.
    static void at(const Frame& frame, int x, int row, int& r, int& g, int& b)
    {
        frame.components(frame.at(x, frame.height() - 1 - row), r, g, b);
    }

    ULONG_PTR m_token = 0;
    std::unique_ptr<Gdiplus::Bitmap> m_banner;
};

TEST_F(BannerOverlayTest, UprightOverTheBottomRowsAtTheOpacity)
{
    const struct {
        int width, height, bits, rows;
    } cases[] = {{640, 480, 32, 40}, {1366, 768, 24, 85}, {320, 240, 16, 20}};
    for (const auto& c : cases) {
        Frame frame(c.width, c.height, c.bits, 0x00);
        BannerOverlay overlay(m_banner.get(), 0.65f);
        overlay.draw(*frame.format(), frame.pixels());
        const int tolerance = c.bits == 16 ? 9 : 3;
        for (int x : {c.width / 10, c.width / 2, c.width - c.width / 10}) {
            int r, g, b;
            // Top of the banner on screen: yellow over black at 0.65.
            at(frame, x, c.rows - 3, r, g, b);
            EXPECT_NEAR(r, 166, tolerance) << c.bits << " bit, x " << x;
            EXPECT_NEAR(g, 166, tolerance);
            EXPECT_NEAR(b, 0, tolerance);
            // Bottom of the banner: green.
            at(frame, x, 2, r, g, b);
            EXPECT_NEAR(r, 0, tolerance) << c.bits << " bit, x " << x;
            EXPECT_NEAR(g, 166, tolerance);
            // The rows above the banner are left alone.
            EXPECT_EQ(frame.at(x, frame.height() - 1 - c.rows), 0u) << c.bits << " bit";
        }
    }
}

TEST_F(BannerOverlayTest, BlendsWithWhatTheFrameHolds)
{
    Frame frame(640, 480, 32, 0xFF); // white
    BannerOverlay overlay(m_banner.get(), 0.65f);
    overlay.draw(*frame.format(), frame.pixels());
    int r, g, b;
    at(frame, 320, 37, r, g, b);
    EXPECT_NEAR(r, 255, 3);
    EXPECT_NEAR(g, 255, 3);
    EXPECT_NEAR(b, 89, 3); // 255 * 0.35
    // A second frame of another width rescales the banner.
    Frame narrow(320, 240, 32, 0x00);
    overlay.draw(*narrow.format(), narrow.pixels());
    EXPECT_NE(narrow.at(160, 239 - 10), 0u);
    EXPECT_EQ(narrow.at(160, 239 - 20), 0u);
}

} // namespace
