/*
 * Checks the text SYS builds for an error code: "<Code:N>" with the code in unsigned decimal,
 * followed by the first line of a message in parentheses when there is one. It also checks
 * SysException, whose what() is "Exception: " followed by that text. The table test gives
 * formatErrorCodeText fixed texts, and the other tests go through errorCodeText and the system's
 * own messages.
 */
#include "client/sys/ErrorCodeText.h"
#include "client/sys/SysException.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

TEST(ErrorCodeText, Layout)
{
    // A null text gives the bare code, while an empty text still gives empty parentheses. A line
    // ends at CR or LF. The code prints unsigned, so 0x80070005 reads 2147942405.
    const struct {
        DWORD code;
        const char* text;
        std::string expected;
    } cases[] = {
        {2, "The system cannot find the file specified.\r\n", "<Code:2> (The system cannot find the file specified.)"},
        {5, "First line.\r\nSecond line.\r\n", "<Code:5> (First line.)"},
        {6, "Only LF\nsecond\n", "<Code:6> (Only LF)"},
        {7, "No line end", "<Code:7> (No line end)"},
        {8, "", "<Code:8> ()"},
        {12029, nullptr, "<Code:12029>"},
        {0, nullptr, "<Code:0>"},
        {0xFFFFFFFF, nullptr, "<Code:4294967295>"},
        {0x80070005, "Denied.\r\n", "<Code:2147942405> (Denied.)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SYS::formatErrorCodeText(c.code, c.text), c.expected);
}

TEST(ErrorCodeText, SystemTextIsItsFirstLineInParentheses)
{
    const std::string text = SYS::errorCodeText(ERROR_FILE_NOT_FOUND);
    // rfind at position 0 is a starts-with test.
    ASSERT_EQ(text.rfind("<Code:2> (", 0), 0u) << text;
    EXPECT_EQ(text.back(), ')');
    EXPECT_GT(text.size(), std::string("<Code:2> ()").size());
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
}

// 0x20001234 sets the customer bit, 536870912, plus 0x1234 = 4660, giving 536875572.
TEST(ErrorCodeText, CodeWithoutSystemTextEndsWithTheNumber)
{
    // Customer-defined codes have no system text.
    EXPECT_EQ(SYS::errorCodeText(0x20001234), "<Code:536875572>");
}

TEST(ErrorCodeText, MultiLineSystemTextGivesItsFirstLine)
{
    // Look for a code whose system text spans several lines.
    for (DWORD code = 1; code < 16000; ++code) {
        char* raw = nullptr;
        // Asks the system for the message of each code from 1 to 15999 and takes the first message
        // with text after its first line break. Only line ends at the close don't count as several
        // lines.
        const DWORD length =
            FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<char*>(&raw), 0, nullptr);
        if (length == 0 || raw == nullptr)
            continue;
        std::string full(raw, length);
        // The buffer from FORMAT_MESSAGE_ALLOCATE_BUFFER is freed with LocalFree once it has been
        // copied.
        LocalFree(raw);
        const size_t lineEnd = full.find_first_of("\r\n");
        if (lineEnd == std::string::npos || full.find_first_not_of("\r\n", lineEnd) == std::string::npos)
            continue;
        EXPECT_EQ(SYS::errorCodeText(code), "<Code:" + std::to_string(code) + "> (" + full.substr(0, lineEnd) + ")");
        return;
    }
    GTEST_SKIP() << "no multi-line system text on this system; the layout table covers the rule";
}

TEST(SysException, CarriesItsFieldsAndRendersTheMessage)
{
    const SYS::SysException error(ERROR_ACCESS_DENIED, "SYS::Inet::InternetSession::open", 42, "InternetSession.cpp");
    EXPECT_EQ(error.code(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(error.operation(), "SYS::Inet::InternetSession::open");
    EXPECT_EQ(error.line(), 42);
    EXPECT_EQ(error.file(), "InternetSession.cpp");
    EXPECT_EQ(std::string(error.what()), "Exception: " + SYS::errorCodeText(ERROR_ACCESS_DENIED));

    // Thrown by value and caught by reference, the copy keeps every field.
    try {
        throw SYS::SysException(0x20001234, "op", 7, "f.cpp");
    } catch (const std::exception& caught) {
        EXPECT_STREQ(caught.what(), "Exception: <Code:536875572>");
        // A reference dynamic_cast throws std::bad_cast for any other type, which fails the test.
        const auto& sys = dynamic_cast<const SYS::SysException&>(caught);
        EXPECT_EQ(sys.operation(), "op");
        EXPECT_EQ(sys.line(), 7);
        EXPECT_EQ(sys.file(), "f.cpp");
    }
}

TEST(SysException, MessageTextStaysValidWhenWhatIsCalledAgain)
{
    const SYS::SysException error(ERROR_ACCESS_DENIED, "SYS::Inet::InternetSession::openUrl", 12, "f.cpp");
    const std::string expected = "Exception: " + SYS::errorCodeText(ERROR_ACCESS_DENIED);
    // A handler that logs what() and then asks again must still read the
    // first text.
    const char* first = error.what();
    const char* second = error.what();
    // Equal pointers show that both calls return the same stored buffer.
    EXPECT_EQ(first, second);
    EXPECT_EQ(std::string(first), expected);
    EXPECT_EQ(std::string(second), expected);
}

} // namespace
