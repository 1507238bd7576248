#pragma once

#include "device/baseclasses/CSource.h"
#include "device/baseclasses/CSourceStream.h"

#include <atomic>

// A test audio source: 16-bit stereo PCM at 44.1 kHz, a tone in buffers of
// 100 ms, each delivered once the stream time has passed its end (as a
// capture device delivers what it recorded). The first buffer starts at
// `lead` in stream time, so the audio begins before or after the run.
class TestToneSource : public CSource
{
  public:
    static constexpr REFERENCE_TIME BufferDuration = 1000000;

    // A new source, handed out with a reference.
    static HRESULT Create(REFERENCE_TIME lead, IBaseFilter** filter);

    std::atomic<long> m_buffersDelivered{0};

  private:
    explicit TestToneSource(HRESULT* phr);
};
