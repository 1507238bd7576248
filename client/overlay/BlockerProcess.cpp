/*
 * Starts blocker programs and ends them within one shared deadline. endBlockers first posts a quit
 * to each blocker's main thread, retrying every 10 ms until each post succeeds or its process has
 * ended. It then waits on each process with whatever time is left and terminates any still
 * running.
 */
#include "client/overlay/BlockerProcess.h"

namespace
{

bool hasEnded(const BlockerProcess& blocker)
{
    // A zero wait only polls: any result but a timeout, a failed wait included, counts as ended.
    return WaitForSingleObject(blocker.process.get(), 0) != WAIT_TIMEOUT;
}

DWORD remaining(ULONGLONG deadline)
{
    const ULONGLONG now = GetTickCount64();
    // Clamps to 0 once the deadline has passed, so later waits return at once; a deadline of 1000
    // at tick 1200 gives 0.
    return now < deadline ? static_cast<DWORD>(deadline - now) : 0;
}

} // namespace

bool startBlocker(const std::wstring& path, BlockerProcess& started)
{
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(path.c_str(), nullptr, nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                        &startup, &info))
        return false;
    started.process.reset(info.hProcess);
    started.thread.reset(info.hThread);
    started.processId = info.dwProcessId;
    started.threadId = info.dwThreadId;
    return true;
}

void endBlockers(std::vector<BlockerProcess>& blockers, DWORD timeoutMs)
{
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;

    // Every blocker gets its quit as early as it can take it, so one slow
    // blocker does not use up the others' time.
    std::vector<bool> told(blockers.size(), false);
    for (;;) {
        bool allTold = true;
        for (size_t i = 0; i < blockers.size(); ++i) {
            if (told[i])
                continue;
            if (hasEnded(blockers[i]) || PostThreadMessageW(blockers[i].threadId, WM_QUIT, 0, 0))
                told[i] = true;
            else
                allTold = false;
        }
        if (allTold || remaining(deadline) == 0)
            break;
        Sleep(10);
    }

    for (BlockerProcess& blocker : blockers) {
        if (WaitForSingleObject(blocker.process.get(), remaining(deadline)) == WAIT_OBJECT_0)
            continue;
        TerminateProcess(blocker.process.get(), kTerminatedBlockerExitCode);
        // Termination is asynchronous; the program is gone once the wait ends.
        WaitForSingleObject(blocker.process.get(), 5000);
    }
}
