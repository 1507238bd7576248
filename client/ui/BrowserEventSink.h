#pragma once

#include "client/ui/BrowserEvents.h"

#include <oaidl.h>

#include <atomic>

// Receives the web browser's DWebBrowserEvents2 through its connection point
// and hands them to a BrowserEvents. The browser's arguments are checked
// before use: a call whose arguments do not have the documented count and
// types reaches no handler.
class BrowserEventSink final : public IDispatch
{
  public:
    // Created with one reference, which the caller owns.
    explicit BrowserEventSink(BrowserEvents* events) : m_events(events) {}
    // No handler is called after this (the browser may still hold the sink).
    void disconnect() { m_events = nullptr; }

    STDMETHODIMP QueryInterface(REFIID riid, void** object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP GetTypeInfoCount(UINT* count) override;
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID member, REFIID riid, LCID, WORD flags, DISPPARAMS* parameters, VARIANT* result,
                        EXCEPINFO*, UINT* argumentError) override;

  private:
    ~BrowserEventSink() = default;

    std::atomic<ULONG> m_references{1};
    BrowserEvents* m_events;
};
