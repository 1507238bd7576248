/*
 * Starts this same executable again, with the scenario switch, the scenario name and its
 * arguments, in the given working directory. The child's process and thread handles are kept. wait
 * returns its exit code, and the destructor ends a child that is still running.
 */
#include "tests/device/module/ChildProcess.h"

ChildProcess::ChildProcess(const std::string& scenario, const std::vector<std::string>& arguments,
                           const std::wstring& directory)
{
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    // Scenario names and arguments are plain ASCII.
    std::string tail = std::string(" ") + ScenarioSwitch + " " + scenario;
    for (const std::string& argument : arguments)
        tail += " " + argument;
    // The path is quoted so spaces in it do not split the command line.
    std::wstring commandLine = L"\"" + std::wstring(self) + L"\"" + std::wstring(tail.begin(), tail.end());
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process = {};
    // On failure both handles stay empty, so started() is false and wait returns -1.
    if (CreateProcessW(self, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, directory.c_str(), &startup,
                       &process)) {
        m_process.reset(process.hProcess);
        m_thread.reset(process.hThread);
        m_threadId = process.dwThreadId;
    }
}

ChildProcess::~ChildProcess()
{
    // A zero timeout only polls. A running child is ended with code 99 and given up to 10 s to go.
    if (m_process && WaitForSingleObject(m_process.get(), 0) == WAIT_TIMEOUT) {
        TerminateProcess(m_process.get(), 99);
        WaitForSingleObject(m_process.get(), 10000);
    }
}

DWORD ChildProcess::wait(DWORD timeoutMs)
{
    if (!m_process)
        return static_cast<DWORD>(-1);
    // A failed wait also reports WAIT_TIMEOUT.
    if (WaitForSingleObject(m_process.get(), timeoutMs) != WAIT_OBJECT_0)
        return WAIT_TIMEOUT;
    DWORD code = static_cast<DWORD>(-1);
    GetExitCodeProcess(m_process.get(), &code);
    return code;
}
