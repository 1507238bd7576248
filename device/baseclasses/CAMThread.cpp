/*
 * Runs a worker thread that takes commands from its owner through two auto-reset events.
 * CallWorker stores the parameter, sets m_EventSend and waits for m_EventComplete. The worker sets
 * that event in Reply after storing its result. The owner side is serialised by m_AccessLock, so
 * only one command is outstanding at a time.
 */
#include "device/baseclasses/CAMThread.h"

#include "device/baseclasses/CAutoLock.h"

CAMThread::CAMThread(HRESULT* phr)
    : m_EventSend(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      m_EventComplete(CreateEventW(nullptr, FALSE, FALSE, nullptr))
{
    // The error is reported only to a caller that passed phr; Create later refuses to start
    // without both events.
    if (phr && (!m_EventSend || !m_EventComplete))
        *phr = HRESULT_FROM_WIN32(GetLastError());
}

CAMThread::~CAMThread()
{
    Close();
}

BOOL CAMThread::Create()
{
    CAutoLock lock(&m_AccessLock);
    if (ThreadExists() || !m_EventSend || !m_EventComplete)
        return FALSE;
    DWORD id = 0;
    // InitialThreadProc gets this and calls the virtual ThreadProc, so the object must outlive the
    // thread.
    m_hThread.reset(CreateThread(nullptr, 0, &CAMThread::InitialThreadProc, this, 0, &id));
    return ThreadExists();
}

DWORD CAMThread::CallWorker(DWORD dwParam)
{
    CAutoLock lock(&m_AccessLock);
    if (!ThreadExists())
        return static_cast<DWORD>(E_FAIL);
    m_dwParam = dwParam;
    SetEvent(m_EventSend.get());
    // A worker that has ended can no longer reply.
    HANDLE handles[] = {m_EventComplete.get(), m_hThread.get()};
    DWORD wait = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
    if (wait != WAIT_OBJECT_0) {
        // Clears a command the worker never took, so a thread started later by Create does not see
        // it as new.
        ResetEvent(m_EventSend.get());
        return static_cast<DWORD>(E_FAIL);
    }
    return m_dwReturnVal;
}

void CAMThread::Close()
{
    if (!ThreadExists())
        return;
    // Close sends no command; it returns only once ThreadProc has ended by itself.
    WaitForSingleObject(m_hThread.get(), INFINITE);
    m_hThread.reset();
}

DWORD CAMThread::GetRequest()
{
    WaitForSingleObject(m_EventSend.get(), INFINITE);
    // The owner writes m_dwParam before SetEvent, so it is ready here; taking the event also
    // resets it.
    return m_dwParam;
}

BOOL CAMThread::CheckRequest(DWORD* pParam)
{
    // A timeout of 0 only polls.
    return WaitForRequest(pParam, 0);
}

BOOL CAMThread::WaitForRequest(DWORD* pParam, DWORD milliseconds)
{
    if (WaitForSingleObject(m_EventSend.get(), milliseconds) != WAIT_OBJECT_0)
        return FALSE;
    if (pParam)
        *pParam = m_dwParam;
    return TRUE;
}

void CAMThread::Reply(DWORD dw)
{
    m_dwReturnVal = dw;
    SetEvent(m_EventComplete.get());
}

DWORD WINAPI CAMThread::InitialThreadProc(LPVOID pv)
{
    return static_cast<CAMThread*>(pv)->ThreadProc();
}
