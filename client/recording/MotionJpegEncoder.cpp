/*
 * Implements the Motion JPEG filter's life cycle. inputTypeSet builds the JPEG encoder, frame
 * queue and output type for each input connection; Pause starts the worker thread from Stopped and
 * Stop ends it. On the streaming thread, receive copies each sample into the queue and returns.
 * The worker pops frames, encodes them into output pin buffers and delivers them. m_stateLock is
 * held across state changes, and m_receiveLock while receive uses the encoder and queue or they
 * are swapped.
 */
#include "client/recording/MotionJpegEncoder.h"

#include "device/baseclasses/CAutoLock.h"

#include <amvideo.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

using Microsoft::WRL::ComPtr;

size_t MotionJpegEncoder::queuedFrames(REFERENCE_TIME frameDuration, size_t frameBytes)
{
    // Half a second of frames rides out a stall of the worker on a busy
    // machine, within a bound on memory.
    size_t frames = kSmallestQueue;
    if (frameDuration > 0)
        frames = static_cast<size_t>((kQueuedTime + frameDuration / 2) / frameDuration);
    frames = std::clamp(frames, kSmallestQueue, kLargestQueue);
    if (frameBytes > 0)
        frames = std::min(frames, std::max<size_t>(2, kQueueBytes / frameBytes));
    return frames;
}

HRESULT MotionJpegEncoder::Create(float quality, IBaseFilter** filter)
{
    if (filter == nullptr)
        return E_POINTER;
    *filter = nullptr;
    MotionJpegEncoder* encoder = new (std::nothrow) MotionJpegEncoder(quality);
    if (encoder == nullptr)
        return E_OUTOFMEMORY;
    // On success the caller's reference keeps the filter alive; on failure nothing refers to it,
    // so it is deleted here.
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

MotionJpegEncoder::~MotionJpegEncoder()
{
    // A graph stops its filters before it lets them go; a filter released
    // while running still ends its worker before its members go.
    stopWorker();
}

CBasePin* MotionJpegEncoder::GetPin(int n)
{
    return n == 0 ? static_cast<CBasePin*>(m_input.get()) : n == 1 ? m_output.get() : nullptr;
}

HRESULT MotionJpegEncoder::inputTypeSet(const CMediaType& type)
{
    const auto* input = reinterpret_cast<const VIDEOINFOHEADER*>(type.Format());
    const BITMAPINFOHEADER& bitmap = input->bmiHeader;
    // The new encoder, output type and queue are built before the lock is taken, so receive is
    // held up only by the swap at the end.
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
    // The pictures are written top-down, so the output height is the absolute input height.
    format->bmiHeader.biHeight = std::abs(bitmap.biHeight);
    format->bmiHeader.biPlanes = 1;
    format->bmiHeader.biBitCount = 24;
    format->bmiHeader.biCompression = MAKEFOURCC('M', 'J', 'P', 'G');
    format->bmiHeader.biSizeImage = static_cast<DWORD>(pictures->maximumPictureSize());
    // The bit rate comes from the largest picture, 8 × biSizeImage bits per frame at 10^7 /
    // AvgTimePerFrame frames per second, capped at MAXDWORD. For 640×480 that is 921600 + 4096
    // bytes, about 222 Mbit/s at 333333 units per frame.
    if (input->AvgTimePerFrame > 0)
        format->dwBitRate = static_cast<DWORD>(
            std::min<LONGLONG>(MAXDWORD, 8LL * format->bmiHeader.biSizeImage * 10000000LL / input->AvgTimePerFrame));

    auto queue = std::make_unique<FrameQueue>(queuedFrames(input->AvgTimePerFrame, pictures->frameSize()),
                                              pictures->frameSize());
    CAutoLock lock(&m_receiveLock);
    m_pictures = std::move(pictures);
    m_queue = std::move(queue);
    m_outputType = std::move(output);
    return S_OK;
}

void MotionJpegEncoder::inputDisconnected()
{
    CAutoLock lock(&m_receiveLock);
    m_pictures.reset();
    m_queue.reset();
    m_outputType.InitMediaType();
}

STDMETHODIMP MotionJpegEncoder::Pause()
{
    CAutoLock lock(&m_stateLock);
    // The worker starts only when leaving Stopped with a queue and no worker. The queue is
    // cleared, reopened after the previous stop's close, and has its counts reset first, so each
    // run starts with no stale frames.
    if (IsStopped() && m_queue && !m_worker) {
        m_queue->clear();
        m_queue->reopen();
        m_queue->resetCounts();
        m_delivered = 0;
        m_stopping = false;
        m_worker.reset(CreateThread(nullptr, 0, &MotionJpegEncoder::workerEntry, this, 0, nullptr));
        if (!m_worker)
            return HRESULT_FROM_WIN32(GetLastError());
    }
    return CBaseFilter::Pause();
}

STDMETHODIMP MotionJpegEncoder::Stop()
{
    CAutoLock lock(&m_stateLock);
    // This is read before stopWorker resets the handle, so the summary is printed only when a run
    // actually ended.
    const bool wasRunning = static_cast<bool>(m_worker);
    stopWorker();
    if (wasRunning && m_queue) {
        char line[128];
        std::snprintf(line, sizeof(line), "Motion JPEG encoder: %llu frames delivered, %llu dropped by the queue\n",
                      static_cast<unsigned long long>(m_delivered.load()),
                      static_cast<unsigned long long>(m_queue->dropped()));
        OutputDebugStringA(line);
    }
    return CBaseFilter::Stop();
}

void MotionJpegEncoder::stopWorker()
{
    if (!m_worker)
        return;
    // m_stopping ends the worker's loop, and closing the queue sets its event, so a pop waiting up
    // to 100 ms returns at once instead of at its timeout.
    m_stopping = true;
    if (m_queue)
        m_queue->close();
    WaitForSingleObject(m_worker.get(), INFINITE);
    m_worker.reset();
}

DWORD WINAPI MotionJpegEncoder::workerEntry(LPVOID encoder)
{
    static_cast<MotionJpegEncoder*>(encoder)->work();
    return 0;
}

void MotionJpegEncoder::work()
{
    // The imaging component needs COM on the thread that encodes.
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // One buffer serves the whole run; pop swaps it with slot buffers, so frames need no
    // allocation.
    FrameQueue::Frame frame = m_queue->emptyFrame();
    while (!m_stopping) {
        // The 100 ms timeout lets the loop see m_stopping even when no frame comes. done() follows
        // delivery, so pending() still counts the frame being encoded.
        if (m_queue->pop(frame, 100)) {
            encodeAndDeliver(frame);
            m_queue->done();
        }
    }
    if (SUCCEEDED(com))
        CoUninitialize();
}

void MotionJpegEncoder::drain(DWORD timeoutMs)
{
    // Polls every 5 ms until the deadline; without a worker or queue it returns at once.
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    while (m_worker && m_queue && m_queue->pending() > 0 && GetTickCount64() < deadline)
        Sleep(5);
}

void MotionJpegEncoder::discardQueued()
{
    if (m_queue)
        m_queue->clear();
}

HRESULT MotionJpegEncoder::receive(IMediaSample* sample)
{
    CAutoLock lock(&m_receiveLock);
    if (!m_pictures || !m_queue)
        return VFW_E_NOT_CONNECTED;
    // With the output unconnected, samples are accepted and discarded, so the source keeps
    // streaming.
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
    // VFW_S_NO_STOP_TIME gives a valid start with no stop, so only the start is passed; any other
    // result except S_OK passes no times.
    m_queue->push(frame, static_cast<size_t>(length), timed == S_OK || timed == VFW_S_NO_STOP_TIME ? &start : nullptr,
                  timed == S_OK ? &stop : nullptr, sample->IsDiscontinuity() == S_OK);
    return S_OK;
}

void MotionJpegEncoder::encodeAndDeliver(const FrameQueue::Frame& frame)
{
    // A frame shorter than the format's is not a whole picture.
    if (frame.length < m_pictures->frameSize())
        return;
    ComPtr<IMediaSample> picture;
    // The buffer comes from the output pin's allocator; failing to get one drops the frame.
    if (FAILED(m_output->GetDeliveryBuffer(&picture, nullptr, nullptr, 0)))
        return;
    BYTE* target = nullptr;
    if (FAILED(picture->GetPointer(&target)) || target == nullptr)
        return;
    // The picture must fit the output buffer's whole size, or encode returns 0.
    const size_t written =
        m_pictures->encode(frame.data.data(), frame.length, target, static_cast<size_t>(picture->GetSize()));
    // A frame that cannot be encoded is dropped; the stream goes on.
    if (written == 0)
        return;
    picture->SetActualDataLength(static_cast<long>(written));
    // Each picture is a key frame, since every JPEG stands alone.
    picture->SetSyncPoint(TRUE);
    picture->SetPreroll(FALSE);
    picture->SetDiscontinuity(frame.discontinuity);
    REFERENCE_TIME start = frame.start, stop = frame.stop;
    // Times are set only when the input sample had a start, and a stop only together with it.
    if (frame.hasStart)
        picture->SetTime(&start, frame.hasStop ? &stop : nullptr);
    // Only S_OK deliveries are counted; S_FALSE, by which downstream asks to stop, is not.
    if (m_output->Deliver(picture.Get()) == S_OK)
        ++m_delivered;
}
