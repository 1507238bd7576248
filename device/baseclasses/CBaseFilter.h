#pragma once

#include "device/baseclasses/CCritSec.h"
#include "device/baseclasses/CRefTime.h"
#include "device/baseclasses/CUnknown.h"

#include <windows.h>
#include <strmif.h>
#include <wrl/client.h>

#include <string>

class CBasePin;

// IBaseFilter over a set of pins that a derived class provides: filter state,
// membership of a filter graph, the reference clock and stream time.
// State changes run under the state lock given at construction.
class CBaseFilter : public CUnknown, public IBaseFilter
{
  public:
    CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid);
    CBaseFilter(LPCTSTR pName, LPUNKNOWN pUnk, CCritSec* pLock, REFCLSID clsid, HRESULT* phr);
    ~CBaseFilter() override;

    DECLARE_IUNKNOWN
    // IBaseFilter, IMediaFilter, IPersist.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IPersist
    STDMETHODIMP GetClassID(CLSID* pClsID) override;

    // IMediaFilter
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME tStart) override;
    STDMETHODIMP GetState(DWORD dwMSecs, FILTER_STATE* State) override;
    STDMETHODIMP SetSyncSource(IReferenceClock* pClock) override;
    STDMETHODIMP GetSyncSource(IReferenceClock** pClock) override;

    // IBaseFilter
    STDMETHODIMP EnumPins(IEnumPins** ppEnum) override;
    STDMETHODIMP FindPin(LPCWSTR Id, IPin** ppPin) override;
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* pInfo) override;
    STDMETHODIMP JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) override;
    STDMETHODIMP QueryVendorInfo(LPWSTR* pVendorInfo) override;

    // The pins, numbered from 0; GetPin hands out no reference.
    virtual int GetPinCount() = 0;
    virtual CBasePin* GetPin(int n) = 0;
    // Changes whenever the set of pins changes; enumerators compare it.
    virtual LONG GetPinVersion() { return m_PinVersion; }
    void IncrementPinVersion() { InterlockedIncrement(&m_PinVersion); }

    // Reference clock time minus the start time of the last Run; VFW_E_NO_CLOCK
    // without a clock. Takes no state lock, so a streaming thread may call it
    // while a state change waits for that thread.
    HRESULT StreamTime(CRefTime& rtStream);

    BOOL IsActive();
    BOOL IsStopped();

    // Sends an event to the graph's event sink; E_NOTIMPL outside a graph.
    HRESULT NotifyEvent(long EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2);
    // The graph this filter has joined (no reference), or null.
    IFilterGraph* GetFilterGraph() { return m_pGraph; }
    // Reconnects a pin through the graph, with a media type when the graph allows one.
    HRESULT ReconnectPin(IPin* pPin, const AM_MEDIA_TYPE* pmt);

  protected:
    // Per documented graph rules the filter holds no reference on its graph
    // or the graph's event sink: the graph holds the filter.
    IFilterGraph* m_pGraph = nullptr;
    IMediaEventSink* m_pSink = nullptr;
    std::wstring m_pName;

    FILTER_STATE m_State = State_Stopped;
    CRefTime m_tStart;
    Microsoft::WRL::ComPtr<IReferenceClock> m_pClock;
    CLSID m_clsid;
    CCritSec* m_pLock;
    // Guards m_pClock and m_tStart for StreamTime.
    CCritSec m_ClockLock;

  private:
    volatile LONG m_PinVersion = 1;
};
