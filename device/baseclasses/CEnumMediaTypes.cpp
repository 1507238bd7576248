/*
 * Hands out a pin's offered media types by position, asking the pin's GetMediaType for each one.
 * The pin's type version is recorded when the enumerator is made or reset; every other call
 * compares it with the pin's current version and fails when they differ. Clone copies both the
 * position and the recorded version.
 */
#include "device/baseclasses/CEnumMediaTypes.h"

#include "device/baseclasses/CBasePin.h"
#include "device/baseclasses/MediaTypeHelpers.h"

#include <vfwmsgs.h>

#include <new>

CEnumMediaTypes::CEnumMediaTypes(CBasePin* pPin, const CEnumMediaTypes* pEnumMediaTypes)
    : CUnknown(NAME("Media type enumerator"), nullptr), m_pPin(pPin), m_pinRef(static_cast<IPin*>(pPin)),
      m_Version(pEnumMediaTypes ? pEnumMediaTypes->m_Version : pPin->GetMediaTypeVersion())
{
    if (pEnumMediaTypes)
        m_Position = pEnumMediaTypes->m_Position;
}

STDMETHODIMP CEnumMediaTypes::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IEnumMediaTypes)
        return GetInterface(static_cast<IEnumMediaTypes*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

bool CEnumMediaTypes::OutOfSync() const
{
    return m_Version != m_pPin->GetMediaTypeVersion();
}

STDMETHODIMP CEnumMediaTypes::Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched)
{
    if (!ppMediaTypes)
        return E_POINTER;
    // Without pcFetched the caller could not learn a short count, so only single-item requests are
    // allowed.
    if (!pcFetched && cMediaTypes != 1)
        return E_INVALIDARG;
    if (pcFetched)
        *pcFetched = 0;
    if (OutOfSync())
        return VFW_E_ENUM_OUT_OF_SYNC;
    ULONG fetched = 0;
    while (fetched < cMediaTypes) {
        CMediaType type;
        // Any result other than S_OK, including VFW_S_NO_MORE_ITEMS, ends the batch. For example,
        // a pin offering 3 types, asked for 5 from position 1, returns 2 and S_FALSE.
        if (m_pPin->GetMediaType(m_Position, &type) != S_OK)
            break;
        AM_MEDIA_TYPE* copy = CreateMediaType(&type);
        // The types already copied in this call are freed and their slots nulled, so the caller
        // owns nothing when E_OUTOFMEMORY is returned.
        if (!copy) {
            for (ULONG i = 0; i < fetched; ++i) {
                DeleteMediaType(ppMediaTypes[i]);
                ppMediaTypes[i] = nullptr;
            }
            return E_OUTOFMEMORY;
        }
        ppMediaTypes[fetched++] = copy;
        ++m_Position;
    }
    if (pcFetched)
        *pcFetched = fetched;
    return fetched == cMediaTypes ? S_OK : S_FALSE;
}

STDMETHODIMP CEnumMediaTypes::Skip(ULONG cMediaTypes)
{
    if (OutOfSync())
        return VFW_E_ENUM_OUT_OF_SYNC;
    while (cMediaTypes > 0) {
        CMediaType type;
        // The pin gives no count, so each position is probed. Skip stops at the first missing one
        // with S_FALSE and keeps the positions already passed.
        if (m_pPin->GetMediaType(m_Position, &type) != S_OK)
            return S_FALSE;
        ++m_Position;
        --cMediaTypes;
    }
    return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Reset()
{
    // Taking the current version is the only way for an enumerator that is out of sync to work
    // again.
    m_Version = m_pPin->GetMediaTypeVersion();
    m_Position = 0;
    return S_OK;
}

STDMETHODIMP CEnumMediaTypes::Clone(IEnumMediaTypes** ppEnum)
{
    if (!ppEnum)
        return E_POINTER;
    *ppEnum = nullptr;
    if (OutOfSync())
        return VFW_E_ENUM_OUT_OF_SYNC;
    auto* clone = new (std::nothrow) CEnumMediaTypes(m_pPin, this);
    if (!clone)
        return E_OUTOFMEMORY;
    return clone->NonDelegatingQueryInterface(IID_IEnumMediaTypes, reinterpret_cast<void**>(ppEnum));
}
