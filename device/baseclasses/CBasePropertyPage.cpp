/*
 * Implements the property-page protocol around a dialog resource. The frame gives the page a site
 * and, through SetObjects, the object to edit; between Activate and Deactivate the page owns a
 * modeless dialog created in the frame's window. DialogProc finds the page through the dialog's
 * DWLP_USER slot, which is filled on WM_INITDIALOG from the creation parameter, and passes every
 * message to OnReceiveMessage. While active, the page also subclasses its parent window so that a
 * PSN_APPLY from the sheet applies dirty edits. Guarded turns any C++ exception from the
 * overridable hooks into an HRESULT.
 */
#include "device/baseclasses/CBasePropertyPage.h"

#include "device/baseclasses/ModuleInstance.h"

#include <commctrl.h>
#include <prsht.h>

#include <cwchar>
#include <new>

namespace
{

// No C++ exception may leave a COM method or a window procedure.
template <class Body> HRESULT Guarded(Body&& body) noexcept
{
    // The body's own HRESULT passes through unchanged; std::bad_alloc becomes E_OUTOFMEMORY and
    // every other exception becomes E_FAIL.
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

// A dialog procedure that only lets the template be measured.
INT_PTR CALLBACK MeasureProc(HWND, UINT uMsg, WPARAM, LPARAM)
{
    // TRUE on WM_INITDIALOG lets the dialog manager set the default focus. No page is attached, so
    // the probe does nothing else and leaves DWLP_USER alone.
    return uMsg == WM_INITDIALOG ? TRUE : FALSE;
}

} // namespace

CBasePropertyPage::CBasePropertyPage(LPCTSTR pName, LPUNKNOWN pUnk, int dialogId, int titleId)
    : CUnknown(pName, pUnk), m_DialogId(dialogId), m_TitleId(titleId)
{
}

CBasePropertyPage::~CBasePropertyPage()
{
    // The subclass is removed first so that HostProc cannot call into a page that is being
    // destroyed. Clearing DWLP_USER before DestroyWindow makes DialogProc find null for the
    // destruction messages, so no virtual call reaches this object.
    unwatchHost();
    if (m_hwnd) {
        SetWindowLongPtrW(m_hwnd, DWLP_USER, 0);
        DestroyWindow(m_hwnd);
    }
    if (m_pPageSite)
        m_pPageSite->Release();
}

STDMETHODIMP CBasePropertyPage::NonDelegatingQueryInterface(REFIID riid, void** ppv)
{
    if (riid == IID_IPropertyPage)
        return GetInterface(static_cast<IPropertyPage*>(this), ppv);
    return CUnknown::NonDelegatingQueryInterface(riid, ppv);
}

INT_PTR CBasePropertyPage::OnReceiveMessage(HWND, UINT uMsg, WPARAM, LPARAM)
{
    // Focus goes to the first control; nothing else is handled here.
    return uMsg == WM_INITDIALOG ? TRUE : FALSE;
}

INT_PTR CALLBACK CBasePropertyPage::DialogProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    CBasePropertyPage* page = nullptr;
    // WM_INITDIALOG arrives inside CreateDialogParamW, before it returns. The page pointer and
    // m_Dlg are therefore stored here, so OnReceiveMessage can use them during initialisation.
    // Messages that arrive earlier find DWLP_USER zero and get FALSE.
    if (uMsg == WM_INITDIALOG) {
        page = reinterpret_cast<CBasePropertyPage*>(lParam);
        SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
        if (page) {
            page->m_Dlg = hwnd;
            page->m_hwnd = hwnd;
        }
    } else {
        page = reinterpret_cast<CBasePropertyPage*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    }
    if (page == nullptr)
        return FALSE;
    // An exception from the override is stopped at the window procedure, and FALSE leaves the
    // message to default handling.
    try {
        return page->OnReceiveMessage(hwnd, uMsg, wParam, lParam);
    } catch (...) {
        return FALSE;
    }
}

// A frame built on a property sheet tells the window that holds each page of
// OK and Apply with PSN_APPLY. Some frames (Wine's) stop there and never call
// IPropertyPage::Apply, so the page applies itself when its host hears it; a
// frame that calls Apply afterwards finds the page clean.
LRESULT CALLBACK CBasePropertyPage::HostProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                             DWORD_PTR data)
{
    if (uMsg == WM_NOTIFY && lParam) {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        auto* page = reinterpret_cast<CBasePropertyPage*>(data);
        // Only a PSN_APPLY sent by the host's parent counts. Apply still needs a set object and a
        // site, and it clears m_bDirty on success, so a later IPropertyPage::Apply from the frame
        // returns S_OK without applying twice. Every message continues to DefSubclassProc.
        if (header->code == static_cast<UINT>(PSN_APPLY) && header->hwndFrom == GetParent(hwnd) && page->m_bDirty)
            page->Apply();
    }
    return DefSubclassProc(hwnd, uMsg, wParam, lParam);
}

void CBasePropertyPage::watchHost(HWND host)
{
    // The page's address is both the subclass id and the reference data, so several pages can
    // watch one host and each removes only its own. If subclassing fails, m_host stays null and
    // unwatchHost has nothing to remove.
    if (host && SetWindowSubclass(host, &CBasePropertyPage::HostProc, reinterpret_cast<UINT_PTR>(this),
                                  reinterpret_cast<DWORD_PTR>(this)))
        m_host = host;
}

void CBasePropertyPage::unwatchHost()
{
    if (m_host)
        RemoveWindowSubclass(m_host, &CBasePropertyPage::HostProc, reinterpret_cast<UINT_PTR>(this));
    m_host = nullptr;
}

void CBasePropertyPage::MarkDirty()
{
    m_bDirty = TRUE;
    if (m_pPageSite)
        m_pPageSite->OnStatusChange(PROPPAGESTATUS_DIRTY);
}

STDMETHODIMP CBasePropertyPage::SetPageSite(IPropertyPageSite* pPageSite)
{
    // A non-null site can be set only once, and null releases the site currently held; either
    // mismatch gives E_UNEXPECTED. The reference taken here is released on a null call or in the
    // destructor.
    if (pPageSite) {
        if (m_pPageSite)
            return E_UNEXPECTED;
        m_pPageSite = pPageSite;
        m_pPageSite->AddRef();
        return S_OK;
    }
    if (m_pPageSite == nullptr)
        return E_UNEXPECTED;
    m_pPageSite->Release();
    m_pPageSite = nullptr;
    return S_OK;
}

STDMETHODIMP CBasePropertyPage::Activate(HWND hwndParent, LPCRECT prect, BOOL)
{
    if (prect == nullptr)
        return E_POINTER;
    if (m_hwnd)
        return E_UNEXPECTED;
    return Guarded([&]() -> HRESULT {
        const HWND dialog = CreateDialogParamW(ModuleInstance(), MAKEINTRESOURCEW(m_DialogId), hwndParent,
                                               &CBasePropertyPage::DialogProc, reinterpret_cast<LPARAM>(this));
        if (dialog == nullptr)
            return E_OUTOFMEMORY;
        // OnActivate runs with the window handles set, so the override can fill controls. If it
        // fails, the dialog is detached and destroyed and both handles are cleared, so a later
        // Activate can try again.
        m_hwnd = m_Dlg = dialog;
        const HRESULT hr = OnActivate();
        if (FAILED(hr)) {
            SetWindowLongPtrW(dialog, DWLP_USER, 0);
            DestroyWindow(dialog);
            m_hwnd = m_Dlg = nullptr;
            return hr;
        }
        // Watching starts only after OnActivate succeeds, so the failure path never has a subclass
        // to remove. Activate returns Show's result.
        watchHost(hwndParent);
        Move(prect);
        return Show(SW_SHOWNORMAL);
    });
}

STDMETHODIMP CBasePropertyPage::Deactivate()
{
    if (m_hwnd == nullptr)
        return E_UNEXPECTED;
    // A page that refuses (unapplied edits) loses its dialog all the same.
    Guarded([&] { return OnDeactivate(); });
    // The subclass goes before the window, so PSN_APPLY cannot reach a page whose dialog is gone.
    unwatchHost();
    const HWND dialog = m_hwnd;
    m_hwnd = m_Dlg = nullptr;
    DestroyWindow(dialog);
    return S_OK;
}

SIZE CBasePropertyPage::dialogSize() const
{
    SIZE size = {0, 0};
    // A throwaway dialog built from the same template reports the page size in pixels. MeasureProc
    // keeps it away from page code. If creation fails, the size stays 0 by 0.
    const HWND probe =
        CreateDialogParamW(ModuleInstance(), MAKEINTRESOURCEW(m_DialogId), GetDesktopWindow(), MeasureProc, 0);
    if (probe) {
        RECT rect = {};
        GetWindowRect(probe, &rect);
        size.cx = rect.right - rect.left;
        size.cy = rect.bottom - rect.top;
        DestroyWindow(probe);
    }
    return size;
}

STDMETHODIMP CBasePropertyPage::GetPageInfo(PROPPAGEINFO* pPageInfo)
{
    if (pPageInfo == nullptr)
        return E_POINTER;
    return Guarded([&]() -> HRESULT {
        const WCHAR* text = nullptr;
        // With a buffer length of 0, LoadStringW stores a read-only pointer to the resource text
        // and returns its length. That text is not null-terminated, so it is copied by count and
        // terminated here. For example, 7 characters take 8 WCHARs. A missing string gives length
        // 0 and an empty title, and the caller frees the title with CoTaskMemFree.
        const int length =
            LoadStringW(ModuleInstance(), static_cast<UINT>(m_TitleId), reinterpret_cast<LPWSTR>(&text), 0);
        const size_t count = length > 0 ? static_cast<size_t>(length) : 0;
        auto* title = static_cast<LPOLESTR>(CoTaskMemAlloc((count + 1) * sizeof(WCHAR)));
        if (title == nullptr)
            return E_OUTOFMEMORY;
        if (count)
            std::wmemcpy(title, text, count);
        title[count] = L'\0';

        pPageInfo->cb = sizeof(PROPPAGEINFO);
        pPageInfo->pszTitle = title;
        pPageInfo->size = dialogSize();
        pPageInfo->pszDocString = nullptr;
        pPageInfo->pszHelpFile = nullptr;
        pPageInfo->dwHelpContext = 0;
        return S_OK;
    });
}

STDMETHODIMP CBasePropertyPage::SetObjects(ULONG cObjects, IUnknown** ppUnk)
{
    return Guarded([&]() -> HRESULT {
        // m_bObjectSet is raised before OnConnect and dropped again if OnConnect fails, so Apply
        // never writes to an object the page could not connect to. Counts other than 0 or 1 give
        // E_UNEXPECTED.
        if (cObjects == 1) {
            if (ppUnk == nullptr || *ppUnk == nullptr)
                return E_POINTER;
            m_bObjectSet = TRUE;
            const HRESULT hr = OnConnect(*ppUnk);
            if (FAILED(hr))
                m_bObjectSet = FALSE;
            return hr;
        }
        if (cObjects == 0) {
            m_bObjectSet = FALSE;
            return OnDisconnect();
        }
        return E_UNEXPECTED;
    });
}

STDMETHODIMP CBasePropertyPage::Show(UINT nCmdShow)
{
    if (m_hwnd == nullptr)
        return E_UNEXPECTED;
    if (nCmdShow != SW_SHOW && nCmdShow != SW_SHOWNORMAL && nCmdShow != SW_HIDE)
        return E_INVALIDARG;
    ShowWindow(m_hwnd, static_cast<int>(nCmdShow));
    InvalidateRect(m_hwnd, nullptr, TRUE);
    return S_OK;
}

STDMETHODIMP CBasePropertyPage::Move(LPCRECT prect)
{
    if (prect == nullptr)
        return E_POINTER;
    if (m_hwnd == nullptr)
        return E_UNEXPECTED;
    // The RECT is turned into a size; for example, {10,20,310,220} gives a 300 by 200 window at
    // (10,20).
    MoveWindow(m_hwnd, prect->left, prect->top, prect->right - prect->left, prect->bottom - prect->top, TRUE);
    return S_OK;
}

STDMETHODIMP CBasePropertyPage::IsPageDirty()
{
    return m_bDirty ? S_OK : S_FALSE;
}

STDMETHODIMP CBasePropertyPage::Apply()
{
    // Nothing to write to, or nobody who asked.
    if (!m_bObjectSet || m_pPageSite == nullptr)
        return E_UNEXPECTED;
    // A clean page succeeds without calling OnApplyChanges. A failed OnApplyChanges leaves the
    // page dirty, so the edits can be applied again.
    if (!m_bDirty)
        return S_OK;
    return Guarded([&] {
        const HRESULT hr = OnApplyChanges();
        if (SUCCEEDED(hr))
            m_bDirty = FALSE;
        return hr;
    });
}
