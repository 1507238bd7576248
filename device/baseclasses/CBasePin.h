#pragma once

#include "device/baseclasses/CCritSec.h"
#include "device/baseclasses/CMediaType.h"
#include "device/baseclasses/CUnknown.h"

#include <windows.h>
#include <strmif.h>
#include <control.h>
#include <wrl/client.h>

#include <string>

class CBaseFilter;

// IPin and IQualityControl of a pin owned by a CBaseFilter. The pin's
// references are the filter's: the filter deletes its pins. A derived class
// offers its media types (GetMediaType), judges proposed ones
// (CheckMediaType) and may add interfaces in NonDelegatingQueryInterface.
class CBasePin : public CUnknown, public IPin, public IQualityControl
{
  public:
    CBasePin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName,
             PIN_DIRECTION dir);
    ~CBasePin() override;

    DECLARE_IUNKNOWN
    // IPin, IQualityControl.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    // References go to the filter.
    STDMETHODIMP_(ULONG) NonDelegatingAddRef() override;
    STDMETHODIMP_(ULONG) NonDelegatingRelease() override;

    // IPin
    STDMETHODIMP Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP Disconnect() override;
    STDMETHODIMP ConnectedTo(IPin** pPin) override;
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP QueryPinInfo(PIN_INFO* pInfo) override;
    STDMETHODIMP QueryDirection(PIN_DIRECTION* pPinDir) override;
    STDMETHODIMP QueryId(LPWSTR* Id) override;
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
    STDMETHODIMP QueryInternalConnections(IPin** apPin, ULONG* nPin) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override = 0;
    STDMETHODIMP EndFlush() override = 0;
    STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

    // IQualityControl
    STDMETHODIMP Notify(IBaseFilter* pSender, Quality q) override;
    STDMETHODIMP SetSink(IQualityControl* piqc) override;

    // Media types offered, from position 0; VFW_S_NO_MORE_ITEMS past the last.
    virtual HRESULT GetMediaType(int iPosition, CMediaType* pMediaType);
    // Whether the pin can use a type: S_OK or an error.
    virtual HRESULT CheckMediaType(const CMediaType* pmt) = 0;
    // Makes a checked type the connection's type (m_mt).
    virtual HRESULT SetMediaType(const CMediaType* pmt);

    // A copy of the connection's type, taken under the type lock: the type
    // may be replaced on another thread while it is read.
    CMediaType CurrentMediaType() const;
    // Replaces the connection's type under the type lock.
    HRESULT SetCurrentMediaType(const CMediaType& type);

    // Connection steps, in order: CheckConnect, CheckMediaType, SetMediaType,
    // the peer's ReceiveConnection, CompleteConnect; BreakConnect undoes them.
    virtual HRESULT CheckConnect(IPin* pPin);
    virtual HRESULT BreakConnect();
    virtual HRESULT CompleteConnect(IPin* pReceivePin);

    // The filter leaves / enters the stopped state; Run follows Active.
    virtual HRESULT Active() { return S_OK; }
    virtual HRESULT Inactive() { return S_OK; }
    virtual HRESULT Run(REFERENCE_TIME) { return S_OK; }

    BOOL IsConnected() const { return m_Connected.Get() != nullptr; }
    IPin* GetConnected() const { return m_Connected.Get(); }
    BOOL IsStopped() const;
    // S_OK while the pin is free to connect: unconnected and its filter stopped.
    HRESULT ConnectableState() const;
    const std::wstring& Name() const { return m_pName; }
    LONG GetMediaTypeVersion() const { return m_TypeVersion; }
    void IncrementTypeVersion() { InterlockedIncrement(&m_TypeVersion); }

  protected:
    // Tries a complete type against this pin and the peer.
    HRESULT AttemptConnection(IPin* pReceivePin, const CMediaType* pmt);
    // Tries our types, then the peer's, that match a partial type (or any).
    HRESULT AgreeMediaType(IPin* pReceivePin, const CMediaType* pmt);
    HRESULT TryMediaTypes(IPin* pReceivePin, const CMediaType* pmt, IEnumMediaTypes* pEnum);

    std::wstring m_pName;
    Microsoft::WRL::ComPtr<IPin> m_Connected;
    PIN_DIRECTION m_dir;
    CCritSec* m_pLock;
    CBaseFilter* m_pFilter;
    // Guards m_mt and nothing else, for every reader and writer; no other
    // lock is taken while it is held.
    mutable CCritSec m_typeLock;
    CMediaType m_mt;
    REFERENCE_TIME m_tStart = 0;
    REFERENCE_TIME m_tStop = MAXLONGLONG;
    double m_dRate = 1.0;
    // Quality messages go here when set; not referenced, as documented.
    IQualityControl* m_pQSink = nullptr;

  private:
    volatile LONG m_TypeVersion = 1;
};
