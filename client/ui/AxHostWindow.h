#pragma once

#include "client/ui/AxSite.h"

#include <windows.h>

#include <ole2.h>
#include <wrl/client.h>

#include <string>

// A child window that holds one ActiveX control, in-place active and filling
// the window. A dialog template places it as a control of the class
// AxHostWindow::ClassName whose text names the control's class (a CLSID in
// braces or a ProgID); the control is created with the window. When it cannot
// be created the window stays empty and result() tells why. The window's
// thread must be a COM single-threaded apartment.
class AxHostWindow
{
  public:
    static constexpr const wchar_t* ClassName = L"TavloAxHost";

    // Registers the window class for the module (again is harmless).
    static bool registerClass(HINSTANCE instance);
    // The host behind a window of the class, or null for any other window.
    static AxHostWindow* fromWindow(HWND window);

    AxHostWindow(const AxHostWindow&) = delete;
    AxHostWindow& operator=(const AxHostWindow&) = delete;

    // Creates the control (replacing one already there).
    HRESULT createControl(const std::wstring& classText);
    HRESULT createControl(REFCLSID clsid);
    void destroyControl();

    // An interface of the control; the creation's failure when there is none.
    HRESULT queryControl(REFIID riid, void** object) const;
    template <typename T> HRESULT queryControl(T** object) const
    {
        return queryControl(__uuidof(T), reinterpret_cast<void**>(object));
    }
    // S_OK while a control is in place, else why the last creation failed.
    HRESULT result() const { return m_result; }
    HWND window() const { return m_window; }

  private:
    explicit AxHostWindow(HWND window) : m_window(window) {}
    ~AxHostWindow();
    void fitControl();
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND m_window;
    HRESULT m_result = E_NOINTERFACE; // no control named yet
    Microsoft::WRL::ComPtr<AxSite> m_site;
    Microsoft::WRL::ComPtr<IOleObject> m_object;
};
