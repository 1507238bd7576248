#pragma once

#include <windows.h>

#include <exception>
#include <string>

namespace SYS
{

// A failed system call: its Windows error code, where it was thrown and the
// qualified name of the failing operation. Thrown by value.
class SysException : public std::exception
{
  public:
    SysException(DWORD code, std::string operation, int line, std::string file);
    ~SysException() override = default;

    // "Exception: <Code:N> (first line of the system text)", or
    // "Exception: <Code:N>" when the system has no text for the code. The
    // text stays valid while the exception lives.
    const char* what() const noexcept override;

    DWORD code() const { return m_code; }
    int line() const { return m_line; }
    const std::string& file() const { return m_file; }
    const std::string& operation() const { return m_operation; }

  private:
    DWORD m_code;
    mutable std::string m_message;
    int m_line;
    std::string m_file;
    std::string m_operation;
};

} // namespace SYS
