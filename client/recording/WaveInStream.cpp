#include "client/recording/WaveInStream.h"

#include "device/baseclasses/CSource.h"

#include <mmreg.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <cstring>

WaveInStream::WaveInStream(HRESULT* phr, CSource* filter, UINT device)
    : CSourceStream(NAME("Wave input"), phr, filter, L"Capture"), m_device(device), m_format{}
{
    m_format.wFormatTag = WAVE_FORMAT_PCM;
    m_format.nChannels = 2;
    m_format.nSamplesPerSec = 44100;
    m_format.wBitsPerSample = 16;
    m_format.nBlockAlign = static_cast<WORD>(m_format.nChannels * m_format.wBitsPerSample / 8);
    m_format.nAvgBytesPerSec = m_format.nSamplesPerSec * m_format.nBlockAlign;
    m_bytesPerBuffer = m_format.nAvgBytesPerSec / 10;
}

WaveInStream::~WaveInStream()
{
    closeDevice();
}

HRESULT WaveInStream::GetMediaType(int iPosition, CMediaType* pMediaType)
{
    if (pMediaType == nullptr)
        return E_POINTER;
    if (iPosition < 0)
        return E_INVALIDARG;
    if (iPosition > 0)
        return VFW_S_NO_MORE_ITEMS;
    pMediaType->InitMediaType();
    pMediaType->SetType(&MEDIATYPE_Audio);
    pMediaType->SetSubtype(&MEDIASUBTYPE_PCM);
    pMediaType->SetFormatType(&FORMAT_WaveFormatEx);
    pMediaType->SetSampleSize(m_format.nBlockAlign);
    pMediaType->SetTemporalCompression(FALSE);
    return pMediaType->SetFormat(reinterpret_cast<const BYTE*>(&m_format), sizeof(m_format)) ? S_OK : E_OUTOFMEMORY;
}

HRESULT WaveInStream::CheckMediaType(const CMediaType* pmt)
{
    if (pmt == nullptr)
        return E_POINTER;
    CMediaType ours;
    const HRESULT hr = GetMediaType(0, &ours);
    if (FAILED(hr))
        return hr;
    return *pmt == ours ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT WaveInStream::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* ppropInputRequest)
{
    if (pAlloc == nullptr || ppropInputRequest == nullptr)
        return E_POINTER;
    ALLOCATOR_PROPERTIES request = *ppropInputRequest;
    request.cBuffers = request.cBuffers < 4 ? 4 : request.cBuffers;
    request.cbBuffer =
        request.cbBuffer < static_cast<long>(m_bytesPerBuffer) ? static_cast<long>(m_bytesPerBuffer) : request.cbBuffer;
    request.cbAlign = request.cbAlign < 1 ? 1 : request.cbAlign;
    ALLOCATOR_PROPERTIES actual = {};
    const HRESULT hr = pAlloc->SetProperties(&request, &actual);
    if (FAILED(hr))
        return hr;
    return actual.cbBuffer < static_cast<long>(m_bytesPerBuffer) ? E_FAIL : S_OK;
}

HRESULT WaveInStream::OnThreadCreate()
{
    m_filled = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (m_filled == nullptr)
        return HRESULT_FROM_WIN32(GetLastError());
    const MMRESULT opened =
        waveInOpen(&m_input, m_device, &m_format, reinterpret_cast<DWORD_PTR>(m_filled), 0, CALLBACK_EVENT);
    if (opened != MMSYSERR_NOERROR) {
        m_input = nullptr;
        return E_FAIL;
    }
    m_memory.assign(static_cast<size_t>(m_bytesPerBuffer) * kBuffers, 0);
    for (int i = 0; i < kBuffers; ++i) {
        WAVEHDR& header = m_headers[i];
        header = {};
        header.lpData = reinterpret_cast<LPSTR>(m_memory.data() + static_cast<size_t>(i) * m_bytesPerBuffer);
        header.dwBufferLength = m_bytesPerBuffer;
        if (waveInPrepareHeader(m_input, &header, sizeof(header)) != MMSYSERR_NOERROR ||
            waveInAddBuffer(m_input, &header, sizeof(header)) != MMSYSERR_NOERROR)
            return E_FAIL;
    }
    m_next = 0;
    m_bytesDelivered = 0;
    m_anchored = false;
    m_clocked = false;
    m_running = false;
    return waveInStart(m_input) == MMSYSERR_NOERROR ? S_OK : E_FAIL;
}

HRESULT WaveInStream::Run(REFERENCE_TIME tStart)
{
    // Taken here, on the thread that runs the graph: the streaming thread
    // must not call into the graph, which may be waiting for it in a stop.
    m_clock = graphClock();
    m_runStart = tStart;
    m_running = true;
    return CSourceStream::Run(tStart);
}

HRESULT WaveInStream::OnThreadDestroy()
{
    closeDevice();
    return S_OK;
}

void WaveInStream::closeDevice()
{
    if (m_input) {
        waveInReset(m_input);
        for (WAVEHDR& header : m_headers)
            if (header.dwFlags & WHDR_PREPARED)
                waveInUnprepareHeader(m_input, &header, sizeof(header));
        waveInClose(m_input);
        m_input = nullptr;
    }
    if (m_filled) {
        CloseHandle(m_filled);
        m_filled = nullptr;
    }
}

Microsoft::WRL::ComPtr<IReferenceClock> WaveInStream::graphClock() const
{
    // A filter added to a graph that already has its clock is not always
    // given it; the graph's own is the same clock.
    Microsoft::WRL::ComPtr<IReferenceClock> clock;
    if (m_pFilter->GetSyncSource(&clock) == S_OK && clock)
        return clock;
    Microsoft::WRL::ComPtr<IMediaFilter> graph;
    IFilterGraph* filterGraph = m_pFilter->GetFilterGraph();
    if (filterGraph &&
        SUCCEEDED(filterGraph->QueryInterface(IID_IMediaFilter, reinterpret_cast<void**>(graph.GetAddressOf()))))
        graph->GetSyncSource(clock.ReleaseAndGetAddressOf());
    return clock;
}

HRESULT WaveInStream::FillBuffer(IMediaSample* pSamp)
{
    if (pSamp == nullptr || m_input == nullptr)
        return E_UNEXPECTED;
    WAVEHDR& header = m_headers[m_next];
    // The device fills the buffers in the order they were added, one every
    // 100 ms once it runs (its start may take seconds on a busy machine); a
    // stop waits for that. A device that delivers nothing for ten seconds has
    // ended the stream.
    for (int waits = 0; !(header.dwFlags & WHDR_DONE); ++waits) {
        if (waits == 200)
            return S_FALSE;
        WaitForSingleObject(m_filled, 50);
    }
    BYTE* target = nullptr;
    if (FAILED(pSamp->GetPointer(&target)) || target == nullptr)
        return E_POINTER;
    const long length = static_cast<long>(header.dwBytesRecorded) < pSamp->GetSize()
                            ? static_cast<long>(header.dwBytesRecorded)
                            : pSamp->GetSize();
    std::memcpy(target, header.lpData, static_cast<size_t>(length));
    pSamp->SetActualDataLength(length);
    const REFERENCE_TIME capturedBefore = m_bytesDelivered * 10000000LL / m_format.nAvgBytesPerSec;
    m_bytesDelivered += length;
    const REFERENCE_TIME capturedAfter = m_bytesDelivered * 10000000LL / m_format.nAvgBytesPerSec;
    // The device's start may take a second or more: its bytes are dated from
    // the first buffer found full while the graph runs, as captured up to
    // that moment. Buffers found while paused have no stream time yet; the
    // graph's clock is known only once it runs.
    if (m_running && !m_anchored) {
        m_anchored = true;
        REFERENCE_TIME now = 0;
        if (m_clock && SUCCEEDED(m_clock->GetTime(&now))) {
            m_clocked = true;
            m_captureStart = now - capturedAfter;
        }
    }
    if (!m_running) {
        pSamp->SetTime(nullptr, nullptr);
    } else {
        // Without a clock the bytes' own times are all there is.
        const REFERENCE_TIME shift = m_clocked ? m_captureStart - m_runStart : 0;
        REFERENCE_TIME start = capturedBefore + shift;
        REFERENCE_TIME stop = capturedAfter + shift;
        pSamp->SetTime(&start, &stop);
    }
    pSamp->SetSyncPoint(TRUE);

    // Back to the device for the next round.
    header.dwFlags &= ~WHDR_DONE;
    header.dwBytesRecorded = 0;
    waveInAddBuffer(m_input, &header, sizeof(header));
    m_next = (m_next + 1) % kBuffers;
    return S_OK;
}
