#pragma once

#include "common/UniqueHandle.h"
#include "device/baseclasses/CCritSec.h"

#include <windows.h>

// A worker thread that takes one command at a time from its owner: the owner
// calls CallWorker and waits until the worker has taken the command and
// answered with Reply.
class CAMThread
{
  public:
    explicit CAMThread(HRESULT* phr = nullptr);
    CAMThread(const CAMThread&) = delete;
    CAMThread& operator=(const CAMThread&) = delete;
    // The owner must have ended the thread (Close) before destruction.
    virtual ~CAMThread();

    // Starts the thread; FALSE when it already exists or cannot be created.
    BOOL Create();
    // Sends a command and waits for the reply; E_FAIL when there is no thread
    // or it ends without replying.
    DWORD CallWorker(DWORD dwParam);
    // Waits for the thread's end and forgets it.
    void Close();
    BOOL ThreadExists() const { return m_hThread.valid(); }

    // Worker side: wait for the next command, or check for one without waiting.
    DWORD GetRequest();
    BOOL CheckRequest(DWORD* pParam);
    // Waits up to `milliseconds` for a command.
    BOOL WaitForRequest(DWORD* pParam, DWORD milliseconds);
    void Reply(DWORD dw);

    // The thread's body.
    virtual DWORD ThreadProc() = 0;

  protected:
    // Serialises the owner side of CallWorker.
    CCritSec m_AccessLock;

  private:
    static DWORD WINAPI InitialThreadProc(LPVOID pv);

    UniqueHandle m_hThread;
    UniqueHandle m_EventSend;
    UniqueHandle m_EventComplete;
    DWORD m_dwParam = 0;
    DWORD m_dwReturnVal = 0;
};
