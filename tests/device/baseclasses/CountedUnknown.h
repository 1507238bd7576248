#pragma once

#include <unknwn.h>

// A plain COM object whose reference count a test can read; it is never
// deleted by Release, so a count that drops too far is visible.
class CountedUnknown : public IUnknown
{
  public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid != IID_IUnknown) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = this;
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(++m_count); }
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(--m_count); }

    long m_count = 1;
};
