#pragma once

#include <windows.h>
#include <unknwn.h>

#ifndef NAME
// Object names are for diagnostics only.
#define NAME(x) TEXT(x)
#endif

// The inner IUnknown of an object that may be aggregated. Its layout matches
// IUnknown, so it can stand in for an IUnknown when the object is its own owner.
struct INonDelegatingUnknown {
    virtual HRESULT STDMETHODCALLTYPE NonDelegatingQueryInterface(REFIID riid, void** ppv) = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingAddRef() = 0;
    virtual ULONG STDMETHODCALLTYPE NonDelegatingRelease() = 0;

  protected:
    ~INonDelegatingUnknown() = default;
};

// Reference counting and interface lookup for our COM objects. A derived class
// lists its interfaces in NonDelegatingQueryInterface and forwards its public
// IUnknown to the owner with DECLARE_IUNKNOWN. Every live object is counted,
// which is what DllCanUnloadNow reports.
class CUnknown : public INonDelegatingUnknown
{
  public:
    CUnknown(LPCTSTR pName, LPUNKNOWN pUnk);
    CUnknown(LPCTSTR pName, LPUNKNOWN pUnk, HRESULT* phr);
    CUnknown(const CUnknown&) = delete;
    CUnknown& operator=(const CUnknown&) = delete;
    virtual ~CUnknown();

    // The outer object when aggregated, else this object's inner IUnknown.
    LPUNKNOWN GetOwner() const { return m_pUnknown; }

    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
    STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

    // Number of CUnknown objects (and class factories) alive in this module.
    static LONG ObjectsActive();

  protected:
    volatile LONG m_cRef = 0;

  private:
    friend class CClassFactory;
    static void IncrementActive();
    static void DecrementActive();

    LPUNKNOWN m_pUnknown;
};

// Hands out `pUnk` through `ppv` with a reference added.
HRESULT GetInterface(LPUNKNOWN pUnk, void** ppv);

// Public IUnknown of a CUnknown-derived class: everything goes to the owner.
#define DECLARE_IUNKNOWN                                                                                               \
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override                                                      \
    {                                                                                                                  \
        return GetOwner()->QueryInterface(riid, ppv);                                                                  \
    }                                                                                                                  \
    STDMETHODIMP_(ULONG) AddRef() override                                                                             \
    {                                                                                                                  \
        return GetOwner()->AddRef();                                                                                   \
    }                                                                                                                  \
    STDMETHODIMP_(ULONG) Release() override                                                                            \
    {                                                                                                                  \
        return GetOwner()->Release();                                                                                  \
    }
