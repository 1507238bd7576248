#pragma once

#include "device/CaptureConfiguration.h"
#include "common/ITavloVirtualVideoDevice.h"
#include "device/baseclasses/CBasePropertyPage.h"

#include <wrl/client.h>

#include <memory>

class SharedDesktopArea;

// The device's settings page, "Capturing configuration": edits a copy of the
// filter's configuration and hands it back to the filter on apply, which
// saves it, announces it to every instance and renegotiates the format.
class CTavloVirtualVideoDeviceProperties : public CBasePropertyPage
{
  public:
    static CUnknown* WINAPI CreateInstance(LPUNKNOWN pUnk, HRESULT* phr);

    explicit CTavloVirtualVideoDeviceProperties(LPUNKNOWN pUnk);
    ~CTavloVirtualVideoDeviceProperties() override;

    HRESULT OnConnect(IUnknown* object) override;
    HRESULT OnDisconnect() override;
    HRESULT OnActivate() override;
    HRESULT OnDeactivate() override;
    HRESULT OnApplyChanges() override;
    INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override;

  private:
    // warn: whether a refused window choice shows its warning.
    void ReadControls(bool warn = true);
    void fillResolutions(int selectedRow);
    void fillFrameRates();
    void markChanged();

    BOOL m_pageReady = FALSE;
    Microsoft::WRL::ComPtr<ITavloVirtualVideoDevice> m_device;
    CaptureConfiguration m_configuration;
    std::unique_ptr<SharedDesktopArea> m_area;
};
