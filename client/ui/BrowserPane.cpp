/*
 * Connects a browser pane to the web browser control in an AxHostWindow and sends its events to
 * m_events through a BrowserEventSink. attach and detach pair Advise with Unadvise, and navigate
 * goes through the browser.
 */
#include "client/ui/BrowserPane.h"

#include "client/ui/AxHostWindow.h"

#include <ocidl.h>

using Microsoft::WRL::ComPtr;

HRESULT BrowserPane::attach(HWND hostControl)
{
    // Any earlier connection is dropped first, so a failed attach leaves the pane detached.
    detach();
    AxHostWindow* host = AxHostWindow::fromWindow(hostControl);
    if (host == nullptr)
        return E_HANDLE;
    ComPtr<IWebBrowser2> browser;
    HRESULT hr = host->queryControl(IID_PPV_ARGS(&browser));
    if (FAILED(hr))
        return hr;
    ComPtr<IConnectionPointContainer> container;
    hr = browser.As(&container);
    if (FAILED(hr))
        return hr;
    ComPtr<IConnectionPoint> connection;
    hr = container->FindConnectionPoint(DIID_DWebBrowserEvents2, &connection);
    if (FAILED(hr))
        return hr;
    if (!connection)
        return E_NOINTERFACE;
    ComPtr<BrowserEventSink> sink;
    sink.Attach(new BrowserEventSink(&m_events));
    DWORD cookie = 0;
    hr = connection->Advise(sink.Get(), &cookie);
    if (FAILED(hr)) {
        // The sink is cut from m_events before its reference is released, in case anything else
        // still holds it.
        sink->disconnect();
        return hr;
    }
    m_browser = std::move(browser);
    m_connection = std::move(connection);
    m_sink = std::move(sink);
    m_cookie = cookie;
    return S_OK;
}

void BrowserPane::detach()
{
    // Disconnecting before Unadvise means no event reaches a handler during teardown.
    if (m_sink)
        m_sink->disconnect();
    if (m_connection)
        m_connection->Unadvise(m_cookie);
    m_connection.Reset();
    m_sink.Reset();
    m_browser.Reset();
    m_cookie = 0;
}

HRESULT BrowserPane::navigate(const std::wstring& address)
{
    if (!m_browser)
        return E_UNEXPECTED;
    BSTR target = SysAllocStringLen(address.data(), static_cast<UINT>(address.size()));
    if (target == nullptr)
        return E_OUTOFMEMORY;
    // VT_EMPTY stands in for each optional argument of Navigate.
    VARIANT empty;
    VariantInit(&empty);
    const HRESULT hr = m_browser->Navigate(target, &empty, &empty, &empty, &empty);
    SysFreeString(target);
    return hr;
}
