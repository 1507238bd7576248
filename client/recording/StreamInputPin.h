#pragma once

#include "device/baseclasses/CBasePin.h"

#include <strmif.h>

// An input pin that takes samples through IMemInputPin on the upstream
// filter's streaming thread: the allocator (its own memory allocator unless
// upstream brings one), flushing and the filter's state are handled here; a
// derived pin judges the media types and consumes the samples.
class StreamInputPin : public CBasePin, public IMemInputPin
{
  public:
    StreamInputPin(LPCTSTR objectName, CBaseFilter* filter, CCritSec* lock, LPCWSTR name);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IPin
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

    // IMemInputPin
    STDMETHODIMP GetAllocator(IMemAllocator** ppAllocator) override;
    STDMETHODIMP NotifyAllocator(IMemAllocator* pAllocator, BOOL bReadOnly) override;
    STDMETHODIMP GetAllocatorRequirements(ALLOCATOR_PROPERTIES* pProps) override;
    STDMETHODIMP Receive(IMediaSample* pSample) override;
    STDMETHODIMP ReceiveMultiple(IMediaSample** pSamples, long nSamples, long* nSamplesProcessed) override;
    STDMETHODIMP ReceiveCanBlock() override;

    HRESULT BreakConnect() override;

  protected:
    // A sample while the filter is paused or running and not flushing.
    virtual HRESULT receiveSample(IMediaSample* sample) = 0;
    virtual void streamEnded() {}
    virtual void flushBegan() {}
    virtual void flushEnded() {}
    virtual void segmentStarted(REFERENCE_TIME, REFERENCE_TIME, double) {}

  private:
    Microsoft::WRL::ComPtr<IMemAllocator> m_allocator;
    volatile LONG m_flushing = 0;
};
