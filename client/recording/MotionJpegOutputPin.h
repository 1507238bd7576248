#pragma once

#include "device/baseclasses/CBaseOutputPin.h"

class MotionJpegEncoder;

// The encoder's output: Motion JPEG video of the input's size, one picture
// per sample, offered once the input is connected.
class MotionJpegOutputPin : public CBaseOutputPin
{
  public:
    MotionJpegOutputPin(MotionJpegEncoder& filter, CCritSec* lock);

    HRESULT CheckConnect(IPin* pPin) override;
    HRESULT CheckMediaType(const CMediaType* pmt) override;
    HRESULT GetMediaType(int iPosition, CMediaType* pMediaType) override;
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* ppropInputRequest) override;

  private:
    MotionJpegEncoder& m_encoder;
};
