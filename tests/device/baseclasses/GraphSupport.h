#pragma once

#include "SolidColourSource.h"
#include "device/baseclasses/MediaTypeHelpers.h"
#include "device/baseclasses/SampleGrabberClassIds.h"

#include "tests/support/ComScope.h"

#include <dshow.h>
#include <qedit.h>
#include <wrl/client.h>

#include <condition_variable>
#include <mutex>
#include <vector>

using Microsoft::WRL::ComPtr;

// What the sample grabber saw of one sample.
struct Frame {
    long length = 0;
    std::vector<BYTE> firstPixel;
    std::vector<BYTE> lastPixel;
    bool timed = false;
    REFERENCE_TIME start = 0;
    REFERENCE_TIME stop = 0;
};

// The sample grabber's callback: records every sample that passes.
class FrameRecorder : public ISampleGrabberCB
{
  public:
    explicit FrameRecorder(int bytesPerPixel = 4) : m_bytesPerPixel(bytesPerPixel) {}
    void SetBytesPerPixel(int bytes) { m_bytesPerPixel = bytes; }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }  // lives on the test's stack
    STDMETHODIMP_(ULONG) Release() override { return 1; } // and outlives the graph
    STDMETHODIMP SampleCB(double, IMediaSample* pSample) override;
    STDMETHODIMP BufferCB(double, BYTE*, LONG) override { return E_NOTIMPL; }

    // Waits until `count` frames in all have arrived; false after `timeoutMs`.
    bool WaitForFrames(size_t count, DWORD timeoutMs = 20000);
    std::vector<Frame> Frames();
    size_t Count();

  private:
    int m_bytesPerPixel;
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<Frame> m_frames;
};

// Test source -> sample grabber -> null renderer, in a filter graph.
struct TestGraph {
    TestGraph() = default;
    TestGraph(const TestGraph&) = delete;
    TestGraph& operator=(const TestGraph&) = delete;
    ~TestGraph() { Release(); }

    HRESULT Create();
    // Adds the three filters without connecting them.
    HRESULT AddFilters();
    HRESULT ConnectAll();
    // Waits for an event code from the graph; false after `timeoutMs`.
    bool WaitForEvent(long code, DWORD timeoutMs = 20000);
    // Drops every reference of the test and of the graph.
    void Release();

    ComPtr<IGraphBuilder> graph;
    ComPtr<IMediaControl> control;
    SolidColourSource* source = nullptr;
    ComPtr<IBaseFilter> sourceFilter;
    ComPtr<IPin> sourcePin;
    ComPtr<IBaseFilter> grabberFilter;
    ComPtr<ISampleGrabber> grabber;
    ComPtr<IPin> grabberIn;
    ComPtr<IPin> grabberOut;
    ComPtr<IBaseFilter> renderer;
    ComPtr<IPin> rendererIn;
};

ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION dir);
// A video type of the test pin's offers; positions as SolidColourPin lists them.
CMediaType OfferedType(int position);
