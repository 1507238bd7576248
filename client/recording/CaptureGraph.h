#pragma once

#include "client/recording/RecordingProfiles.h"
#include "common/DeviceContract.h"

#include <dshow.h>
#include <wrl/client.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The client's DirectShow graph: the virtual video device, found among the
// video inputs by name, rendered as a live preview into a host window. An
// audio input, where the machine has one, is added unconnected for a later
// recording; the preview never needs one. A recording adds a writer to the
// running preview: the Windows Media writer, or our AVI writer behind our
// Motion JPEG encoder. Every operation runs on the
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

    // Binds the audio input and adds it to the graph as "Audio Capture
    // Filter"; the one in use before stays in the graph unconnected.
    bool useAudioDevice(IMoniker* moniker);
    // Stops the preview, adds the writer for the profile's container and
    // records the device and the audio input into the file (a name in the
    // system code page), then runs the graph again. False when any step
    // failed; stopRecording then takes the writer out again.
    bool startRecording(const std::string& fileName, const RecordingProfile& profile);
    // Stops the graph, takes the writer out and runs the preview again.
    bool stopRecording();
    // S_OK when the last recording was written whole, else the error of the
    // write that ended it (the graph also heard EC_ERRORABORT then). Only the
    // AVI writer can tell; a Windows Media recording reports S_OK.
    HRESULT recordingFailure() const;
    // Of the last AVI recording: pictures the encoder delivered to the writer
    // and frames its queue dropped. False when there was none.
    bool encoderCounts(uint64_t& delivered, uint64_t& dropped) const;

    // The graph's events are signalled to `window` with `message`; the window
    // then takes them with takeErrorEvent. False without a graph.
    bool notifyEventsTo(HWND window, UINT message);
    // Takes every queued event of the graph: the failure code of the first
    // error that aborted streaming (a recording's write that failed), if any.
    std::optional<HRESULT> takeErrorEvent();

    // Sets a property of the device's pin (set AMPROPSETID_Pin, no instance data).
    HRESULT setPinProperty(DWORD id, const void* value, DWORD size);
    // Saves the device's configuration, which every running instance then reloads.
    HRESULT saveDeviceConfiguration();

    IBaseFilter* videoDevice() const { return m_videoDevice.Get(); }
    IBaseFilter* audioDevice() const { return m_audioDevice.Get(); }
    IGraphBuilder* graph() const { return m_graph.Get(); }
    // The filter that writes the file (the Windows Media writer or the AVI
    // writer) of the last recording, whether or not it is in the graph.
    IBaseFilter* writer() const;

  private:
    HRESULT findVideoDevice();
    HRESULT enumerateAudioDevices();
    bool assemble(HWND host);
    void reservePreviewBuffers();
    bool startWindowsMediaRecording(const std::wstring& fileName, IWMProfile* profile);
    bool startAviRecording(const std::wstring& fileName, float pictureQuality);
    bool addFilter(IBaseFilter* filter, const wchar_t* name);
    bool connect(IPin* output, IBaseFilter* target);
    Microsoft::WRL::ComPtr<IPin> freeVideoOutput() const;
    bool removeRecordingFilters();

    static constexpr long kPreviewBuffers = 3;
    void release();

    Microsoft::WRL::ComPtr<IGraphBuilder> m_graph;
    Microsoft::WRL::ComPtr<ICaptureGraphBuilder2> m_builder;
    Microsoft::WRL::ComPtr<IBaseFilter> m_videoDevice;
    Microsoft::WRL::ComPtr<IBaseFilter> m_audioDevice;
    Microsoft::WRL::ComPtr<IMediaControl> m_control;
    Microsoft::WRL::ComPtr<IVideoWindow> m_videoWindow;
    // Created at the first recording of each kind and kept.
    Microsoft::WRL::ComPtr<IBaseFilter> m_asfWriter;
    Microsoft::WRL::ComPtr<IBaseFilter> m_aviWriter;
    Microsoft::WRL::ComPtr<IBaseFilter> m_encoder;
    RecordingContainer m_container = RecordingContainer::WindowsMedia;
    std::vector<std::string> m_videoDeviceNames;
    std::string m_wantedVideoDeviceName;
};
