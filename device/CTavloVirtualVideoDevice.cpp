/*
 * Implements the capture filter's COM side: it builds the output pin over a configuration record
 * guarded by one critical section, passes configuration values in and out through its own
 * interface, and keeps instances in step through the registry and a named manual-reset event. A
 * save writes the values, advances a stored change count and pulses the event; the update thread
 * started in the constructor then calls OnUpdateConfiguration, which reloads the stored values
 * under the same lock. A configuration that selects a different frame size also stops the graph
 * and reconnects the pin with the new type.
 */
#include "device/CTavloVirtualVideoDevice.h"

#include "device/CTavloVirtualVideoDevicePin.h"
#include "device/ComBoundary.h"
#include "device/baseclasses/CAutoLock.h"
#include "device/baseclasses/MediaTypeHelpers.h"
#include "device/logger/Logger.h"

#include <wrl/client.h>

#include <new>
#include <string>

using Microsoft::WRL::ComPtr;

namespace
{

const std::string LogFile = ".\\TavloVirtualVideoDevice";

} // namespace

CUnknown* WINAPI CTavloVirtualVideoDevice::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr)
{
    CTavloVirtualVideoDevice* filter = nullptr;
    // The filter pointer is assigned only after construction completes, so any failure reported by
    // the guard leaves it null, and null is returned with that result in phr.
    const HRESULT hr = GuardComCall([&] {
        filter = new CTavloVirtualVideoDevice(pUnk, phr);
        return S_OK;
    });
    if (FAILED(hr) && phr)
        *phr = hr;
    return filter;
}

CTavloVirtualVideoDevice::CTavloVirtualVideoDevice(LPUNKNOWN pUnk, HRESULT* phr)
    : CSource(NAME("Tavlo Virtual Video Device"), pUnk, CLSID_TavloVirtualVideoDevice, phr), CPersistStream(pUnk, phr)
{
    logger::logDebug(LogFile, "CTavloVirtualVideoDevice::CTavloVirtualVideoDevice", 1067, "Ctor");
    // Read before the values: a save that lands while they load is reloaded.
    const DWORD changeCount = ReadConfigurationChangeCount();
    m_configuration.load();

    HRESULT pinResult = S_OK;
    // The pin shares this filter's configuration record and lock by pointer, so reads and writes
    // on both sides go through the same critical section.
    m_pin = new (std::nothrow) CTavloVirtualVideoDevicePin(&pinResult, this, &m_configuration, &m_configurationLock);
    if (phr)
        *phr = m_pin ? S_OK : E_OUTOFMEMORY;

    // Named, so instances in other processes share it: an existing event is opened first,
    // otherwise a manual-reset event is created unsignalled.
    m_changeEvent.reset(OpenEventW(EVENT_ALL_ACCESS, TRUE, ConfigurationChangedEventName));
    if (!m_changeEvent)
        m_changeEvent.reset(CreateEventW(nullptr, TRUE, FALSE, ConfigurationChangedEventName));

    // The thread gets the count read before the load, and it is only resumed when it started.
    m_updateThread = std::make_unique<ConfigurationUpdateThread>(this, changeCount);
    if (m_updateThread->start())
        m_updateThread->resume();
}

CTavloVirtualVideoDevice::~CTavloVirtualVideoDevice()
{
    try {
        logger::logDebug(LogFile, "CTavloVirtualVideoDevice::~CTavloVirtualVideoDevice", 1120, "Dtor");
    } catch (...) {
    }
    // Only what this instance changed and did not save: its other values may
    // be older than what another instance has saved since.
    try {
        m_configuration.saveUnsaved();
    } catch (...) {
    }
    // The update thread is stopped and waited for before the event and the pin go away, so a
    // reload cannot run against members being torn down.
    m_updateThread->stop();
    m_updateThread->wait(INFINITE);
    m_changeEvent.reset();
    m_updateThread.reset();
    delete m_pin;
    m_pin = nullptr;
}

STDMETHODIMP CTavloVirtualVideoDevice::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    return GuardComCall([&]() -> HRESULT {
        if (riid == IID_ITavloVirtualVideoDevice)
            return GetInterface(static_cast<ITavloVirtualVideoDevice*>(this), ppv);
        if (riid == IID_ISpecifyPropertyPages)
            return GetInterface(static_cast<ISpecifyPropertyPages*>(this), ppv);
        // Stream-configuration, property-set and pin requests are answered by the pin itself while
        // it exists.
        if ((riid == IID_IAMStreamConfig || riid == IID_IKsPropertySet) && m_pin)
            return m_pin->NonDelegatingQueryInterface(riid, ppv);
        if (riid == IID_IPersistStream)
            return GetInterface(static_cast<IPersistStream*>(this), ppv);
        if (riid == IID_IPin && m_pin)
            return m_pin->NonDelegatingQueryInterface(riid, ppv);
        return CSource::NonDelegatingQueryInterface(riid, ppv);
    });
}

STDMETHODIMP CTavloVirtualVideoDevice::GetConfiguration(CaptureConfiguration* configuration)
{
    return GuardComCall([&] {
        if (configuration == nullptr)
            return E_POINTER;
        CAutoLock lock(&m_configurationLock);
        configuration->setValues(m_configuration.snapshot());
        return S_OK;
    });
}

STDMETHODIMP CTavloVirtualVideoDevice::SaveConfiguration()
{
    return GuardComCall([&] {
        // Not between a reload's reading and its taking of the stored values.
        CAutoLock lock(&m_configurationLock);
        m_configuration.save();
        AdvanceConfigurationChangeCount();
        if (m_changeEvent) {
            // The event stays signalled for 10 ms so waiting threads see it, then is reset so the
            // next save can pulse it again.
            SetEvent(m_changeEvent.get());
            Sleep(10);
            ResetEvent(m_changeEvent.get());
        }
        return S_OK;
    });
}

STDMETHODIMP CTavloVirtualVideoDevice::SetConfiguration(CaptureConfiguration* configuration)
{
    return GuardComCall([&] {
        if (configuration == nullptr)
            return E_POINTER;
        // Only the twelve values cross; they are taken as loading them back would give them.
        CaptureConfigurationValues values = configuration->values();
        NormalizeConfigurationValues(values);

        CAutoLock lock(&m_configurationLock);
        m_configuration.change(values);
        // Marks the persisted state as changed.
        SetDirty(TRUE);

        CMediaType wanted;
        // A resolution index with no row in the table keeps the values changed but unsaved and
        // leaves the stream untouched.
        if (m_pin->GetMediaType(values.CaptureResolutionIndex, &wanted) != S_OK || wanted.Format() == nullptr)
            return S_OK;
        AM_MEDIA_TYPE* current = nullptr;
        if (FAILED(m_pin->GetFormat(&current)) || current == nullptr)
            return E_UNEXPECTED;
        // The wanted type and the pin's current one are compared before the copy is freed; the
        // values are saved either way, but only a difference restarts the stream.
        const bool same = MediaTypesEqual(wanted, *current);
        DeleteMediaType(current);

        SaveConfiguration();
        if (!same)
            restartWithFormat(wanted);
        return S_OK;
    });
}
void CTavloVirtualVideoDevice::restartWithFormat(const CMediaType& type)
{
    IFilterGraph* graph = GetFilterGraph();
    ComPtr<IMediaControl> control;
    if (graph == nullptr || FAILED(graph->QueryInterface(IID_PPV_ARGS(&control))))
        return;
    // Any failure ends the sequence, leaving the filter and the graph as far as they got.
    if (FAILED(Stop()) || FAILED(control->Stop()))
        return;
    if (m_pin->IsConnected()) {
        // Clearing the selection lets the pin's preferred row fall back to the stored resolution
        // index.
        m_pin->ResetSelectedFormatIndex();
        // A downstream pin that refuses the new size keeps the old one.
        if (m_pin->GetConnected()->QueryAccept(&type) == S_OK && FAILED(ReconnectPin(m_pin, &type)))
            return;
    }
    // The filter, then the graph, runs again whether or not the pin was reconnected.
    if (SUCCEEDED(Run(0)))
        control->Run();
}

STDMETHODIMP CTavloVirtualVideoDevice::GetSelectedFormatIndex(int* index)
{
    return GuardComCall([&] {
        if (index == nullptr)
            return E_INVALIDARG;
        *index = m_pin->SelectedFormatIndex();
        return S_OK;
    });
}

STDMETHODIMP CTavloVirtualVideoDevice::GetPages(CAUUID* pPages)
{
    return GuardComCall([&] {
        if (pPages == nullptr)
            return E_POINTER;
        // The outputs are cleared first, so an allocation failure leaves an empty list; on success
        // the caller owns the one-entry array allocated with CoTaskMemAlloc.
        pPages->cElems = 0;
        pPages->pElems = nullptr;
        auto* ids = static_cast<GUID*>(CoTaskMemAlloc(sizeof(GUID)));
        if (ids == nullptr)
            return E_OUTOFMEMORY;
        ids[0] = CLSID_TavloVirtualVideoDeviceProperties;
        pPages->cElems = 1;
        pPages->pElems = ids;
        return S_OK;
    });
}

void CTavloVirtualVideoDevice::OnUpdateConfiguration()
{
    // On the update thread: a reload that fails leaves the current values.
    try {
        // Held from reading to taking, so that values this instance changes
        // or saves meanwhile are not replaced by what was stored before.
        CAutoLock lock(&m_configurationLock);
        // The fresh record is loaded apart from m_configuration, and only its twelve values are
        // handed over.
        CaptureConfiguration fresh;
        fresh.Load();
        logger::logDebug(LogFile, "CTavloVirtualVideoDevice::OnUpdateConfiguration", 1460, "Updating configuration");
        m_configuration.takeStored(fresh.values());
    } catch (...) {
    }
}
