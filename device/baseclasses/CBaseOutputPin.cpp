/*
 * Agrees an allocator with the downstream IMemInputPin and forwards samples and stream commands to
 * it. CheckConnect caches the peer's IMemInputPin, and CompleteConnect uses it to choose
 * m_pAllocator. Active and Inactive commit and decommit that allocator, and BreakConnect decommits
 * it and drops both pointers. While connected, GetDeliveryBuffer and Deliver use these two
 * pointers on the streaming side.
 */
#include "device/baseclasses/CBaseOutputPin.h"

#include <uuids.h>
#include <vfwmsgs.h>

using Microsoft::WRL::ComPtr;

CBaseOutputPin::CBaseOutputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName)
    : CBasePin(pObjectName, pFilter, pLock, phr, pName, PINDIR_OUTPUT)
{
}

HRESULT CBaseOutputPin::DecideAllocator(IMemInputPin* pPin, IMemAllocator** ppAlloc)
{
    if (!pPin || !ppAlloc)
        return E_POINTER;
    *ppAlloc = nullptr;

    ALLOCATOR_PROPERTIES request = {};
    // Not every input pin states requirements.
    pPin->GetAllocatorRequirements(&request);
    if (request.cbAlign == 0)
        request.cbAlign = 1;

    ComPtr<IMemAllocator> allocator;
    // The peer's own allocator is tried first; if sizing or NotifyAllocator fails, it is dropped
    // and a new one is made below.
    if (SUCCEEDED(pPin->GetAllocator(&allocator)) && allocator) {
        ALLOCATOR_PROPERTIES props = request;
        // FALSE tells the input pin the samples are not read-only.
        if (SUCCEEDED(DecideBufferSize(allocator.Get(), &props)) &&
            SUCCEEDED(pPin->NotifyAllocator(allocator.Get(), FALSE))) {
            *ppAlloc = allocator.Detach();
            return S_OK;
        }
        allocator.Reset();
    }

    // On this fallback path any failure goes straight to the caller with *ppAlloc still null.
    HRESULT hr = InitAllocator(&allocator);
    if (FAILED(hr))
        return hr;
    ALLOCATOR_PROPERTIES props = request;
    hr = DecideBufferSize(allocator.Get(), &props);
    if (FAILED(hr))
        return hr;
    hr = pPin->NotifyAllocator(allocator.Get(), FALSE);
    if (FAILED(hr))
        return hr;
    *ppAlloc = allocator.Detach();
    return S_OK;
}

HRESULT CBaseOutputPin::InitAllocator(IMemAllocator** ppAlloc)
{
    return CoCreateInstance(CLSID_MemoryAllocator, nullptr, CLSCTX_INPROC_SERVER, IID_IMemAllocator,
                            reinterpret_cast<void**>(ppAlloc));
}

HRESULT CBaseOutputPin::GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
                                          DWORD dwFlags)
{
    if (!ppSample)
        return E_POINTER;
    *ppSample = nullptr;
    IMemAllocator* allocator = m_pAllocator.Get();
    if (!allocator)
        return E_NOINTERFACE;
    return allocator->GetBuffer(ppSample, pStartTime, pEndTime, dwFlags);
}

HRESULT CBaseOutputPin::Deliver(IMediaSample* pSample)
{
    IMemInputPin* input = m_pInputPin.Get();
    if (!input)
        return VFW_E_NOT_CONNECTED;
    return input->Receive(pSample);
}

HRESULT CBaseOutputPin::DeliverEndOfStream()
{
    IPin* connected = m_Connected.Get();
    if (!connected)
        return VFW_E_NOT_CONNECTED;
    return connected->EndOfStream();
}

HRESULT CBaseOutputPin::DeliverBeginFlush()
{
    IPin* connected = m_Connected.Get();
    if (!connected)
        return VFW_E_NOT_CONNECTED;
    return connected->BeginFlush();
}

HRESULT CBaseOutputPin::DeliverEndFlush()
{
    IPin* connected = m_Connected.Get();
    if (!connected)
        return VFW_E_NOT_CONNECTED;
    return connected->EndFlush();
}

HRESULT CBaseOutputPin::DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    IPin* connected = m_Connected.Get();
    if (!connected)
        return VFW_E_NOT_CONNECTED;
    return connected->NewSegment(tStart, tStop, dRate);
}

HRESULT CBaseOutputPin::CheckConnect(IPin* pPin)
{
    HRESULT hr = CBasePin::CheckConnect(pPin);
    if (FAILED(hr))
        return hr;
    m_pInputPin.Reset();
    // The peer must expose IMemInputPin; any failure of the query is reported as E_NOINTERFACE.
    hr = pPin->QueryInterface(IID_PPV_ARGS(&m_pInputPin));
    return FAILED(hr) ? E_NOINTERFACE : S_OK;
}

HRESULT CBaseOutputPin::BreakConnect()
{
    if (m_pAllocator) {
        // Decommit comes before the release, so callers blocked in GetBuffer are released and
        // later calls fail.
        m_pAllocator->Decommit();
        m_pAllocator.Reset();
    }
    m_pInputPin.Reset();
    return S_OK;
}

HRESULT CBaseOutputPin::CompleteConnect(IPin*)
{
    // Reset first, so a failed decision leaves no allocator and Active then returns
    // VFW_E_NO_ALLOCATOR.
    m_pAllocator.Reset();
    return DecideAllocator(m_pInputPin.Get(), &m_pAllocator);
}

HRESULT CBaseOutputPin::Active()
{
    if (!m_pAllocator)
        return VFW_E_NO_ALLOCATOR;
    return m_pAllocator->Commit();
}

HRESULT CBaseOutputPin::Inactive()
{
    if (!m_pAllocator)
        return VFW_E_NO_ALLOCATOR;
    return m_pAllocator->Decommit();
}

STDMETHODIMP CBaseOutputPin::EndOfStream()
{
    // These three are calls for an input pin; this pin refuses them outright.
    return E_UNEXPECTED;
}

STDMETHODIMP CBaseOutputPin::BeginFlush()
{
    return E_UNEXPECTED;
}

STDMETHODIMP CBaseOutputPin::EndFlush()
{
    return E_UNEXPECTED;
}
