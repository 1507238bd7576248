/*
 * Tests FileLogSink against real files in a temporary directory. Lines are appended after existing
 * content with CRLF endings and flushed at once. The file is emptied only when it is already
 * larger than the limit, and an unopenable path drops lines.
 */
#include "device/logger/FileLogSink.h"
#include "tests/support/TempDirectory.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace logger
{
namespace
{

TEST(FileLogSink, AppendsLinesWithCrLfToWhatIsThere)
{
    TempDirectory dir;
    const std::wstring path = dir.file(L"app.log");
    ASSERT_TRUE(WriteFileBytes(path, "earlier\r\n"));
    {
        // The largest uint32 value is the limit, so emptying never happens here.
        FileLogSink sink(Narrow(path), static_cast<std::uint32_t>(-1));
        sink.write("first");
        // Flushed after every line: readable while the sink keeps the file open.
        EXPECT_EQ(ReadFileBytes(path), "earlier\r\nfirst\r\n");
        sink.write("");
        // The embedded newline becomes a CRLF, and the text after it becomes its own line.
        sink.write("third\nand a half");
    }
    EXPECT_EQ(ReadFileBytes(path), "earlier\r\nfirst\r\n\r\nthird\r\nand a half\r\n");
}

TEST(FileLogSink, EmptiesTheFileOnlyOnceItIsLargerThanTheLimit)
{
    const struct {
        size_t existing;
        bool emptied;
    } cases[] = {{999, false}, {1000, false}, {1001, true}, {5000, true}};
    for (const auto& c : cases) {
        TempDirectory dir;
        const std::wstring path = dir.file(L"limited.log");
        const std::string before(c.existing, 'x');
        ASSERT_TRUE(WriteFileBytes(path, before));
        FileLogSink sink(Narrow(path), 1000);
        sink.write("new line");
        EXPECT_EQ(ReadFileBytes(path), (c.emptied ? std::string() : before) + "new line\r\n") << c.existing;
    }
}

TEST(FileLogSink, AFileThatCannotBeOpenedDropsLinesSilently)
{
    TempDirectory dir;
    // The folder does not exist, so the file cannot be created.
    const std::wstring path = dir.file(L"missing-folder\\x.log");
    FileLogSink sink(Narrow(path), static_cast<std::uint32_t>(-1));
    sink.write("dropped");
    FileLogSink limited(Narrow(path), 10);
    limited.write("dropped too");
    // Neither sink, limited or not, created the file.
    EXPECT_EQ(GetFileAttributesW(path.c_str()), INVALID_FILE_ATTRIBUTES);
}

} // namespace
} // namespace logger
