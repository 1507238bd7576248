#pragma once

#include "client/recording/FrameQueue.h"
#include "client/recording/JpegFrameEncoder.h"
#include "client/recording/MotionJpegInputPin.h"
#include "client/recording/MotionJpegOutputPin.h"
#include "common/UniqueHandle.h"
#include "device/baseclasses/CBaseFilter.h"

#include <atomic>
#include <cstdint>
#include <memory>

// A transform filter that compresses uncompressed RGB video to Motion JPEG,
// every frame a picture of its own, for recording into an AVI file. Frames
// wait in a small queue and are encoded and delivered on a worker thread of
// the filter's own, so that a slow picture never holds up the source's
// streaming thread (and with it the preview); when the queue is full the
// oldest frame is dropped and counted. Not registered: the client creates it
// where it records.
class MotionJpegEncoder : public CBaseFilter
{
  public:
    static constexpr CLSID kClassId = {0x5b0e6f3a, 0x8c41, 0x4d2e, {0x9a, 0x17, 0x3e, 0x62, 0xc4, 0x0d, 0x71, 0xb8}};

    // A new encoder, handed out with a reference; quality from 0 to 1.
    static HRESULT Create(float quality, IBaseFilter** filter);
    ~MotionJpegEncoder() override;

    // Frames the queue holds for a format: about kQueuedTime of them, at
    // least kSmallestQueue, at most kLargestQueue and kQueueBytes.
    static constexpr REFERENCE_TIME kQueuedTime = 5000000;
    static constexpr size_t kSmallestQueue = 4;
    static constexpr size_t kLargestQueue = 16;
    static constexpr size_t kQueueBytes = 64u << 20;
    static size_t queuedFrames(REFERENCE_TIME frameDuration, size_t frameBytes);

    // IMediaFilter
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;

    int GetPinCount() override { return 2; }
    CBasePin* GetPin(int n) override;

    // Takes effect with the next input connection.
    void setQuality(float quality) { m_quality = quality; }

    // For the pins.
    HRESULT inputTypeSet(const CMediaType& type);
    void inputDisconnected();
    bool inputConnected() const { return m_input->IsConnected(); }
    const CMediaType& outputType() const { return m_outputType; }
    size_t maximumPictureSize() const { return m_pictures ? m_pictures->maximumPictureSize() : 0; }
    HRESULT receive(IMediaSample* sample);
    // Waits, up to `timeoutMs`, until the queued frames are delivered.
    void drain(DWORD timeoutMs);
    void discardQueued();
    MotionJpegOutputPin& output() { return *m_output; }

    // Frames the queue dropped during the last run, and frames delivered.
    uint64_t droppedFrames() const { return m_queue ? m_queue->dropped() : 0; }
    uint64_t deliveredFrames() const { return m_delivered; }

  private:
    explicit MotionJpegEncoder(float quality);
    static DWORD WINAPI workerEntry(LPVOID encoder);
    void work();
    void encodeAndDeliver(const FrameQueue::Frame& frame);
    void stopWorker();

    CCritSec m_stateLock;
    CCritSec m_receiveLock;
    float m_quality;
    std::unique_ptr<MotionJpegInputPin> m_input;
    std::unique_ptr<MotionJpegOutputPin> m_output;
    std::unique_ptr<JpegFrameEncoder> m_pictures;
    std::unique_ptr<FrameQueue> m_queue;
    CMediaType m_outputType;
    UniqueHandle m_worker;
    std::atomic<bool> m_stopping{false};
    std::atomic<uint64_t> m_delivered{0};
};
