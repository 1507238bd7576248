/*
 * Hosts one ActiveX control in a child window. windowProc ties an AxHostWindow to each window of
 * the class through its extra bytes. The host is made at WM_NCCREATE, creates the control from the
 * window text at WM_CREATE, sizes it at WM_SIZE, tears it down at WM_DESTROY and is deleted at
 * WM_NCDESTROY. createControl sets up an AxSite, activates the control in place and records the
 * outcome in m_result, which queryControl reports when there is no control.
 */
#include "client/ui/AxHostWindow.h"

#include <ocidl.h>

#include <cwchar>

using Microsoft::WRL::ComPtr;

bool AxHostWindow::registerClass(HINSTANCE instance)
{
    WNDCLASSEXW existing = {};
    existing.cbSize = sizeof(existing);
    // A class already registered under the name counts as success, so a second call does not
    // register again.
    if (GetClassInfoExW(instance, ClassName, &existing))
        return true;
    WNDCLASSEXW windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = &windowProc;
    windowClass.cbWndExtra = sizeof(AxHostWindow*);
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    windowClass.lpszClassName = ClassName;
    return RegisterClassExW(&windowClass) != 0;
}

AxHostWindow* AxHostWindow::fromWindow(HWND window)
{
    if (window == nullptr)
        return nullptr;
    wchar_t name[64] = {};
    if (GetClassNameW(window, name, 64) == 0 || std::wcscmp(name, ClassName) != 0)
        return nullptr;
    // Only a window made by our own procedure carries a host.
    if (reinterpret_cast<WNDPROC>(GetWindowLongPtrW(window, GWLP_WNDPROC)) != &windowProc)
        return nullptr;
    return reinterpret_cast<AxHostWindow*>(GetWindowLongPtrW(window, 0));
}

AxHostWindow::~AxHostWindow()
{
    destroyControl();
}

HRESULT AxHostWindow::createControl(const std::wstring& classText)
{
    CLSID clsid = {};
    // Text starting with a brace is parsed as a CLSID; anything else is looked up as a ProgID. A
    // failed lookup still removes the old control.
    HRESULT hr = classText.starts_with(L"{") ? CLSIDFromString(classText.c_str(), &clsid)
                                             : CLSIDFromProgID(classText.c_str(), &clsid);
    if (FAILED(hr)) {
        destroyControl();
        m_result = hr;
        return hr;
    }
    return createControl(clsid);
}

HRESULT AxHostWindow::createControl(REFCLSID clsid)
{
    destroyControl();
    ComPtr<IOleObject> object;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&object));
    if (SUCCEEDED(hr)) {
        // The site starts with one reference, which m_site takes over through Attach.
        m_site.Attach(new AxSite(m_window));
        hr = object->SetClientSite(m_site.Get());
    }
    if (SUCCEEDED(hr)) {
        ComPtr<IPersistStreamInit> persist;
        // A control that persists to a stream is given a fresh state before activation; other
        // controls skip this step.
        if (SUCCEEDED(object.As(&persist)))
            persist->InitNew();
        RECT area = {};
        GetClientRect(m_window, &area);
        hr = object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, m_site.Get(), 0, m_window, &area);
    }
    if (FAILED(hr)) {
        // The object has a client site only once a site was made, so only then is it closed and
        // detached. forgetHost makes any site reference the control kept fail its window calls.
        if (object && m_site) {
            object->Close(OLECLOSE_NOSAVE);
            object->SetClientSite(nullptr);
        }
        if (m_site)
            m_site->forgetHost();
        m_site.Reset();
        m_result = hr;
        return hr;
    }
    m_object = std::move(object);
    m_result = S_OK;
    fitControl();
    return S_OK;
}

void AxHostWindow::destroyControl()
{
    // The control is deactivated, closed and detached before it is released, and then the site is
    // cut from the window.
    if (m_object) {
        ComPtr<IOleInPlaceObject> inPlace;
        if (SUCCEEDED(m_object.As(&inPlace)))
            inPlace->InPlaceDeactivate();
        m_object->Close(OLECLOSE_NOSAVE);
        m_object->SetClientSite(nullptr);
        m_object.Reset();
    }
    if (m_site) {
        m_site->forgetHost();
        m_site.Reset();
    }
    m_result = E_NOINTERFACE;
}

HRESULT AxHostWindow::queryControl(REFIID riid, void** object) const
{
    if (object == nullptr)
        return E_POINTER;
    *object = nullptr;
    // With no control, this returns the failed creation's HRESULT; after destroyControl, m_result
    // is E_NOINTERFACE.
    if (!m_object)
        return FAILED(m_result) ? m_result : E_NOINTERFACE;
    return m_object->QueryInterface(riid, object);
}

void AxHostWindow::fitControl()
{
    ComPtr<IOleInPlaceObject> inPlace;
    if (!m_object || FAILED(m_object.As(&inPlace)))
        return;
    RECT area = {};
    GetClientRect(m_window, &area);
    // Position and clip are both the whole client area.
    inPlace->SetObjectRects(&area, &area);
}

LRESULT CALLBACK AxHostWindow::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The extra bytes start zeroed, so self is null until WM_NCCREATE stores the host.
    auto* self = reinterpret_cast<AxHostWindow*>(GetWindowLongPtrW(window, 0));
    try {
        switch (message) {
        case WM_NCCREATE:
            self = new AxHostWindow(window);
            SetWindowLongPtrW(window, 0, reinterpret_cast<LONG_PTR>(self));
            break;
        case WM_CREATE: {
            // A control that cannot be made leaves the window empty, never unmade.
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            if (self && create && !IS_INTRESOURCE(create->lpszName) && create->lpszName[0] != L'\0')
                self->createControl(std::wstring(create->lpszName));
            return 0;
        }
        case WM_SIZE:
            if (self)
                self->fitControl();
            return 0;
        case WM_DESTROY:
            if (self)
                self->destroyControl();
            break;
        case WM_NCDESTROY:
            SetWindowLongPtrW(window, 0, 0);
            delete self;
            break;
        default:
            break;
        }
    } catch (...) {
        // Returning FALSE from WM_NCCREATE makes window creation fail when the host could not be
        // made. Exceptions on other messages are swallowed, and the message goes on to
        // DefWindowProcW.
        if (message == WM_NCCREATE)
            return FALSE;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}
