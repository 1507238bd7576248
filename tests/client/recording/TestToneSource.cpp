/*
 * Builds a DirectShow source filter with a single output pin that plays a fixed 100 ms block of
 * tone. Create makes the filter, lets a TonePin add itself to it and hands out IBaseFilter. Once
 * the graph streams, the pin's worker thread calls FillBuffer again and again. Each call waits
 * until the filter's stream time has passed the end of the next buffer, copies the block in,
 * stamps it from lead onward and counts it in m_buffersDelivered. Run raises the flag those waits
 * need, and OnThreadCreate clears it and the buffer index whenever a worker thread starts.
 */
#include "tests/client/recording/TestToneSource.h"

#include <mmreg.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <cstring>
#include <new>
#include <vector>

namespace
{

class TonePin : public CSourceStream
{
  public:
    TonePin(HRESULT* phr, TestToneSource* filter, REFERENCE_TIME lead)
        : CSourceStream(NAME("Test tone"), phr, filter, L"Out"), m_source(*filter), m_lead(lead)
    {
        m_format.wFormatTag = WAVE_FORMAT_PCM;
        m_format.nChannels = 2;
        m_format.nSamplesPerSec = 44100;
        m_format.wBitsPerSample = 16;
        m_format.nBlockAlign = 4;
        // Four bytes a frame (two 16-bit channels) times 44100 frames gives 176400 bytes a second;
        // a tenth of that, 17640 bytes or 4410 frames, sizes the block below.
        m_format.nAvgBytesPerSec = 44100 * 4;
        // A square wave of 441 Hz, the same in every buffer.
        m_tone.resize(m_format.nAvgBytesPerSec / 10);
        auto* samples = reinterpret_cast<short*>(m_tone.data());
        // Samples alternate left, right, so i / 2 is the frame index and both channels carry the
        // same value; frames 0 to 49 of each 100 are high and 50 to 99 low.
        for (size_t i = 0; i < m_tone.size() / 2; ++i)
            samples[i] = (i / 2) % 100 < 50 ? 8000 : -8000;
    }

    HRESULT GetMediaType(int iPosition, CMediaType* pmt) override
    {
        if (pmt == nullptr)
            return E_POINTER;
        // Only one format is offered: position 0 describes it, a negative position is an error and
        // any higher one ends the enumeration.
        if (iPosition != 0)
            return iPosition < 0 ? E_INVALIDARG : VFW_S_NO_MORE_ITEMS;
        pmt->InitMediaType();
        pmt->SetType(&MEDIATYPE_Audio);
        pmt->SetSubtype(&MEDIASUBTYPE_PCM);
        pmt->SetFormatType(&FORMAT_WaveFormatEx);
        pmt->SetSampleSize(m_format.nBlockAlign);
        return pmt->SetFormat(reinterpret_cast<const BYTE*>(&m_format), sizeof(m_format)) ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT CheckMediaType(const CMediaType* pmt) override
    {
        // Only the major type is compared, so any audio type passes here.
        return pmt && pmt->majortype == MEDIATYPE_Audio ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest) override
    {
        pRequest->cBuffers = 4;
        pRequest->cbBuffer = static_cast<long>(m_tone.size());
        pRequest->cbAlign = 1;
        ALLOCATOR_PROPERTIES actual = {};
        const HRESULT hr = pAlloc->SetProperties(pRequest, &actual);
        // A grant smaller than one block fails, as FillBuffer copies the whole block into each
        // sample.
        return FAILED(hr) ? hr : actual.cbBuffer < pRequest->cbBuffer ? E_FAIL : S_OK;
    }
    HRESULT Run(REFERENCE_TIME tStart) override
    {
        // Raised before the base class runs so that the wait in FillBuffer starts reading stream
        // time.
        m_running = true;
        return CSourceStream::Run(tStart);
    }
    HRESULT OnThreadCreate() override
    {
        // Reset at each worker start, so a restarted stream begins again at buffer 0 and at lead.
        m_running = false;
        m_next = 0;
        return S_OK;
    }
    HRESULT FillBuffer(IMediaSample* sample) override
    {
        // BufferDuration is 1000000 units of 100 ns, 100 ms. With lead -500000, buffer 0 spans
        // -500000 to 500000 and buffer 1 spans 500000 to 1500000.
        REFERENCE_TIME start = m_lead + m_next * TestToneSource::BufferDuration;
        REFERENCE_TIME stop = start + TestToneSource::BufferDuration;
        // Delivered once recorded. A graph paused and never run ends the
        // stream after a while; a running one reaches every buffer's end.
        for (int waits = 0;; ++waits) {
            CRefTime now;
            if (m_running && m_pFilter->StreamTime(now) == S_OK && static_cast<REFERENCE_TIME>(now) >= stop)
                break;
            // About 400 waits of 5 ms, some 2 s, before S_FALSE tells the base class to end the
            // stream; once running, the loop leaves only by reaching stop.
            if (!m_running && waits > 400)
                return S_FALSE;
            Sleep(5);
        }
        BYTE* data = nullptr;
        if (FAILED(sample->GetPointer(&data)) || sample->GetSize() < static_cast<long>(m_tone.size()))
            return E_UNEXPECTED;
        std::memcpy(data, m_tone.data(), m_tone.size());
        sample->SetActualDataLength(static_cast<long>(m_tone.size()));
        sample->SetTime(&start, &stop);
        ++m_next;
        // Counted here, before the base class delivers the sample; the atomic lets a test read it
        // from its own thread.
        ++m_source.m_buffersDelivered;
        return S_OK;
    }

  private:
    TestToneSource& m_source;
    REFERENCE_TIME m_lead;
    WAVEFORMATEX m_format = {};
    std::vector<BYTE> m_tone;
    std::atomic<bool> m_running{false};
    LONGLONG m_next = 0;
};

} // namespace

HRESULT TestToneSource::Create(REFERENCE_TIME lead, IBaseFilter** filter)
{
    if (filter == nullptr)
        return E_POINTER;
    *filter = nullptr;
    HRESULT hr = S_OK;
    // The constructor reports through hr, so a filter that exists may still have failed.
    auto* source = new (std::nothrow) TestToneSource(&hr);
    if (source == nullptr)
        return E_OUTOFMEMORY;
    // The pin adds itself to the filter, which deletes it.
    if (SUCCEEDED(hr) && new (std::nothrow) TonePin(&hr, source, lead) == nullptr)
        hr = E_OUTOFMEMORY;
    if (SUCCEEDED(hr))
        hr = source->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(filter));
    if (FAILED(hr))
        delete source;
    return hr;
}

TestToneSource::TestToneSource(HRESULT* phr) : CSource(NAME("Test tone source"), nullptr, CLSID_NULL, phr)
{
}
