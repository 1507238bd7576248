/*
 * Creates the wave input capture source filter together with its capture pin and hands it out as
 * an IBaseFilter.
 */
#include "client/recording/WaveInSource.h"

#include "client/recording/WaveInStream.h"

#include <new>

HRESULT WaveInSource::Create(UINT device, IBaseFilter** filter)
{
    if (filter == nullptr)
        return E_POINTER;
    *filter = nullptr;
    HRESULT hr = S_OK;
    WaveInSource* source = new (std::nothrow) WaveInSource(&hr);
    if (source == nullptr)
        return E_OUTOFMEMORY;
    // The pin adds itself to the filter, which deletes it.
    if (SUCCEEDED(hr) && new (std::nothrow) WaveInStream(&hr, source, device) == nullptr)
        hr = E_OUTOFMEMORY;
    if (SUCCEEDED(hr))
        hr = source->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(filter));
    // On any failure the half-built source is deleted; on success the query gives the caller its
    // reference.
    if (FAILED(hr))
        delete source;
    return hr;
}

WaveInSource::WaveInSource(HRESULT* phr) : CSource(NAME("Wave Input Capture"), nullptr, kClassId, phr)
{
}
