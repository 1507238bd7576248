#include "client/recording/CaptureGraph.h"

#include "client/recording/DeviceEnumeration.h"
#include "common/ITavloVirtualVideoDevice.h"

#include <ks.h>
#include <ksproxy.h>

using Microsoft::WRL::ComPtr;

CaptureGraph::CaptureGraph(std::string wantedVideoDeviceName)
    : m_wantedVideoDeviceName(std::move(wantedVideoDeviceName))
{
}

CaptureGraph::~CaptureGraph()
{
    stop();
    release();
}

void CaptureGraph::release()
{
    if (m_videoWindow) {
        // The renderer's window must not outlive its host as a child.
        m_videoWindow->put_Visible(OAFALSE);
        m_videoWindow->put_Owner(0);
    }
    m_videoWindow.Reset();
    m_control.Reset();
    m_audioDevice.Reset();
    m_videoDevice.Reset();
    m_builder.Reset();
    m_graph.Reset();
}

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
    if (m_audioDevice && FAILED(m_graph->AddFilter(m_audioDevice.Get(), L"Audio Capture Device")))
        m_audioDevice.Reset();

    if (FAILED(m_builder->RenderStream(&PIN_CATEGORY_PREVIEW, &MEDIATYPE_Video, m_videoDevice.Get(), nullptr, nullptr)))
        return false;
    reservePreviewBuffers();

    // (IVideoWindow carries no compiler-known identifier in these headers.)
    if (FAILED(m_graph->QueryInterface(IID_IVideoWindow,
                                       reinterpret_cast<void**>(m_videoWindow.ReleaseAndGetAddressOf()))))
        return false;
    RECT area = {};
    GetClientRect(host, &area);
    if (FAILED(m_videoWindow->put_Owner(reinterpret_cast<OAHWND>(host))) ||
        FAILED(m_videoWindow->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS)) ||
        FAILED(m_videoWindow->SetWindowPosition(0, 0, area.right - area.left, area.bottom - area.top)))
        return false;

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
    const HRESULT listed = enumerateDevices(CLSID_AudioInputDeviceCategory, [&](const std::string&, IMoniker* moniker) {
        if (m_audioDevice)
            return true;
        bound = moniker->BindToObject(nullptr, nullptr, IID_PPV_ARGS(m_audioDevice.ReleaseAndGetAddressOf()));
        return true;
    });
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
