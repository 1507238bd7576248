/*
 * Runs a derived object's run on a Win32 thread: start creates the thread suspended with this
 * object as its parameter, entry casts it back and calls run, and resume lets it go. m_thread is
 * INVALID_HANDLE_VALUE whenever no thread handle is held, which resume and wait check.
 */
#include "common/CWinThread.h"

CWinThread::~CWinThread()
{
    closeHandle();
}

void CWinThread::closeHandle()
{
    // Closing the handle does not end the thread.
    if (m_thread != INVALID_HANDLE_VALUE && m_thread != nullptr)
        CloseHandle(m_thread);
    m_thread = INVALID_HANDLE_VALUE;
    m_threadId = 0;
}

DWORD WINAPI CWinThread::entry(LPVOID object)
{
    auto* self = static_cast<CWinThread*>(object);
    if (self == nullptr)
        return static_cast<DWORD>(-1);
    return static_cast<DWORD>(self->run());
}

bool CWinThread::start()
{
    closeHandle();
    DWORD id = 0;
    // Created suspended, so run does not begin until resume.
    HANDLE thread = CreateThread(nullptr, 0, &CWinThread::entry, this, CREATE_SUSPENDED, &id);
    if (thread == nullptr)
        return false;
    m_thread = thread;
    m_threadId = id;
    return true;
}

bool CWinThread::resume()
{
    if (m_thread == INVALID_HANDLE_VALUE)
        return false;
    return ResumeThread(m_thread) != static_cast<DWORD>(-1);
}

DWORD CWinThread::wait(DWORD milliseconds)
{
    if (m_thread == INVALID_HANDLE_VALUE)
        return static_cast<DWORD>(-1);
    return WaitForSingleObject(m_thread, milliseconds);
}
