/*
 * Accepts uncompressed RGB video for the Motion JPEG encoder and passes stream events on to it.
 * Media type checks and connection changes go to the encoder, and samples go to its queue through
 * receiveSample. End of stream, flushes and new segments are relayed to the encoder's output pin,
 * after the queue is drained or discarded where that is needed.
 */
#include "client/recording/MotionJpegInputPin.h"

#include "client/recording/MotionJpegEncoder.h"

#include <amvideo.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <cstdlib>

MotionJpegInputPin::MotionJpegInputPin(MotionJpegEncoder& filter, CCritSec* lock)
    : StreamInputPin(NAME("Motion JPEG input"), &filter, lock, L"Input"), m_encoder(filter)
{
}

HRESULT MotionJpegInputPin::CheckMediaType(const CMediaType* pmt)
{
    if (pmt == nullptr)
        return E_POINTER;
    if (pmt->majortype != MEDIATYPE_Video || pmt->formattype != FORMAT_VideoInfo || pmt->pbFormat == nullptr ||
        pmt->cbFormat < sizeof(VIDEOINFOHEADER))
        return VFW_E_TYPE_NOT_ACCEPTED;
    const BITMAPINFOHEADER& bitmap = reinterpret_cast<const VIDEOINFOHEADER*>(pmt->pbFormat)->bmiHeader;
    const bool rgb32 = pmt->subtype == MEDIASUBTYPE_RGB32 && bitmap.biBitCount == 32 && bitmap.biCompression == BI_RGB;
    const bool rgb24 = pmt->subtype == MEDIASUBTYPE_RGB24 && bitmap.biBitCount == 24 && bitmap.biCompression == BI_RGB;
    const bool rgb565 = pmt->subtype == MEDIASUBTYPE_RGB565 && bitmap.biBitCount == 16 &&
                        (bitmap.biCompression == BI_BITFIELDS || bitmap.biCompression == BI_RGB);
    // Each format must match its subtype, bit count and compression, and the JPEG encoder must
    // also accept the width, height and depth. 16-bit video may be described with either bit
    // fields or plain RGB.
    if (!(rgb32 || rgb24 || rgb565) || !JpegFrameEncoder::accepts(bitmap.biWidth, bitmap.biHeight, bitmap.biBitCount))
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT MotionJpegInputPin::SetMediaType(const CMediaType* pmt)
{
    // The base stores the type first, so the encoder is told only of a type the pin now holds.
    HRESULT hr = CBasePin::SetMediaType(pmt);
    if (FAILED(hr))
        return hr;
    return m_encoder.inputTypeSet(*pmt);
}

HRESULT MotionJpegInputPin::BreakConnect()
{
    // The encoder learns of the disconnect before the base pin releases the allocator.
    m_encoder.inputDisconnected();
    return StreamInputPin::BreakConnect();
}

HRESULT MotionJpegInputPin::receiveSample(IMediaSample* sample)
{
    return m_encoder.receive(sample);
}

STDMETHODIMP MotionJpegInputPin::ReceiveCanBlock()
{
    // A sample is only queued here.
    return S_FALSE;
}

void MotionJpegInputPin::streamEnded()
{
    // The end follows the frames still queued.
    m_encoder.drain(kDrainMilliseconds);
    m_encoder.output().DeliverEndOfStream();
}

void MotionJpegInputPin::flushBegan()
{
    m_encoder.discardQueued();
    m_encoder.output().DeliverBeginFlush();
}

void MotionJpegInputPin::flushEnded()
{
    m_encoder.output().DeliverEndFlush();
}

void MotionJpegInputPin::segmentStarted(REFERENCE_TIME start, REFERENCE_TIME stop, double rate)
{
    m_encoder.output().DeliverNewSegment(start, stop, rate);
}
