#pragma once

#include "client/recording/StreamInputPin.h"

class AviFileWriter;

// An input of the AVI writer: video in a VIDEOINFOHEADER (any compression)
// or PCM audio in a WAVEFORMATEX. Every sample becomes one chunk of the file.
class AviWriterInputPin : public StreamInputPin
{
  public:
    AviWriterInputPin(AviFileWriter& filter, CCritSec* lock, LPCWSTR name);

    HRESULT CheckMediaType(const CMediaType* pmt) override;

  protected:
    HRESULT receiveSample(IMediaSample* sample) override;

  private:
    AviFileWriter& m_writer;
};
