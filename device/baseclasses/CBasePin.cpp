/*
 * Implements the IPin connection protocol shared by pins. Connect checks the state and the peer. A
 * fully given type goes straight to AttemptConnection; otherwise AgreeMediaType tries this pin's
 * types, then the peer's. AttemptConnection and ReceiveConnection each run CheckConnect,
 * CheckMediaType, SetMediaType and CompleteConnect, calling BreakConnect after any failure so
 * derived hooks undo their partial work. The connection type lives in m_mt under m_typeLock, apart
 * from the state lock, and reference counts belong to the filter.
 */
#include "device/baseclasses/CBasePin.h"

#include "device/baseclasses/CAutoLock.h"
#include "device/baseclasses/CBaseFilter.h"
#include "device/baseclasses/CEnumMediaTypes.h"
#include "device/baseclasses/CoTaskMemPtr.h"
#include "device/baseclasses/MediaTypeHelpers.h"

#include <vfwmsgs.h>

#include <cstring>
#include <cwchar>
#include <new>
#include <utility>

using Microsoft::WRL::ComPtr;

CBasePin::CBasePin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT*, LPCWSTR pName,
                   PIN_DIRECTION dir)
    : CUnknown(pObjectName, nullptr), m_pName(pName ? pName : L""), m_dir(dir), m_pLock(pLock), m_pFilter(pFilter)
{
}

CBasePin::~CBasePin() = default;

STDMETHODIMP CBasePin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IPin)
        return GetInterface(static_cast<IPin*>(this), ppv);
    if (riid == IID_IQualityControl)
        return GetInterface(static_cast<IQualityControl*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP_(ULONG) CBasePin::NonDelegatingAddRef()
{
    // The pin has no count of its own, so a reference to a pin keeps its whole filter alive.
    return m_pFilter->AddRef();
}

STDMETHODIMP_(ULONG) CBasePin::NonDelegatingRelease()
{
    return m_pFilter->Release();
}

HRESULT CBasePin::ConnectableState() const
{
    // Checked first: a connected pin reports VFW_E_ALREADY_CONNECTED even while the filter runs.
    if (m_Connected)
        return VFW_E_ALREADY_CONNECTED;
    return IsStopped() ? S_OK : VFW_E_NOT_STOPPED;
}

STDMETHODIMP CBasePin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt)
{
    if (!pReceivePin)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    if (const HRESULT state = ConnectableState(); FAILED(state))
        return state;

    // A peer we cannot connect to at all fails before any type is tried.
    HRESULT hr = CheckConnect(pReceivePin);
    // BreakConnect runs even on success, because AttemptConnection repeats CheckConnect for each
    // type it tries.
    BreakConnect();
    if (FAILED(hr))
        return hr;

    CMediaType wanted;
    if (pmt) {
        hr = wanted.Set(*pmt);
        if (FAILED(hr))
            return hr;
    }
    // A complete type gets exactly one attempt; a partial one, such as a major type alone, only
    // filters the candidates.
    if (pmt && !wanted.IsPartiallySpecified())
        return AttemptConnection(pReceivePin, &wanted);
    return AgreeMediaType(pReceivePin, pmt ? &wanted : nullptr);
}

HRESULT CBasePin::AgreeMediaType(IPin* pReceivePin, const CMediaType* pmt)
{
    // Our own types first: a source knows exactly what it can produce.
    ComPtr<IEnumMediaTypes> ours;
    if (SUCCEEDED(EnumMediaTypes(&ours)) && SUCCEEDED(TryMediaTypes(pReceivePin, pmt, ours.Get())))
        return S_OK;
    ComPtr<IEnumMediaTypes> theirs;
    if (SUCCEEDED(pReceivePin->EnumMediaTypes(&theirs)) && SUCCEEDED(TryMediaTypes(pReceivePin, pmt, theirs.Get())))
        return S_OK;
    return VFW_E_NO_ACCEPTABLE_TYPES;
}

HRESULT CBasePin::TryMediaTypes(IPin* pReceivePin, const CMediaType* pmt, IEnumMediaTypes* pEnum)
{
    if (FAILED(pEnum->Reset()))
        return VFW_E_NO_ACCEPTABLE_TYPES;
    for (;;) {
        AM_MEDIA_TYPE* raw = nullptr;
        ULONG fetched = 0;
        // Anything but S_OK with one type ends this list, including an enumerator that reports it
        // has gone out of step.
        if (pEnum->Next(1, &raw, &fetched) != S_OK || fetched != 1 || !raw)
            return VFW_E_NO_ACCEPTABLE_TYPES;
        CMediaType candidate;
        HRESULT hr = candidate.Set(*raw);
        // The enumerator's copy is freed once it has been copied.
        DeleteMediaType(raw);
        // A failed copy ends this list with that error; AgreeMediaType then still tries the peer's
        // list.
        if (FAILED(hr))
            return hr;
        if (pmt && !candidate.MatchesPartial(pmt))
            continue;
        // A refused candidate is skipped and the next one tried.
        if (SUCCEEDED(AttemptConnection(pReceivePin, &candidate)))
            return S_OK;
    }
}

HRESULT CBasePin::AttemptConnection(IPin* pReceivePin, const CMediaType* pmt)
{
    HRESULT hr = CheckConnect(pReceivePin);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    // Whatever the pin's reason, the caller learns that the type was refused.
    if (CheckMediaType(pmt) != S_OK) {
        BreakConnect();
        return VFW_E_TYPE_NOT_ACCEPTED;
    }
    hr = SetMediaType(pmt);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    // Set before ReceiveConnection, so the pin already counts as connected during the peer's call
    // and CompleteConnect.
    m_Connected = pReceivePin;
    hr = pReceivePin->ReceiveConnection(static_cast<IPin*>(this), pmt);
    if (SUCCEEDED(hr)) {
        hr = CompleteConnect(pReceivePin);
        if (SUCCEEDED(hr))
            return S_OK;
        // The peer accepted but this side failed to complete, so the peer is disconnected and both
        // sides end unconnected.
        pReceivePin->Disconnect();
    }
    m_Connected.Reset();
    BreakConnect();
    return hr;
}

STDMETHODIMP CBasePin::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt)
{
    if (!pConnector || !pmt)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    if (const HRESULT state = ConnectableState(); FAILED(state))
        return state;
    HRESULT hr = CheckConnect(pConnector);
    if (FAILED(hr)) {
        BreakConnect();
        return hr;
    }
    CMediaType type;
    hr = type.Set(*pmt);
    if (SUCCEEDED(hr))
        hr = CheckMediaType(&type);
    if (hr != S_OK) {
        BreakConnect();
        // An S_FALSE from CheckMediaType becomes VFW_E_TYPE_NOT_ACCEPTED; failure codes pass
        // through unchanged.
        return SUCCEEDED(hr) ? VFW_E_TYPE_NOT_ACCEPTED : hr;
    }
    hr = SetMediaType(&type);
    if (SUCCEEDED(hr)) {
        // Set before CompleteConnect, so derived code sees the connection; it is undone if
        // completion fails.
        m_Connected = pConnector;
        hr = CompleteConnect(pConnector);
        if (SUCCEEDED(hr))
            return S_OK;
        m_Connected.Reset();
    }
    BreakConnect();
    return hr;
}

STDMETHODIMP CBasePin::Disconnect()
{
    CAutoLock lock(m_pLock);
    if (!IsStopped())
        return VFW_E_NOT_STOPPED;
    // Disconnecting an unconnected but stopped pin is not an error, only S_FALSE.
    if (!m_Connected)
        return S_FALSE;
    HRESULT hr = BreakConnect();
    if (FAILED(hr))
        return hr;
    m_Connected.Reset();
    return S_OK;
}

STDMETHODIMP CBasePin::ConnectedTo(IPin** pPin)
{
    if (!pPin)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    *pPin = m_Connected.Get();
    if (!*pPin)
        return VFW_E_NOT_CONNECTED;
    (*pPin)->AddRef();
    return S_OK;
}

STDMETHODIMP CBasePin::ConnectionMediaType(AM_MEDIA_TYPE* pmt)
{
    if (!pmt)
        return E_POINTER;
    CAutoLock lock(m_pLock);
    if (!m_Connected) {
        // Zeroing leaves the caller nothing to free.
        std::memset(pmt, 0, sizeof *pmt);
        return VFW_E_NOT_CONNECTED;
    }
    CAutoLock typeLock(&m_typeLock);
    // Lock order is m_pLock, then m_typeLock; the copied format block belongs to the caller.
    return CopyMediaType(pmt, &m_mt);
}

STDMETHODIMP CBasePin::QueryPinInfo(PIN_INFO* pInfo)
{
    if (!pInfo)
        return E_POINTER;
    // No lock is taken; the filter reference is the caller's to release.
    pInfo->pFilter = m_pFilter;
    if (m_pFilter)
        m_pFilter->AddRef();
    wcsncpy(pInfo->achName, m_pName.c_str(), MAX_PIN_NAME - 1);
    pInfo->achName[MAX_PIN_NAME - 1] = L'\0';
    pInfo->dir = m_dir;
    return S_OK;
}

STDMETHODIMP CBasePin::QueryDirection(PIN_DIRECTION* pPinDir)
{
    if (!pPinDir)
        return E_POINTER;
    *pPinDir = m_dir;
    return S_OK;
}

STDMETHODIMP CBasePin::QueryId(LPWSTR* Id)
{
    if (!Id)
        return E_POINTER;
    // Includes the terminator: the name "Out" needs (3 + 1) * 2 = 8 bytes.
    const size_t bytes = (m_pName.size() + 1) * sizeof(WCHAR);
    auto copy = CoTaskMemPtr<WCHAR>::allocate(bytes);
    if (!copy) {
        *Id = nullptr;
        return E_OUTOFMEMORY;
    }
    std::memcpy(copy.get(), m_pName.c_str(), bytes);
    *Id = copy.release();
    return S_OK;
}

STDMETHODIMP CBasePin::QueryAccept(const AM_MEDIA_TYPE* pmt)
{
    if (!pmt)
        return E_POINTER;
    CMediaType type;
    if (FAILED(type.Set(*pmt)))
        return E_OUTOFMEMORY;
    // The caller only learns yes or no.
    return CheckMediaType(&type) == S_OK ? S_OK : S_FALSE;
}

STDMETHODIMP CBasePin::EnumMediaTypes(IEnumMediaTypes** ppEnum)
{
    if (!ppEnum)
        return E_POINTER;
    *ppEnum = nullptr;
    auto* enumerator = new (std::nothrow) CEnumMediaTypes(this, nullptr);
    if (!enumerator)
        return E_OUTOFMEMORY;
    return enumerator->NonDelegatingQueryInterface(IID_IEnumMediaTypes, reinterpret_cast<void**>(ppEnum));
}

STDMETHODIMP CBasePin::QueryInternalConnections(IPin**, ULONG*)
{
    return E_NOTIMPL;
}

STDMETHODIMP CBasePin::EndOfStream()
{
    return S_OK;
}

STDMETHODIMP CBasePin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate)
{
    // Stored without a lock for derived classes to read; the values are not checked.
    m_tStart = tStart;
    m_tStop = tStop;
    m_dRate = dRate;
    return S_OK;
}

STDMETHODIMP CBasePin::Notify(IBaseFilter*, Quality)
{
    return E_NOTIMPL;
}

STDMETHODIMP CBasePin::SetSink(IQualityControl* piqc)
{
    CAutoLock lock(m_pLock);
    m_pQSink = piqc;
    return S_OK;
}

HRESULT CBasePin::GetMediaType(int, CMediaType*)
{
    // This version knows no type at any position; pins that offer types supply their own.
    return E_UNEXPECTED;
}

HRESULT CBasePin::SetMediaType(const CMediaType* pmt)
{
    if (!pmt)
        return E_POINTER;
    return SetCurrentMediaType(*pmt);
}

CMediaType CBasePin::CurrentMediaType() const
{
    CAutoLock lock(&m_typeLock);
    return m_mt;
}

HRESULT CBasePin::SetCurrentMediaType(const CMediaType& type)
{
    // The copy is made outside the lock; under it the types only swap.
    CMediaType copy;
    // The copy is allocated before the lock; the lock object is destroyed before copy, so the old
    // type is also freed outside it.
    const HRESULT hr = copy.Set(type);
    if (FAILED(hr))
        return hr;
    CAutoLock lock(&m_typeLock);
    std::swap(static_cast<AM_MEDIA_TYPE&>(m_mt), static_cast<AM_MEDIA_TYPE&>(copy));
    return S_OK;
}

HRESULT CBasePin::CheckConnect(IPin* pPin)
{
    PIN_DIRECTION dir;
    HRESULT hr = pPin->QueryDirection(&dir);
    if (FAILED(hr))
        return hr;
    // Two pins of the same direction never connect; output to output gives
    // VFW_E_INVALID_DIRECTION.
    return dir == m_dir ? VFW_E_INVALID_DIRECTION : S_OK;
}

HRESULT CBasePin::BreakConnect()
{
    return S_OK;
}

HRESULT CBasePin::CompleteConnect(IPin*)
{
    return S_OK;
}

BOOL CBasePin::IsStopped() const
{
    // A pin's stopped state is always its filter's.
    return m_pFilter->IsStopped();
}
