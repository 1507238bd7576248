#pragma once

#include "common/UniqueHandle.h"

#include <windows.h>

#include <functional>
#include <optional>
#include <string>

// The client program as built, started in a process of its own and driven
// through its windows.
class ClientProcess
{
  public:
    static constexpr DWORD kStartTimeout = 30000;

    ClientProcess() = default;
    ClientProcess(const ClientProcess&) = delete;
    ClientProcess& operator=(const ClientProcess&) = delete;
    // Ends a client that is still running.
    ~ClientProcess();

    bool start();
    // The process's top-level window titled "Tavlo Broadcast", once it exists.
    HWND waitForWindow();
    // Exit code, or nothing when the process is still running after the wait.
    std::optional<DWORD> waitForExit(DWORD milliseconds = kStartTimeout);
    DWORD id() const { return m_id; }

  private:
    UniqueHandle m_process;
    DWORD m_id = 0;
};

// Whether a process ended (the code is there) by returning from its entry
// point: a process killed by an unhandled exception ends with the
// exception's code (0xC0000005 for an access violation and the like).
bool endedNormally(const std::optional<DWORD>& exitCode);
// Ends the client the way its exit command does: a quit message to its main thread.
void quit(HWND window);
std::wstring controlText(HWND window, int id);
void setControlText(HWND window, int id, const wchar_t* text);
bool waitUntilVisible(HWND window);
// Polls the condition until it holds or the time is up; its last value.
bool waitUntil(const std::function<bool()>& condition, DWORD milliseconds = ClientProcess::kStartTimeout);
