#pragma once

#include "device/baseclasses/CSourceStream.h"

#include <windows.h>

#include <mmsystem.h>
#include <wrl/client.h>

#include <atomic>
#include <vector>

// The output pin of WaveInSource: 16-bit stereo PCM at 44.1 kHz from one
// wave input device, in samples of 100 ms on the graph's clock: the first
// buffer is dated back from when it was found full, the rest follow by the
// bytes captured.
class WaveInStream : public CSourceStream
{
  public:
    WaveInStream(HRESULT* phr, CSource* filter, UINT device);
    ~WaveInStream() override;

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* ppropInputRequest) override;
    HRESULT Run(REFERENCE_TIME tStart) override;

  protected:
    HRESULT FillBuffer(IMediaSample* pSamp) override;
    HRESULT OnThreadCreate() override;
    HRESULT OnThreadDestroy() override;

  private:
    static constexpr int kBuffers = 8;
    void closeDevice();
    // The graph's reference clock, or null when it runs without one.
    Microsoft::WRL::ComPtr<IReferenceClock> graphClock() const;

    UINT m_device;
    WAVEFORMATEX m_format;
    DWORD m_bytesPerBuffer;
    HWAVEIN m_input = nullptr;
    HANDLE m_filled = nullptr;
    // Made once for the format: the device fills these in turn.
    std::vector<BYTE> m_memory;
    WAVEHDR m_headers[kBuffers] = {};
    int m_next = 0;
    LONGLONG m_bytesDelivered = 0;
    // Reference clock time of the first byte captured, once known.
    bool m_anchored = false;
    bool m_clocked = false;
    REFERENCE_TIME m_captureStart = 0;
    // The graph's clock as the last run found it; written before m_running.
    Microsoft::WRL::ComPtr<IReferenceClock> m_clock;
    std::atomic<bool> m_running{false};
    std::atomic<REFERENCE_TIME> m_runStart{0};
};
