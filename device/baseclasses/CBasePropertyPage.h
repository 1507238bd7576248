#pragma once

#include "device/baseclasses/CUnknown.h"

#include <ocidl.h>

// An IPropertyPage around a dialog resource. The property frame hands the
// page its site, the objects to edit (SetObjects), and a parent window in
// which the page creates its dialog (Activate) and destroys it (Deactivate).
// A derived class edits in the dialog through OnReceiveMessage, sets m_bDirty
// and tells the site when the user changes something, and writes the edits
// back in OnApplyChanges.
class CBasePropertyPage : public IPropertyPage, public CUnknown
{
  public:
    // dialogId: the page's dialog template (child style) in the module's
    // resources; titleId: the string resource of the page's title.
    CBasePropertyPage(LPCTSTR pName, LPUNKNOWN pUnk, int dialogId, int titleId);
    ~CBasePropertyPage() override;

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // Called from SetObjects with the one object to edit, and with none.
    virtual HRESULT OnConnect(IUnknown*) { return S_OK; }
    virtual HRESULT OnDisconnect() { return S_OK; }
    // After the dialog is created, and before it is destroyed.
    virtual HRESULT OnActivate() { return S_OK; }
    virtual HRESULT OnDeactivate() { return S_OK; }
    // From Apply, only when the page is dirty; success clears the dirty flag.
    virtual HRESULT OnApplyChanges() { return S_OK; }
    // Every message of the dialog; the result is the dialog procedure's.
    virtual INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);

    // IPropertyPage
    STDMETHODIMP SetPageSite(IPropertyPageSite* pPageSite) override;
    STDMETHODIMP Activate(HWND hwndParent, LPCRECT prect, BOOL fModal) override;
    STDMETHODIMP Deactivate() override;
    STDMETHODIMP GetPageInfo(PROPPAGEINFO* pPageInfo) override;
    STDMETHODIMP SetObjects(ULONG cObjects, IUnknown** ppUnk) override;
    STDMETHODIMP Show(UINT nCmdShow) override;
    STDMETHODIMP Move(LPCRECT prect) override;
    STDMETHODIMP IsPageDirty() override;
    STDMETHODIMP Apply() override;
    STDMETHODIMP Help(LPCOLESTR) override { return E_NOTIMPL; }
    STDMETHODIMP TranslateAccelerator(MSG* pMsg) override { return pMsg ? E_NOTIMPL : E_POINTER; }

    // The dialog, while the page is active.
    HWND Window() const { return m_Dlg; }

  protected:
    // Marks the page dirty and tells the site, when there is one.
    void MarkDirty();

    HWND m_hwnd = nullptr; // the dialog while the page is active
    HWND m_Dlg = nullptr;  // the same, set from WM_INITDIALOG on
    IPropertyPageSite* m_pPageSite = nullptr;
    BOOL m_bDirty = FALSE;

  private:
    static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK HostProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data);
    void watchHost(HWND host);
    void unwatchHost();
    SIZE dialogSize() const;

    HWND m_host = nullptr; // the frame's window that holds the dialog, while active
    int m_DialogId;
    int m_TitleId;
    BOOL m_bObjectSet = FALSE;
};
