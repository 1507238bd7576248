/*
 * Checks recordingFileName: the directory, a '/', a fixed prefix, the date and time with two-digit
 * fields, then the extension. When the existence callback reports a name taken, " (2)", " (3)" and
 * so on are added before the extension.
 */
#include "client/recording/RecordingFileName.h"
#include "tests/support/TempDirectory.h"

#include <gtest/gtest.h>

namespace
{

// Fields not set here, such as weekday and milliseconds, stay zero.
SYSTEMTIME At(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second)
{
    SYSTEMTIME time = {};
    time.wYear = year;
    time.wMonth = month;
    time.wDay = day;
    time.wHour = hour;
    time.wMinute = minute;
    time.wSecond = second;
    return time;
}

// The existence callback handed to recordingFileName, asking the file system.
bool Exists(const std::string& name)
{
    return GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

TEST(RecordingFileName, LocalTimeWithTwoDigitFieldsAfterTheDirectory)
{
    const struct {
        std::string directory;
        SYSTEMTIME time;
        const char* extension;
        std::string expected;
    } cases[] = {
        {"C:\\Videos", At(2010, 1, 1, 9, 5, 3), ".wmv", "C:\\Videos/Tavlo_capture_2010-01-01 09_05_03.wmv"},
        {"C:\\Videos", At(2009, 3, 7, 14, 5, 9), ".avi", "C:\\Videos/Tavlo_capture_2009-03-07 14_05_09.avi"},
        {"", At(2026, 12, 31, 23, 59, 58), ".wmv", "/Tavlo_capture_2026-12-31 23_59_58.wmv"},
    };
    // The separator is '/' in every case, even after a backslash, and an empty directory gives a
    // name starting with '/'; 9:05:03 becomes 09_05_03.
    for (const auto& c : cases)
        EXPECT_EQ(recordingFileName(c.directory, c.time, c.extension, &Exists), c.expected);
}

TEST(RecordingFileName, ASecondRecordingInTheSameSecondKeepsTheFirstFile)
{
    TempDirectory directory;
    const std::string folder = Narrow(directory.path());
    const SYSTEMTIME time = At(2010, 1, 1, 9, 5, 3);
    const std::string first = recordingFileName(folder, time, ".avi", &Exists);
    EXPECT_EQ(first, folder + "/Tavlo_capture_2010-01-01 09_05_03.avi");

    // Once the plain name exists the next is " (2)", and with both present " (3)".
    ASSERT_TRUE(WriteFileBytes(directory.file(L"Tavlo_capture_2010-01-01 09_05_03.avi"), "first"));
    const std::string second = recordingFileName(folder, time, ".avi", &Exists);
    EXPECT_EQ(second, folder + "/Tavlo_capture_2010-01-01 09_05_03 (2).avi");

    ASSERT_TRUE(WriteFileBytes(directory.file(L"Tavlo_capture_2010-01-01 09_05_03 (2).avi"), "second"));
    EXPECT_EQ(recordingFileName(folder, time, ".avi", &Exists), folder + "/Tavlo_capture_2010-01-01 09_05_03 (3).avi");
    // Another extension is another name.
    EXPECT_EQ(recordingFileName(folder, time, ".wmv", &Exists), folder + "/Tavlo_capture_2010-01-01 09_05_03.wmv");
    // Choosing names writes nothing: the first file still holds its bytes.
    EXPECT_EQ(ReadFileBytes(directory.file(L"Tavlo_capture_2010-01-01 09_05_03.avi")), "first");
}

} // namespace
