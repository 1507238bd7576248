/*
 * Implements a test source filter whose one output pin streams frames of a single solid colour.
 * The pin offers four uncompressed RGB video types built by SizeAndDepth and accepts only an exact
 * match of one of them. It sizes allocator buffers from the current type in m_mt, and fills each
 * sample pixel by pixel after sleeping one frame's duration. Once Run has recorded a nonzero start
 * time, samples are stamped with the filter's stream time. Public atomic fields let tests set the
 * colour, the buffer count and an early result, and count frames and thread starts; the filter
 * saves the colour as four raw bytes through IPersistStream.
 */
#include "SolidColourSource.h"

#include "device/baseclasses/CAutoLock.h"
#include "device/baseclasses/MediaTypeHelpers.h"

#include <amvideo.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <cstring>
#include <new>

// Class ID under which the factory table and the registration functions create this filter.
const CLSID CLSID_SolidColourSource = {0x9a890792, 0x7550, 0x4689, {0x8b, 0x0f, 0x64, 0x9a, 0x2e, 0x05, 0x78, 0xb5}};

// The constructor increments this and the destructor decrements it, so a test can see how many
// filters are still alive.
std::atomic<long> SolidColourSource::s_live{0};

// Even positions give 320x240 and odd ones 160x120; positions below 2 give 32 bits and the others
// 24. For example, position 3 gives 160x120 at 24 bits.
void SolidColourPin::SizeAndDepth(int position, LONG& width, LONG& height, WORD& bits)
{
    width = (position % 2 == 0) ? 320 : 160;
    height = (position % 2 == 0) ? 240 : 120;
    bits = position < 2 ? 32 : 24;
}

SolidColourPin::SolidColourPin(HRESULT* phr, SolidColourSource* filter)
    : CSourceStream(NAME("Solid colour pin"), phr, filter, L"Out")
{
    // Starts with type 0, so the pin has a format before any connection sets one; DecideBufferSize
    // and FillBuffer read m_mt.
    CMediaType initial;
    if (SUCCEEDED(GetMediaType(0, &initial)))
        m_mt = initial;
}

STDMETHODIMP SolidColourPin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    // Only IAMLatency is added here; every other interface is looked up by the base stream.
    if (riid == IID_IAMLatency)
        return GetInterface(static_cast<IAMLatency*>(this), ppv);
    return CSourceStream::NonDelegatingQueryInterface(riid, ppv);
}

STDMETHODIMP SolidColourPin::GetLatency(REFERENCE_TIME* prtLatency)
{
    if (!prtLatency)
        return E_POINTER;
    *prtLatency = FrameDuration;
    return S_OK;
}

// A negative position is an error. Positions from TypeCount on return VFW_S_NO_MORE_ITEMS, which
// is a success code that ends enumeration, not a failure.
HRESULT SolidColourPin::GetMediaType(int iPosition, CMediaType* pmt)
{
    if (!pmt)
        return E_POINTER;
    if (iPosition < 0)
        return E_INVALIDARG;
    if (iPosition >= TypeCount)
        return VFW_S_NO_MORE_ITEMS;
    LONG width, height;
    WORD bits;
    SizeAndDepth(iPosition, width, height, bits);
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(pmt->AllocFormatBuffer(sizeof(VIDEOINFOHEADER)));
    if (!vih)
        return E_OUTOFMEMORY;
    // Zeroing leaves the source and target rectangles and both rate fields at 0, so a type
    // compares only on size, depth and duration.
    std::memset(vih, 0, sizeof *vih);
    vih->AvgTimePerFrame = FrameDuration;
    vih->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    vih->bmiHeader.biWidth = width;
    // A positive height marks a bottom-up bitmap.
    vih->bmiHeader.biHeight = height;
    vih->bmiHeader.biPlanes = 1;
    vih->bmiHeader.biBitCount = bits;
    vih->bmiHeader.biCompression = BI_RGB;
    // Each row is padded to a multiple of 4 bytes. At 160x120x24: (3840+31)/32 = 120 DWORDs = 480
    // bytes, times 120 rows = 57600 bytes. At 320x240x32 the size is 1280 * 240 = 307200 bytes.
    vih->bmiHeader.biSizeImage = ((width * bits + 31) / 32) * 4 * height;
    pmt->SetType(&MEDIATYPE_Video);
    // The subtype is derived from the header's bit count, not chosen per position.
    const GUID subtype = GetBitmapSubtype(&vih->bmiHeader);
    pmt->SetSubtype(&subtype);
    pmt->SetFormatType(&FORMAT_VideoInfo);
    pmt->SetTemporalCompression(FALSE);
    pmt->SetSampleSize(vih->bmiHeader.biSizeImage);
    return S_OK;
}

HRESULT SolidColourPin::CheckMediaType(const CMediaType* pmt)
{
    if (!pmt)
        return E_POINTER;
    // The comparison runs under the filter's state lock, the same lock DecideBufferSize holds.
    CAutoLock lock(m_pFilter->pStateLock());
    for (int i = 0; i < TypeCount; ++i) {
        CMediaType offered;
        // A type is accepted only if it compares equal to one of the four offered types, so any
        // change in its format fields is rejected.
        if (SUCCEEDED(GetMediaType(i, &offered)) && offered == *pmt)
            return S_OK;
    }
    return E_INVALIDARG;
}

HRESULT SolidColourPin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest)
{
    if (!pAlloc || !pRequest)
        return E_POINTER;
    CAutoLock lock(m_pFilter->pStateLock());
    // Keeps the downstream request for the tests, then overrides its count with m_buffersRequested
    // and its size with one whole frame.
    m_lastRequest = *pRequest;
    auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(m_mt.Format());
    if (!vih)
        return E_UNEXPECTED;
    pRequest->cBuffers = m_buffersRequested;
    pRequest->cbBuffer = static_cast<long>(vih->bmiHeader.biSizeImage);
    ALLOCATOR_PROPERTIES actual = {};
    HRESULT hr = pAlloc->SetProperties(pRequest, &actual);
    if (FAILED(hr))
        return hr;
    // Only the buffer size is checked: an allocator that grants fewer buffers still succeeds, but
    // buffers smaller than a frame give E_FAIL.
    return actual.cbBuffer < pRequest->cbBuffer ? E_FAIL : S_OK;
}

HRESULT SolidColourPin::FillBuffer(IMediaSample* pSample)
{
    if (!pSample)
        return E_POINTER;
    // The limit is read once per call. A negative limit (the default is -1) never stops the
    // stream. With a limit of 3, three frames go out and every later call returns m_result without
    // touching the sample.
    const long limit = m_framesBeforeResult;
    if (limit >= 0 && m_framesFilled >= limit)
        return m_result;

    // Paced like a camera; the stream's times come from the filter's clock.
    Sleep(static_cast<DWORD>(FrameDuration / 10000));
    BYTE* data = nullptr;
    if (FAILED(pSample->GetPointer(&data)))
        return E_UNEXPECTED;
    const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(m_mt.Format());
    const LONG size = static_cast<LONG>(vih->bmiHeader.biSizeImage);
    // The sample must hold a whole frame, because the loop below writes biSizeImage bytes.
    if (pSample->GetSize() < size)
        return E_UNEXPECTED;
    const int bytesPerPixel = vih->bmiHeader.biBitCount / 8;
    // Copies the low bytesPerPixel bytes of the little-endian DWORD. For 0x00FF8040 the bytes are
    // 40 80 FF: blue, green, then red.
    const DWORD colour = m_colour;
    // Uses the same padded pitch as biSizeImage; the padding bytes at the end of each row are left
    // as they were.
    const LONG stride = ((vih->bmiHeader.biWidth * vih->bmiHeader.biBitCount + 31) / 32) * 4;
    for (LONG y = 0; y < vih->bmiHeader.biHeight; ++y) {
        BYTE* row = data + y * stride;
        for (LONG x = 0; x < vih->bmiHeader.biWidth; ++x)
            std::memcpy(row + x * bytesPerPixel, &colour, static_cast<size_t>(bytesPerPixel));
    }
    pSample->SetActualDataLength(size);

    // Before Run records a nonzero start, samples go out without times. An unreadable stream time
    // starts the frame at 0, and stop is always start plus one frame duration.
    if (m_runStart != 0) {
        CRefTime now;
        if (m_pFilter->StreamTime(now) != S_OK)
            now = 0;
        REFERENCE_TIME start = now;
        REFERENCE_TIME stop = start + vih->AvgTimePerFrame;
        pSample->SetTime(&start, &stop);
        pSample->SetSyncPoint(TRUE);
    }
    // Counts only frames actually filled; the early return and the error paths do not count.
    ++m_framesFilled;
    return S_OK;
}

HRESULT SolidColourPin::Run(REFERENCE_TIME tStart)
{
    // Stored before the base run starts streaming, so FillBuffer sees it. A start of exactly 0
    // counts as not running.
    m_runStart = tStart;
    return CSourceStream::Run(tStart);
}

HRESULT SolidColourPin::OnThreadCreate()
{
    // This counter and the destroy counter let tests check that streaming threads are started and
    // stopped in pairs.
    ++m_threadsCreated;
    return S_OK;
}

HRESULT SolidColourPin::OnThreadDestroy()
{
    ++m_threadsDestroyed;
    return S_OK;
}

CUnknown* WINAPI SolidColourSource::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr)
{
    // Uses a non-throwing new; E_OUTOFMEMORY is reported only when phr is given. The constructor
    // may already have written a failure to *phr.
    auto* filter = new (std::nothrow) SolidColourSource(pUnk, phr);
    if (!filter && phr)
        *phr = E_OUTOFMEMORY;
    return filter;
}

SolidColourSource::SolidColourSource(LPUNKNOWN pUnk, HRESULT* phr)
    : CSource(NAME("Solid colour source"), pUnk, CLSID_SolidColourSource), CPersistStream(pUnk, phr)
{
    // Counted before the pin is created, so the destructor's decrement balances even when the pin
    // allocation fails.
    ++s_live;
    m_pin = new (std::nothrow) SolidColourPin(phr, this);
    if (!m_pin && phr)
        *phr = E_OUTOFMEMORY;
}

SolidColourSource::~SolidColourSource()
{
    // The filter owns its pin.
    delete m_pin;
    --s_live;
}

STDMETHODIMP SolidColourSource::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    // Exposes the persistence interface; everything else is looked up by CSource.
    if (riid == IID_IPersistStream)
        return GetInterface(static_cast<IPersistStream*>(this), ppv);
    return CSource::NonDelegatingQueryInterface(riid, ppv);
}

HRESULT SolidColourSource::WriteToStream(IStream* pStream)
{
    const DWORD colour = m_pin->m_colour;
    // Writes the four raw bytes of the colour in machine order, matching SizeMax. No written count
    // is asked for, so a short write shows up only through the HRESULT.
    return pStream->Write(&colour, sizeof colour, nullptr);
}

HRESULT SolidColourSource::ReadFromStream(IStream* pStream)
{
    DWORD colour = 0;
    ULONG read = 0;
    HRESULT hr = pStream->Read(&colour, sizeof colour, &read);
    if (FAILED(hr))
        return hr;
    // A short read gives E_FAIL and leaves the pin's colour unchanged.
    if (read != sizeof colour)
        return E_FAIL;
    m_pin->m_colour = colour;
    return S_OK;
}
