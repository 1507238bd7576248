#include "device/FrameTiming.h"

#include <gtest/gtest.h>

namespace
{

TEST(PaceSleepMilliseconds, SleepsWhatIsLeftOfTheFrame)
{
    const std::int64_t frequency = 10000000; // ticks per second
    const struct {
        std::int64_t elapsedTicks;
        std::int64_t frameDuration;
        DWORD sleep;
    } cases[] = {
        {100000, 666666, 56},   // 15 frames per second, 10 ms elapsed
        {700000, 666666, 0},    // 70 ms elapsed: late already
        {666666, 666666, 0},    // exactly on time
        {0, 333333, 33},        // 30 frames per second, nothing elapsed
        {9990000, 10000000, 1}, // 1 frame per second, 999 ms elapsed
    };
    for (const auto& c : cases)
        EXPECT_EQ(PaceSleepMilliseconds(5000000 + c.elapsedTicks, 5000000, frequency, c.frameDuration), c.sleep)
            << c.elapsedTicks << " ticks of " << c.frameDuration;
}

TEST(PaceSleepMilliseconds, TheFirstStepOfAProcessNeverSleeps)
{
    // The process-wide reference starts at 0, so a running counter is far ahead of it.
    EXPECT_EQ(PaceSleepMilliseconds(123456789, 0, 10000000, 10000000), 0u);
}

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
