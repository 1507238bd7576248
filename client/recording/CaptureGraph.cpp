/*
 * Drives a DirectShow graph. assemble creates the graph and capture builder, binds the named video
 * device and optionally an audio input, renders a preview into a host window, and takes the media
 * control last. build tears down any previous graph first. A recording stops the graph, adds
 * either the Windows Media writer or the AVI writer fed by the Motion JPEG encoder, connects pins
 * and runs again; stopRecording takes those filters out and resumes the preview. Writers and the
 * encoder persist across recordings. Graph events reach a window through notifyEventsTo and are
 * drained by takeErrorEvent.
 */
#include "client/recording/CaptureGraph.h"

#include "client/TextConversion.h"
#include "client/recording/AviFileWriter.h"
#include "client/recording/ConfigAsfWriter.h"
#include "client/recording/DeviceEnumeration.h"
#include "client/recording/MotionJpegEncoder.h"
#include "client/recording/WaveInSource.h"
#include "common/ITavloVirtualVideoDevice.h"

#include <ks.h>
#include <ksproxy.h>

using Microsoft::WRL::ComPtr;

namespace
{

// The filter's first pin of that direction; with `unconnected` only a free one.
ComPtr<IPin> firstPin(IBaseFilter* filter, PIN_DIRECTION wanted, bool unconnected)
{
    ComPtr<IEnumPins> pins;
    if (filter == nullptr || FAILED(filter->EnumPins(&pins)))
        return nullptr;
    ComPtr<IPin> pin;
    // ReleaseAndGetAddressOf drops the previous pin on each pass, so only the returned pin keeps a
    // reference.
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PIN_DIRECTION direction;
        if (FAILED(pin->QueryDirection(&direction)) || direction != wanted)
            continue;
        ComPtr<IPin> peer;
        // A pin that reports a peer is in use and is skipped.
        if (unconnected && SUCCEEDED(pin->ConnectedTo(&peer)) && peer)
            continue;
        return pin;
    }
    return nullptr;
}

} // namespace

CaptureGraph::CaptureGraph(std::string wantedVideoDeviceName)
    : m_wantedVideoDeviceName(std::move(wantedVideoDeviceName))
{
}

CaptureGraph::~CaptureGraph()
{
    // Streaming ends before the interfaces it uses are dropped.
    stop();
    release();
}

bool CaptureGraph::notifyEventsTo(HWND window, UINT message)
{
    ComPtr<IMediaEventEx> events;
    return m_graph && SUCCEEDED(m_graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(events.GetAddressOf()))) &&
           SUCCEEDED(events->SetNotifyWindow(reinterpret_cast<OAHWND>(window), static_cast<long>(message), 0));
}

std::optional<HRESULT> CaptureGraph::takeErrorEvent()
{
    ComPtr<IMediaEvent> events;
    if (!m_graph || FAILED(m_graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(events.GetAddressOf()))))
        return std::nullopt;
    std::optional<HRESULT> error;
    long code = 0;
    LONG_PTR first = 0, second = 0;
    // Zero timeout: the loop drains what is queued without waiting and ends when the queue is
    // empty.
    while (events->GetEvent(&code, &first, &second, 0) == S_OK) {
        // Only the first aborting error is kept; later ones are discarded.
        if ((code == EC_ERRORABORT || code == EC_ERRORABORTEX || code == EC_STREAM_ERROR_STOPPED) && !error)
            error = static_cast<HRESULT>(first);
        // Every event's parameters are freed, kept or not.
        events->FreeEventParams(code, first, second);
    }
    return error;
}

void CaptureGraph::release()
{
    ComPtr<IMediaEventEx> events;
    // No more notifications are posted to the window once the graph is gone.
    if (m_graph && SUCCEEDED(m_graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(events.GetAddressOf()))))
        events->SetNotifyWindow(0, 0, 0);
    if (m_videoWindow) {
        // The renderer's window must not outlive its host as a child.
        m_videoWindow->put_Visible(OAFALSE);
        m_videoWindow->put_Owner(0);
    }
    // Dropped in order from the window down to the graph itself, which goes last.
    m_videoWindow.Reset();
    m_control.Reset();
    m_audioDevice.Reset();
    m_videoDevice.Reset();
    m_builder.Reset();
    m_graph.Reset();
}

// On failure, only the media control is dropped, so run and stop become no-ops. The remaining
// interfaces are kept until the next build or destruction.
bool CaptureGraph::build(HWND host)
{
    stop();
    release();
    if (!assemble(host)) {
        m_control.Reset();
        return false;
    }
    return true;
}

bool CaptureGraph::assemble(HWND host)
{
    if (FAILED(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&m_graph))) ||
        FAILED(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&m_builder))) ||
        FAILED(m_builder->SetFiltergraph(m_graph.Get())))
        return false;

    if (FAILED(findVideoDevice()) || !m_videoDevice)
        return false;
    // The preview needs no audio input: one that cannot be listed or added
    // only leaves recording without sound.
    if (FAILED(enumerateAudioDevices()))
        m_audioDevice.Reset();

    if (FAILED(m_graph->AddFilter(m_videoDevice.Get(), L"Video Capture Device")))
        return false;
    // An audio filter the graph refuses is dropped rather than failing the preview.
    if (m_audioDevice && FAILED(m_graph->AddFilter(m_audioDevice.Get(), L"Audio Capture Device")))
        m_audioDevice.Reset();

    if (FAILED(m_builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, m_videoDevice.Get(), nullptr, nullptr)))
        return false;
    // Runs after RenderStream, because only then are the device's pins connected, and before the
    // graph runs and commits the allocators.
    reservePreviewBuffers();

    // (IVideoWindow carries no compiler-known identifier in these headers.)
    if (FAILED(m_graph->QueryInterface(IID_IVideoWindow,
                                       reinterpret_cast<void**>(m_videoWindow.ReleaseAndGetAddressOf()))))
        return false;
    RECT area = {};
    // The video window fills the host's whole client area from its origin.
    GetClientRect(host, &area);
    if (FAILED(m_videoWindow->put_Owner(reinterpret_cast<OAHWND>(host))) ||
        FAILED(m_videoWindow->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS)) ||
        FAILED(m_videoWindow->SetWindowPosition(0, 0, area.right - area.left, area.bottom - area.top)))
        return false;

    // The media control is taken last, so any earlier failure leaves none.
    return SUCCEEDED(m_graph.As(&m_control));
}

void CaptureGraph::reservePreviewBuffers()
{
    // A tee that copies preview samples into the allocator it receives from
    // (as some platforms' Smart Tee does) waits forever for a second buffer
    // when the device asked for only one: the stream stalls and the graph can
    // no longer be stopped. The connection's allocator is not committed yet,
    // so it can still be given more buffers of the same size.
    ComPtr<IEnumPins> pins;
    if (FAILED(m_videoDevice->EnumPins(&pins)))
        return;
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        ComPtr<IPin> peer;
        ComPtr<IMemInputPin> input;
        ComPtr<IMemAllocator> allocator;
        ALLOCATOR_PROPERTIES properties = {};
        if (FAILED(pin->ConnectedTo(&peer)) || !peer || FAILED(peer.As(&input)) ||
            FAILED(input->GetAllocator(&allocator)) || !allocator || FAILED(allocator->GetProperties(&properties)))
            continue;
        // Allocators are only ever raised: one asking for 1 buffer gets 3 of the same size, and
        // one with 3 or more is left alone. The result of SetProperties is not checked.
        if (properties.cBuffers >= kPreviewBuffers)
            continue;
        properties.cBuffers = kPreviewBuffers;
        ALLOCATOR_PROPERTIES actual = {};
        allocator->SetProperties(&properties, &actual);
    }
}

HRESULT CaptureGraph::findVideoDevice()
{
    m_videoDeviceNames.clear();
    return createVideoInputDevice(m_wantedVideoDeviceName, m_videoDevice, &m_videoDeviceNames);
}

HRESULT CaptureGraph::enumerateAudioDevices()
{
    HRESULT bound = S_OK;
    // Once a moniker has bound, later ones are skipped. A failed bind leaves the pointer empty, so
    // the next moniker is tried, and `bound` holds the last attempt's result.
    const HRESULT listed = enumerateDevices(CLSID_AudioInputDeviceCategory, [&](const std::string&, IMoniker* moniker) {
        if (m_audioDevice)
            return true;
        bound = moniker->BindToObject(nullptr, nullptr, IID_PPV_ARGS(m_audioDevice.ReleaseAndGetAddressOf()));
        return true;
    });
    // A listing failure takes precedence; no audio inputs at all yields S_OK with no device.
    return FAILED(listed) ? listed : bound;
}

bool CaptureGraph::run()
{
    return !m_control || SUCCEEDED(m_control->Run());
}

bool CaptureGraph::stop()
{
    return !m_control || SUCCEEDED(m_control->Stop());
}

HRESULT CaptureGraph::setPinProperty(DWORD id, const void* value, DWORD size)
{
    if (!m_videoDevice)
        return E_UNEXPECTED;
    if (value == nullptr)
        return E_POINTER;
    ComPtr<IKsPropertySet> properties;
    HRESULT hr = m_videoDevice.As(&properties);
    if (FAILED(hr))
        return hr;
    // Set takes a non-const buffer, hence the cast.
    return properties->Set(AMPROPSETID_Pin, id, nullptr, 0, const_cast<void*>(value), size);
}

HRESULT CaptureGraph::saveDeviceConfiguration()
{
    if (!m_videoDevice)
        return E_UNEXPECTED;
    ComPtr<ITavloVirtualVideoDevice> device;
    HRESULT hr = m_videoDevice.As(&device);
    if (FAILED(hr))
        return hr;
    return device->SaveConfiguration();
}

bool CaptureGraph::useAudioDevice(IMoniker* moniker)
{
    // The earlier reference is dropped first, so any failure below leaves no audio device.
    m_audioDevice.Reset();
    if (moniker == nullptr || !m_graph)
        return false;
    if (FAILED(moniker->BindToObject(nullptr, nullptr, IID_PPV_ARGS(&m_audioDevice))) || !m_audioDevice)
        return false;
    // Some platforms' audio capture filter has no output to record from; our
    // own source captures from the same wave input device instead.
    if (!firstPin(m_audioDevice.Get(), PINDIR_OUTPUT, false)) {
        const std::optional<UINT> device = waveInputDevice(moniker);
        m_audioDevice.Reset();
        if (!device || FAILED(WaveInSource::Create(*device, &m_audioDevice)))
            return false;
    }
    return SUCCEEDED(m_graph->AddFilter(m_audioDevice.Get(), L"Audio Capture Filter"));
}

IBaseFilter* CaptureGraph::writer() const
{
    // Chosen by the container of the last startRecording call.
    return m_container == RecordingContainer::Avi ? m_aviWriter.Get() : m_asfWriter.Get();
}

bool CaptureGraph::startRecording(const std::string& fileName, const RecordingProfile& profile)
{
    if (!m_graph || !m_control || !m_videoDevice)
        return false;
    // Set before either branch, so writer() and recordingFailure() refer to this attempt even if
    // it fails.
    m_container = profile.container;
    const std::wstring file = widenFromSystemCodePage(fileName);
    if (profile.container == RecordingContainer::Avi)
        return startAviRecording(file, profile.pictureQuality);
    return startWindowsMediaRecording(file, profile.profile.Get());
}

bool CaptureGraph::startWindowsMediaRecording(const std::wstring& fileName, IWMProfile* profile)
{
    if (!m_asfWriter && FAILED(CoCreateInstance(CLSID_WMAsfWriter, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&m_asfWriter))))
        return false;
    if (!stop() || FAILED(m_graph->AddFilter(m_asfWriter.Get(), L"Mux")))
        return false;
    ComPtr<IFileSinkFilter> sink;
    ComPtr<IConfigAsfWriter> config;
    ComPtr<IWMProfileManager2> manager;
    if (FAILED(m_asfWriter.As(&sink)) || FAILED(sink->SetFileName(fileName.c_str(), nullptr)) ||
        FAILED(m_asfWriter.As(&config)) || FAILED(createProfileManager(manager)) || profile == nullptr ||
        FAILED(config->ConfigureFilterUsingProfile(profile)) || FAILED(config->SetIndexMode(TRUE)))
        return false;
    // A Windows Media recording needs an audio input; without one it fails before the video is
    // rendered.
    if (!m_audioDevice ||
        FAILED(m_builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Audio, m_audioDevice.Get(), nullptr,
                                       m_asfWriter.Get())) ||
        FAILED(m_builder->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video, m_videoDevice.Get(), nullptr,
                                       m_asfWriter.Get())))
        return false;
    return run();
}

bool CaptureGraph::startAviRecording(const std::wstring& fileName, float pictureQuality)
{
    // Each filter is created once and reused by later recordings.
    if ((!m_aviWriter && FAILED(AviFileWriter::Create(&m_aviWriter))) ||
        (!m_encoder && FAILED(MotionJpegEncoder::Create(pictureQuality, &m_encoder))))
        return false;
    // Applied on every recording, since an encoder kept from before still has the old quality.
    static_cast<MotionJpegEncoder*>(m_encoder.Get())->setQuality(pictureQuality);

    if (!stop() || !addFilter(m_aviWriter.Get(), L"Mux") || !addFilter(m_encoder.Get(), L"Motion JPEG Encoder"))
        return false;
    ComPtr<IFileSinkFilter> sink;
    if (FAILED(m_aviWriter.As(&sink)) || FAILED(sink->SetFileName(fileName.c_str(), nullptr)))
        return false;

    // Audio first, then video, as the streams are numbered in the file.
    const ComPtr<IPin> audio = m_audioDevice ? firstPin(m_audioDevice.Get(), PINDIR_OUTPUT, true) : nullptr;
    // An AVI recording also needs a free audio output.
    if (!audio || !connect(audio.Get(), m_aviWriter.Get()))
        return false;
    const ComPtr<IPin> video = freeVideoOutput();
    const ComPtr<IPin> pictures = firstPin(m_encoder.Get(), PINDIR_OUTPUT, true);
    // Video flows device (or tee) → encoder → AVI writer.
    if (!video || !connect(video.Get(), m_encoder.Get()) || !pictures || !connect(pictures.Get(), m_aviWriter.Get()))
        return false;
    // The graph reports a run even when the writer could not create its
    // file, and reports the failure only with its next stop: that stop is
    // made here, so that the graph is left stopped without a pending error.
    FILTER_STATE state = State_Stopped;
    // A run counts only if the writer itself reports State_Running.
    if (run() && m_aviWriter->GetState(0, &state) == S_OK && state == State_Running)
        return true;
    stop();
    return false;
}

bool CaptureGraph::addFilter(IBaseFilter* filter, const wchar_t* name)
{
    return SUCCEEDED(m_graph->AddFilter(filter, name));
}

bool CaptureGraph::connect(IPin* output, IBaseFilter* target)
{
    // ConnectDirect with no media type lets the two pins agree on one, and no intermediate filters
    // are inserted.
    const ComPtr<IPin> input = firstPin(target, PINDIR_INPUT, true);
    return input && SUCCEEDED(m_graph->ConnectDirect(output, input.Get(), nullptr));
}

ComPtr<IPin> CaptureGraph::freeVideoOutput() const
{
    // The preview took the device's pin through a tee whose capture output
    // is still free; a device pin that nothing uses is taken itself.
    const ComPtr<IPin> device = firstPin(m_videoDevice.Get(), PINDIR_OUTPUT, false);
    if (!device)
        return nullptr;
    ComPtr<IPin> peer;
    // An unconnected device pin is recorded from directly.
    if (FAILED(device->ConnectedTo(&peer)) || !peer)
        return device;
    PIN_INFO info = {};
    if (FAILED(peer->QueryPinInfo(&info)) || info.pFilter == nullptr)
        return nullptr;
    ComPtr<IBaseFilter> tee;
    // Attach takes over the reference QueryPinInfo added to pFilter, so it is released with `tee`.
    tee.Attach(info.pFilter);
    return firstPin(tee.Get(), PINDIR_OUTPUT, true);
}

bool CaptureGraph::stopRecording()
{
    // If a step fails, the graph stays stopped.
    if (!stop())
        return false;
    if (!removeRecordingFilters())
        return false;
    return run();
}

HRESULT CaptureGraph::recordingFailure() const
{
    if (m_container != RecordingContainer::Avi || !m_aviWriter)
        return S_OK;
    // The cast holds because m_aviWriter only ever comes from AviFileWriter::Create.
    return static_cast<AviFileWriter*>(m_aviWriter.Get())->failure();
}

bool CaptureGraph::encoderCounts(uint64_t& delivered, uint64_t& dropped) const
{
    if (!m_encoder)
        return false;
    const auto* encoder = static_cast<const MotionJpegEncoder*>(m_encoder.Get());
    delivered = encoder->deliveredFrames();
    dropped = encoder->droppedFrames();
    return true;
}

bool CaptureGraph::removeRecordingFilters()
{
    // A writer that never made it into the graph has nothing to take out.
    bool removed = true;
    // All three are checked whatever the container, so a filter left from an earlier recording of
    // the other kind is also taken out.
    for (IBaseFilter* filter : {m_asfWriter.Get(), m_encoder.Get(), m_aviWriter.Get()}) {
        if (filter == nullptr)
            continue;
        FILTER_INFO info = {};
        if (FAILED(filter->QueryFilterInfo(&info)))
            continue;
        // QueryFilterInfo adds a reference to the graph, which is released here; a non-null graph
        // means the filter is in one.
        const bool inGraph = info.pGraph != nullptr;
        if (info.pGraph)
            info.pGraph->Release();
        // A filter whose info cannot be read is skipped without counting as a failure.
        if (inGraph && FAILED(m_graph->RemoveFilter(filter)))
            removed = false;
    }
    return removed;
}
