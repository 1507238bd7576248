#include "client/recording/MotionJpegEncoder.h"

#include "device/baseclasses/CAutoLock.h"

#include <amvideo.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <cstdlib>
#include <new>

using Microsoft::WRL::ComPtr;

namespace
{

// The streaming thread belongs to the upstream filter and may never have
// entered COM; the imaging component needs it. Entered once per thread and
// left with the thread.
void enterComOnStreamingThread()
{
    thread_local bool entered = false;
    if (!entered) {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        entered = true;
    }
}

} // namespace

HRESULT MotionJpegEncoder::Create(float quality, IBaseFilter** filter)
{
    if (filter == nullptr)
        return E_POINTER;
    *filter = nullptr;
    MotionJpegEncoder* encoder = new (std::nothrow) MotionJpegEncoder(quality);
    if (encoder == nullptr)
        return E_OUTOFMEMORY;
    const HRESULT hr = encoder->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(filter));
    if (FAILED(hr))
        delete encoder;
    return hr;
}

MotionJpegEncoder::MotionJpegEncoder(float quality)
    : CBaseFilter(NAME("Motion JPEG Encoder"), nullptr, &m_stateLock, kClassId), m_quality(quality),
      m_input(std::make_unique<MotionJpegInputPin>(*this, &m_stateLock)),
      m_output(std::make_unique<MotionJpegOutputPin>(*this, &m_stateLock))
{
}

CBasePin* MotionJpegEncoder::GetPin(int n)
{
    return n == 0 ? static_cast<CBasePin*>(m_input.get()) : n == 1 ? m_output.get() : nullptr;
}

HRESULT MotionJpegEncoder::inputTypeSet(const CMediaType& type)
{
    const auto* input = reinterpret_cast<const VIDEOINFOHEADER*>(type.Format());
    const BITMAPINFOHEADER& bitmap = input->bmiHeader;
    auto pictures = std::make_unique<JpegFrameEncoder>(bitmap.biWidth, bitmap.biHeight, bitmap.biBitCount, m_quality);

    CMediaType output(&MEDIATYPE_Video);
    output.SetSubtype(&MEDIASUBTYPE_MJPG);
    output.SetFormatType(&FORMAT_VideoInfo);
    output.SetVariableSize();
    output.SetTemporalCompression(FALSE);
    auto* format = reinterpret_cast<VIDEOINFOHEADER*>(output.AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    if (format == nullptr)
        return E_OUTOFMEMORY;
    *format = {};
    format->AvgTimePerFrame = input->AvgTimePerFrame;
    format->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    format->bmiHeader.biWidth = bitmap.biWidth;
    format->bmiHeader.biHeight = std::abs(bitmap.biHeight);
    format->bmiHeader.biPlanes = 1;
    format->bmiHeader.biBitCount = 24;
    format->bmiHeader.biCompression = MAKEFOURCC('M', 'J', 'P', 'G');
    format->bmiHeader.biSizeImage = static_cast<DWORD>(pictures->maximumPictureSize());
    if (input->AvgTimePerFrame > 0)
        format->dwBitRate = static_cast<DWORD>(
            std::min<LONGLONG>(MAXDWORD, 8LL * format->bmiHeader.biSizeImage * 10000000LL / input->AvgTimePerFrame));

    CAutoLock lock(&m_receiveLock);
    m_pictures = std::move(pictures);
    m_outputType = std::move(output);
    return S_OK;
}

void MotionJpegEncoder::inputDisconnected()
{
    CAutoLock lock(&m_receiveLock);
    m_pictures.reset();
    m_outputType.InitMediaType();
}

HRESULT MotionJpegEncoder::receive(IMediaSample* sample)
{
    CAutoLock lock(&m_receiveLock);
    if (!m_pictures)
        return VFW_E_NOT_CONNECTED;
    if (!m_output->IsConnected())
        return S_OK;
    BYTE* frame = nullptr;
    if (FAILED(sample->GetPointer(&frame)) || frame == nullptr)
        return E_POINTER;
    const long length = sample->GetActualDataLength();
    if (length <= 0)
        return S_OK;

    REFERENCE_TIME start = 0, stop = 0;
    const HRESULT timed = sample->GetTime(&start, &stop);
    ComPtr<IMediaSample> picture;
    HRESULT hr = m_output->GetDeliveryBuffer(&picture, nullptr, nullptr, 0);
    if (FAILED(hr))
        return hr;
    BYTE* target = nullptr;
    if (FAILED(picture->GetPointer(&target)) || target == nullptr)
        return E_POINTER;

    enterComOnStreamingThread();
    const size_t written =
        m_pictures->encode(frame, static_cast<size_t>(length), target, static_cast<size_t>(picture->GetSize()));
    // A frame that cannot be encoded is dropped; the stream goes on.
    if (written == 0)
        return S_OK;
    picture->SetActualDataLength(static_cast<long>(written));
    picture->SetSyncPoint(TRUE);
    picture->SetPreroll(FALSE);
    picture->SetDiscontinuity(sample->IsDiscontinuity() == S_OK);
    if (timed == S_OK)
        picture->SetTime(&start, &stop);
    else if (timed == VFW_S_NO_STOP_TIME)
        picture->SetTime(&start, nullptr);
    return m_output->Deliver(picture.Get());
}
