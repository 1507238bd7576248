#pragma once

#include "client/recording/JpegFrameEncoder.h"
#include "client/recording/MotionJpegInputPin.h"
#include "client/recording/MotionJpegOutputPin.h"
#include "device/baseclasses/CBaseFilter.h"

#include <memory>

// A transform filter that compresses uncompressed RGB video to Motion JPEG,
// every frame a picture of its own, for recording into an AVI file. Not
// registered: the client creates it where it records.
class MotionJpegEncoder : public CBaseFilter
{
  public:
    static constexpr CLSID kClassId = {0x5b0e6f3a, 0x8c41, 0x4d2e, {0x9a, 0x17, 0x3e, 0x62, 0xc4, 0x0d, 0x71, 0xb8}};

    // A new encoder, handed out with a reference; quality from 0 to 1.
    static HRESULT Create(float quality, IBaseFilter** filter);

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
    MotionJpegOutputPin& output() { return *m_output; }

  private:
    explicit MotionJpegEncoder(float quality);

    CCritSec m_stateLock;
    CCritSec m_receiveLock;
    float m_quality;
    std::unique_ptr<MotionJpegInputPin> m_input;
    std::unique_ptr<MotionJpegOutputPin> m_output;
    std::unique_ptr<JpegFrameEncoder> m_pictures;
    CMediaType m_outputType;
};
