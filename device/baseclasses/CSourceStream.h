#pragma once

#include "device/baseclasses/CAMThread.h"
#include "device/baseclasses/CBaseOutputPin.h"

class CSource;

// An output pin of a CSource with its own streaming thread. While the filter
// is paused or running the thread asks FillBuffer for one sample after
// another and delivers each. FillBuffer returns S_OK to deliver the sample,
// S_FALSE to end the stream, or an error to end it and report EC_ERRORABORT.
class CSourceStream : public CAMThread, public CBaseOutputPin
{
  public:
    CSourceStream(LPCTSTR pObjectName, HRESULT* phr, CSource* pms, LPCWSTR pName);
    ~CSourceStream() override;

    STDMETHODIMP QueryId(LPWSTR* Id) override;

  protected:
    // Streaming thread commands.
    enum Command : DWORD { CMD_INIT, CMD_PAUSE, CMD_RUN, CMD_STOP, CMD_EXIT };

    // Fills one sample's buffer and sets its times; called on the streaming thread.
    virtual HRESULT FillBuffer(IMediaSample* pSamp) = 0;
    // On the streaming thread: after it starts, before it ends, and before the
    // first sample of each pause or run.
    virtual HRESULT OnThreadCreate() { return S_OK; }
    virtual HRESULT OnThreadDestroy() { return S_OK; }
    virtual HRESULT OnThreadStartPlay() { return S_OK; }

    // Commits the allocator and starts the streaming thread.
    HRESULT Active() override;
    // Decommits the allocator first, so that a thread blocked for a buffer
    // returns, then stops and ends the thread.
    HRESULT Inactive() override;

    HRESULT Init() { return static_cast<HRESULT>(CallWorker(CMD_INIT)); }
    HRESULT Exit() { return static_cast<HRESULT>(CallWorker(CMD_EXIT)); }
    HRESULT Pause() { return static_cast<HRESULT>(CallWorker(CMD_PAUSE)); }
    HRESULT Stop() { return static_cast<HRESULT>(CallWorker(CMD_STOP)); }

    DWORD ThreadProc() override;
    // Produces and delivers samples until a stop or exit command arrives (left
    // for ThreadProc to answer), the stream ends or delivery fails.
    virtual HRESULT DoBufferProcessingLoop();

    CSource* m_pFilter;

  private:
    // A command taken by the loop that ThreadProc still has to answer.
    bool m_hasPendingCommand = false;
    DWORD m_pendingCommand = CMD_STOP;
};
