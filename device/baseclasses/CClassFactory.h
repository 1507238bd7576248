#pragma once

#include "device/baseclasses/CFactoryTemplate.h"

#include <unknwn.h>

// IClassFactory over one class template. Live factories and server locks
// keep the module loaded (DllCanUnloadNow).
class CClassFactory : public IClassFactory
{
  public:
    explicit CClassFactory(const CFactoryTemplate* pTemplate);
    CClassFactory(const CClassFactory&) = delete;
    CClassFactory& operator=(const CClassFactory&) = delete;
    virtual ~CClassFactory();

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP CreateInstance(LPUNKNOWN pUnkOuter, REFIID riid, void** ppv) override;
    STDMETHODIMP LockServer(BOOL fLock) override;

    static BOOL IsLocked();

  private:
    volatile LONG m_cRef = 0;
    const CFactoryTemplate* m_pTemplate;
};

// The module's class object for a class id of g_Templates.
STDAPI DllGetClassObject(REFCLSID rClsID, REFIID riid, void** pv);
// S_OK when no object, factory or server lock of the module is alive.
STDAPI DllCanUnloadNow();
