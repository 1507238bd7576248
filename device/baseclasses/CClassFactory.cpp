/*
 * Serves the module's COM class objects. DllGetClassObject finds the g_Templates entry for a class
 * id and wraps it in a new CClassFactory. Its CreateInstance runs every template's init routine
 * once per process, then calls the template's create function. Each live factory counts as an
 * active object through CUnknown's counter, while LockServer keeps a separate process-wide lock
 * count. DllCanUnloadNow answers S_OK only when both counts are zero.
 */
#include "device/baseclasses/CClassFactory.h"

#include "device/baseclasses/CUnknown.h"

#include <mutex>
#include <new>

namespace
{

volatile LONG g_serverLocks = 0;
std::once_flag g_initOnce;

// Each template's init routine runs once, before the first object is made.
void RunInitRoutines()
{
    for (int i = 0; i < g_cTemplates; ++i) {
        if (g_Templates[i].m_lpfnInit)
            g_Templates[i].m_lpfnInit(TRUE, g_Templates[i].m_ClsID);
    }
}

} // namespace

CClassFactory::CClassFactory(const CFactoryTemplate* pTemplate) : m_pTemplate(pTemplate)
{
    CUnknown::IncrementActive();
}

CClassFactory::~CClassFactory()
{
    CUnknown::DecrementActive();
}

STDMETHODIMP CClassFactory::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CClassFactory::AddRef()
{
    return static_cast<ULONG>(InterlockedIncrement(&m_cRef));
}

STDMETHODIMP_(ULONG) CClassFactory::Release()
{
    LONG count = InterlockedDecrement(&m_cRef);
    if (count == 0)
        delete this;
    return static_cast<ULONG>(count);
}

STDMETHODIMP CClassFactory::CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    *ppv = nullptr;
    // An aggregating caller must ask for the inner IUnknown.
    if (pUnkOuter && riid != IID_IUnknown)
        return CLASS_E_NOAGGREGATION;
    HRESULT hr = S_OK;
    CUnknown* object = nullptr;
    try {
        // If an init routine throws, std::call_once leaves the flag unset, so the next
        // CreateInstance runs the routines again; here the exception is reported as E_OUTOFMEMORY.
        std::call_once(g_initOnce, RunInitRoutines);
        object = m_pTemplate->CreateInstance(pUnkOuter, &hr);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
    if (!object)
        return FAILED(hr) ? hr : E_OUTOFMEMORY;
    // The reference taken here makes a failed query destroy the object.
    object->NonDelegatingAddRef();
    if (SUCCEEDED(hr))
        hr = object->NonDelegatingQueryInterface(riid, ppv);
    object->NonDelegatingRelease();
    return hr;
}

STDMETHODIMP CClassFactory::LockServer(BOOL fLock)
{
    if (fLock)
        InterlockedIncrement(&g_serverLocks);
    else
        InterlockedDecrement(&g_serverLocks);
    return S_OK;
}

BOOL CClassFactory::IsLocked()
{
    // A compare-exchange with equal values reads the count atomically and changes nothing.
    return InterlockedCompareExchange(&g_serverLocks, 0, 0) > 0;
}

STDAPI DllGetClassObject(REFCLSID rClsID, REFIID riid, void** pv)
{
    if (!pv)
        return E_POINTER;
    *pv = nullptr;
    if (riid != IID_IUnknown && riid != IID_IClassFactory)
        return E_NOINTERFACE;
    for (int i = 0; i < g_cTemplates; ++i) {
        if (!g_Templates[i].IsClassID(rClsID))
            continue;
        // A new factory is made for each request. The AddRef/Release pair around QueryInterface
        // leaves it holding only the caller's reference.
        auto* factory = new (std::nothrow) CClassFactory(&g_Templates[i]);
        if (!factory)
            return E_OUTOFMEMORY;
        factory->AddRef();
        HRESULT hr = factory->QueryInterface(riid, pv);
        factory->Release();
        return hr;
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

STDAPI DllCanUnloadNow()
{
    return CUnknown::ObjectsActive() == 0 && !CClassFactory::IsLocked() ? S_OK : S_FALSE;
}
