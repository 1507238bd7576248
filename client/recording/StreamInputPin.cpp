/*
 * Implements the IMemInputPin side of an input pin: allocator negotiation, sample delivery checks
 * and the flush state. Hooks let a derived pin consume samples and follow stream events. Receive
 * refuses samples during a flush or while the filter is stopped before passing them on.
 */
#include "client/recording/StreamInputPin.h"

#include "device/baseclasses/CAutoLock.h"
#include "device/baseclasses/CBaseFilter.h"

#include <uuids.h>
#include <vfwmsgs.h>

StreamInputPin::StreamInputPin(LPCTSTR objectName, CBaseFilter* filter, CCritSec* lock, LPCWSTR name)
    : CBasePin(objectName, filter, lock, nullptr, name, PINDIR_INPUT)
{
}

STDMETHODIMP StreamInputPin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IMemInputPin)
        return GetInterface(static_cast<IMemInputPin*>(this), ppv);
    return CBasePin::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT StreamInputPin::BreakConnect()
{
    // The allocator, whether upstream's or the pin's own, is released so that a later connection
    // negotiates afresh.
    m_allocator.Reset();
    return CBasePin::BreakConnect();
}

STDMETHODIMP StreamInputPin::EndOfStream()
{
    streamEnded();
    return S_OK;
}

STDMETHODIMP StreamInputPin::BeginFlush()
{
    // The flag is set before the hook so that any Receive arriving during the flush is refused
    // with S_FALSE.
    InterlockedExchange(&m_flushing, 1);
    flushBegan();
    return S_OK;
}

STDMETHODIMP StreamInputPin::EndFlush()
{
    flushEnded();
    // The flag is cleared only after the hook, so samples are accepted again only once the derived
    // pin has handled the end of the flush.
    InterlockedExchange(&m_flushing, 0);
    return S_OK;
}

STDMETHODIMP StreamInputPin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    CBasePin::NewSegment(tStart, tStop, dRate);
    segmentStarted(tStart, tStop, dRate);
    return S_OK;
}

STDMETHODIMP StreamInputPin::GetAllocator(IMemAllocator** ppAllocator)
{
    if (ppAllocator == nullptr)
        return E_POINTER;
    *ppAllocator = nullptr;
    CAutoLock lock(m_pLock);
    // The pin's own memory allocator is created on first request, under the pin's lock, and handed
    // out with an added reference.
    if (!m_allocator) {
        const HRESULT hr =
            CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&m_allocator));
        if (FAILED(hr))
            return hr;
    }
    *ppAllocator = m_allocator.Get();
    (*ppAllocator)->AddRef();
    return S_OK;
}

STDMETHODIMP StreamInputPin::NotifyAllocator(IMemAllocator* pAllocator, BOOL)
{
    if (pAllocator == nullptr)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    m_allocator = pAllocator;
    return S_OK;
}

STDMETHODIMP StreamInputPin::GetAllocatorRequirements(ALLOCATOR_PROPERTIES*)
{
    return E_NOTIMPL;
}

STDMETHODIMP StreamInputPin::Receive(IMediaSample* pSample)
{
    if (pSample == nullptr)
        return E_POINTER;
    if (m_flushing)
        return S_FALSE;
    if (m_pFilter->IsStopped())
        return VFW_E_WRONG_STATE;
    return receiveSample(pSample);
}

STDMETHODIMP StreamInputPin::ReceiveMultiple(IMediaSample** pSamples, long nSamples, long* nSamplesProcessed)
{
    if (pSamples == nullptr || nSamplesProcessed == nullptr)
        return E_POINTER;
    *nSamplesProcessed = 0;
    HRESULT hr = S_OK;
    // Stops at the first sample not accepted with S_OK and returns that result; nSamplesProcessed
    // counts only the accepted samples.
    for (long i = 0; i < nSamples && hr == S_OK; ++i) {
        hr = Receive(pSamples[i]);
        if (hr == S_OK)
            ++*nSamplesProcessed;
    }
    return hr;
}

STDMETHODIMP StreamInputPin::ReceiveCanBlock()
{
    return S_OK;
}
