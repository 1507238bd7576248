/*
 * Checks the capture format tables: the frame duration in 100-nanosecond units for a
 * frames-per-second value, the frame-rate list from highest to lowest, the fixed resolution rows
 * with a last row read from the screen, and the clamping of a stored row index.
 */
#include "device/CaptureConfiguration.h"
#include "device/ResolutionTable.h"

#include <gtest/gtest.h>

namespace
{

TEST(FrameDuration, HundredNanosecondUnitsPerFrame)
{
    const struct {
        DWORD fps;
        std::int64_t duration;
    } cases[] = {{0, 333333}, {15, 666666}, {30, 333333}, {1, 10000000}, {7, 1428571}, {0xFFFFFFFF, 0}};
    // Durations are truncated, not rounded: 10000000 / 15 is 666666.67 and gives 666666, and
    // 10000000 / 7 gives 1428571. A rate of 0 gets the 30 fps value, and 0xFFFFFFFF divides down
    // to 0.
    for (const auto& c : cases)
        EXPECT_EQ(FrameDuration(c.fps), c.duration) << c.fps << " frames per second";
}

TEST(FrameRateList, HighestFirst)
{
    EXPECT_EQ(BuildFrameRateList(), (std::vector<unsigned>{30, 25, 20, 15, 10, 5, 4, 3, 2, 1}));
}

TEST(ResolutionTable, FixedRowsAndTheSystemRowFromTheScreen)
{
    const std::vector<VideoResolution> table = BuildResolutionTable();
    // The test display's mode can be read, so the "System" row is there.
    ASSERT_EQ(table.size(), 23u);
    const struct {
        size_t index;
        int width, height;
        const wchar_t* name;
    } rows[] = {{0, 160, 120, L"CGA/EGA"}, {1, 320, 240, L"CGA/EGA"},   {2, 480, 360, L""},
                {3, 640, 480, L"VGA"},     {7, 960, 760, L""},          {11, 1280, 720, L"HD Ready"},
                {16, 1366, 768, L""},      {20, 1680, 1050, L"WSXGA+"}, {21, 1920, 1080, L"Full HD"}};
    for (const auto& row : rows) {
        EXPECT_EQ(table[row.index].width, row.width) << row.index;
        EXPECT_EQ(table[row.index].height, row.height) << row.index;
        EXPECT_EQ(table[row.index].name, row.name) << row.index;
    }
    EXPECT_EQ(table[22].width, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(table[22].height, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_EQ(table[22].name, L"System");
}

TEST(ResolutionTable, ClampBringsAStoredIndexIntoTheTable)
{
    EXPECT_EQ(ClampResolutionIndex(-5, 23), 0);
    EXPECT_EQ(ClampResolutionIndex(0, 23), 0);
    EXPECT_EQ(ClampResolutionIndex(22, 23), 22);
    EXPECT_EQ(ClampResolutionIndex(23, 23), 22);
    // The upper bound follows the count passed in: with 22 rows, 1000 clamps to 21.
    EXPECT_EQ(ClampResolutionIndex(1000, 22), 21);
}

} // namespace
