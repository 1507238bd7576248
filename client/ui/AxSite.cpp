/*
 * Answers the control's calls as its container, with the host window as its only resource; once
 * forgetHost clears it, the calls that need the window fail.
 */
#include "client/ui/AxSite.h"

AxSite::AxSite(HWND host) : m_host(host)
{
}

STDMETHODIMP AxSite::QueryInterface(REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    // IUnknown is answered through IOleClientSite, so every query for it gives the same pointer;
    // each successful query adds a reference.
    if (riid == IID_IUnknown || riid == IID_IOleClientSite)
        *object = static_cast<IOleClientSite*>(this);
    else if (riid == IID_IOleWindow || riid == IID_IOleInPlaceSite)
        *object = static_cast<IOleInPlaceSite*>(this);
    else if (riid == IID_IOleInPlaceUIWindow || riid == IID_IOleInPlaceFrame)
        *object = static_cast<IOleInPlaceFrame*>(this);
    else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) AxSite::AddRef()
{
    return ++m_references;
}

STDMETHODIMP_(ULONG) AxSite::Release()
{
    const ULONG left = --m_references;
    // The count starts at 1 for the creator, so the object deletes itself at the last Release.
    if (left == 0)
        delete this;
    return left;
}

STDMETHODIMP AxSite::GetMoniker(DWORD, DWORD, IMoniker** moniker)
{
    if (moniker == nullptr)
        return E_POINTER;
    *moniker = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP AxSite::GetContainer(IOleContainer** container)
{
    if (container == nullptr)
        return E_POINTER;
    *container = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP AxSite::GetWindow(HWND* window)
{
    if (window == nullptr)
        return E_POINTER;
    *window = m_host;
    return m_host ? S_OK : E_FAIL;
}

STDMETHODIMP AxSite::GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT position,
                                      LPRECT clip, LPOLEINPLACEFRAMEINFO info)
{
    if (frame == nullptr || document == nullptr || position == nullptr || clip == nullptr || info == nullptr)
        return E_POINTER;
    *frame = nullptr;
    *document = nullptr;
    if (m_host == nullptr)
        return E_FAIL;
    *frame = this;
    AddRef();
    GetClientRect(m_host, position);
    GetClientRect(m_host, clip);
    // The frame info is filled only when the caller's structure is large enough; its frame window
    // is the host's top-level window.
    if (info->cb >= sizeof(OLEINPLACEFRAMEINFO)) {
        info->fMDIApp = FALSE;
        info->hwndFrame = GetAncestor(m_host, GA_ROOT);
        info->haccel = nullptr;
        info->cAccelEntries = 0;
    }
    return S_OK;
}

STDMETHODIMP AxSite::OnPosRectChange(LPCRECT)
{
    // The control always fills the host window; the host resizes it.
    return S_OK;
}
