/*
 * Tests the log file end to end by starting this same executable as child processes with
 * --log-child and a scenario. Each child runs with a temporary directory as its working directory.
 * The children log through logger::logDebug, and the parent waits for their exit codes, splits the
 * log file found in that directory into CRLF lines and matches them with regular expressions. One
 * scenario checks the field layout of single lines. The other has two processes of four threads
 * each write at once and checks that every line arrives whole, with each thread's lines in order.
 * main sends child runs to their scenario before Google Test starts.
 */
#include "common/UniqueHandle.h"
#include "device/logger/Logger.h"
#include "tests/support/TempDirectory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

const std::string DeviceFile = ".\\TavloVirtualVideoDevice";
// Matches the time stamp: four-digit year, month and day, a comma and space, then hours, minutes,
// seconds and three-digit milliseconds.
const std::string DatePattern = R"(\d{4}-\d{2}-\d{2}, \d{2}:\d{2}:\d{2}\.\d{3})";
constexpr int WriterThreads = 4;
constexpr int LinesPerThread = 250;

// Child: the filter's first log lines.
int logLayoutLines()
{
    // Logged from the child's main thread, whose id the parent knows from CreateProcess.
    logger::logDebug(DeviceFile, "CTavloVirtualVideoDevice::CTavloVirtualVideoDevice", 1067, "Ctor");
    logger::logDebug(DeviceFile, "CTavloVirtualVideoDevice::OnUpdateConfiguration", 1460, "");
    return 0;
}

// Child: several threads make their first log statement at the same moment and
// keep writing long lines. Exit code 0 when they all saw one logger.
int logFromManyThreads()
{
    // A manual-reset event releases all waiting threads at once, so their first calls to
    // Logger::instance race.
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::vector<logger::Logger*> seen(WriterThreads, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < WriterThreads; ++t)
        threads.emplace_back([&, t] {
            WaitForSingleObject(go, INFINITE);
            seen[t] = &logger::Logger::instance();
            for (int i = 0; i < LinesPerThread; ++i) {
                std::ostringstream message;
                // The 200 extra characters make each write long, so lines mixed by concurrent
                // writers would show.
                message << "line " << i << " of thread " << t << " " << std::string(200, 'x');
                logger::logDebug(DeviceFile, "Writer::run", t, message.str());
            }
        });
    SetEvent(go);
    for (std::thread& thread : threads)
        thread.join();
    CloseHandle(go);
    // Exit code 3 if any thread saw a different logger address.
    for (logger::Logger* logger : seen)
        if (logger != seen[0])
            return 3;
    return 0;
}

// Starts this program as a child in `directory`.
PROCESS_INFORMATION startChild(const std::wstring& scenario, const std::wstring& directory)
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    // The path is quoted so spaces in it survive, and the child's current directory is set to
    // directory, which the tests read the log file from.
    std::wstring commandLine = L"\"" + std::wstring(self) + L"\" --log-child " + scenario;
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    // CreateProcessW may write into the command line, so a mutable buffer is passed.
    if (!CreateProcessW(self, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, directory.c_str(), &startup,
                        &process))
        ADD_FAILURE() << "CreateProcess failed: " << GetLastError();
    return process;
}

DWORD waitForChild(const PROCESS_INFORMATION& process)
{
    // Both handles are closed on return; the exit code stays 1 if it cannot be read.
    const UniqueHandle handle(process.hProcess);
    const UniqueHandle thread(process.hThread);
    EXPECT_EQ(WaitForSingleObject(handle.get(), 60000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(handle.get(), &code);
    return code;
}

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    // Text after the last CRLF is not returned. For example, "a\r\nb" gives only "a" and leaves
    // start at 3 against a size of 4, which fails the check below.
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "the file does not end with a line break";
    return lines;
}

TEST(LogFile, TheDevicesLinesInTheHostsCurrentDirectory)
{
    TempDirectory dir;
    const PROCESS_INFORMATION child = startChild(L"layout", dir.path());
    // The child's primary thread id, expected in the ThreadID field.
    const std::string thread = std::to_string(child.dwThreadId);
    ASSERT_EQ(waitForChild(child), 0u);

    const std::vector<std::string> lines = splitLines(ReadFileBytes(dir.file(L"TavloBroadcast.log")));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(DatePattern +
                                                      "\tTavloVirtualVideoDevice "
                                                      "CTavloVirtualVideoDevice::CTavloVirtualVideoDevice:"
                                                      "1067\tThreadID: " +
                                                      thread + "\tDEBUG\tCtor")))
        << lines[0];
    // An empty message keeps the separator after the level.
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(DatePattern +
                                                      "\tTavloVirtualVideoDevice "
                                                      "CTavloVirtualVideoDevice::OnUpdateConfiguration:"
                                                      "1460\tThreadID: " +
                                                      thread + "\tDEBUG\t")))
        << lines[1];
}

TEST(LogFile, ConcurrentWritersInTwoProcessesNeverMixLines)
{
    TempDirectory dir;
    const PROCESS_INFORMATION first = startChild(L"writers", dir.path());
    const PROCESS_INFORMATION second = startChild(L"writers", dir.path());
    // Exit code 0: every thread of a child got the same logger.
    EXPECT_EQ(waitForChild(first), 0u);
    EXPECT_EQ(waitForChild(second), 0u);

    const std::vector<std::string> lines = splitLines(ReadFileBytes(dir.file(L"TavloBroadcast.log")));
    EXPECT_EQ(lines.size(), static_cast<size_t>(2 * WriterThreads * LinesPerThread));
    const std::regex pattern(DatePattern + R"(\tTavloVirtualVideoDevice Writer::run:(\d)\tThreadID: (\d+)\tDEBUG\t)"
                                           R"(line (\d+) of thread (\d) x{200})");
    std::map<std::string, int> nextLineOfThread;
    int malformed = 0;
    for (const std::string& line : lines) {
        std::smatch match;
        // match[1] is the number logged as the line, which the writer sets to its thread index, so
        // it must equal the index in the message. Only the first two malformed lines are printed,
        // but all are counted.
        if (!std::regex_match(line, match, pattern) || match[1] != match[4]) {
            if (++malformed < 3)
                ADD_FAILURE() << "malformed line: " << line.substr(0, 120);
            continue;
        }
        // Each thread's lines arrive whole and in order.
        int& next = nextLineOfThread[match[2]];
        // Keyed by OS thread id, so each thread's numbers must run 0, 1, 2 and so on without gaps.
        EXPECT_EQ(std::stoi(match[3]), next);
        ++next;
    }
    EXPECT_EQ(malformed, 0);
    // Two processes of four threads give eight distinct thread ids.
    EXPECT_EQ(nextLineOfThread.size(), static_cast<size_t>(2 * WriterThreads));
    for (const auto& [thread, count] : nextLineOfThread)
        EXPECT_EQ(count, LinesPerThread) << "thread " << thread;
}

} // namespace

int main(int argc, char** argv)
{
    // A child run returns its scenario's exit code, and an unknown scenario gives 2.
    if (argc == 3 && std::string(argv[1]) == "--log-child") {
        const std::string scenario = argv[2];
        if (scenario == "layout")
            return logLayoutLines();
        if (scenario == "writers")
            return logFromManyThreads();
        return 2;
    }
    testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
