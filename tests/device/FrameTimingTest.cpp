/*
 * Checks two frame-timing helpers: a fade's opacity is elapsed time over its length, and a
 * banner's height keeps its proportions at the frame's width.
 */
#include "device/FrameTiming.h"

#include <gtest/gtest.h>

namespace
{

TEST(FadeOpacity, FractionOfTheFade)
{
    EXPECT_FLOAT_EQ(FadeOpacity(250, 1000), 0.25f);
    EXPECT_FLOAT_EQ(FadeOpacity(0, 1000), 0.0f);
    EXPECT_FLOAT_EQ(FadeOpacity(999, 1000), 0.999f);
}

TEST(BannerHeight, KeepsTheBannersProportions)
{
    EXPECT_EQ(BannerHeight(640, 800, 50), 40);
    EXPECT_EQ(BannerHeight(320, 800, 50), 20);
    EXPECT_EQ(BannerHeight(1366, 800, 50), 85); // 85.375 truncated
}

} // namespace
