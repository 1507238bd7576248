/*
 * Wraps WinINet handles in move-only owners: open makes a session, openUrl makes a request handle
 * from it, and readFile and httpQueryInfo work on that request. Each failed call throws
 * SysException with the error code, the operation's name and the source position.
 */
#include "client/sys/InternetSession.h"

#include "client/sys/SysException.h"

#include <utility>

namespace SYS::Inet
{

namespace
{

[[noreturn]] void fail(const char* operation, int line)
{
    // The error is read first, before anything else can change the thread's last error.
    const DWORD code = GetLastError();
    throw SysException(code, operation, line, __FILE__);
}

} // namespace

InternetSession::InternetSession(InternetSession&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr))
{
}

InternetSession& InternetSession::operator=(InternetSession&& other) noexcept
{
    // The self-move check keeps a handle from being closed and then kept as if still open.
    if (this != &other) {
        if (m_handle)
            InternetCloseHandle(m_handle);
        m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
}

InternetSession::~InternetSession()
{
    if (m_handle)
        InternetCloseHandle(m_handle);
}

void InternetSession::open(const std::string& agent)
{
    // The new handle is made before the old one is closed, so a failed open throws and leaves the
    // old session in place.
    HINTERNET handle = InternetOpenA(agent.c_str(), INTERNET_OPEN_TYPE_PRECONFIG, nullptr, nullptr, 0);
    if (handle == nullptr)
        fail("SYS::Inet::InternetSession::open", __LINE__);
    if (m_handle)
        InternetCloseHandle(m_handle);
    m_handle = handle;
}

void InternetSession::close()
{
    if (m_handle == nullptr)
        return;
    if (!InternetCloseHandle(m_handle))
        fail("SYS::Inet::InternetSession::close", __LINE__);
    m_handle = nullptr;
}

InternetSession InternetSession::openUrl(const std::string& url, DWORD flags)
{
    HINTERNET request = InternetOpenUrlA(m_handle, url.c_str(), nullptr, 0, flags, 0);
    if (request == nullptr)
        fail("SYS::Inet::InternetSession::openUrl", __LINE__);
    // The request handle is owned by the returned object and closed apart from the session.
    return InternetSession(request);
}

BOOL InternetSession::readFile(void* buffer, DWORD bytesToRead, DWORD* bytesRead)
{
    const BOOL ok = InternetReadFile(m_handle, buffer, bytesToRead, bytesRead);
    if (!ok)
        fail("SYS::Inet::InternetSession::readFile", __LINE__);
    return ok;
}

BOOL InternetSession::httpQueryInfo(DWORD infoLevel, void* buffer, DWORD* bufferLength, DWORD* index)
{
    const BOOL ok = HttpQueryInfoA(m_handle, infoLevel, buffer, bufferLength, index);
    if (!ok)
        fail("SYS::Inet::InternetSession::httpQueryInfo", __LINE__);
    return ok;
}

} // namespace SYS::Inet
