#include "device/CTavloVirtualVideoDevicePin.h"

#include "common/GdiHandles.h"
#include "common/UniqueHandle.h"
#include "device/CTavloVirtualVideoDevice.h"
#include "device/FrameTiming.h"
#include "device/GDIWindowCapturer.h"
#include "device/ITavloVirtualVideoDevice.h"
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

#include <cstddef>
#include <cstring>
#include <sstream>

namespace
{

const std::string LogFile = ".\\TavloVirtualVideoDevice";

// One reference for the whole process: pins in one process pace against
// each other's frames.
std::atomic<LONGLONG> PacePreviousCounter{0};

void log(const char* function, int line, const std::string& message)
{
    logger::logDebug(LogFile, function, line, message);
}

std::string sizeText(const BITMAPINFOHEADER& h)
{
    std::ostringstream out;
    out << h.biWidth << "x" << h.biHeight << "x" << h.biBitCount;
    return out.str();
}

// The bitmap header of a video-info type, or null when the type carries none.
const BITMAPINFOHEADER* bitmapHeader(const AM_MEDIA_TYPE& type)
{
    if (type.pbFormat == nullptr || type.cbFormat < sizeof(VIDEOINFOHEADER))
        return nullptr;
    return &reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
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
        const WindowDC desktop(GetDesktopWindow());
        m_screenBitDepth = GetDeviceCaps(desktop.get(), BITSPIXEL);
        m_screenPlanes = GetDeviceCaps(desktop.get(), PLANES);
    }

    std::unique_ptr<WindowCapturer> capturer;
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
    m_composer = std::make_unique<FrameComposer>(std::move(capturer), FrameComposer::ResourcesOf(ModuleInstance()));

    const CaptureConfigurationValues config = m_configuration->snapshot();
    m_frameDuration = FrameDuration(config.CaptureFPS);

    // A stored row outside the table leaves the pin with the 320 x 240 row.
    CMediaType initial;
    if (GetMediaType(config.CaptureResolutionIndex, &initial) == S_OK || GetMediaType(1, &initial) == S_OK)
        setCurrentType(initial);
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

CMediaType CTavloVirtualVideoDevicePin::CurrentType() const
{
    CAutoLock lock(&m_formatLock);
    return m_mt;
}

void CTavloVirtualVideoDevicePin::setCurrentType(const CMediaType& type)
{
    CAutoLock lock(&m_formatLock);
    m_mt = type;
}

FrameFormat CTavloVirtualVideoDevicePin::currentFrameFormat() const
{
    FrameFormat format = {};
    CAutoLock lock(&m_formatLock);
    if (*m_mt.FormatType() != FORMAT_VideoInfo || m_mt.FormatLength() < sizeof(VIDEOINFOHEADER))
        return format;
    const auto* info = reinterpret_cast<const VIDEOINFO*>(m_mt.Format());
    format.header = info->bmiHeader;
    format.avgTimePerFrame = info->AvgTimePerFrame;
    if (m_mt.FormatLength() >= offsetof(VIDEOINFO, dwBitMasks) + sizeof(format.masks))
        std::memcpy(format.masks, info->dwBitMasks, sizeof(format.masks));
    format.valid = format.header.biWidth > 0 && format.header.biHeight > 0;
    return format;
}

HRESULT CTavloVirtualVideoDevicePin::Run(REFERENCE_TIME tStart)
{
    m_runStart = tStart;
    return S_OK;
}

void CTavloVirtualVideoDevicePin::pace()
{
    LARGE_INTEGER frequency, now;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    const DWORD sleep =
        PaceSleepMilliseconds(now.QuadPart, PacePreviousCounter.load(), frequency.QuadPart, m_frameDuration.load());
    if (sleep > 0) {
        Sleep(sleep);
        // The next frame is paced from the end of this sleep: a reference taken
        // before it would count the sleep twice and let every other frame
        // through at once, doubling the frame rate.
        QueryPerformanceCounter(&now);
    }
    PacePreviousCounter = now.QuadPart;
}

HRESULT CTavloVirtualVideoDevicePin::FillBuffer(IMediaSample* pSample)
{
    if (pSample == nullptr)
        return E_POINTER;
    AM_MEDIA_TYPE* attached = nullptr;
    if (FAILED(pSample->GetMediaType(&attached)))
        return E_INVALIDARG;
    if (attached)
        DeleteMediaType(attached);

    pace();

    CAutoLock frameLock(&m_frameLock);
    BYTE* buffer = nullptr;
    pSample->GetPointer(&buffer);
    const long bufferSize = pSample->GetSize();
    const CaptureConfigurationValues config = m_configuration->snapshot();
    FrameFormat format = currentFrameFormat();

    const UniqueHandle broadcast(OpenMutexW(READ_CONTROL, TRUE, BroadcastMutexName));
    const BOOL sharing = broadcast ? TRUE : FALSE;
    if (sharing != m_lastSharing)
        m_sharingChangeTime = m_clock();
    m_lastSharing = sharing;

    // A format changed under a running stream never paints past the sample.
    if (buffer != nullptr && format.valid && bufferSize >= 0 && FrameBytes(format.header) <= bufferSize &&
        static_cast<DWORD>(bufferSize) >= format.header.biSizeImage) {
        if (sharing) {
            m_composer->composeScreen(format, buffer, config, m_bannerPermitted != FALSE);
        } else {
            m_composer->composeFixedPicture(format, buffer, m_clock() - m_sharingChangeTime, m_fadeDuration);
        }
        pSample->SetActualDataLength(static_cast<long>(format.header.biSizeImage));
    }

    m_frameDuration = FrameDuration(config.CaptureFPS);

    CRefTime now;
    if (m_pFilter->StreamTime(now) != S_OK)
        now = CRefTime();
    REFERENCE_TIME start = now;
    REFERENCE_TIME stop = start + format.avgTimePerFrame;
    if (m_runStart != 0) {
        pSample->SetTime(&start, &stop);
        pSample->SetMediaTime(&start, &stop);
        pSample->SetSyncPoint(TRUE);
    }
    return S_OK;
}

HRESULT CTavloVirtualVideoDevicePin::GetMediaType(int iPosition, CMediaType* pmt)
{
    if (pmt == nullptr)
        return E_POINTER;
    CAutoLock lock(m_pFilter->pStateLock());
    const std::vector<VideoResolution> table = BuildResolutionTable();
    const int rows = static_cast<int>(table.size());
    HRESULT hr = iPosition < 0 ? E_INVALIDARG : iPosition >= rows ? VFW_S_NO_MORE_ITEMS : S_OK;
    const int selected = m_selectedFormatIndex;
    const int row = (selected != -1 && iPosition == 0 && selected < rows) ? selected : iPosition;
    if (hr == S_OK) {
        auto* info = reinterpret_cast<VIDEOINFO*>(pmt->AllocFormatBuffer(sizeof(VIDEOINFO)));
        if (info == nullptr) {
            hr = E_OUTOFMEMORY;
        } else {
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

HRESULT CTavloVirtualVideoDevicePin::CheckMediaType(const CMediaType* pmt)
{
    if (pmt == nullptr)
        return E_POINTER;
    CAutoLock lock(m_pFilter->pStateLock());
    const BITMAPINFOHEADER* proposed = bitmapHeader(*pmt);
    if (pmt->Format() == nullptr) {
        log("CTavloVirtualVideoDevicePin::CheckMediaType", 472, "Check media type: no VIDEOINFOHEADER");
        return E_OUTOFMEMORY;
    }
    const CMediaType current = CurrentType();
    const BITMAPINFOHEADER* now = bitmapHeader(current);

    HRESULT hr = S_OK;
    if (*pmt->Type() == GUID_NULL)
        hr = E_INVALIDARG;
    else if (*pmt->FormatType() != FORMAT_VideoInfo || proposed == nullptr)
        hr = E_OUTOFMEMORY;
    else if (!pmt->IsFixedSize() || pmt->IsTemporalCompressed())
        hr = E_INVALIDARG;
    else if (proposed->biBitCount != m_screenBitDepth)
        hr = E_INVALIDARG;
    else if (now && proposed->biPlanes != now->biPlanes)
        hr = E_INVALIDARG;
    else if (now && proposed->biCompression != now->biCompression)
        hr = E_INVALIDARG;
    else if (m_selectedFormatIndex == -1) {
        bool listed = false;
        for (const VideoResolution& row : BuildResolutionTable())
            listed = listed || (row.width == proposed->biWidth && row.height == proposed->biHeight);
        if (!listed)
            hr = E_INVALIDARG;
    } else if (now == nullptr || proposed->biBitCount != now->biBitCount || proposed->biWidth != now->biWidth ||
               proposed->biHeight != now->biHeight || proposed->biPlanes != now->biPlanes ||
               proposed->biCompression != now->biCompression || proposed->biSizeImage != now->biSizeImage ||
               *pmt->FormatType() != *current.FormatType() || *pmt->Subtype() != *current.Subtype() ||
               *pmt->Type() != *current.Type()) {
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
    HRESULT hr = CheckMediaType(pmt);
    if (SUCCEEDED(hr)) {
        CAutoLock lock(&m_formatLock);
        hr = CSourceStream::SetMediaType(pmt);
    }
    if (const BITMAPINFOHEADER* header = bitmapHeader(*pmt))
        log("CTavloVirtualVideoDevicePin::SetMediaType", 510,
            "Set media type: " + sizeText(*header) + "; result=" + HexResult(hr));
    return hr;
}

HRESULT CTavloVirtualVideoDevicePin::DecideBufferSize(IMemAllocator* pAlloc, ALLOCATOR_PROPERTIES* pRequest)
{
    if (pAlloc == nullptr || pRequest == nullptr)
        return E_POINTER;
    CAutoLock lock(m_pFilter->pStateLock());
    const FrameFormat format = currentFrameFormat();
    if (!format.valid)
        return E_UNEXPECTED;
    pRequest->cBuffers = 1;
    pRequest->cbBuffer = static_cast<long>(format.header.biSizeImage);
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
    if (pmt == nullptr) {
        log("CTavloVirtualVideoDevicePin::SetFormat", 816, "Set Format: NULL; result=" + HexResult(E_INVALIDARG));
        return E_INVALIDARG;
    }
    const BITMAPINFOHEADER* header = bitmapHeader(*pmt);
    if (header == nullptr) {
        log("CTavloVirtualVideoDevicePin::SetFormat", 816,
            "Set Format: no VIDEOINFOHEADER; result=" + HexResult(E_INVALIDARG));
        return E_INVALIDARG;
    }
    const std::vector<VideoResolution> table = BuildResolutionTable();
    for (size_t i = 0; i < table.size(); ++i)
        if (table[i].width == header->biWidth && table[i].height == header->biHeight &&
            header->biBitCount == m_screenBitDepth && header->biPlanes == m_screenPlanes)
            m_selectedFormatIndex = static_cast<int>(i);

    const CMediaType type(*pmt);
    setCurrentType(type);
    IncrementTypeVersion();

    HRESULT hr = S_OK;
    Microsoft::WRL::ComPtr<IPin> connected;
    if (SUCCEEDED(ConnectedTo(&connected)) && connected) {
        IFilterGraph* graph = m_pFilter->GetFilterGraph();
        hr = graph ? graph->Reconnect(this) : VFW_E_NOT_IN_GRAPH;
    }
    log("CTavloVirtualVideoDevicePin::SetFormat", 810,
        "Set Format: " + sizeText(*bitmapHeader(type)) + "; result=" + HexResult(hr));
    return hr;
}

STDMETHODIMP CTavloVirtualVideoDevicePin::GetFormat(AM_MEDIA_TYPE** ppmt)
{
    if (ppmt == nullptr)
        return E_POINTER;
    const CMediaType current = CurrentType();
    *ppmt = CreateMediaType(&current);
    if (*ppmt == nullptr)
        return E_OUTOFMEMORY;
    if (const BITMAPINFOHEADER* header = bitmapHeader(current))
        log("CTavloVirtualVideoDevicePin::GetFormat", 831, "Get Format: " + sizeText(*header));
    return S_OK;
}

STDMETHODIMP CTavloVirtualVideoDevicePin::GetNumberOfCapabilities(int* piCount, int* piSize)
{
    if (piCount == nullptr || piSize == nullptr)
        return E_POINTER;
    *piCount = static_cast<int>(BuildResolutionTable().size());
    *piSize = sizeof(VIDEO_STREAM_CONFIG_CAPS);
    log("CTavloVirtualVideoDevicePin::GetNumberOfCapabilities", 844,
        "GetNumberOfCapabilities: " + std::to_string(*piCount));
    return S_OK;
}

STDMETHODIMP CTavloVirtualVideoDevicePin::GetStreamCaps(int iIndex, AM_MEDIA_TYPE** ppmt, BYTE* pSCC)
{
    if (ppmt == nullptr || pSCC == nullptr)
        return E_POINTER;
    const std::vector<VideoResolution> table = BuildResolutionTable();
    const auto logResult = [iIndex](HRESULT hr) {
        log("CTavloVirtualVideoDevicePin::GetStreamCaps", 929,
            "Index: " + std::to_string(iIndex) + "; result=" + HexResult(hr));
        return hr;
    };
    if (iIndex < 0)
        return logResult(E_INVALIDARG);
    if (iIndex >= static_cast<int>(table.size())) {
        *ppmt = nullptr;
        return logResult(VFW_S_NO_MORE_ITEMS);
    }
    const CMediaType current = CurrentType();
    if (bitmapHeader(current) == nullptr)
        return logResult(E_UNEXPECTED);
    AM_MEDIA_TYPE* type = CreateMediaType(&current);
    if (type == nullptr)
        return logResult(E_OUTOFMEMORY);

    const VideoResolution& row = table[static_cast<size_t>(iIndex)];
    auto* info = reinterpret_cast<VIDEOINFOHEADER*>(type->pbFormat);
    SetBitmapSize(info->bmiHeader, row.width, row.height, static_cast<WORD>(m_screenBitDepth),
                  static_cast<WORD>(m_screenPlanes));
    SetRectEmpty(&info->rcSource);
    SetRectEmpty(&info->rcTarget);
    type->majortype = MEDIATYPE_Video;
    type->subtype = GetBitmapSubtype(&info->bmiHeader);
    type->formattype = FORMAT_VideoInfo;
    type->bFixedSizeSamples = TRUE;
    type->lSampleSize = info->bmiHeader.biSizeImage;
    type->cbFormat = sizeof(VIDEOINFOHEADER);
    *ppmt = type;

    FillStreamCaps(*reinterpret_cast<VIDEO_STREAM_CONFIG_CAPS*>(pSCC), row.width, row.height,
                   static_cast<WORD>(m_screenBitDepth));
    return logResult(S_OK);
}

STDMETHODIMP CTavloVirtualVideoDevicePin::Set(REFGUID guidPropSet, DWORD dwPropID, LPVOID, DWORD, LPVOID pPropData,
                                              DWORD cbPropData)
{
    log("CTavloVirtualVideoDevicePin::Set", 944, "Set");
    if (guidPropSet != AMPROPSETID_Pin ||
        (dwPropID != PinPropertyBannerPermitted && dwPropID != PinPropertyPromoUser) || pPropData == nullptr)
        return E_INVALIDARG;
    if (cbPropData != sizeof(DWORD))
        return E_INVALIDARG;
    DWORD value;
    std::memcpy(&value, pPropData, sizeof(value));
    if (dwPropID == PinPropertyBannerPermitted) {
        m_bannerPermitted = static_cast<BOOL>(value);
    } else {
        CAutoLock lock(m_configurationLock);
        m_configuration->setIsPromoUser(static_cast<BOOL>(value));
    }
    return S_OK;
}

STDMETHODIMP CTavloVirtualVideoDevicePin::Get(REFGUID guidPropSet, DWORD dwPropID, LPVOID, DWORD, LPVOID pPropData,
                                              DWORD cbPropData, DWORD* pcbReturned)
{
    log("CTavloVirtualVideoDevicePin::Get", 1009, "Get");
    if (guidPropSet != AMPROPSETID_Pin)
        return E_PROP_SET_UNSUPPORTED;
    if (dwPropID != AMPROPERTY_PIN_CATEGORY)
        return E_PROP_ID_UNSUPPORTED;
    if (pcbReturned)
        *pcbReturned = sizeof(GUID);
    if (pPropData == nullptr)
        return pcbReturned ? S_OK : E_POINTER;
    if (cbPropData < sizeof(GUID))
        return E_UNEXPECTED;
    *static_cast<GUID*>(pPropData) = PIN_CATEGORY_CAPTURE;
    return S_OK;
}

STDMETHODIMP CTavloVirtualVideoDevicePin::QuerySupported(REFGUID guidPropSet, DWORD dwPropID, DWORD* pTypeSupport)
{
    log("CTavloVirtualVideoDevicePin::QuerySupported", 1027, "QuerySupported");
    if (guidPropSet != AMPROPSETID_Pin)
        return E_PROP_SET_UNSUPPORTED;
    if (dwPropID != AMPROPERTY_PIN_CATEGORY && dwPropID != PinPropertyBannerPermitted &&
        dwPropID != PinPropertyPromoUser)
        return E_PROP_ID_UNSUPPORTED;
    if (pTypeSupport)
        *pTypeSupport = KSPROPERTY_SUPPORT_GET;
    return S_OK;
}
