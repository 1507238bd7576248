/*
 * Runs a CSource output pin's streaming thread. Active starts the thread and sends CMD_INIT, then
 * CMD_PAUSE, through CallWorker. ThreadProc answers each command, and a pause or run hands control
 * to DoBufferProcessingLoop, which fills and delivers samples while polling for commands. A stop
 * or exit the loop picks up is kept in m_pendingCommand for ThreadProc to answer. Inactive or the
 * destructor sends stop and exit and closes the thread.
 */
#include "device/baseclasses/CSourceStream.h"

#include "device/baseclasses/CAutoLock.h"
#include "device/baseclasses/CSource.h"

#include <evcode.h>

using Microsoft::WRL::ComPtr;

CSourceStream::CSourceStream(LPCTSTR pObjectName, HRESULT* phr, CSource* pms, LPCWSTR pName)
    : CAMThread(phr), CBaseOutputPin(pObjectName, pms, pms->pStateLock(), phr, pName), m_pFilter(pms)
{
    HRESULT hr = m_pFilter->AddPin(this);
    if (phr && FAILED(hr))
        *phr = hr;
}

CSourceStream::~CSourceStream()
{
    // A filter destroyed without being stopped still must not leave the thread running.
    if (ThreadExists()) {
        if (m_pAllocator)
            m_pAllocator->Decommit();
        Stop();
        Exit();
        Close();
    }
    m_pFilter->RemovePin(this);
}

STDMETHODIMP CSourceStream::QueryId(LPWSTR* Id)
{
    return CBasePin::QueryId(Id);
}

HRESULT CSourceStream::Active()
{
    CAutoLock lock(m_pFilter->pStateLock());
    // A second activation does nothing and returns S_FALSE.
    if (m_pFilter->IsActive())
        return S_FALSE;
    // An unconnected pin starts no thread.
    if (!IsConnected())
        return S_OK;
    HRESULT hr = CBaseOutputPin::Active();
    if (FAILED(hr))
        return hr;
    // A thread that already exists counts as failure, and the base Inactive undoes the allocator
    // commit.
    if (ThreadExists() || !Create()) {
        CBaseOutputPin::Inactive();
        return E_FAIL;
    }
    hr = Init();
    if (FAILED(hr)) {
        // On failure ThreadProc has already replied and returned, so no Exit command is sent
        // before Close.
        Close();
        CBaseOutputPin::Inactive();
        return hr;
    }
    return Pause();
}

HRESULT CSourceStream::Inactive()
{
    CAutoLock lock(m_pFilter->pStateLock());
    if (!IsConnected())
        return S_OK;
    HRESULT hr = CBaseOutputPin::Inactive();
    if (ThreadExists()) {
        Stop();
        Exit();
        Close();
    }
    return hr;
}

DWORD CSourceStream::ThreadProc()
{
    DWORD command = GetRequest();
    // Any first command but CMD_INIT ends the thread with E_UNEXPECTED as the reply.
    if (command != CMD_INIT) {
        Reply(static_cast<DWORD>(E_UNEXPECTED));
        return 1;
    }
    HRESULT hr = OnThreadCreate();
    if (FAILED(hr)) {
        OnThreadDestroy();
        Reply(static_cast<DWORD>(hr));
        return 1;
    }
    Reply(S_OK);

    for (;;) {
        // A command the buffer loop took must be answered here before waiting on a new one, or its
        // sender would get no reply.
        if (m_hasPendingCommand) {
            command = m_pendingCommand;
            m_hasPendingCommand = false;
        } else {
            command = GetRequest();
        }
        switch (command) {
        case CMD_EXIT:
            Reply(S_OK);
            OnThreadDestroy();
            return 0;
        case CMD_PAUSE:
        case CMD_RUN:
            Reply(S_OK);
            // Returns on end of stream, on failed delivery or with a pending stop or exit; the
            // thread then waits for the next command.
            DoBufferProcessingLoop();
            break;
        case CMD_STOP:
            Reply(S_OK);
            break;
        default:
            Reply(static_cast<DWORD>(E_NOTIMPL));
            break;
        }
    }
}

HRESULT CSourceStream::DoBufferProcessingLoop()
{
    OnThreadStartPlay();
    for (;;) {
        DWORD command = 0;
        // CheckRequest does not block, so samples keep flowing while no command is waiting.
        if (!CheckRequest(&command)) {
            ComPtr<IMediaSample> sample;
            HRESULT hr = GetDeliveryBuffer(&sample, nullptr, nullptr, 0);
            if (FAILED(hr)) {
                // The allocator is decommitted: a stop is on its way.
                if (!WaitForRequest(&command, 10))
                    continue;
            } else {
                hr = FillBuffer(sample.Get());
                if (hr == S_OK) {
                    // S_FALSE: downstream wants no more; a failure ends the stream too.
                    if (Deliver(sample.Get()) != S_OK)
                        return S_OK;
                    continue;
                }
                sample.Reset();
                DeliverEndOfStream();
                if (FAILED(hr))
                    m_pFilter->NotifyEvent(EC_ERRORABORT, hr, 0);
                return hr == S_FALSE ? S_OK : hr;
            }
        }
        // A pause or run while already streaming is answered at once, and streaming continues.
        if (command == CMD_RUN || command == CMD_PAUSE) {
            Reply(S_OK);
            continue;
        }
        m_hasPendingCommand = true;
        m_pendingCommand = command;
        return S_FALSE;
    }
}
