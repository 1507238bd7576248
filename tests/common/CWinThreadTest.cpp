/*
 * Tests a thread wrapper through a subclass whose run body spins until stop clears an atomic flag.
 * Start creates the thread suspended, resume lets the body run, the body's return value becomes
 * the exit code, and a second start replaces a finished thread; without a thread, wait and resume
 * fail.
 */
#include "common/CWinThread.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{

// A thread whose body loops until asked to stop and then returns a chosen code.
class LoopingThread : public CWinThread
{
  public:
    explicit LoopingThread(int exitCode) : m_exitCode(exitCode) {}
    // Stopping and waiting first means the body never outlives the members it reads.
    ~LoopingThread() override
    {
        stop();
        wait(INFINITE);
    }
    int stop() override
    {
        m_running = false;
        return 1;
    }
    int run() override
    {
        m_ranOn = GetCurrentThreadId();
        m_started = true;
        while (m_running)
            Sleep(1);
        return m_exitCode;
    }
    std::atomic<bool> m_running{true};
    std::atomic<bool> m_started{false};
    std::atomic<DWORD> m_ranOn{0};
    int m_exitCode;
};

TEST(CWinThread, NoThreadBeforeStart)
{
    LoopingThread thread(0);
    EXPECT_EQ(thread.threadHandle(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(thread.threadId(), 0u);
    EXPECT_EQ(thread.wait(0), static_cast<DWORD>(-1));
    EXPECT_FALSE(thread.resume());
}

TEST(CWinThread, StartsSuspendedRunsAfterResumeAndReportsExitCode)
{
    LoopingThread thread(42);
    ASSERT_TRUE(thread.start());
    EXPECT_NE(thread.threadHandle(), INVALID_HANDLE_VALUE);
    EXPECT_NE(thread.threadId(), 0u);

    // Suspended: the body has not run and the thread has not ended.
    Sleep(50);
    // After 50 ms the body still has not run, showing the thread starts suspended.
    EXPECT_FALSE(thread.m_started);
    EXPECT_EQ(thread.wait(0), static_cast<DWORD>(WAIT_TIMEOUT));

    ASSERT_TRUE(thread.resume());
    while (!thread.m_started)
        Sleep(1);
    // m_ranOn shows run executed on the created thread rather than the caller's.
    EXPECT_EQ(thread.m_ranOn, thread.threadId());
    EXPECT_EQ(thread.wait(20), static_cast<DWORD>(WAIT_TIMEOUT));

    EXPECT_EQ(thread.stop(), 1);
    EXPECT_EQ(thread.wait(INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread.threadHandle(), &code));
    EXPECT_EQ(code, 42u);
}

TEST(CWinThread, RestartClosesThePreviousHandleAndRunsAgain)
{
    LoopingThread thread(7);
    ASSERT_TRUE(thread.start());
    ASSERT_TRUE(thread.resume());
    thread.stop();
    ASSERT_EQ(thread.wait(INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
    HANDLE first = thread.threadHandle();
    DWORD firstId = thread.threadId();

    // Without resetting both flags the new body would return at once and the wait below would see
    // a stale start.
    thread.m_running = true;
    thread.m_started = false;
    ASSERT_TRUE(thread.start());
    EXPECT_NE(thread.threadId(), firstId);
    // The first handle was closed by the restart.
    DWORD flags = 0;
    // Either the system reused the same handle value or the old handle is no longer valid.
    EXPECT_TRUE(first == thread.threadHandle() || !GetHandleInformation(first, &flags));
    ASSERT_TRUE(thread.resume());
    while (!thread.m_started)
        Sleep(1);
    thread.stop();
    EXPECT_EQ(thread.wait(INFINITE), static_cast<DWORD>(WAIT_OBJECT_0));
}

} // namespace
