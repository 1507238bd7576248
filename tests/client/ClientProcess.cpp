/*
 * Starts the built client in a child process and waits for its main window. It can also wait for
 * the process to exit, and it ends a copy that is still running when the object is destroyed. The
 * free helpers drive the client's dialog controls through window messages and poll for conditions.
 * start has to succeed before waitForWindow or waitForExit, because both wait on the process
 * handle it stores. waitForWindow also compares the window's owner with the stored process id, so
 * a window belonging to another copy is passed over.
 */
#include "ClientProcess.h"

namespace
{

std::wstring clientPath()
{
    // The build passes the program's host path; Wine sees the host's root as Z:.
    std::string path = TAVLO_CLIENT_EXE;
    // Turns each slash into a backslash and adds the drive, so /a/b.exe becomes Z:\a\b.exe. The
    // widening copies one byte into each wide character.
    for (char& ch : path)
        if (ch == '/')
            ch = '\\';
    return L"Z:" + std::wstring(path.begin(), path.end());
}

} // namespace

bool ClientProcess::start()
{
    // The path is quoted so that a path with spaces stays one program name. A writable buffer is
    // passed because CreateProcessW may change its command line.
    std::wstring commandLine = L"\"" + clientPath() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return false;
    // Only the process handle is kept; the thread handle isn't used, so it is closed at once.
    m_process.reset(info.hProcess);
    CloseHandle(info.hThread);
    m_id = info.dwProcessId;
    return true;
}

HWND ClientProcess::waitForWindow()
{
    // Polls for up to kStartTimeout in 50 ms steps. The 50 ms wait on the process is also the
    // pause between searches, and it returns nullptr early if the client exits before showing its
    // window.
    for (DWORD waited = 0; waited < kStartTimeout; waited += 50) {
        HWND window = FindWindowW(nullptr, L"Tavlo Broadcast");
        DWORD owner = 0;
        // Found once it is shown: the window exists before its initialisation ends.
        if (window && GetWindowThreadProcessId(window, &owner) && owner == m_id && IsWindowVisible(window))
            return window;
        if (WaitForSingleObject(m_process.get(), 50) == WAIT_OBJECT_0)
            return nullptr;
    }
    return nullptr;
}

std::optional<DWORD> ClientProcess::waitForExit(DWORD milliseconds)
{
    if (WaitForSingleObject(m_process.get(), milliseconds) != WAIT_OBJECT_0)
        return std::nullopt;
    DWORD code = 0;
    GetExitCodeProcess(m_process.get(), &code);
    return code;
}

ClientProcess::~ClientProcess()
{
    // Only a process that is still running is terminated (a zero wait times out), with exit code
    // 1. It then gets up to 5 s to go, so a copy doesn't outlive the object that started it.
    if (m_process && WaitForSingleObject(m_process.get(), 0) == WAIT_TIMEOUT) {
        TerminateProcess(m_process.get(), 1);
        WaitForSingleObject(m_process.get(), 5000);
    }
}

bool endedNormally(const std::optional<DWORD>& exitCode)
{
    // Exception codes have both top bits set. 0 and 1 pass, while 0xC0000005 & 0xC0000000 equals
    // 0xC0000000, so it fails. An empty value, for a process still running, also counts as not
    // normal.
    return exitCode.has_value() && (*exitCode & 0xC0000000u) != 0xC0000000u;
}

void quit(HWND window)
{
    const DWORD thread = GetWindowThreadProcessId(window, nullptr);
    // Posted to the thread rather than to the window, so the message loop receives WM_QUIT itself.
    PostThreadMessageW(thread, WM_QUIT, 0, 0);
}

std::wstring controlText(HWND window, int id)
{
    wchar_t text[256] = {};
    // At most 255 characters and the terminating NUL are copied; longer text comes back cut.
    SendMessageW(GetDlgItem(window, id), WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text));
    return text;
}

void setControlText(HWND window, int id, const wchar_t* text)
{
    SendMessageW(GetDlgItem(window, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

bool waitUntil(const std::function<bool()>& condition, DWORD milliseconds)
{
    // Checks every 25 ms. The extra check after the loop counts a condition that became true
    // during the last sleep.
    for (DWORD waited = 0; waited < milliseconds; waited += 25) {
        if (condition())
            return true;
        Sleep(25);
    }
    return condition();
}

bool waitUntilVisible(HWND window)
{
    return waitUntil([window] { return IsWindowVisible(window) != FALSE; }, 5000);
}
