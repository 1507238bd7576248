#include "device/ReloadSchedule.h"

#include <gtest/gtest.h>

namespace
{

TEST(ReloadSchedule, ASaveAnnouncedWithin200msOfTheLastReloadIsDeferredUntilThey)
{
    const struct {
        DWORD sinceLastReload; // when the save is announced
        DWORD reloadedAt;      // first time, after the last reload, at which it is due
    } cases[] = {
        {0, 201},   // at once: waits for the whole spacing
        {100, 201}, // a second save 100 ms after the reload of the first
        {200, 201}, // exactly 200 ms: still too soon
        {201, 201}, // just past it: at once
        {999, 999}, // long after: at once
    };
    for (const DWORD start : {5000u, 0xFFFFFF80u}) { // the second one wraps past zero
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << "announced " << c.sinceLastReload << " ms after " << start);
            ReloadSchedule schedule(start);
            EXPECT_FALSE(schedule.due(start + c.sinceLastReload));
            schedule.announce();
            for (DWORD t = c.sinceLastReload; t < c.reloadedAt; ++t)
                ASSERT_FALSE(schedule.due(start + t)) << t;
            EXPECT_TRUE(schedule.due(start + c.reloadedAt));
        }
    }
}

TEST(ReloadSchedule, TwoSaves100msApartAreReloadedOnceEachAndAtMostOncePer200ms)
{
    ReloadSchedule schedule(0);
    schedule.announce();
    ASSERT_TRUE(schedule.due(300));
    schedule.reloaded(300);
    EXPECT_FALSE(schedule.pending());

    // Announced twice (the pulse and the moved count) before it falls due: one reload.
    schedule.announce();
    schedule.announce();
    EXPECT_FALSE(schedule.due(400));
    EXPECT_FALSE(schedule.due(500));
    ASSERT_TRUE(schedule.due(501));
    schedule.reloaded(505);
    EXPECT_FALSE(schedule.due(505));
    EXPECT_FALSE(schedule.due(2000)); // nothing more announced
}

TEST(ReloadSchedule, WaitsOneSliceOrUntilADeferredReloadFallsDue)
{
    ReloadSchedule schedule(1000);
    EXPECT_EQ(schedule.waitMs(1000), 50u);
    EXPECT_EQ(schedule.waitMs(1190), 50u); // nothing pending: a whole slice
    schedule.announce();
    EXPECT_EQ(schedule.waitMs(1010), 50u);
    EXPECT_EQ(schedule.waitMs(1151), 50u);
    EXPECT_EQ(schedule.waitMs(1160), 41u);
    EXPECT_EQ(schedule.waitMs(1200), 1u);
    EXPECT_EQ(schedule.waitMs(1201), 0u);
    EXPECT_EQ(schedule.waitMs(5000), 0u);
    // Waiting what it says lands on the first due time.
    EXPECT_TRUE(schedule.due(1160 + schedule.waitMs(1160)));
}

} // namespace
