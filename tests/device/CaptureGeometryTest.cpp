#include "device/CaptureGeometry.h"

#include <gtest/gtest.h>

namespace
{

struct FitCase {
    int srcW, srcH, outW, outH;
    int dstW, dstH, xOff, yOff;
};

void PrintTo(const FitCase& c, std::ostream* os)
{
    *os << c.srcW << "x" << c.srcH << " into " << c.outW << "x" << c.outH;
}

class FitSourceIntoOutputTest : public testing::TestWithParam<FitCase>
{
};

TEST_P(FitSourceIntoOutputTest, KeepsProportionsAndCentres)
{
    const FitCase& c = GetParam();
    const FitGeometry fit = FitSourceIntoOutput(c.srcW, c.srcH, c.outW, c.outH);
    EXPECT_EQ(fit.dstW, c.dstW);
    EXPECT_EQ(fit.dstH, c.dstH);
    EXPECT_EQ(fit.xOff, c.xOff);
    EXPECT_EQ(fit.yOff, c.yOff);
}

INSTANTIATE_TEST_SUITE_P(Examples, FitSourceIntoOutputTest,
                         testing::Values(
                             // Taller than the output after scaling: 8 rows cut at the top and 8 at the bottom.
                             FitCase{1280, 1024, 320, 240, 320, 256, 0, -8},
                             // The single-precision ratio 1.3333334 makes 239 rows: the bottom row stays black.
                             FitCase{1024, 768, 320, 240, 320, 239, 0, 0},
                             // Portrait: full height, centred horizontally.
                             FitCase{600, 800, 320, 240, 180, 240, 70, 0},
                             // Square takes the portrait branch.
                             FitCase{500, 500, 320, 240, 240, 240, 40, 0},
                             // 16:9 into 16:9: the single-precision ratio loses the last row here too.
                             FitCase{1920, 1080, 1280, 720, 1280, 719, 0, 0},
                             // Odd leftovers truncate toward zero, also when negative.
                             FitCase{1000, 999, 320, 240, 320, 319, 0, -39},
                             FitCase{301, 400, 320, 240, 180, 240, 70, 0}));

TEST(CaptureGeometry, ScaleIsOutputWidthOverSourceWidth)
{
    EXPECT_FLOAT_EQ(FitSourceIntoOutput(1280, 1024, 320, 240).scale, 0.25f);
    EXPECT_FLOAT_EQ(FitSourceIntoOutput(600, 800, 320, 240).scale, 0.3f);
}

TEST(CaptureGeometry, CursorTrackingCentresTheAreaOnTheCursorWithoutClamping)
{
    const POINT origin = CursorTrackingOrigin(POINT{10, 10}, 640, 480);
    EXPECT_EQ(origin.x, -310);
    EXPECT_EQ(origin.y, -230);
    // Odd sizes: halves truncate toward zero.
    const POINT odd = CursorTrackingOrigin(POINT{100, 100}, 641, 481);
    EXPECT_EQ(odd.x, -220);
    EXPECT_EQ(odd.y, -140);
}

TEST(CaptureGeometry, CursorAndHighlightAtQuarterScale)
{
    const FitGeometry fit = FitSourceIntoOutput(1280, 1024, 320, 240);
    EXPECT_EQ(ScaledCursorExtent(32, fit.scale), 8);
    EXPECT_EQ(HighlightDiameter(fit.scale), 12);
    EXPECT_EQ(HighlightDiameter(1.0f), 50);
    // 0.3 * 32 = 9.6 truncates.
    EXPECT_EQ(ScaledCursorExtent(32, 0.3f), 9);
}

TEST(CaptureGeometry, CursorMapsIntoTheScaledPicture)
{
    const FitGeometry fit = FitSourceIntoOutput(1280, 1024, 320, 240);
    // Cursor at (644, 516) with hotspot (4, 4) in a source starting at (0, 0).
    const POINT at = MapCursorToOutput(POINT{644, 516}, POINT{4, 4}, POINT{0, 0}, 1280, 1024, fit);
    EXPECT_EQ(at.x, 160);
    EXPECT_EQ(at.y, -8 + 128);

    // A portrait source offsets by xOff; the source origin is subtracted first.
    const FitGeometry portrait = FitSourceIntoOutput(600, 800, 320, 240);
    const POINT p = MapCursorToOutput(POINT{400, 500}, POINT{0, 0}, POINT{100, 100}, 600, 800, portrait);
    EXPECT_EQ(p.x, 70 + 300 * 180 / 600);
    EXPECT_EQ(p.y, 400 * 240 / 800);
}

TEST(CaptureGeometry, CursorImageStartingLeftOfTheSourceLandsFarOutside)
{
    const FitGeometry fit = FitSourceIntoOutput(1280, 1024, 320, 240);
    const POINT at = MapCursorToOutput(POINT{100, 200}, POINT{0, 0}, POINT{105, 0}, 1280, 1024, fit);
    // (-5 as unsigned) * 320 / 1280 is a huge positive offset, not -1.
    EXPECT_GT(at.x, 1000000);
    EXPECT_EQ(at.y, -8 + 200 * 256 / 1024);
}

} // namespace

namespace
{

TEST(ClipStretchToSource, KeepsTheVisiblePartWhereItBelongs)
{
    const RECT screen = {0, 0, 1280, 1024};
    const struct {
        const char* what;
        StretchBlit blit;
        StretchBlit clipped;
    } cases[] = {
        {"inside", {{100, 100, 640, 480}, {0, 0, 320, 240}}, {{100, 100, 640, 480}, {0, 0, 320, 240}}},
        // Cursor tracking at (10, 10) with a 640 x 480 area: the screen's origin lands at (155, 115).
        {"top left", {{-310, -230, 640, 480}, {0, 0, 320, 240}}, {{0, 0, 330, 250}, {155, 115, 165, 125}}},
        {"bottom right", {{1000, 900, 640, 480}, {0, -8, 320, 256}}, {{1000, 900, 280, 124}, {0, -8, 140, 66}}},
    };
    for (const auto& c : cases) {
        const std::optional<StretchBlit> got = ClipStretchToSource(c.blit, screen);
        ASSERT_TRUE(got) << c.what;
        const int actual[] = {got->src.x, got->src.y, got->src.w, got->src.h,
                              got->dst.x, got->dst.y, got->dst.w, got->dst.h};
        const int expected[] = {c.clipped.src.x, c.clipped.src.y, c.clipped.src.w, c.clipped.src.h,
                                c.clipped.dst.x, c.clipped.dst.y, c.clipped.dst.w, c.clipped.dst.h};
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(actual[i], expected[i]) << c.what << " field " << i;
    }
}

TEST(ClipStretchToSource, NothingWhenTheAreaLiesOffTheSource)
{
    const RECT screen = {0, 0, 1280, 1024};
    EXPECT_FALSE(ClipStretchToSource(StretchBlit{{-700, 0, 640, 480}, {0, 0, 320, 240}}, screen));
    EXPECT_FALSE(ClipStretchToSource(StretchBlit{{1280, 0, 640, 480}, {0, 0, 320, 240}}, screen));
    // A sliver thinner than one output pixel.
    EXPECT_FALSE(ClipStretchToSource(StretchBlit{{-639, 0, 640, 480}, {0, 0, 320, 240}}, screen));
}

} // namespace
