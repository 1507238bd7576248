/*
 * Tests a FrameComposer that draws into frame buffers of 16, 24 and 32 bits, either a fixed
 * picture or the captured screen with an optional banner. The fixed picture is faded in stretched
 * over the whole frame, then fitted once elapsed reaches the duration. Pictures come from a loader
 * callback keyed by resource id, and screen pixels come from a WindowCapturer. Here the capturer
 * is a fake that fills the buffer with one byte and records its arguments, so a test can check
 * both what was asked and what was drawn. m_session starts GDI+ before SetUp builds the composer,
 * and m_composer is declared after it, so it is destroyed before GdiplusShutdown runs.
 */
#include "device/compose/FrameComposer.h"
#include "device/resource.h"
#include "tests/support/Frame.h"

#include <gdiplus.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace
{

constexpr std::uint32_t Red = 0xFF0000, Blue = 0x0000FF, Yellow = 0xFFFF00, Green = 0x00FF00;

// A picture of w x h: the first `split` rows (or columns, with `vertical`)
// in colour `a`, the rest in `b`; colours 0xRRGGBB.
std::unique_ptr<Gdiplus::Bitmap> twoColours(int w, int h, int split, std::uint32_t a, std::uint32_t b,
                                            bool vertical = false)
{
    // A test picture in 24 bits, e.g. twoColours(230, 157, 78, Red, Blue) gives rows 0..77 red and
    // rows 78..156 blue.
    auto bitmap = std::make_unique<Gdiplus::Bitmap>(w, h, PixelFormat24bppRGB);
    Gdiplus::Graphics g(bitmap.get());
    // OR-ing 0xFF000000 makes alpha opaque, so the fills replace the pixels rather than blend with
    // them.
    Gdiplus::SolidBrush first{Gdiplus::Color(0xFF000000 | a)}, second{Gdiplus::Color(0xFF000000 | b)};
    if (vertical) {
        // With vertical, columns 0..split-1 take `a` and the rest take `b`; the fixture splits at
        // column 115, half of 230.
        g.FillRectangle(&first, 0, 0, split, h);
        g.FillRectangle(&second, split, 0, w - split, h);
    } else {
        g.FillRectangle(&first, 0, 0, w, split);
        g.FillRectangle(&second, 0, split, w, h - split);
    }
    return bitmap;
}

// Paints every byte of the frame with one value and keeps what it was asked.
class FillingCapturer : public WindowCapturer
{
  public:
    // Copies of the last Capture call's arguments, taken by value so they stay readable after the
    // composer's buffers are gone.
    struct Call {
        HWND window;
        RECT source;
        BITMAPINFOHEADER format;
        bool showCursor, highlightCursor;
        int captureType, optimization;
    };
    // m_last points at the fixture's m_call, which is declared before m_composer and so outlives
    // the capturer the composer owns.
    explicit FillingCapturer(BYTE fill, Call* last) : m_fill(fill), m_last(last) {}
    int Initialize() override { return 1; }
    void Shutdown() override {}
    bool Capture(HWND window, const RECT* source, BYTE* pixels, const BITMAPINFOHEADER* format, bool showCursor,
                 bool highlightCursor, int captureType, int optimization) override
    {
        *m_last = Call{window, *source, *format, showCursor, highlightCursor, captureType, optimization};
        // Fills exactly FrameBytes of the header the composer passed, so a wrong header shows up
        // as a wrong size; with m_fill 0 the captured screen reads as black.
        std::memset(pixels, m_fill, static_cast<size_t>(FrameBytes(*format)));
        return true;
    }

  private:
    BYTE m_fill;
    Call* m_last;
};

FrameFormat formatOf(const Frame& frame)
{
    FrameFormat format = {};
    // Copies the header and the colour masks that follow it in one block, so Frame::format() must
    // point at a header with the masks right behind it, as FrameFormat lays them out.
    std::memcpy(&format.header, frame.format(), sizeof(BITMAPINFOHEADER) + sizeof(format.masks));
    format.avgTimePerFrame = 333333;
    format.valid = true;
    return format;
}

// Components of the pixel at (x, y), y counted from the top as the viewer sees it.
struct Rgb {
    int r, g, b;
};
// Unlike raw buffer rows, y here is already top-down because Frame::at takes viewer coordinates,
// as the fitted-row checks below rely on.
Rgb rgbAt(const Frame& frame, int x, int y)
{
    Rgb c;
    frame.components(frame.at(x, y), c.r, c.g, c.b);
    return c;
}

class FrameComposerTest : public testing::Test
{
  protected:
    // A composer whose fixed picture (230 x 157) is red over its upper half
    // and blue below, and whose banner (800 x 50) is yellow over green.
    void SetUp() override { m_composer = compose(Red, Blue); }

    std::unique_ptr<FrameComposer> compose(std::uint32_t upper, std::uint32_t lower, bool vertical = false)
    {
        return std::make_unique<FrameComposer>(std::make_unique<FillingCapturer>(m_fill, &m_call),
                                               [=](int resource) -> std::unique_ptr<Gdiplus::Bitmap> {
                                                   if (resource == IDB_NOT_BROADCASTING)
                                                       return vertical ? twoColours(230, 157, 115, upper, lower, true)
                                                                       : twoColours(230, 157, 78, upper, lower);
                                                   if (resource == IDB_BANNER)
                                                       return twoColours(800, 50, 25, Yellow, Green);
                                                   return nullptr;
                                               });
    }

    // The test paints its pictures with GDI+ too.
    struct Session {
        Session()
        {
            Gdiplus::GdiplusStartupInput input;
            Gdiplus::GdiplusStartup(&token, &input, nullptr);
        }
        ~Session() { Gdiplus::GdiplusShutdown(token); }
        ULONG_PTR token = 0;
    } m_session;
    BYTE m_fill = 0;
    FillingCapturer::Call m_call = {};
    std::unique_ptr<FrameComposer> m_composer;
};

// elapsed equal to duration (1000 of 1000) selects the fitted picture. Scale 640/230 ≈ 2.78 makes
// the height 157 × 2.78 ≈ 436, with (480 − 436) / 2 = 22 rows left on each side.
TEST_F(FrameComposerTest, FittedPictureIsUprightAndLeavesTheUncoveredRowsAlone)
{
    for (const int bits : {32, 24, 16}) {
        // 230 x 157 fitted into 640 x 480: 640 x 436 at buffer rows 22..457.
        Frame frame(640, 480, bits, 0x11);
        // Reads the fill as this depth encodes it, since at 16 bits the bytes 0x11 form a
        // different pixel value than at 24 or 32.
        const std::uint32_t untouched = frame.at(0, 0);
        m_composer->composeFixedPicture(formatOf(frame), frame.pixels(), 1000, 1000);
        // Rows 21 and 458 are the first rows outside the picture on each side.
        for (const int y : {0, 10, 21, 458, 470, 479})
            for (const int x : {0, 320, 639})
                EXPECT_EQ(frame.at(x, y), untouched) << bits << " bit, row " << y << " from the top";
        // Upright for the viewer: the picture's upper half (red) at the top of the screen.
        for (const int x : {0, 3, 320, 636, 639}) {
            // The red/blue boundary falls about 78 × 436 / 157 ≈ 217 rows into the picture, near
            // row 239. Rows 235 and 245 sit on either side of it, clear of any smoothing.
            for (const int y : {22, 25, 200, 235})
                EXPECT_EQ(frame.at(x, y), frame.encode(Red)) << bits << " bit, " << x << "," << y;
            for (const int y : {245, 300, 454, 457})
                EXPECT_EQ(frame.at(x, y), frame.encode(Blue)) << bits << " bit, " << x << "," << y;
        }
    }
}

// Before the duration the picture is stretched to all 640 × 480 and blended at elapsed / duration.
// At 250 ms this gives 255 × 0.25 + 64 × 0.75 = 111.75 for red; tolerance 2 absorbs rounding.
TEST_F(FrameComposerTest, FadeBlendsThePictureStretchedOverTheWholeFrameAtElapsedOverDuration)
{
    const struct {
        DWORD elapsed;
        double opacity;
    } steps[] = {{0, 0.0}, {250, 0.25}, {500, 0.5}, {999, 0.999}};
    for (const int bits : {32, 24}) {
        for (const auto& step : steps) {
            Frame frame(640, 480, bits, 0x40); // grey 64, 64, 64
            m_composer->composeFixedPicture(formatOf(frame), frame.pixels(), step.elapsed, 1000);
            const auto exact = [&](int picture) { return picture * step.opacity + 64 * (1 - step.opacity); };
            // Over every row, the top and bottom 22 included, upright.
            for (const int x : {0, 320, 639}) {
                // Stretched, the red/blue boundary lies at 78 / 157 × 480 ≈ 238, between rows 230
                // and 250.
                for (const int y : {0, 21, 100, 230}) {
                    const Rgb c = rgbAt(frame, x, y);
                    EXPECT_NEAR(c.r, exact(255), 2) << bits << " bit at " << step.elapsed << " ms, " << x << "," << y;
                    EXPECT_NEAR(c.g, exact(0), 2);
                    EXPECT_NEAR(c.b, exact(0), 2);
                }
                for (const int y : {250, 400, 458, 479}) {
                    const Rgb c = rgbAt(frame, x, y);
                    EXPECT_NEAR(c.r, exact(0), 2) << bits << " bit at " << step.elapsed << " ms, " << x << "," << y;
                    EXPECT_NEAR(c.b, exact(255), 2);
                }
            }
        }
    }
    // At the end of the fade the picture is fitted at full opacity.
    Frame frame(640, 480, 32, 0x40);
    // Reaching the duration switches to the fitted picture, so row 10 above it keeps its grey.
    m_composer->composeFixedPicture(formatOf(frame), frame.pixels(), 1000, 1000);
    EXPECT_EQ(frame.at(320, 10), 0x404040u);
    EXPECT_EQ(frame.at(320, 100), Red);
}

// Red has five bits in RGB565, so steps are 8 apart, hence tolerance 8. Green and blue must be
// exactly 0, which shows the blend does not spill between the packed fields.
TEST_F(FrameComposerTest, FadeInSixteenBitsKeepsRgb565)
{
    Frame frame(320, 240, 16, 0x00);
    m_composer->composeFixedPicture(formatOf(frame), frame.pixels(), 500, 1000);
    // Half of full red over black, to the precision of 5 bits.
    const Rgb top = rgbAt(frame, 160, 40);
    EXPECT_NEAR(top.r, 128, 8);
    EXPECT_EQ(top.g, 0);
    EXPECT_EQ(top.b, 0);
    const Rgb bottom = rgbAt(frame, 160, 200);
    EXPECT_EQ(bottom.r, 0);
    EXPECT_NEAR(bottom.b, 128, 8);
}

// The left/right split lands at column 115 / 230 × 1366 = 683, between the sampled columns 600 and
// 760.
TEST_F(FrameComposerTest, RowsPaddedToFourBytesStayStraight)
{
    // Left part red, right part blue. 1366 x 768 in 24 bits: 4100 bytes a row
    // for 4098 bytes of pixels; fitted 1366 x 932 at row -82 covers every row.
    m_composer = compose(Red, Blue, true);
    // 600 ms gives opacity 0.6: 255 × 0.6 = 153 = 0x99 over black, hence 0x990000 and 0x000099.
    for (const DWORD elapsed : {1000u, 600u}) {
        Frame frame(1366, 768, 24, 0x00);
        ASSERT_EQ(frame.stride(), 4100);
        m_composer->composeFixedPicture(formatOf(frame), frame.pixels(), elapsed, 1000);
        int sheared = 0;
        for (int y = 0; y < 768; y += 7) {
            // A wrong row stride shifts each row sideways by the padding, so the split would drift
            // across column 600 or 760 on later rows. Counting mismatches reports one number
            // instead of hundreds of failures.
            sheared += frame.at(600, y) != (elapsed == 1000 ? Red : 0x990000u);
            sheared += frame.at(760, y) != (elapsed == 1000 ? Blue : 0x000099u);
        }
        EXPECT_EQ(sheared, 0) << elapsed;
    }
}

// Returning to 640 × 480 after other formats checks that the scaled picture is redone for each
// format, not kept from the last one. For 320 × 240, height 157 × 320 / 230 ≈ 218 gives (240 −
// 218) / 2 = 11, so rows 11..228.
TEST_F(FrameComposerTest, EachFormatGetsItsOwnScaledPicture)
{
    // Back and forth between sizes and depths: every frame is drawn for its own format.
    const struct {
        int w, h, bits, top, bottom; // first and last row from the top that the fitted picture covers
    } formats[] = {{640, 480, 32, 22, 457}, {320, 240, 16, 11, 228}, {160, 120, 24, 6, 114}, {640, 480, 32, 22, 457}};
    for (const auto& f : formats) {
        Frame frame(f.w, f.h, f.bits, 0x11);
        const std::uint32_t untouched = frame.at(0, 0);
        m_composer->composeFixedPicture(formatOf(frame), frame.pixels(), 5000, 1000);
        EXPECT_EQ(frame.at(f.w / 2, f.top - 1), untouched) << f.w << "x" << f.bits;
        EXPECT_EQ(frame.at(f.w / 2, f.top + 1), frame.encode(Red)) << f.w << "x" << f.bits;
        EXPECT_EQ(frame.at(f.w / 2, f.bottom - 1), frame.encode(Blue)) << f.w << "x" << f.bits;
        EXPECT_EQ(frame.at(f.w / 2, f.bottom + 1), untouched) << f.w << "x" << f.bits;
    }
}

TEST_F(FrameComposerTest, ScreenIsTheCapturersPictureOfTheConfiguredArea)
{
    m_fill = 0x00;
    m_composer = compose(Red, Blue);
    CaptureConfigurationValues config = {};
    // The HWND goes through ConfigurationValueFromWindow and must come back to the capturer as the
    // same window.
    config.WindowShared = ConfigurationValueFromWindow(GetDesktopWindow());
    config.CaptureRect = RECT{10, 20, 650, 500};
    config.CaptureType = 3;
    config.ShowCursor = TRUE;
    config.HighlightCursor = FALSE;
    config.CaptureOptimization = 1;
    Frame frame(640, 480, 32, 0x77);
    m_composer->composeScreen(formatOf(frame), frame.pixels(), config, true);
    EXPECT_EQ(m_call.window, GetDesktopWindow());
    EXPECT_TRUE(EqualRect(&m_call.source, &config.CaptureRect));
    EXPECT_EQ(m_call.format.biWidth, 640);
    EXPECT_EQ(m_call.format.biHeight, 480);
    EXPECT_TRUE(m_call.showCursor);
    EXPECT_FALSE(m_call.highlightCursor);
    EXPECT_EQ(m_call.captureType, 3);
    EXPECT_EQ(m_call.optimization, 1);
    // Not a promotional account: the capturer's picture only.
    EXPECT_EQ(frame.at(320, 479), 0u);
}

// The 800 × 50 banner scaled to width 640 is 50 × 640 / 800 = 40 rows, and 255 × 0.65 ≈ 166. Row
// 480 − 41 = 439 is the first row above it, which must stay black in every case.
TEST_F(FrameComposerTest, BannerOverTheBottomRowsOnlyWhenPermittedForPromotionalAccounts)
{
    CaptureConfigurationValues config = {};
    config.WindowShared = ConfigurationValueFromWindow(GetDesktopWindow());
    config.CaptureRect = RECT{0, 0, 640, 480};
    const struct {
        BOOL promo;
        bool permitted;
        bool banner;
    } cases[] = {{TRUE, true, true}, {TRUE, false, false}, {FALSE, true, false}};
    for (const auto& c : cases) {
        config.IsPromoUser = c.promo;
        for (const int bits : {32, 16}) {
            Frame frame(640, 480, bits, 0x77);
            m_composer->composeScreen(formatOf(frame), frame.pixels(), config, c.permitted);
            const int tolerance = bits == 16 ? 9 : 3;
            for (const int x : {3, 320, 636}) {
                // Buffer rows 0..39 are the bottom 40 rows on screen: yellow over green at 0.65 over black.
                const Rgb top = rgbAt(frame, x, 480 - 37), bottom = rgbAt(frame, x, 480 - 3);
                const Rgb above = rgbAt(frame, x, 480 - 41);
                EXPECT_EQ(above.r + above.g + above.b, 0) << bits << " bit";
                if (c.banner) {
                    EXPECT_NEAR(top.r, 166, tolerance) << bits << " bit, x " << x;
                    EXPECT_NEAR(top.g, 166, tolerance);
                    EXPECT_NEAR(bottom.r, 0, tolerance);
                    EXPECT_NEAR(bottom.g, 166, tolerance);
                } else {
                    EXPECT_EQ(top.r + top.g + top.b + bottom.r + bottom.g + bottom.b, 0)
                        << "promo " << c.promo << ", permitted " << c.permitted;
                }
            }
        }
    }
}

TEST_F(FrameComposerTest, WithoutPicturesOrCapturerNothingIsDrawn)
{
    // A null capturer and a loader that yields nothing must leave every byte as it was, even for a
    // promotional account with permission.
    FrameComposer composer(nullptr, [](int) { return nullptr; });
    Frame frame(320, 240, 32, 0x5A);
    composer.composeFixedPicture(formatOf(frame), frame.pixels(), 100, 1000);
    composer.composeFixedPicture(formatOf(frame), frame.pixels(), 1000, 1000);
    CaptureConfigurationValues config = {};
    config.IsPromoUser = TRUE;
    composer.composeScreen(formatOf(frame), frame.pixels(), config, true);
    // ASSERT stops at the first changed byte instead of reporting each of the 307200.
    for (const BYTE b : frame.bytes())
        ASSERT_EQ(b, 0x5A);
}

TEST(FrameComposerResources, TheDevicesPicturesLoadFromItsModule)
{
    // The device's own pictures, linked into this program: fitted upright, banner over the bottom.
    FrameComposer composer(nullptr, FrameComposer::ResourcesOf(GetModuleHandleW(nullptr)));
    Frame frame(640, 480, 32, 0x5A);
    composer.composeFixedPicture(formatOf(frame), frame.pixels(), 1000, 1000);
    EXPECT_EQ(frame.at(320, 10), 0x5A5A5Au);
    EXPECT_NE(frame.at(320, 240), 0x5A5A5Au);
    Frame screen(640, 480, 32, 0x00);
    CaptureConfigurationValues config = {};
    config.IsPromoUser = TRUE;
    composer.composeScreen(formatOf(screen), screen.pixels(), config, true);
    int covered = 0;
    for (int x = 0; x < 640; x += 8)
        covered += screen.at(x, 479) != 0 || screen.at(x, 441) != 0;
    EXPECT_GT(covered, 60);
    EXPECT_EQ(screen.at(320, 439), 0u);
}

} // namespace
