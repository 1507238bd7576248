#pragma once

#include "common/UniqueHandle.h"

#include <string>
#include <vector>

// This test program started once more, as a child that plays one scenario in
// a directory of its own (so a device it loads logs there). A child still
// running when its owner goes is ended.
class ChildProcess
{
  public:
    static constexpr const char* ScenarioSwitch = "--scenario";

    ChildProcess(const std::string& scenario, const std::vector<std::string>& arguments, const std::wstring& directory);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return m_process.valid(); }
    DWORD mainThreadId() const { return m_threadId; }
    // The exit code, or WAIT_TIMEOUT when the child has not ended in time.
    DWORD wait(DWORD timeoutMs = 60000);

  private:
    UniqueHandle m_process;
    UniqueHandle m_thread;
    DWORD m_threadId = 0;
};
