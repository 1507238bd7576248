#pragma once

#include "common/DeviceContract.h"

#include <dshow.h>
#include <wrl/client.h>

#include <string>
#include <vector>

// The client's DirectShow graph: the virtual video device, found among the
// video inputs by name, rendered as a live preview into a host window. An
// audio input, where the machine has one, is added unconnected for a later
// recording; the preview never needs one. Every operation runs on the
// window's thread and reports failure only through its result.
class CaptureGraph
{
  public:
    explicit CaptureGraph(std::string wantedVideoDeviceName = DeviceFriendlyNameA);
    CaptureGraph(const CaptureGraph&) = delete;
    CaptureGraph& operator=(const CaptureGraph&) = delete;
    ~CaptureGraph();

    // Builds the preview into the host window's client area (not run yet).
    // False when the device is not listed or any step fails; the graph then
    // has no media control.
    bool build(HWND host);
    // Run and stop the graph; without a media control both succeed doing nothing.
    bool run();
    bool stop();

    // The names the last device search saw, up to and including the device.
    const std::vector<std::string>& videoDeviceNames() const { return m_videoDeviceNames; }

    // Sets a property of the device's pin (set AMPROPSETID_Pin, no instance data).
    HRESULT setPinProperty(DWORD id, const void* value, DWORD size);
    // Saves the device's configuration, which every running instance then reloads.
    HRESULT saveDeviceConfiguration();

    IBaseFilter* videoDevice() const { return m_videoDevice.Get(); }
    IBaseFilter* audioDevice() const { return m_audioDevice.Get(); }
    IGraphBuilder* graph() const { return m_graph.Get(); }

  private:
    HRESULT findVideoDevice();
    HRESULT enumerateAudioDevices();
    bool assemble(HWND host);
    void reservePreviewBuffers();

    static constexpr long kPreviewBuffers = 3;
    void release();

    Microsoft::WRL::ComPtr<IGraphBuilder> m_graph;
    Microsoft::WRL::ComPtr<ICaptureGraphBuilder2> m_builder;
    Microsoft::WRL::ComPtr<IBaseFilter> m_videoDevice;
    Microsoft::WRL::ComPtr<IBaseFilter> m_audioDevice;
    Microsoft::WRL::ComPtr<IMediaControl> m_control;
    Microsoft::WRL::ComPtr<IVideoWindow> m_videoWindow;
    std::vector<std::string> m_videoDeviceNames;
    std::string m_wantedVideoDeviceName;
};
