#pragma once

#include "client/recording/StreamInputPin.h"

class MotionJpegEncoder;

// The encoder's input: uncompressed bottom-up RGB video (32, 24 or 16 bits)
// in a VIDEOINFOHEADER. Samples are queued for the encoder's worker; the
// caller's streaming thread never waits for a picture.
class MotionJpegInputPin : public StreamInputPin
{
  public:
    MotionJpegInputPin(MotionJpegEncoder& filter, CCritSec* lock);

    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT SetMediaType(const CMediaType* pmt) override;
    HRESULT BreakConnect() override;
    STDMETHODIMP ReceiveCanBlock() override;

  protected:
    HRESULT receiveSample(IMediaSample* sample) override;
    void streamEnded() override;
    void flushBegan() override;
    void flushEnded() override;
    void segmentStarted(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

  private:
    static constexpr DWORD kDrainMilliseconds = 5000;
    MotionJpegEncoder& m_encoder;
};
