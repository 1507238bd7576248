/*
 * Builds a capture graph in which a device filter feeds a sample grabber, which feeds a null
 * renderer, and collects every sample that passes the grabber. GrabbedFrames is the grabber's
 * callback. It stores each sample's bytes, time stamps and arrival tick under a mutex on the
 * streaming thread, while the test thread waits on the condition variable and reads copies.
 * DeviceGraph::build must succeed before run, stop or connectedType are used. release stops the
 * graph and detaches the callback before dropping the interfaces, and the destructor calls it.
 */
#include "tests/device/filter/DeviceGraph.h"

#include "device/baseclasses/SampleGrabberClassIds.h"

#include <chrono>

// No reference is added because AddRef and Release return fixed values; the object lives as long
// as the DeviceGraph that holds it.
HRESULT GrabbedFrames::QueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IUnknown || riid == IID_ISampleGrabberCB) {
        *ppv = static_cast<ISampleGrabberCB*>(this);
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT GrabbedFrames::SampleCB(double, IMediaSample* sample)
{
    GrabbedFrame frame;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    frame.arrivedTicks = now.QuadPart;
    BYTE* data = nullptr;
    if (SUCCEEDED(sample->GetPointer(&data)))
        frame.bytes.assign(data, data + sample->GetActualDataLength());
    // Only S_OK counts as timed: a sample with a start time but no stop time returns the success
    // code VFW_S_NO_STOP_TIME and is recorded as untimed.
    frame.timed = sample->GetTime(&frame.start, &frame.stop) == S_OK;
    {
        // Frees the bytes of the frame three back before pushing. With frames 0 to 2 stored, frame
        // 3 empties frame 0, leaving 1, 2 and 3 with pixels; older frames keep only their times
        // and ticks.
        std::lock_guard<std::mutex> lock(m_mutex);
        // Keep the pixels of the latest frames only.
        if (m_frames.size() >= 3)
            std::vector<BYTE>().swap(m_frames[m_frames.size() - 3].bytes);
        m_frames.push_back(std::move(frame));
    }
    // Notified after the lock is dropped, so a woken waiter can take the mutex at once and sees
    // the new frame.
    m_arrived.notify_all();
    return S_OK;
}

bool GrabbedFrames::waitFor(size_t count, DWORD timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // Counts every frame recorded since the last clear, not only those arriving after this call;
    // returns false if fewer than count arrived within the timeout.
    return m_arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_frames.size() >= count; });
}

std::vector<GrabbedFrame> GrabbedFrames::frames()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frames;
}

GrabbedFrame GrabbedFrames::last()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // An empty list gives a default frame: no bytes, untimed, zero ticks.
    return m_frames.empty() ? GrabbedFrame() : m_frames.back();
}

void GrabbedFrames::clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_frames.clear();
}

ComPtr<IPin> FindPin(IBaseFilter* filter, PIN_DIRECTION direction)
{
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(&pins)))
        return nullptr;
    ComPtr<IPin> pin;
    // ReleaseAndGetAddressOf drops the previous pin before each fetch, and Next returns S_FALSE
    // once the pins run out; the first pin with the wanted direction wins.
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PIN_DIRECTION d;
        if (SUCCEEDED(pin->QueryDirection(&d)) && d == direction)
            return pin;
    }
    return nullptr;
}

HRESULT DeviceGraph::build(IBaseFilter* deviceFilter, const AM_MEDIA_TYPE* grabberType)
{
    device = deviceFilter;
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph));
    if (FAILED(hr))
        return hr;
    graph.As(&control);
    if (FAILED(hr = graph->AddFilter(device.Get(), L"Device")))
        return hr;
    if (FAILED(hr = CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&grabberFilter))))
        return hr;
    grabberFilter.As(&grabber);
    AM_MEDIA_TYPE video = {};
    video.majortype = MEDIATYPE_Video;
    // With no type given, only the major type is set and the other GUIDs stay GUID_NULL, so any
    // video type is accepted.
    if (FAILED(hr = grabber->SetMediaType(grabberType ? grabberType : &video)))
        return hr;
    // Mode 0 makes the grabber call SampleCB with the media sample rather than BufferCB.
    grabber->SetCallback(&frames, 0);
    graph->AddFilter(grabberFilter.Get(), L"Grabber");
    if (FAILED(hr = CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&renderer))))
        return hr;
    graph->AddFilter(renderer.Get(), L"Renderer");
    devicePin = FindPin(device.Get(), PINDIR_OUTPUT);
    if (!devicePin)
        return E_FAIL;
    // Device output to grabber input first, then grabber output to renderer input; if the first
    // join fails, its error is returned and the second is not tried.
    if (FAILED(hr = graph->Connect(devicePin.Get(), FindPin(grabberFilter.Get(), PINDIR_INPUT).Get())))
        return hr;
    return graph->Connect(FindPin(grabberFilter.Get(), PINDIR_OUTPUT).Get(),
                          FindPin(renderer.Get(), PINDIR_INPUT).Get());
}

HRESULT DeviceGraph::connectedType(AM_MEDIA_TYPE& type)
{
    // Valid only after build found the device pin; the format block it fills in belongs to the
    // caller.
    return devicePin->ConnectionMediaType(&type);
}

void DeviceGraph::release()
{
    // Stopping first and then clearing the callback keeps the streaming thread from calling into
    // frames while the interfaces are dropped, the graph last.
    if (control)
        control->Stop();
    if (grabber)
        grabber->SetCallback(nullptr, 0);
    devicePin.Reset();
    renderer.Reset();
    grabber.Reset();
    grabberFilter.Reset();
    device.Reset();
    control.Reset();
    graph.Reset();
}
