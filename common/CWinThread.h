#pragma once

#include <windows.h>

// Base of the device's and the client's worker threads. A derived class
// supplies the body (run) and a way to ask it to end (stop); the owner starts
// the thread suspended, resumes it, and waits for its end before destroying
// the object.
class CWinThread
{
  public:
    CWinThread() = default;
    CWinThread(const CWinThread&) = delete;
    CWinThread& operator=(const CWinThread&) = delete;
    virtual ~CWinThread();

    // Asks the thread to end; the result is the derived class's own.
    virtual int stop() = 0;
    // The thread's body; its result is the thread's exit code.
    virtual int run() = 0;

    // Closes a previous thread handle and creates the thread suspended.
    bool start();
    // Resumes the suspended thread; true on success.
    bool resume();
    // Waits for the thread's end: the wait's result, or (DWORD)-1 when there
    // is no thread.
    DWORD wait(DWORD milliseconds);

    HANDLE threadHandle() const { return m_thread; }
    DWORD threadId() const { return m_threadId; }

  private:
    static DWORD WINAPI entry(LPVOID object);
    void closeHandle();

    HANDLE m_thread = INVALID_HANDLE_VALUE;
    DWORD m_threadId = 0;
};
