#pragma once

#include "client/ui/BrowserEventSink.h"
#include "client/ui/BrowserEvents.h"

#include <exdisp.h>
#include <wrl/client.h>

#include <string>

// The web browser control of a host window (AxHostWindow), with its events
// delivered to a BrowserEvents for as long as the pane is attached.
class BrowserPane
{
  public:
    explicit BrowserPane(BrowserEvents& events) : m_events(events) {}
    BrowserPane(const BrowserPane&) = delete;
    BrowserPane& operator=(const BrowserPane&) = delete;
    ~BrowserPane() { detach(); }

    // Takes the browser of the host control and subscribes to its events.
    // Fails, attaching nothing, when the window is no host, the host holds
    // no browser or the browser offers no event connection.
    HRESULT attach(HWND hostControl);
    void detach();
    bool attached() const { return m_browser != nullptr; }

    HRESULT navigate(const std::wstring& address);
    IWebBrowser2* browser() const { return m_browser.Get(); }

  private:
    BrowserEvents& m_events;
    Microsoft::WRL::ComPtr<IWebBrowser2> m_browser;
    Microsoft::WRL::ComPtr<IConnectionPoint> m_connection;
    Microsoft::WRL::ComPtr<BrowserEventSink> m_sink;
    DWORD m_cookie = 0;
};
