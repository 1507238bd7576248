#pragma once

#include "device/FramePacer.h"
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
    HRESULT OnThreadCreate() override;
    HRESULT OnThreadDestroy() override;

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
    CMediaType CurrentType() const { return CurrentMediaType(); }
    // The clock of the fade (milliseconds); timeGetTime unless a test steps it.
    void SetTimeSource(TimeSource clock) { m_clock = clock; }

  private:
    FrameFormat currentFrameFormat() const;
    HRESULT fillBuffer(IMediaSample* pSample);
    HRESULT getMediaType(int iPosition, CMediaType* pmt);
    HRESULT checkMediaType(const CMediaType& type);
    HRESULT setFormat(const AM_MEDIA_TYPE& type);
    HRESULT getStreamCaps(int iIndex, AM_MEDIA_TYPE** ppmt, BYTE* pSCC);
    // Whether a type describes a frame the pin can produce: video, a video-info
    // block, the screen's depth and layout, a size of the table, and room for
    // the whole frame.
    HRESULT judgeProducible(const AM_MEDIA_TYPE& type) const;
    // The row that media-type position 0 offers.
    int preferredRow(int rows) const;

    CCritSec m_frameLock;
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
    FramePacer m_pacer; // on the streaming thread only
};
