#pragma once

#include "tests/support/ComScope.h"

#include <dshow.h>
#include <qedit.h>
#include <wrl/client.h>

#include <condition_variable>
#include <mutex>
#include <vector>

using Microsoft::WRL::ComPtr;

// One sample as the grabber saw it.
struct GrabbedFrame {
    std::vector<BYTE> bytes;
    bool timed = false;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
    LONGLONG arrivedTicks = 0; // performance counter at arrival
};

// Records every sample passing the sample grabber (bytes of the last ones kept).
class GrabbedFrames : public ISampleGrabberCB
{
  public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP SampleCB(double, IMediaSample* sample) override;
    STDMETHODIMP BufferCB(double, BYTE*, LONG) override { return E_NOTIMPL; }

    bool waitFor(size_t count, DWORD timeoutMs = 30000);
    std::vector<GrabbedFrame> frames();
    GrabbedFrame last();
    void clear();

  private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<GrabbedFrame> m_frames;
};

// device -> sample grabber -> null renderer
class DeviceGraph
{
  public:
    // Builds the graph around `device`; when `grabberType` is given the
    // grabber takes only types of its major type, subtype and format type
    // (not of its size: set the size on the device first).
    HRESULT build(IBaseFilter* device, const AM_MEDIA_TYPE* grabberType = nullptr);
    HRESULT run() { return control->Run(); }
    HRESULT stop() { return control->Stop(); }
    // The type the device pin and the grabber agreed on.
    HRESULT connectedType(AM_MEDIA_TYPE& type);
    void release();
    ~DeviceGraph() { release(); }

    ComPtr<IGraphBuilder> graph;
    ComPtr<IMediaControl> control;
    ComPtr<IBaseFilter> device;
    ComPtr<IPin> devicePin;
    ComPtr<IBaseFilter> grabberFilter;
    ComPtr<ISampleGrabber> grabber;
    ComPtr<IBaseFilter> renderer;
    GrabbedFrames frames;
};

ComPtr<IPin> FindPin(IBaseFilter* filter, PIN_DIRECTION direction);
