#pragma once

#include <windows.h>

#include <wininet.h>

#include <string>

namespace SYS::Inet
{

// One WinINet handle: the session made by open, or a request that openUrl
// returns. Every failed call throws SYS::SysException. The owner closes the
// handle with close(); the destructor closes a handle still open as a safety
// net, and a handle is never closed twice (the class is move-only).
class InternetSession
{
  public:
    InternetSession() = default;
    explicit InternetSession(HINTERNET handle) : m_handle(handle) {}
    InternetSession(const InternetSession&) = delete;
    InternetSession& operator=(const InternetSession&) = delete;
    InternetSession(InternetSession&& other) noexcept;
    InternetSession& operator=(InternetSession&& other) noexcept;
    ~InternetSession();

    // Opens a session with the system's proxy configuration.
    void open(const std::string& agent);
    // Closes the handle if there is one; a failed close throws and keeps it.
    void close();
    InternetSession openUrl(const std::string& url, DWORD flags);
    BOOL readFile(void* buffer, DWORD bytesToRead, DWORD* bytesRead);
    BOOL httpQueryInfo(DWORD infoLevel, void* buffer, DWORD* bufferLength, DWORD* index);

    HINTERNET handle() const { return m_handle; }

  private:
    HINTERNET m_handle = nullptr;
};

} // namespace SYS::Inet
