#pragma once

#include "device/ConfigurationUpdateThread.h"
#include "device/GuardedConfiguration.h"
#include "common/ITavloVirtualVideoDevice.h"
#include "device/baseclasses/CMediaType.h"
#include "device/baseclasses/CPersistStream.h"
#include "device/baseclasses/CSource.h"
#include "common/UniqueHandle.h"

#include <memory>

class CTavloVirtualVideoDevicePin;

// The virtual video device: a capture source filter with one output pin that
// delivers the user's screen. Its configuration lives in the registry; an
// instance that saves it pulses a named event, and every instance, in
// whatever process, reloads it.
class CTavloVirtualVideoDevice : public CSource,
                                 public ITavloVirtualVideoDevice,
                                 public ISpecifyPropertyPages,
                                 public CPersistStream,
                                 public IConfigurationUpdateNotifier
{
  public:
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);

    CTavloVirtualVideoDevice(LPUNKNOWN pUnk, HRESULT* phr);
    ~CTavloVirtualVideoDevice() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // IPersist, from the filter.
    STDMETHODIMP GetClassID(CLSID* pClsID) override { return CSource::GetClassID(pClsID); }

    // ITavloVirtualVideoDevice
    STDMETHODIMP GetConfiguration(CaptureConfiguration* configuration) override;
    STDMETHODIMP SetConfiguration(CaptureConfiguration* configuration) override;
    STDMETHODIMP SaveConfiguration() override;
    STDMETHODIMP GetSelectedFormatIndex(int* index) override;

    // ISpecifyPropertyPages
    STDMETHODIMP GetPages(CAUUID* pPages) override;

    // IConfigurationUpdateNotifier
    void OnUpdateConfiguration() override;

    CTavloVirtualVideoDevicePin* Pin() const { return m_pin; }

  private:
    void restartWithFormat(const CMediaType& type);

    CCritSec m_configurationLock;
    GuardedConfiguration m_configuration;
    CTavloVirtualVideoDevicePin* m_pin = nullptr; // owned
    UniqueHandle m_changeEvent;
    std::unique_ptr<ConfigurationUpdateThread> m_updateThread;
};
