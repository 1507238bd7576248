/*
 * Walks a filter's pins by index through the filter's GetPinCount and GetPin, handing out each pin
 * with a reference. The filter's pin version is recorded at creation or Reset, and every other
 * call fails once the filter reports a different version. Clone copies the position and the
 * version.
 */
#include "device/baseclasses/CEnumPins.h"

#include "device/baseclasses/CBaseFilter.h"
#include "device/baseclasses/CBasePin.h"

#include <vfwmsgs.h>

#include <new>

CEnumPins::CEnumPins(CBaseFilter* pFilter, const CEnumPins* pEnumPins)
    : CUnknown(NAME("Pin enumerator"), nullptr), m_pFilter(pFilter), m_filterRef(static_cast<IBaseFilter*>(pFilter)),
      m_Version(pEnumPins ? pEnumPins->m_Version : pFilter->GetPinVersion())
{
    if (pEnumPins)
        m_Position = pEnumPins->m_Position;
}

STDMETHODIMP CEnumPins::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IEnumPins)
        return GetInterface(static_cast<IEnumPins*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

bool CEnumPins::OutOfSync() const
{
    return m_Version != m_pFilter->GetPinVersion();
}

STDMETHODIMP CEnumPins::Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched)
{
    if (!ppPins)
        return E_POINTER;
    if (!pcFetched && cPins != 1)
        return E_INVALIDARG;
    if (pcFetched)
        *pcFetched = 0;
    if (OutOfSync())
        return VFW_E_ENUM_OUT_OF_SYNC;
    ULONG fetched = 0;
    const int count = m_pFilter->GetPinCount();
    // A null pin is skipped but still uses up a position. With 3 pins at position 0, Next(2)
    // returns two pins and S_OK; the following Next(2) returns one pin and S_FALSE.
    while (fetched < cPins && m_Position < count) {
        CBasePin* pin = m_pFilter->GetPin(m_Position++);
        if (!pin)
            continue;
        ppPins[fetched] = pin;
        pin->AddRef();
        ++fetched;
    }
    if (pcFetched)
        *pcFetched = fetched;
    return fetched == cPins ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumPins::Skip(ULONG cPins)
{
    if (OutOfSync())
        return VFW_E_ENUM_OUT_OF_SYNC;
    // Skip clamps at the end. With 4 pins at position 3, Skip(5) moves to position 4 and returns
    // S_FALSE.
    const int remaining = m_pFilter->GetPinCount() - m_Position;
    if (cPins > static_cast<ULONG>(remaining)) {
        m_Position += remaining;
        return S_FALSE;
    }
    m_Position += static_cast<int>(cPins);
    return S_OK;
}

STDMETHODIMP CEnumPins::Reset()
{
    // Reset is the only call that brings an out-of-sync enumerator back into use.
    m_Version = m_pFilter->GetPinVersion();
    m_Position = 0;
    return S_OK;
}

STDMETHODIMP CEnumPins::Clone(IEnumPins** ppEnum)
{
    if (!ppEnum)
        return E_POINTER;
    *ppEnum = nullptr;
    if (OutOfSync())
        return VFW_E_ENUM_OUT_OF_SYNC;
    auto* clone = new (std::nothrow) CEnumPins(m_pFilter, this);
    if (!clone)
        return E_OUTOFMEMORY;
    return clone->NonDelegatingQueryInterface(IID_IEnumPins, reinterpret_cast<void**>(ppEnum));
}
