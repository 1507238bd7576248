#pragma once

#include "device/baseclasses/CPersistStream.h"
#include "device/baseclasses/CSource.h"
#include "device/baseclasses/CSourceStream.h"

#include <atomic>

// {9A890792-7550-4689-8B0F-649A2E0578B5}
extern const CLSID CLSID_SolidColourSource;

class SolidColourSource;

// A test pin on the base layer: solid-colour bottom-up RGB frames, offered as
// RGB32 then RGB24 in each of two sizes, time-stamped with the stream time
// once the graph runs (as the device's pin does).
class SolidColourPin : public CSourceStream, public IAMLatency
{
  public:
    static constexpr REFERENCE_TIME FrameDuration = 200000; // 20 ms
    static constexpr int TypeCount = 4;
    // Position 0..3: RGB32 320x240, RGB32 160x120, RGB24 320x240, RGB24 160x120.
    static void SizeAndDepth(int position, LONG& width, LONG& height, WORD& bits);

    SolidColourPin(HRESULT* phr, SolidColourSource* filter);

    DECLARE_IUNKNOWN
    // Adds IAMLatency to the pin's interfaces.
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP GetLatency(REFERENCE_TIME* prtLatency) override;

    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override;
    HRESULT FillBuffer(IMediaSample* pSample) override;
    HRESULT Run(REFERENCE_TIME tStart) override;
    HRESULT OnThreadCreate() override;
    HRESULT OnThreadDestroy() override;

    const CMediaType& CurrentType() const { return m_mt; }

    // Knobs and observations of the tests.
    std::atomic<DWORD> m_colour{0x00FF8040};
    std::atomic<long> m_buffersRequested{2};
    // FillBuffer returns this once m_framesBeforeResult frames went out.
    std::atomic<long> m_framesBeforeResult{-1};
    std::atomic<HRESULT> m_result{S_FALSE};
    std::atomic<long> m_framesFilled{0};
    std::atomic<long> m_threadsCreated{0};
    std::atomic<long> m_threadsDestroyed{0};
    ALLOCATOR_PROPERTIES m_lastRequest = {};

  private:
    std::atomic<REFERENCE_TIME> m_runStart{0};
};

// A test source filter with one SolidColourPin; its IPersistStream keeps the colour.
class SolidColourSource : public CSource, public CPersistStream
{
  public:
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);
    // Filters alive in this module.
    static std::atomic<long> s_live;

    SolidColourSource(LPUNKNOWN pUnk, HRESULT* phr);
    ~SolidColourSource() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    HRESULT WriteToStream(IStream* pStream) override;
    HRESULT ReadFromStream(IStream* pStream) override;
    int SizeMax() override { return sizeof(DWORD); }
    DWORD GetSoftwareVersion() override { return 1; }

    SolidColourPin* Pin() const { return m_pin; }

  private:
    SolidColourPin* m_pin = nullptr;
};
