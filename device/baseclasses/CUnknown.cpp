/*
 * Counts references per object and live objects per module, and hands out each object's inner
 * IUnknown for IID_IUnknown.
 */
#include "device/baseclasses/CUnknown.h"

namespace
{
volatile LONG g_objectsActive = 0;
}

// Without an outer object the inner IUnknown is its own owner, so DECLARE_IUNKNOWN's calls come
// back to the NonDelegating methods.
CUnknown::CUnknown(LPCTSTR, LPUNKNOWN pUnk)
    : m_pUnknown(pUnk ? pUnk : reinterpret_cast<LPUNKNOWN>(static_cast<INonDelegatingUnknown*>(this)))
{
    IncrementActive();
}

CUnknown::CUnknown(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT*) : CUnknown(pName, pUnk)
{
}

CUnknown::~CUnknown()
{
    DecrementActive();
}

STDMETHODIMP CUnknown::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    // IID_IUnknown gets the inner IUnknown even when aggregated, as COM aggregation requires.
    if (riid == IID_IUnknown)
        return GetInterface(reinterpret_cast<LPUNKNOWN>(static_cast<INonDelegatingUnknown*>(this)), ppv);
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CUnknown::NonDelegatingAddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

STDMETHODIMP_(ULONG) CUnknown::NonDelegatingRelease()
{
    LONG count = InterlockedDecrement(&m_cRef);
    if (count == 0) {
        // A destructor that hands out and releases a reference must not delete twice.
        m_cRef = 1;
        delete this;
        return 0;
    }
    return static_cast<ULONG>(count);
}

LONG CUnknown::ObjectsActive()
{
    // Exchanging 0 for 0 changes nothing and returns the current count, an atomic read.
    return InterlockedCompareExchange(&g_objectsActive, 0, 0);
}

void CUnknown::IncrementActive()
{
    InterlockedIncrement(&g_objectsActive);
}

void CUnknown::DecrementActive()
{
    InterlockedDecrement(&g_objectsActive);
}

HRESULT GetInterface(LPUNKNOWN pUnk, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = pUnk;
    pUnk->AddRef();
    return S_OK;
}
