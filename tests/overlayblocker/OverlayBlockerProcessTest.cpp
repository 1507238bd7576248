#include "common/UniqueHandle.h"
#include "overlayblocker/OverlayReservation.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <string>

namespace
{

// The build passes the program's host path; Wine sees the host's root as Z:.
std::wstring blockerPath()
{
    const std::string path = TAVLO_OVERLAY_BLOCKER_EXE;
    return L"Z:" + std::wstring(path.begin(), path.end());
}

// The blocker as the client starts it: no command line, no inherited handles.
struct StartedBlocker {
    UniqueHandle process;
    UniqueHandle thread;
    DWORD processId = 0;
    DWORD threadId = 0;

    StartedBlocker()
    {
        std::wstring path = blockerPath();
        STARTUPINFOW startup = {};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION info = {};
        if (CreateProcessW(path.c_str(), nullptr, nullptr, nullptr, FALSE, NORMAL_PRIORITY_CLASS, nullptr, nullptr,
                           &startup, &info)) {
            process.reset(info.hProcess);
            thread.reset(info.hThread);
            processId = info.dwProcessId;
            threadId = info.dwThreadId;
        }
    }
    ~StartedBlocker()
    {
        if (process && WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT) {
            TerminateProcess(process.get(), 99);
            WaitForSingleObject(process.get(), 10000);
        }
    }

    bool running() const { return WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT; }

    // The quit is refused while the thread has no queue yet; it is repeated
    // until the thread takes it or the process is gone.
    bool postQuit()
    {
        for (int attempt = 0; attempt < 3000; ++attempt) {
            if (PostThreadMessageW(threadId, WM_QUIT, 0, 0))
                return true;
            if (!running())
                return false;
            Sleep(10);
        }
        return false;
    }

    DWORD exitCode(DWORD timeoutMs = 60000)
    {
        if (WaitForSingleObject(process.get(), timeoutMs) != WAIT_OBJECT_0)
            return WAIT_TIMEOUT;
        DWORD code = static_cast<DWORD>(-1);
        GetExitCodeProcess(process.get(), &code);
        return code;
    }
};

bool hasModule(DWORD processId, const wchar_t* name)
{
    UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, processId));
    if (!snapshot)
        return false;
    MODULEENTRY32W module = {};
    module.dwSize = sizeof(module);
    for (BOOL more = Module32FirstW(snapshot.get(), &module); more; more = Module32NextW(snapshot.get(), &module)) {
        if (_wcsicmp(module.szModule, name) == 0)
            return true;
    }
    return false;
}

} // namespace

TEST(OverlayBlockerProcess, EndsWithExitCodeZeroOnQuitPostedAtOnceAfterStart)
{
    StartedBlocker blocker;
    ASSERT_TRUE(blocker.process) << "could not start " << TAVLO_OVERLAY_BLOCKER_EXE;
    ASSERT_TRUE(blocker.postQuit());
    EXPECT_EQ(0u, blocker.exitCode());
}

TEST(OverlayBlockerProcess, HoldsDirectDrawAndRunsUntilQuit)
{
    StartedBlocker blocker;
    ASSERT_TRUE(blocker.process);

    // It has reached DirectDraw once the driver library is loaded, and keeps
    // waiting rather than ending on its own.
    bool loaded = false;
    for (int attempt = 0; attempt < 600 && !loaded && blocker.running(); ++attempt) {
        loaded = hasModule(blocker.processId, L"ddraw.dll");
        if (!loaded)
            Sleep(50);
    }
    ASSERT_TRUE(loaded);
    Sleep(500);
    ASSERT_TRUE(blocker.running());
    EXPECT_TRUE(hasModule(blocker.processId, L"ddraw.dll"));

    ASSERT_TRUE(blocker.postQuit());
    EXPECT_EQ(0u, blocker.exitCode());
}

// The reservation in-process with Wine's own DirectDraw.
TEST(OverlayReservation, SystemDirectDrawIsHeldWithNoMoreSurfacesThanTheCardShows)
{
    OverlayReservation reservation;
    reservation.reserveOverlays(systemDirectDrawFactory());
    ASSERT_NE(nullptr, reservation.directDraw());

    DDCAPS caps = {};
    caps.dwSize = sizeof(caps);
    ASSERT_EQ(S_OK, reservation.directDraw()->GetCaps(&caps, nullptr));
    const size_t expected = (caps.dwCaps & DDCAPS_OVERLAY) ? caps.dwMaxVisibleOverlays : 0;
    EXPECT_LE(reservation.surfaceCount(), expected);
}
