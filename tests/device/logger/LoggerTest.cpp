/*
 * Unit tests for the logger's parts: zero-padded date and time text, source positions cut to the
 * part after the last backslash, thread and tuple details, level names, and the Logger that sends
 * each line to the sinks registered for its level. Two test doubles work together here.
 * RecordingSink appends each line, prefixed with its tag, to a vector the test owns.
 * CountingDetails returns fixed text and counts its format calls. Together they show both the
 * order of delivery and that details are formatted only when some sink will receive the line.
 */
#include "device/logger/DateTimeLogDetails.h"
#include "device/logger/FileInfoLogDetails.h"
#include "device/logger/Logger.h"
#include "device/logger/ThreadLogDetails.h"
#include "device/logger/TupleLogDetails.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <vector>

namespace logger
{
namespace
{

using testing::ElementsAre;

// Zero-initialised first, so fields not set here (such as wDayOfWeek) stay zero.
SYSTEMTIME makeTime(WORD year, WORD month, WORD day, WORD hour, WORD minute, WORD second, WORD ms)
{
    SYSTEMTIME t = {};
    t.wYear = year;
    t.wMonth = month;
    t.wDay = day;
    t.wHour = hour;
    t.wMinute = minute;
    t.wSecond = second;
    t.wMilliseconds = ms;
    return t;
}

// Each field is padded to its width: month 3 becomes "03", 42 ms becomes "042". With timeOnly the
// date and its ", " are dropped.
TEST(DateTimeLogDetails, ZeroPaddedFields)
{
    const struct {
        SYSTEMTIME time;
        bool timeOnly;
        const char* text;
    } cases[] = {
        {makeTime(2009, 3, 5, 9, 7, 5, 42), false, "2009-03-05, 09:07:05.042"},
        {makeTime(2009, 3, 5, 9, 7, 5, 42), true, "09:07:05.042"},
        {makeTime(2026, 12, 31, 0, 0, 0, 0), false, "2026-12-31, 00:00:00.000"},
        {makeTime(2010, 11, 22, 23, 59, 59, 999), true, "23:59:59.999"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatDateTime(c.time, c.timeOnly), c.text);
}

TEST(DateTimeLogDetails, ReadsTheLocalClock)
{
    const std::string text = DateTimeLogDetails(false).format();
    // The live clock's value is unknown, so the layout is checked by pattern.
    EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d{4}-\d{2}-\d{2}, \d{2}:\d{2}:\d{2}\.\d{3})"))) << text;
    SYSTEMTIME now;
    GetLocalTime(&now);
    // Only the year is compared, since later fields can change between the two clock reads.
    EXPECT_EQ(text.substr(0, 4), std::to_string(now.wYear));
    EXPECT_TRUE(std::regex_match(DateTimeLogDetails(true).format(), std::regex(R"(\d{2}:\d{2}:\d{2}\.\d{3})")));
}

// Only a backslash separates the name. ".\\X" gives "X", "device/Pin.cpp" stays whole, and a
// trailing backslash leaves an empty name, so the text starts with the space.
TEST(FileInfoLogDetails, BaseNameFunctionAndLine)
{
    const struct {
        std::string path;
        const char* text;
    } cases[] = {
        {".\\TavloVirtualVideoDevice", "TavloVirtualVideoDevice Pin::Run:42"},
        {"TavloVirtualVideoDevice", "TavloVirtualVideoDevice Pin::Run:42"},
        {"C:\\src\\device\\Pin.cpp", "Pin.cpp Pin::Run:42"},
        {"device/Pin.cpp", "device/Pin.cpp Pin::Run:42"},
        {"dir\\", " Pin::Run:42"},
    };
    const std::string function = "Pin::Run";
    for (const auto& c : cases)
        EXPECT_EQ(FileInfoLogDetails(c.path, function, 42).format(), c.text) << c.path;
}

TEST(LogDetails, ThreadAndTuple)
{
    const ThreadLogDetails thread;
    EXPECT_EQ(thread.format(), "ThreadID: " + std::to_string(GetCurrentThreadId()));
    const std::string file = "a\\b.cpp", function = "C::f";
    const FileInfoLogDetails position(file, function, 7);
    // A tuple joins its parts' texts with a tab.
    EXPECT_EQ(TupleLogDetails(position, thread).format(), "b.cpp C::f:7\t" + thread.format());
}

// Each level has a fixed number, and any other number, such as 4 or -1, is named "UNKNOWN".
TEST(LogLevel, NamesAndFixedValues)
{
    EXPECT_EQ(Error, 0);
    EXPECT_EQ(Debug, 1);
    EXPECT_EQ(Warning, 2);
    EXPECT_EQ(Info, 3);
    EXPECT_EQ(levelName(Error), "ERROR");
    EXPECT_EQ(levelName(Debug), "DEBUG");
    EXPECT_EQ(levelName(Warning), "WARNING");
    EXPECT_EQ(levelName(Info), "INFO");
    EXPECT_EQ(levelName(4), "UNKNOWN");
    EXPECT_EQ(levelName(-1), "UNKNOWN");
}

// Keeps the lines it receives, tagged with its name.
class RecordingSink : public LogSink
{
  public:
    // Holds a reference, so the vector must outlive the sink.
    RecordingSink(std::vector<std::string>& lines, std::string tag) : m_lines(lines), m_tag(std::move(tag)) {}
    void write(const std::string& line) override { m_lines.push_back(m_tag + ":" + line); }

  private:
    std::vector<std::string>& m_lines;
    std::string m_tag;
};

// Fixed details that count how often they are formatted.
class CountingDetails : public LogDetails
{
  public:
    std::string format() const override
    {
        // The counter is mutable because format is const.
        ++calls;
        return "when\twhere";
    }
    mutable int calls = 0;
};

// With the level, the layout is details, separator, level name, separator, message. An empty
// message still leaves the trailing separator. The separator never replaces the tab inside the
// details text.
TEST(Logger, LineLayoutWithAndWithoutTheLevel)
{
    std::vector<std::string> lines;
    const boost::shared_ptr<LogSink> sink(new RecordingSink(lines, "s"));
    CountingDetails details;

    Logger withLevel(true, '\t');
    withLevel.addSink(Debug, sink);
    withLevel.log(Debug, details, "Ctor");
    withLevel.log(Debug, details, "");

    Logger withoutLevel(false, '|');
    withoutLevel.addSink(Info, sink);
    withoutLevel.log(Info, details, "message");

    EXPECT_THAT(lines, ElementsAre("s:when\twhere\tDEBUG\tCtor", "s:when\twhere\tDEBUG\t", "s:when\twhere|message"));
}

TEST(Logger, OnlySinksOfExactlyTheLevelInTheOrderAdded)
{
    std::vector<std::string> lines;
    const boost::shared_ptr<LogSink> first(new RecordingSink(lines, "first"));
    const boost::shared_ptr<LogSink> second(new RecordingSink(lines, "second"));
    Logger logger(true, ' ');
    logger.addSink(Warning, second);
    logger.addSink(Debug, first);
    logger.addSink(Info, first);
    logger.addSink(Debug, second);
    // Level 9 has no name, yet its sinks still receive lines.
    logger.addSink(9, first);
    CountingDetails details;

    logger.log(Debug, details, "d");
    logger.log(9, details, "odd");
    logger.log(Error, details, "nobody listens");

    // Debug delivers to first, then second, in the order they were added under Debug. Second's
    // Warning entry and first's Info entry see nothing.
    EXPECT_THAT(
        lines, ElementsAre("first:when\twhere DEBUG d", "second:when\twhere DEBUG d", "first:when\twhere UNKNOWN odd"));
    // A level without sinks formats nothing.
    EXPECT_EQ(details.calls, 2);
    // One sink under several levels is shared by its entries.
    EXPECT_EQ(first.use_count(), 4);
}

TEST(Logger, EmptyTableFormatsNothing)
{
    Logger logger(true, '\t');
    CountingDetails details;
    logger.log(Debug, details, "x");
    EXPECT_EQ(details.calls, 0);
}

} // namespace
} // namespace logger
