#include "device/FramePacer.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

constexpr std::int64_t TicksPerSecond = 10000000; // the counter in 100-ns ticks
constexpr std::int64_t At15 = 666666, At30 = 333333;

TEST(NextPaceStep, SleepsUntilTheFrameIsDue)
{
    const std::int64_t due = 50000000;
    const struct {
        std::int64_t now, frameDuration;
        DWORD sleep;
        std::int64_t nextDue;
    } cases[] = {
        // 15 frames per second, 10 ms into the frame: 56.67 ms left
        {due - 566666, At15, 56, due + At15},
        {due, At15, 0, due + At15},                  // exactly on time
        {due + 100000, At15, 0, due + At15},         // 10 ms late: the schedule holds
        {due + At15, At15, 0, due + At15},           // one whole frame late: the next is due at once
        {due + At15 + 1, At15, 0, due + 2 * At15 + 1}, // more than a frame behind: afresh from now
        {due - At30, At30, 33, due + At30},          // 30 frames per second, a whole frame ahead
    };
    for (const auto& c : cases) {
        const PaceStep step = NextPaceStep(c.now, due, TicksPerSecond, c.frameDuration);
        EXPECT_EQ(step.sleepMilliseconds, c.sleep) << c.now - due;
        EXPECT_EQ(step.nextDue, c.nextDue) << c.now - due;
    }
}

TEST(NextPaceStep, TheFirstFrameAndNonsenseValuesNeverSleep)
{
    EXPECT_EQ(NextPaceStep(123456789, 0, TicksPerSecond, At15).sleepMilliseconds, 0u);
    EXPECT_EQ(NextPaceStep(123456789, 0, TicksPerSecond, At15).nextDue, 123456789 + At15);
    EXPECT_EQ(NextPaceStep(100, 200, 0, At15).sleepMilliseconds, 0u);
    EXPECT_EQ(NextPaceStep(100, 200, TicksPerSecond, 0).sleepMilliseconds, 0u);
    // A counter of another frequency: 3.579545 MHz.
    const PaceStep step = NextPaceStep(1000000, 1000000 + 35795, 3579545, At15);
    EXPECT_EQ(step.sleepMilliseconds, 9u);
    EXPECT_EQ(step.nextDue, 1000000 + 35795 + 238636);
}

// A clock whose sleeps overshoot as on Windows without raised timer
// resolution: every sleep ends on the next 15.625 ms tick (at least one tick),
// and each frame takes `work` of its own.
class OvershootingClock : public PaceClock
{
  public:
    std::int64_t frequency() override { return TicksPerSecond; }
    std::int64_t now() override { return m_now; }
    void sleep(DWORD milliseconds) override
    {
        const std::int64_t tick = 156250;
        const std::int64_t wake = m_now + static_cast<std::int64_t>(milliseconds) * 10000;
        m_now = (wake / tick + 1) * tick;
        ++sleeps;
    }
    void work(std::int64_t ticks) { m_now += ticks; }

    int sleeps = 0;

  private:
    std::int64_t m_now = 1234567;
};

// Frames produced by `frames` steps, as the times at which each frame starts.
std::vector<std::int64_t> run(FramePacer& pacer, OvershootingClock& clock, int frames, std::int64_t frameDuration,
                              std::int64_t work)
{
    std::vector<std::int64_t> starts;
    for (int i = 0; i < frames; ++i) {
        pacer.pace(frameDuration);
        starts.push_back(clock.now());
        clock.work(work);
    }
    return starts;
}

double meanIntervalMs(const std::vector<std::int64_t>& starts)
{
    return static_cast<double>(starts.back() - starts.front()) / 10000.0 / static_cast<double>(starts.size() - 1);
}

TEST(FramePacer, OvershootingSleepsDoNotLowerTheMeanFrameRate)
{
    OvershootingClock clock;
    FramePacer pacer(&clock);
    pacer.streamStarted();
    const std::vector<std::int64_t> starts = run(pacer, clock, 301, At30, 50000);
    pacer.streamStopped();
    // 300 intervals of 33.33 ms: the overshoot of one sleep is taken off the next.
    EXPECT_NEAR(meanIntervalMs(starts), 33.3333, 0.1);
    EXPECT_GT(clock.sleeps, 250);
    // No frame is ever early, and none later than one timer tick.
    const std::int64_t first = starts.front();
    for (size_t i = 1; i < starts.size(); ++i) {
        const std::int64_t due = first + static_cast<std::int64_t>(i) * At30;
        EXPECT_GE(starts[i], due - 10000) << "frame " << i;
        EXPECT_LE(starts[i], due + 156250) << "frame " << i;
    }
}

TEST(FramePacer, AFrameSlowerThanTheRateRunsFlatOutThenKeepsTheScheduleFromThere)
{
    OvershootingClock clock;
    FramePacer pacer(&clock);
    pacer.streamStarted();
    // Frames that take 100 ms at 15 frames per second: no sleeping at all.
    std::vector<std::int64_t> starts = run(pacer, clock, 20, At15, 1000000);
    EXPECT_EQ(clock.sleeps, 0);
    EXPECT_NEAR(meanIntervalMs(starts), 100.0, 0.01);
    // Then cheap frames: the schedule starts afresh instead of catching up with
    // a burst of unpaced frames.
    starts = run(pacer, clock, 61, At15, 10000);
    EXPECT_NEAR(meanIntervalMs(starts), 66.6666, 0.1);
    pacer.streamStopped();
}

TEST(FramePacer, EachPinHasItsOwnSchedule)
{
    // Two pins in one process: a frame of one does not delay the other.
    OvershootingClock clock;
    FramePacer first(&clock), second(&clock);
    first.pace(At15);
    second.pace(At15);
    clock.work(100000);
    first.pace(At15);
    const int sleeps = clock.sleeps;
    EXPECT_EQ(sleeps, 1);
    // The second pin's frame was due together with the first one's.
    second.pace(At15);
    EXPECT_EQ(clock.sleeps, sleeps);
}

TEST(FramePacer, ANewStreamStartsWithoutWaiting)
{
    OvershootingClock clock;
    FramePacer pacer(&clock);
    pacer.streamStarted();
    run(pacer, clock, 5, At15, 0);
    pacer.streamStopped();
    const int sleeps = clock.sleeps;
    pacer.streamStarted();
    pacer.pace(At15);
    EXPECT_EQ(clock.sleeps, sleeps);
    pacer.streamStopped();
}

} // namespace
