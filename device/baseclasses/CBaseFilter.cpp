/*
 * Implements the IBaseFilter state machine and graph membership over pins that a derived class
 * supplies through GetPinCount and GetPin. Stop, Pause and Run walk the connected pins under the
 * shared state lock m_pLock and call Inactive, Active or Run on each. A Run from Stopped goes
 * through Pause first. The clock and start time sit under the separate m_ClockLock, so StreamTime
 * and GetSyncSource need no state lock.
 */
#include "device/baseclasses/CBaseFilter.h"

#include "device/baseclasses/CAutoLock.h"
#include "device/baseclasses/CBasePin.h"
#include "device/baseclasses/CEnumPins.h"

#include <evcode.h>
#include <vfwmsgs.h>

#include <cstring>
#include <cwchar>
#include <new>

using Microsoft::WRL::ComPtr;

CBaseFilter::CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid)
    : CUnknown(pName, pUnk), m_clsid(clsid), m_pLock(pLock)
{
}

// This overload ignores phr and never writes to it.
CBaseFilter::CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid, HRESULT*)
    : CBaseFilter(pName, pUnk, pLock, clsid)
{
}

CBaseFilter::~CBaseFilter() = default;

STDMETHODIMP CBaseFilter::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IBaseFilter || riid == IID_IMediaFilter || riid == IID_IPersist)
        return GetInterface(static_cast<IBaseFilter*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP CBaseFilter::GetClassID(CLSID* pClsID)
{
    if (!pClsID)
        return E_POINTER;
    *pClsID = m_clsid;
    return S_OK;
}

STDMETHODIMP CBaseFilter::Stop()
{
    CAutoLock lock(m_pLock);
    HRESULT result = S_OK;
    // From Paused or Running every connected pin is deactivated; the first failure is kept, the
    // loop goes on, and the state becomes Stopped regardless.
    if (m_State != State_Stopped) {
        const int count = GetPinCount();
        for (int i = 0; i < count; ++i) {
            CBasePin* pin = GetPin(i);
            if (!pin || !pin->IsConnected())
                continue;
            HRESULT hr = pin->Inactive();
            if (FAILED(hr) && SUCCEEDED(result))
                result = hr;
        }
    }
    m_State = State_Stopped;
    return result;
}

STDMETHODIMP CBaseFilter::Pause()
{
    CAutoLock lock(m_pLock);
    // Pins are activated only when leaving Stopped; Pause from Running just records Paused and
    // leaves the pins alone.
    if (m_State == State_Stopped) {
        const int count = GetPinCount();
        for (int i = 0; i < count; ++i) {
            CBasePin* pin = GetPin(i);
            if (!pin || !pin->IsConnected())
                continue;
            HRESULT hr = pin->Active();
            if (FAILED(hr)) {
                // Undo the pins already activated; the filter stays stopped.
                for (int j = 0; j < i; ++j) {
                    CBasePin* active = GetPin(j);
                    if (active && active->IsConnected())
                        active->Inactive();
                }
                return hr;
            }
        }
    }
    m_State = State_Paused;
    return S_OK;
}

STDMETHODIMP CBaseFilter::Run(REFERENCE_TIME tStart)
{
    CAutoLock lock(m_pLock);
    if (m_State == State_Stopped) {
        // Pause locks m_pLock again on this thread while Run holds it, so the lock must allow
        // re-entry.
        HRESULT hr = Pause();
        if (FAILED(hr))
            return hr;
    }
    {
        CAutoLock clockLock(&m_ClockLock);
        // The start time is stored before any pin runs, so a streaming thread calling StreamTime
        // already sees the new base.
        m_tStart = tStart;
    }
    // A Run while already Running still updates m_tStart but calls no pin again.
    if (m_State != State_Running) {
        const int count = GetPinCount();
        for (int i = 0; i < count; ++i) {
            CBasePin* pin = GetPin(i);
            if (!pin || !pin->IsConnected())
                continue;
            HRESULT hr = pin->Run(tStart);
            if (FAILED(hr))
                return hr;
        }
    }
    m_State = State_Running;
    return S_OK;
}

// The timeout is ignored; state changes here finish before returning.
STDMETHODIMP CBaseFilter::GetState(DWORD, FILTER_STATE* State)
{
    if (!State)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    *State = m_State;
    return S_OK;
}

STDMETHODIMP CBaseFilter::SetSyncSource(IReferenceClock* pClock)
{
    CAutoLock lock(m_pLock);
    // Lock order is m_pLock, then m_ClockLock; StreamTime takes only the second.
    CAutoLock clockLock(&m_ClockLock);
    m_pClock = pClock;
    return S_OK;
}

STDMETHODIMP CBaseFilter::GetSyncSource(IReferenceClock** pClock)
{
    if (!pClock)
        return E_POINTER;
    CAutoLock clockLock(&m_ClockLock);
    *pClock = m_pClock.Get();
    if (*pClock)
        (*pClock)->AddRef();
    return S_OK;
}

STDMETHODIMP CBaseFilter::EnumPins(IEnumPins** ppEnum)
{
    if (!ppEnum)
        return E_POINTER;
    *ppEnum = nullptr;
    auto* enumerator = new (std::nothrow) CEnumPins(this, nullptr);
    if (!enumerator)
        return E_OUTOFMEMORY;
    // The caller receives its reference through the enumerator's own QueryInterface.
    return enumerator->NonDelegatingQueryInterface(IID_IEnumPins, reinterpret_cast<void**>(ppEnum));
}

STDMETHODIMP CBaseFilter::FindPin(LPCWSTR Id, IPin** ppPin)
{
    if (!Id || !ppPin)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    const int count = GetPinCount();
    for (int i = 0; i < count; ++i) {
        CBasePin* pin = GetPin(i);
        // An exact, case-sensitive comparison of the whole name.
        if (pin && pin->Name() == Id) {
            *ppPin = pin;
            pin->AddRef();
            return S_OK;
        }
    }
    *ppPin = nullptr;
    return VFW_E_NOT_FOUND;
}

STDMETHODIMP CBaseFilter::QueryFilterInfo(FILTER_INFO* pInfo)
{
    if (!pInfo)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    // Longer names are cut; the last slot is set explicitly because wcsncpy adds no terminator
    // when it truncates.
    wcsncpy(pInfo->achName, m_pName.c_str(), MAX_FILTER_NAME - 1);
    pInfo->achName[MAX_FILTER_NAME - 1] = L'\0';
    pInfo->pGraph = m_pGraph;
    // FILTER_INFO carries a counted graph reference that the caller releases.
    if (m_pGraph)
        m_pGraph->AddRef();
    return S_OK;
}

STDMETHODIMP CBaseFilter::JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName)
{
    CAutoLock lock(m_pLock);
    m_pGraph = pGraph;
    // The sink is cleared first, so leaving the graph, or joining a graph without IMediaEventSink,
    // leaves NotifyEvent returning E_NOTIMPL.
    m_pSink = nullptr;
    if (pGraph) {
        ComPtr<IMediaEventSink> sink;
        if (SUCCEEDED(pGraph->QueryInterface(IID_PPV_ARGS(&sink))))
            m_pSink = sink.Get(); // the graph outlives its membership
    }
    try {
        // The name is kept only while in a graph; a bad_alloc from the copy becomes E_OUTOFMEMORY,
        // with m_pGraph already updated.
        m_pName = (pGraph && pName) ? pName : L"";
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

STDMETHODIMP CBaseFilter::QueryVendorInfo(LPWSTR* pVendorInfo)
{
    if (pVendorInfo)
        *pVendorInfo = nullptr;
    return E_NOTIMPL;
}

HRESULT CBaseFilter::StreamTime(CRefTime& rtStream)
{
    CAutoLock clockLock(&m_ClockLock);
    if (!m_pClock)
        return VFW_E_NO_CLOCK;
    REFERENCE_TIME now = 0;
    HRESULT hr = m_pClock->GetTime(&now);
    if (FAILED(hr))
        return hr;
    // Example: a clock at 50000000 with a start of 20000000 gives 30000000, three seconds in
    // 100-ns units.
    rtStream = now - m_tStart;
    return S_OK;
}

BOOL CBaseFilter::IsActive()
{
    return m_State != State_Stopped;
}

BOOL CBaseFilter::IsStopped()
{
    return m_State == State_Stopped;
}

HRESULT CBaseFilter::NotifyEvent(long EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2)
{
    // The pointer is read once without a lock.
    IMediaEventSink* sink = m_pSink;
    if (!sink)
        return E_NOTIMPL;
    if (EventCode == EC_COMPLETE && EventParam2 == 0)
        EventParam2 = reinterpret_cast<LONG_PTR>(static_cast<IBaseFilter*>(this));
    return sink->Notify(EventCode, EventParam1, EventParam2);
}

HRESULT CBaseFilter::ReconnectPin(IPin* pPin, const AM_MEDIA_TYPE* pmt)
{
    if (!m_pGraph)
        return VFW_E_NOT_IN_GRAPH;
    ComPtr<IFilterGraph2> graph2;
    // ReconnectEx passes the media type on; plain Reconnect takes none, so pmt is dropped on that
    // path.
    if (SUCCEEDED(m_pGraph->QueryInterface(IID_PPV_ARGS(&graph2))))
        return graph2->ReconnectEx(pPin, pmt);
    return m_pGraph->Reconnect(pPin);
}
