#pragma once

#include "device/GuardedConfiguration.h"
#include "device/compose/FrameComposer.h"
#include "device/compose/FrameFormat.h"
#include "device/baseclasses/CSourceStream.h"

#include <atomic>
#include <memory>

class CTavloVirtualVideoDevice;

// The device's output pin: paced, time-stamped RGB frames of the shared
// screen area while the user broadcasts, otherwise a fixed picture that fades
// in. It offers one format per row of the resolution table in the screen's
// colour depth and answers the stream-configuration and property-set
// interfaces of a capture pin.
class CTavloVirtualVideoDevicePin : public CSourceStream, public IAMStreamConfig, public IKsPropertySet
{
  public:
    using TimeSource = DWORD(WINAPI*)();

    CTavloVirtualVideoDevicePin(HRESULT* phr, CTavloVirtualVideoDevice* filter, GuardedConfiguration* configuration,
                                CCritSec* configurationLock);
    ~CTavloVirtualVideoDevicePin() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // Frame production.
    HRESULT Run(REFERENCE_TIME tStart) override;
    HRESULT FillBuffer(IMediaSample* pSample) override;

    // Format negotiation.
    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override;
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT SetMediaType(const CMediaType* pmt) override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override;
    STDMETHODIMP Notify(IBaseFilter* pSender, Quality q) override;

    // IAMStreamConfig
    STDMETHODIMP SetFormat(AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP GetFormat(AM_MEDIA_TYPE** ppmt) override;
    STDMETHODIMP GetNumberOfCapabilities(int* piCount, int* piSize) override;
    STDMETHODIMP GetStreamCaps(int iIndex, AM_MEDIA_TYPE** ppmt, BYTE* pSCC) override;

    // IKsPropertySet
    STDMETHODIMP Set(REFGUID guidPropSet, DWORD dwPropID, LPVOID pInstanceData, DWORD cbInstanceData, LPVOID pPropData,
                     DWORD cbPropData) override;
    STDMETHODIMP Get(REFGUID guidPropSet, DWORD dwPropID, LPVOID pInstanceData, DWORD cbInstanceData, LPVOID pPropData,
                     DWORD cbPropData, DWORD* pcbReturned) override;
    STDMETHODIMP QuerySupported(REFGUID guidPropSet, DWORD dwPropID, DWORD* pTypeSupport) override;

    int SelectedFormatIndex() const { return m_selectedFormatIndex; }
    void ResetSelectedFormatIndex() { m_selectedFormatIndex = -1; }
    // The pin's current type, copied consistently with concurrent changes.
    CMediaType CurrentType() const;
    // The clock of the fade (milliseconds); timeGetTime unless a test steps it.
    void SetTimeSource(TimeSource clock) { m_clock = clock; }

  private:
    FrameFormat currentFrameFormat() const;
    void setCurrentType(const CMediaType& type);
    void pace();

    CCritSec m_frameLock;
    mutable CCritSec m_formatLock;             // guards m_mt against replacement while it is copied
    GuardedConfiguration* m_configuration;     // the filter's; not owned
    CCritSec* m_configurationLock;             // the filter's configuration lock
    std::unique_ptr<FrameComposer> m_composer; // the capturer, the pictures and their GDI+ session
    DWORD m_fadeDuration = 1000;
    DWORD m_sharingChangeTime = 0;
    BOOL m_lastSharing = FALSE;
    int m_screenBitDepth = 0;
    int m_screenPlanes = 0;
    std::atomic<BOOL> m_bannerPermitted{TRUE};
    std::atomic<int> m_selectedFormatIndex{-1};
    std::atomic<REFERENCE_TIME> m_frameDuration{0};
    std::atomic<REFERENCE_TIME> m_runStart{0};
    TimeSource m_clock;
};
