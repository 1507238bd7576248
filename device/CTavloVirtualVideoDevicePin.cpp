/*
 * Produces the device's video. The output pin offers one video-info type per row of the resolution
 * table, always at the desktop's bit depth and plane count. It accepts a type either when a
 * downstream pin connects or through the stream-configuration interface, which can also reconnect
 * an existing connection. The current type, read under the type lock, fixes each frame's size and
 * masks. Every sample is paced to the configured frame rate and painted with the captured screen
 * while a named broadcast mutex exists, or otherwise with a fixed picture timed from the last
 * change between those states.
 */
#include "device/CTavloVirtualVideoDevicePin.h"

#include "common/GdiHandles.h"
#include "common/UniqueHandle.h"
#include "device/CTavloVirtualVideoDevice.h"
#include "device/ComBoundary.h"
#include "device/FrameTiming.h"
#include "device/GDIWindowCapturer.h"
#include "common/ITavloVirtualVideoDevice.h"
#include "device/MirrorDriverCapturer.h"
#include "device/ResolutionTable.h"
#include "device/VideoFormats.h"
#include "device/baseclasses/CAutoLock.h"
#include "device/baseclasses/MediaTypeHelpers.h"
#include "device/baseclasses/ServerRegistration.h"
#include "device/logger/Logger.h"

#include <mmsystem.h>
#include <uuids.h>
#include <vfwmsgs.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <sstream>

namespace
{

const std::string LogFile = ".\\TavloVirtualVideoDevice";

void log(const char* function, int line, const std::string& message)
{
    logger::logDebug(LogFile, function, line, message);
}

// Formats a header as width x height x bits; for example, 640x480x32 for a 640 by 480 32-bit
// frame.
std::string sizeText(const BITMAPINFOHEADER& h)
{
    std::ostringstream out;
    out << h.biWidth << "x" << h.biHeight << "x" << h.biBitCount;
    return out.str();
}

// The bitmap header of a video-info type, or null when the type carries none.
const BITMAPINFOHEADER* bitmapHeader(const AM_MEDIA_TYPE& type)
{
    // Only the length is checked; a block shorter than a VIDEOINFOHEADER yields null, which every
    // caller treats as a type without a frame.
    if (type.pbFormat == nullptr || type.cbFormat < sizeof(VIDEOINFOHEADER))
        return nullptr;
    return &reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
}

// A header followed by the device's masks: the smallest block a 16-bit bit-field type is given.
constexpr ULONG MaskedVideoInfoLength = sizeof(VIDEOINFOHEADER) + sizeof(Rgb565Masks);

// A 16-bit bit-field type carries its masks right behind the header; a caller's
// type that stops at the header gets the device's RGB565 masks there, as the
// device's own types have them. Other types are copied at their own length.
HRESULT CopyWithMasks(CMediaType& copy, const AM_MEDIA_TYPE& type)
{
    HRESULT hr = copy.Set(type);
    if (FAILED(hr))
        return hr;
    const BITMAPINFOHEADER* header = bitmapHeader(copy);
    if (header && header->biBitCount == 16 && header->biCompression == BI_BITFIELDS &&
        copy.FormatLength() < MaskedVideoInfoLength) {
        // Bytes past the copied length are zeroed, then the masks are written into the mask area,
        // so a block that stops at the header ends up as the header plus the masks.
        const ULONG length = copy.FormatLength();
        BYTE* format = copy.ReallocFormatBuffer(MaskedVideoInfoLength);
        if (format == nullptr)
            return E_OUTOFMEMORY;
        std::memset(format + length, 0, MaskedVideoInfoLength - length);
        std::memcpy(format + sizeof(VIDEOINFOHEADER), Rgb565Masks, sizeof(Rgb565Masks));
    }
    return S_OK;
}

} // namespace

CTavloVirtualVideoDevicePin::CTavloVirtualVideoDevicePin(HRESULT* phr, CTavloVirtualVideoDevice* filter,
                                                         GuardedConfiguration* configuration,
                                                         CCritSec* configurationLock)
    : CSourceStream(NAME("Tavlo Virtual Video Device output pin"), phr, filter, L"Out"), m_configuration(configuration),
      m_configurationLock(configurationLock), m_clock(&timeGetTime)
{
    log("CTavloVirtualVideoDevicePin::CTavloVirtualVideoDevicePin", 64, "Ctor");
    {
        // Depth and planes are read once per pin; every offered type uses them, and every accepted
        // type must match the depth.
        const WindowDC desktop(GetDesktopWindow());
        m_screenBitDepth = GetDeviceCaps(desktop.get(), BITSPIXEL);
        m_screenPlanes = GetDeviceCaps(desktop.get(), PLANES);
    }

    std::unique_ptr<WindowCapturer> capturer;
    // The mirror-driver capturer is used when it initializes; otherwise it is released, and a GDI
    // capturer takes its place.
    auto mirror = std::make_unique<MirrorDriverCapturer>();
    if (mirror->Initialize()) {
        log("CTavloVirtualVideoDevicePin::CTavloVirtualVideoDevicePin", 99, "Using Mirror Driver Window Capturer");
        capturer = std::move(mirror);
    } else {
        log("CTavloVirtualVideoDevicePin::CTavloVirtualVideoDevicePin", 93, "Using GDI Window Capturer");
        capturer = std::make_unique<GDIWindowCapturer>();
        mirror.reset();
        capturer->Initialize();
    }
    // The composer takes ownership of whichever capturer was chosen.
    m_composer = std::make_unique<FrameComposer>(std::move(capturer), FrameComposer::ResourcesOf(ModuleInstance()));

    const CaptureConfigurationValues config = m_configuration->snapshot();
    m_frameDuration = FrameDuration(config.CaptureFPS);

    // A stored row outside the table leaves the pin with the 320 x 240 row.
    CMediaType initial;
    // GetMediaType treats position 0 as the preferred row, not as the table's first row.
    if (GetMediaType(config.CaptureResolutionIndex, &initial) == S_OK || GetMediaType(1, &initial) == S_OK)
        SetCurrentMediaType(initial);
}

CTavloVirtualVideoDevicePin::~CTavloVirtualVideoDevicePin()
{
    log("CTavloVirtualVideoDevicePin::~CTavloVirtualVideoDevicePin", 141, "Dtor");
    m_composer.reset();
}

STDMETHODIMP CTavloVirtualVideoDevicePin::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IAMStreamConfig)
        return GetInterface(static_cast<IAMStreamConfig*>(this), ppv);
    if (riid == IID_IKsPropertySet)
        return GetInterface(static_cast<IKsPropertySet*>(this), ppv);
    return CSourceStream::NonDelegatingQueryInterface(riid, ppv);
}

FrameFormat CTavloVirtualVideoDevicePin::currentFrameFormat() const
{
    // All-zero and invalid unless the current type is a video-info type long enough for its
    // header.
    FrameFormat format = {};
    {
        // Copied field by field under the type lock: nothing is allocated per frame.
        CAutoLock lock(&m_typeLock);
        if (*m_mt.FormatType() != FORMAT_VideoInfo || m_mt.FormatLength() < sizeof(VIDEOINFOHEADER))
            return format;
        const auto* info = reinterpret_cast<const VIDEOINFO*>(m_mt.Format());
        format.header = info->bmiHeader;
        format.avgTimePerFrame = info->AvgTimePerFrame;
        // Masks come from the type when its block reaches past the mask field; otherwise bit-field
        // frames fall back to RGB565 masks, and other frames keep zeros.
        if (m_mt.FormatLength() >= offsetof(VIDEOINFO, dwBitMasks) + sizeof(format.masks))
            std::memcpy(format.masks, info->dwBitMasks, sizeof(format.masks));
        else if (format.header.biCompression == BI_BITFIELDS)
            std::memcpy(format.masks, Rgb565Masks, sizeof(format.masks));
    }
    // A non-positive width or height, such as a top-down frame with a negative biHeight, makes the
    // format invalid, and fillBuffer then paints nothing.
    format.valid = format.header.biWidth > 0 && format.header.biHeight > 0 && FrameBytes(format.header) > 0;
    return format;
}

HRESULT CTavloVirtualVideoDevicePin::Run(REFERENCE_TIME tStart)
{
    // A start time of 0 leaves later samples without timestamps.
    m_runStart = tStart;
    return S_OK;
}

HRESULT CTavloVirtualVideoDevicePin::OnThreadCreate()
{
    // The pacer is told when the streaming thread starts and stops, bracketing the paced calls in
    // fillBuffer.
    m_pacer.streamStarted();
    return S_OK;
}

HRESULT CTavloVirtualVideoDevicePin::OnThreadDestroy()
{
    m_pacer.streamStopped();
    return S_OK;
}

HRESULT CTavloVirtualVideoDevicePin::FillBuffer(IMediaSample* pSample)
{
    if (pSample == nullptr)
        return E_POINTER;
    return GuardComCall([&] { return fillBuffer(pSample); });
}

HRESULT CTavloVirtualVideoDevicePin::fillBuffer(IMediaSample* pSample)
{
    AM_MEDIA_TYPE* attached = nullptr;
    // Any media type attached to the sample is only fetched and freed; the frame is always built
    // from the pin's current type.
    if (FAILED(pSample->GetMediaType(&attached)))
        return E_INVALIDARG;
    if (attached)
        DeleteMediaType(attached);

    // Waits out the frame duration computed after the previous frame, before any lock is taken.
    m_pacer.pace(m_frameDuration.load());

    CAutoLock frameLock(&m_frameLock);
    BYTE* buffer = nullptr;
    pSample->GetPointer(&buffer);
    const long bufferSize = pSample->GetSize();
    const CaptureConfigurationValues config = m_configuration->snapshot();
    FrameFormat format = currentFrameFormat();

    // Sharing is on while the named broadcast mutex exists; the mutex is only opened, and the
    // handle closes when this call ends.
    const UniqueHandle broadcast(OpenMutexW(READ_CONTROL, TRUE, BroadcastMutexName));
    const BOOL sharing = broadcast ? TRUE : FALSE;
    // Each switch between sharing and not sharing is timed in milliseconds from timeGetTime, and
    // the fixed picture is given the time elapsed since then.
    if (sharing != m_lastSharing)
        m_sharingChangeTime = m_clock();
    m_lastSharing = sharing;

    // The frame is as large as its header says, whatever biSizeImage claims; a
    // sample too small for it (a format changed under a running stream) is
    // not painted at all.
    const DWORD frameBytes = FrameBytes(format.header);
    // A negative size is rejected before the unsigned comparison, where it would compare as huge;
    // an unpainted sample keeps whatever actual length it already had.
    if (buffer != nullptr && format.valid && bufferSize >= 0 && static_cast<DWORD>(bufferSize) >= frameBytes) {
        if (sharing) {
            m_composer->composeScreen(format, buffer, config, m_bannerPermitted != FALSE);
        } else {
            m_composer->composeFixedPicture(format, buffer, m_clock() - m_sharingChangeTime, m_fadeDuration);
        }
        pSample->SetActualDataLength(static_cast<long>(frameBytes));
    }

    // Recomputed after each frame, so a changed frame rate takes effect at the next pace.
    m_frameDuration = FrameDuration(config.CaptureFPS);

    // Stream time falls back to zero when StreamTime does not return S_OK.
    CRefTime now;
    if (m_pFilter->StreamTime(now) != S_OK)
        now = CRefTime();
    REFERENCE_TIME start = now;
    // The stop time is one frame later: an AvgTimePerFrame of 333333 units of 100 ns puts the stop
    // 33.3 ms after the start.
    REFERENCE_TIME stop = start + format.avgTimePerFrame;
    if (m_runStart != 0) {
        pSample->SetTime(&start, &stop);
        pSample->SetMediaTime(&start, &stop);
        pSample->SetSyncPoint(TRUE);
    }
    return S_OK;
}

int CTavloVirtualVideoDevicePin::preferredRow(int rows) const
{
    // A format chosen through SetFormat comes first; otherwise the size the
    // user chose, so that a program that connects without choosing gets it.
    const int selected = m_selectedFormatIndex;
    if (selected >= 0 && selected < rows)
        return selected;
    const int stored = m_configuration->snapshot().CaptureResolutionIndex;
    if (stored >= 0 && stored < rows)
        return stored;
    // With 10 rows, no selection (-1) and a stored index of 12, both checks fail and row 1 is
    // used; with a one-row table, row 0 is used.
    return rows > 1 ? 1 : 0;
}

HRESULT CTavloVirtualVideoDevicePin::GetMediaType(int iPosition, CMediaType* pmt)
{
    if (pmt == nullptr)
        return E_POINTER;
    return GuardComCall([&] { return getMediaType(iPosition, pmt); });
}

HRESULT CTavloVirtualVideoDevicePin::getMediaType(int iPosition, CMediaType* pmt)
{
    // Taken under the filter's state lock, the same lock that checkMediaType and DecideBufferSize
    // take.
    CAutoLock lock(m_pFilter->pStateLock());
    // The table is rebuilt on every call, so its row count can differ between calls.
    const std::vector<VideoResolution> table = BuildResolutionTable();
    const int rows = static_cast<int>(table.size());
    // Negative positions are invalid, and positions at or past the row count end the enumeration;
    // with an empty table, even position 0 ends it.
    HRESULT hr = iPosition < 0 ? E_INVALIDARG : iPosition >= rows ? VFW_S_NO_MORE_ITEMS : S_OK;
    if (hr == S_OK) {
        // Position 0 offers the preferred row and other positions their own row, so the preferred
        // row can be listed twice.
        const int row = iPosition == 0 ? preferredRow(rows) : iPosition;
        auto* info = reinterpret_cast<VIDEOINFO*>(pmt->AllocFormatBuffer(sizeof(VIDEOINFO)));
        if (info == nullptr) {
            hr = E_OUTOFMEMORY;
        } else {
            // The frame time comes from the configured frame rate at the moment of the call.
            FillVideoInfo(*info, table[row].width, table[row].height, static_cast<WORD>(m_screenBitDepth),
                          static_cast<WORD>(m_screenPlanes), FrameDuration(m_configuration->snapshot().CaptureFPS));
            pmt->SetType(&MEDIATYPE_Video);
            const GUID subtype = GetBitmapSubtype(&info->bmiHeader);
            pmt->SetSubtype(&subtype);
            pmt->SetFormatType(&FORMAT_VideoInfo);
            pmt->SetTemporalCompression(FALSE);
            pmt->SetSampleSize(info->bmiHeader.biSizeImage);
        }
    }
    std::ostringstream message;
    message << "iPosition: " << iPosition << "; result: " << HexResult(hr);
    log("CTavloVirtualVideoDevicePin::GetMediaType", 362, message.str());
    return hr;
}

HRESULT CTavloVirtualVideoDevicePin::judgeProducible(const AM_MEDIA_TYPE& type) const
{
    const BITMAPINFOHEADER* header = bitmapHeader(type);
    // Only video-info types with a full header are considered.
    if (type.majortype != MEDIATYPE_Video || type.formattype != FORMAT_VideoInfo || header == nullptr)
        return E_INVALIDARG;
    // The type must have the screen's own depth and plane count, with bit-field compression on a
    // 16-bit screen and plain RGB otherwise.
    if (header->biBitCount != m_screenBitDepth || header->biPlanes != m_screenPlanes ||
        header->biCompression != (m_screenBitDepth == 16 ? BI_BITFIELDS : BI_RGB))
        return E_INVALIDARG;
    bool listed = false;
    for (const VideoResolution& row : BuildResolutionTable())
        listed = listed || (row.width == header->biWidth && row.height == header->biHeight);
    if (!listed)
        return E_INVALIDARG;
    // biSizeImage may be 0 for RGB; a size that is given must hold the frame.
    if (header->biSizeImage != 0 && header->biSizeImage < FrameBytes(*header))
        return E_INVALIDARG;
    return S_OK;
}

HRESULT CTavloVirtualVideoDevicePin::CheckMediaType(const CMediaType* pmt)
{
    if (pmt == nullptr)
        return E_POINTER;
    return GuardComCall([&] { return checkMediaType(*pmt); });
}

HRESULT CTavloVirtualVideoDevicePin::checkMediaType(const CMediaType& type)
{
    CAutoLock lock(m_pFilter->pStateLock());
    const BITMAPINFOHEADER* proposed = bitmapHeader(type);
    // A type without a format block is rejected before any header is compared.
    if (type.Format() == nullptr) {
        log("CTavloVirtualVideoDevicePin::CheckMediaType", 472, "Check media type: no VIDEOINFOHEADER");
        return E_OUTOFMEMORY;
    }
    const CMediaType current = CurrentMediaType();
    const BITMAPINFOHEADER* now = bitmapHeader(current);

    HRESULT hr = S_OK;
    // The checks run in order, and the first that fails gives the result; the bit depth is
    // compared with the screen, but planes and compression with the current type.
    if (*type.Type() == GUID_NULL)
        hr = E_INVALIDARG;
    else if (*type.FormatType() != FORMAT_VideoInfo || proposed == nullptr)
        hr = E_OUTOFMEMORY;
    else if (!type.IsFixedSize() || type.IsTemporalCompressed())
        hr = E_INVALIDARG;
    else if (proposed->biBitCount != m_screenBitDepth)
        hr = E_INVALIDARG;
    else if (now && proposed->biPlanes != now->biPlanes)
        hr = E_INVALIDARG;
    else if (now && proposed->biCompression != now->biCompression)
        hr = E_INVALIDARG;
    else if (proposed->biSizeImage != 0 && proposed->biSizeImage < FrameBytes(*proposed))
        hr = E_INVALIDARG; // samples of that size could not hold the frame
    else if (m_selectedFormatIndex == -1) {
        // With no format chosen through SetFormat, any size listed in the table is accepted.
        bool listed = false;
        for (const VideoResolution& row : BuildResolutionTable())
            listed = listed || (row.width == proposed->biWidth && row.height == proposed->biHeight);
        if (!listed)
            hr = E_INVALIDARG;
    } else if (now == nullptr || proposed->biBitCount != now->biBitCount || proposed->biWidth != now->biWidth ||
               proposed->biHeight != now->biHeight || proposed->biPlanes != now->biPlanes ||
               proposed->biCompression != now->biCompression || proposed->biSizeImage != now->biSizeImage ||
               *type.FormatType() != *current.FormatType() || *type.Subtype() != *current.Subtype() ||
               *type.Type() != *current.Type()) {
        // Once SetFormat has chosen a format, only a type identical to the current one in size,
        // depth, planes, compression, image size and GUIDs is accepted.
        hr = VFW_E_INVALIDMEDIATYPE;
    }

    if (proposed != nullptr) {
        log("CTavloVirtualVideoDevicePin::CheckMediaType", 468,
            "Check media type: " + sizeText(*proposed) + "; result=" + HexResult(hr));
    } else {
        log("CTavloVirtualVideoDevicePin::CheckMediaType", 472, "Check media type: no VIDEOINFOHEADER");
    }
    return hr;
}

HRESULT CTavloVirtualVideoDevicePin::SetMediaType(const CMediaType* pmt)
{
    if (pmt == nullptr)
        return E_POINTER;
    return GuardComCall([&] {
        // The pin's own check runs first, and only a type it accepts is stored.
        HRESULT hr = CheckMediaType(pmt);
        if (SUCCEEDED(hr)) {
            CMediaType copy;
            // The stored copy carries RGB565 masks when a 16-bit bit-field type arrives without
            // them, so currentFrameFormat can read them from the type.
            hr = CopyWithMasks(copy, *pmt);
            if (SUCCEEDED(hr))
                hr = CSourceStream::SetMediaType(&copy);
        }
        if (const BITMAPINFOHEADER* header = bitmapHeader(*pmt))
            log("CTavloVirtualVideoDevicePin::SetMediaType", 510,
                "Set media type: " + sizeText(*header) + "; result=" + HexResult(hr));
        return hr;
    });
}

HRESULT CTavloVirtualVideoDevicePin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest)
{
    if (pAlloc == nullptr || pRequest == nullptr)
        return E_POINTER;
    CAutoLock lock(m_pFilter->pStateLock());
    const FrameFormat format = currentFrameFormat();
    if (!format.valid)
        return E_UNEXPECTED;
    // Exactly one buffer of one frame's size; an allocator that grants less makes this fail with
    // E_FAIL.
    pRequest->cBuffers = 1;
    pRequest->cbBuffer = static_cast<long>(FrameBytes(format.header));
    ALLOCATOR_PROPERTIES actual = {};
    const HRESULT hr = pAlloc->SetProperties(pRequest, &actual);
    if (FAILED(hr))
        return hr;
    return actual.cbBuffer < pRequest->cbBuffer ? E_FAIL : S_OK;
}

STDMETHODIMP CTavloVirtualVideoDevicePin::Notify(IBaseFilter*, Quality)
{
    return E_NOTIMPL;
}

STDMETHODIMP CTavloVirtualVideoDevicePin::SetFormat(AM_MEDIA_TYPE* pmt)
{
    return GuardComCall([&] {
        if (pmt == nullptr) {
            log("CTavloVirtualVideoDevicePin::SetFormat", 816, "Set Format: NULL; result=" + HexResult(E_INVALIDARG));
            return E_INVALIDARG;
        }
        return setFormat(*pmt);
    });
}

HRESULT CTavloVirtualVideoDevicePin::setFormat(const AM_MEDIA_TYPE& type)
{
    const BITMAPINFOHEADER* header = bitmapHeader(type);
    if (header == nullptr) {
        log("CTavloVirtualVideoDevicePin::SetFormat", 816,
            "Set Format: no VIDEOINFOHEADER; result=" + HexResult(E_INVALIDARG));
        return E_INVALIDARG;
    }
    // A type the pin cannot produce, or whose samples could not hold the
    // frame, changes nothing.
    HRESULT hr = judgeProducible(type);
    if (FAILED(hr)) {
        log("CTavloVirtualVideoDevicePin::SetFormat", 810,
            "Set Format: " + sizeText(*header) + "; result=" + HexResult(hr));
        return hr;
    }

    // The pin keeps its own complete copy: a size field of 0 becomes the
    // frame's size, samples are fixed-size, 16-bit types carry their masks.
    CMediaType chosen;
    hr = CopyWithMasks(chosen, type);
    if (FAILED(hr))
        return hr;
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(chosen.Format());
    // A type with biSizeImage 0 gets the frame's byte size from FrameBytes, and that size becomes
    // the fixed sample size.
    if (info->bmiHeader.biSizeImage == 0)
        info->bmiHeader.biSizeImage = FrameBytes(info->bmiHeader);
    chosen.SetSampleSize(info->bmiHeader.biSizeImage);
    chosen.SetTemporalCompression(FALSE);

    // The row is the last table entry with the same width and height; judgeProducible has already
    // required one to exist.
    int row = -1;
    const std::vector<VideoResolution> table = BuildResolutionTable();
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].width == header->biWidth && table[i].height == header->biHeight)
            row = static_cast<int>(i);

    // The previous type and selection are kept so that a failed reconnect can restore both.
    const CMediaType previous = CurrentMediaType();
    const int previousRow = m_selectedFormatIndex;
    hr = SetCurrentMediaType(chosen);
    if (FAILED(hr))
        return hr;
    m_selectedFormatIndex = row;
    IncrementTypeVersion();

    Microsoft::WRL::ComPtr<IPin> connected;
    // Only a connected pin is reconnected through the graph; an unconnected pin keeps the type for
    // its next connection, where checkMediaType will then demand that exact type.
    if (SUCCEEDED(ConnectedTo(&connected)) && connected) {
        IFilterGraph* graph = m_pFilter->GetFilterGraph();
        // A pin outside any graph fails with VFW_E_NOT_IN_GRAPH and is restored like a pin whose
        // reconnect failed.
        hr = graph ? graph->Reconnect(this) : VFW_E_NOT_IN_GRAPH;
        if (FAILED(hr)) {
            // The connection keeps the type it had.
            SetCurrentMediaType(previous);
            m_selectedFormatIndex = previousRow;
        }
    }
    log("CTavloVirtualVideoDevicePin::SetFormat", 810,
        "Set Format: " + sizeText(info->bmiHeader) + "; result=" + HexResult(hr));
    return hr;
}

STDMETHODIMP CTavloVirtualVideoDevicePin::GetFormat(AM_MEDIA_TYPE** ppmt)
{
    if (ppmt == nullptr)
        return E_POINTER;
    return GuardComCall([&] {
        *ppmt = nullptr;
        const CMediaType current = CurrentMediaType();
        // The caller gets its own copy and frees it with DeleteMediaType, as SetConfiguration
        // does.
        AM_MEDIA_TYPE* copy = CreateMediaType(&current);
        if (copy == nullptr)
            return E_OUTOFMEMORY;
        if (const BITMAPINFOHEADER* header = bitmapHeader(current))
            log("CTavloVirtualVideoDevicePin::GetFormat", 831, "Get Format: " + sizeText(*header));
        *ppmt = copy;
        return S_OK;
    });
}

STDMETHODIMP CTavloVirtualVideoDevicePin::GetNumberOfCapabilities(int* piCount, int* piSize)
{
    if (piCount == nullptr || piSize == nullptr)
        return E_POINTER;
    return GuardComCall([&] {
        *piCount = static_cast<int>(BuildResolutionTable().size());
        *piSize = sizeof(VIDEO_STREAM_CONFIG_CAPS);
        log("CTavloVirtualVideoDevicePin::GetNumberOfCapabilities", 844,
            "GetNumberOfCapabilities: " + std::to_string(*piCount));
        return S_OK;
    });
}

STDMETHODIMP CTavloVirtualVideoDevicePin::GetStreamCaps(int iIndex, AM_MEDIA_TYPE** ppmt, BYTE* pSCC)
{
    if (ppmt == nullptr || pSCC == nullptr)
        return E_POINTER;
    *ppmt = nullptr;
    // *ppmt is already null here, so any failure inside hands out no type.
    return GuardComCall([&] { return getStreamCaps(iIndex, ppmt, pSCC); });
}

HRESULT CTavloVirtualVideoDevicePin::getStreamCaps(int iIndex, AM_MEDIA_TYPE** ppmt, BYTE* pSCC)
{
    const std::vector<VideoResolution> table = BuildResolutionTable();
    const auto logResult = [iIndex](HRESULT hr) {
        log("CTavloVirtualVideoDevicePin::GetStreamCaps", 929,
            "Index: " + std::to_string(iIndex) + "; result=" + HexResult(hr));
        return hr;
    };
    if (iIndex < 0)
        return logResult(E_INVALIDARG);
    if (iIndex >= static_cast<int>(table.size()))
        return logResult(VFW_S_NO_MORE_ITEMS);
    // Unlike in GetMediaType, the index addresses its table row directly, with no preferred row at
    // position 0.
    const CMediaType current = CurrentMediaType();
    if (bitmapHeader(current) == nullptr)
        return logResult(E_UNEXPECTED);

    // A block of the capability's own length (with the masks for 16-bit
    // frames), starting from what the current type holds (its frame time).
    const bool masked = m_screenBitDepth == 16;
    // On a 16-bit screen the block is MaskedVideoInfoLength bytes long, otherwise a bare header.
    const ULONG length = masked ? MaskedVideoInfoLength : sizeof(VIDEOINFOHEADER);
    CMediaType caps;
    BYTE* format = caps.AllocFormatBuffer(length);
    if (format == nullptr)
        return logResult(E_OUTOFMEMORY);
    std::memset(format, 0, length);
    // At most the block's length is copied from the current type, so fields such as
    // AvgTimePerFrame carry over; the bitmap size is then overwritten and both rectangles are
    // cleared.
    std::memcpy(format, current.Format(), std::min<ULONG>(length, current.FormatLength()));
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(format);
    const VideoResolution& row = table[static_cast<size_t>(iIndex)];
    SetBitmapSize(info->bmiHeader, row.width, row.height, static_cast<WORD>(m_screenBitDepth),
                  static_cast<WORD>(m_screenPlanes));
    SetRectEmpty(&info->rcSource);
    SetRectEmpty(&info->rcTarget);
    // Masks are written only when the current type's block stopped short of them; otherwise its
    // own masks were already copied.
    if (masked && current.FormatLength() < MaskedVideoInfoLength)
        std::memcpy(format + sizeof(VIDEOINFOHEADER), Rgb565Masks, sizeof(Rgb565Masks));
    caps.SetType(&MEDIATYPE_Video);
    const GUID subtype = GetBitmapSubtype(&info->bmiHeader);
    caps.SetSubtype(&subtype);
    caps.SetFormatType(&FORMAT_VideoInfo);
    caps.SetSampleSize(info->bmiHeader.biSizeImage);
    caps.SetTemporalCompression(FALSE);

    AM_MEDIA_TYPE* handed = CreateMediaType(&caps);
    if (handed == nullptr)
        return logResult(E_OUTOFMEMORY);
    // pSCC must hold a VIDEO_STREAM_CONFIG_CAPS, the size that GetNumberOfCapabilities reports.
    FillStreamCaps(*reinterpret_cast<VIDEO_STREAM_CONFIG_CAPS*>(pSCC), row.width, row.height,
                   static_cast<WORD>(m_screenBitDepth));
    *ppmt = handed;
    return logResult(S_OK);
}

STDMETHODIMP CTavloVirtualVideoDevicePin::Set(REFGUID guidPropSet, DWORD dwPropID, LPVOID, DWORD, LPVOID pPropData,
                                              DWORD cbPropData)
{
    return GuardComCall([&] {
        log("CTavloVirtualVideoDevicePin::Set", 944, "Set");
        // Only the two pin-specific property IDs on the pin set can be written, each as exactly
        // one DWORD.
        if (guidPropSet != AMPROPSETID_Pin ||
            (dwPropID != PinPropertyBannerPermitted && dwPropID != PinPropertyPromoUser) || pPropData == nullptr)
            return E_INVALIDARG;
        if (cbPropData != sizeof(DWORD))
            return E_INVALIDARG;
        DWORD value;
        std::memcpy(&value, pPropData, sizeof(value));
        // The banner flag stays on the pin, while the promo flag goes into the shared
        // configuration under its lock.
        if (dwPropID == PinPropertyBannerPermitted) {
            m_bannerPermitted = static_cast<BOOL>(value);
        } else {
            CAutoLock lock(m_configurationLock);
            m_configuration->setIsPromoUser(static_cast<BOOL>(value));
        }
        return S_OK;
    });
}

STDMETHODIMP CTavloVirtualVideoDevicePin::Get(REFGUID guidPropSet, DWORD dwPropID, LPVOID, DWORD, LPVOID pPropData,
                                              DWORD cbPropData, DWORD* pcbReturned)
{
    return GuardComCall([&] {
        log("CTavloVirtualVideoDevicePin::Get", 1009, "Get");
        if (guidPropSet != AMPROPSETID_Pin)
            return E_PROP_SET_UNSUPPORTED;
        if (dwPropID != AMPROPERTY_PIN_CATEGORY)
            return E_PROP_ID_UNSUPPORTED;
        // The size is reported before the data check, so a caller passing no buffer but a size
        // pointer learns that it needs sizeof(GUID) bytes.
        if (pcbReturned)
            *pcbReturned = sizeof(GUID);
        if (pPropData == nullptr)
            return pcbReturned ? S_OK : E_POINTER;
        if (cbPropData < sizeof(GUID))
            return E_UNEXPECTED;
        std::memcpy(pPropData, &PIN_CATEGORY_CAPTURE, sizeof(GUID));
        return S_OK;
    });
}

STDMETHODIMP CTavloVirtualVideoDevicePin::QuerySupported(REFGUID guidPropSet, DWORD dwPropID, DWORD* pTypeSupport)
{
    return GuardComCall([&] {
        log("CTavloVirtualVideoDevicePin::QuerySupported", 1027, "QuerySupported");
        if (guidPropSet != AMPROPSETID_Pin)
            return E_PROP_SET_UNSUPPORTED;
        // The category and both pin-specific IDs are reported as supported; any other ID is not.
        if (dwPropID != AMPROPERTY_PIN_CATEGORY && dwPropID != PinPropertyBannerPermitted &&
            dwPropID != PinPropertyPromoUser)
            return E_PROP_ID_UNSUPPORTED;
        if (pTypeSupport)
            *pTypeSupport = KSPROPERTY_SUPPORT_GET;
        return S_OK;
    });
}
