#pragma once

#include "device/baseclasses/CBasePin.h"

#include <strmif.h>
#include <wrl/client.h>

// An output pin that delivers media samples to a connected IMemInputPin. On
// connection it agrees an allocator: the input pin's when it offers one,
// otherwise the system memory allocator; either way sized by DecideBufferSize.
class CBaseOutputPin : public CBasePin
{
  public:
    CBaseOutputPin(LPCTSTR pObjectName, CBaseFilter* pFilter, CCritSec* pLock, HRESULT* phr, LPCWSTR pName);

    // Sets the allocator's properties from the input pin's request
    // (`ppropInputRequest`: alignment, prefix and any counts it asked for).
    virtual HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* ppropInputRequest) = 0;
    // Chooses and sizes the allocator and tells the input pin; the allocator
    // is handed out with a reference.
    virtual HRESULT DecideAllocator(IMemInputPin* pPin, IMemAllocator** pAlloc);
    // A new system memory allocator, with a reference.
    virtual HRESULT InitAllocator(IMemAllocator** ppAlloc);

    // An empty sample from the allocator; blocks while all are in use, fails
    // once the allocator is decommitted.
    virtual HRESULT GetDeliveryBuffer(IMediaSample** ppSample, REFERENCE_TIME* pStartTime, REFERENCE_TIME* pEndTime,
                                      DWORD dwFlags);
    // Hands a sample to the input pin (which may block).
    virtual HRESULT Deliver(IMediaSample* pSample);
    virtual HRESULT DeliverEndOfStream();
    virtual HRESULT DeliverBeginFlush();
    virtual HRESULT DeliverEndFlush();
    virtual HRESULT DeliverNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate);

    HRESULT CheckConnect(IPin* pPin) override;
    HRESULT BreakConnect() override;
    HRESULT CompleteConnect(IPin* pReceivePin) override;
    // Commit and decommit the allocator.
    HRESULT Active() override;
    HRESULT Inactive() override;

    // An output pin receives no stream control from downstream.
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;

    IMemAllocator* Allocator() const { return m_pAllocator.Get(); }

  protected:
    Microsoft::WRL::ComPtr<IMemAllocator> m_pAllocator;
    Microsoft::WRL::ComPtr<IMemInputPin> m_pInputPin;
};
