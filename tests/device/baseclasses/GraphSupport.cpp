/*
 * FrameRecorder gathers what the sample grabber's callback sees, guarded by a mutex and signalled
 * through a condition variable so the test thread can wait on the streaming thread. TestGraph
 * builds source, grabber and null renderer into a filter graph in two steps and tears it down in a
 * fixed order. FirstPin and OfferedType look up a pin and an offered media type.
 */
#include "GraphSupport.h"

#include <amvideo.h>
#include <uuids.h>

#include <chrono>

HRESULT FrameRecorder::QueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IUnknown || riid == IID_ISampleGrabberCB) {
        *ppv = static_cast<ISampleGrabberCB*>(this);
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

HRESULT FrameRecorder::SampleCB(double, IMediaSample* pSample)
{
    Frame frame;
    frame.length = pSample->GetActualDataLength();
    BYTE* data = nullptr;
    // Only the first and last m_bytesPerPixel bytes are kept, and a sample shorter than one pixel
    // records just its length. For a 307200-byte RGB32 frame, the last pixel is bytes 307196 to
    // 307199.
    if (SUCCEEDED(pSample->GetPointer(&data)) && frame.length >= m_bytesPerPixel) {
        frame.firstPixel.assign(data, data + m_bytesPerPixel);
        frame.lastPixel.assign(data + frame.length - m_bytesPerPixel, data + frame.length);
    }
    // Only S_OK counts as timed. Any other result from GetTime, such as a missing stop time or no
    // times at all, leaves it false.
    frame.timed = pSample->GetTime(&frame.start, &frame.stop) == S_OK;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_frames.push_back(std::move(frame));
    }
    m_arrived.notify_all();
    return S_OK;
}

bool FrameRecorder::WaitForFrames(size_t count, DWORD timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate is checked before waiting and on every wake, so frames already recorded count
    // and spurious wakes are ignored. The result is false only if the count is still short at the
    // timeout.
    return m_arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_frames.size() >= count; });
}

std::vector<Frame> FrameRecorder::Frames()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frames;
}

size_t FrameRecorder::Count()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frames.size();
}

ComPtr<IPin> FirstPin(IBaseFilter* filter, PIN_DIRECTION dir)
{
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(&pins)))
        return nullptr;
    ComPtr<IPin> pin;
    // ReleaseAndGetAddressOf drops the previous pin before each fetch, so only the returned pin
    // keeps a reference.
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PIN_DIRECTION pinDir;
        if (SUCCEEDED(pin->QueryDirection(&pinDir)) && pinDir == dir)
            return pin;
    }
    return nullptr;
}

CMediaType OfferedType(int position)
{
    HRESULT hr = S_OK;
    SolidColourSource* filter = static_cast<SolidColourSource*>(SolidColourSource::CreateInstance(nullptr, &hr));
    // The add and release bracket the lookup so that the temporary filter is destroyed by the
    // release. The type is returned by value and does not depend on that filter.
    filter->NonDelegatingAddRef();
    CMediaType type;
    filter->Pin()->GetMediaType(position, &type);
    filter->NonDelegatingRelease();
    return type;
}

HRESULT TestGraph::Create()
{
    HRESULT hr = AddFilters();
    if (FAILED(hr))
        return hr;
    return ConnectAll();
}

HRESULT TestGraph::AddFilters()
{
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&graph));
    if (FAILED(hr))
        return hr;
    hr = graph.As(&control);
    if (FAILED(hr))
        return hr;

    hr = S_OK;
    source = static_cast<SolidColourSource*>(SolidColourSource::CreateInstance(nullptr, &hr));
    if (!source || FAILED(hr))
        return E_FAIL;
    hr = source->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(sourceFilter.GetAddressOf()));
    if (FAILED(hr))
        return hr;
    sourcePin = FirstPin(sourceFilter.Get(), PINDIR_OUTPUT);

    hr = CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&grabberFilter));
    if (FAILED(hr))
        return hr;
    hr = grabberFilter.As(&grabber);
    if (FAILED(hr))
        return hr;
    hr = CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&renderer));
    if (FAILED(hr))
        return hr;

    for (auto [filter, name] : {std::pair{sourceFilter.Get(), L"Source"}, std::pair{grabberFilter.Get(), L"Grabber"},
                                std::pair{renderer.Get(), L"Renderer"}}) {
        hr = graph->AddFilter(filter, name);
        if (FAILED(hr))
            return hr;
    }
    grabberIn = FirstPin(grabberFilter.Get(), PINDIR_INPUT);
    grabberOut = FirstPin(grabberFilter.Get(), PINDIR_OUTPUT);
    rendererIn = FirstPin(renderer.Get(), PINDIR_INPUT);
    // If any filter lacks a pin of the needed direction, the whole setup fails with E_FAIL.
    return sourcePin && grabberIn && grabberOut && rendererIn ? S_OK : E_FAIL;
}

HRESULT TestGraph::ConnectAll()
{
    HRESULT hr = graph->Connect(sourcePin.Get(), grabberIn.Get());
    if (FAILED(hr))
        return hr;
    return graph->Connect(grabberOut.Get(), rendererIn.Get());
}

bool TestGraph::WaitForEvent(long code, DWORD timeoutMs)
{
    ComPtr<IMediaEvent> events;
    if (FAILED(graph->QueryInterface(IID_IMediaEvent, reinterpret_cast<void**>(events.GetAddressOf()))))
        return false;
    const DWORD deadline = GetTickCount() + timeoutMs;
    for (;;) {
        const DWORD now = GetTickCount();
        // The signed difference stays right across the tick count's wrap: a deadline of 0x100 seen
        // from 0xFFFFFF00 still reads as 512 ms ahead.
        if (static_cast<LONG>(deadline - now) <= 0)
            return false;
        long got = 0;
        LONG_PTR p1 = 0, p2 = 0;
        // Each wait lasts at most the remaining time. A timeout loops back to the deadline check,
        // which then returns false.
        if (events->GetEvent(&got, &p1, &p2, deadline - now) != S_OK)
            continue;
        // Every event is freed, including events of other codes, which are discarded.
        events->FreeEventParams(got, p1, p2);
        if (got == code)
            return true;
    }
}

void TestGraph::Release()
{
    // Stopping first ends streaming before any reference is dropped. Pins go before their filters,
    // and the graph goes last.
    if (control)
        control->Stop();
    rendererIn.Reset();
    grabberOut.Reset();
    grabberIn.Reset();
    sourcePin.Reset();
    renderer.Reset();
    grabber.Reset();
    grabberFilter.Reset();
    sourceFilter.Reset();
    source = nullptr;
    control.Reset();
    graph.Reset();
}
