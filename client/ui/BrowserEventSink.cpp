/*
 * Turns the browser's IDispatch::Invoke calls into BrowserEvents calls. addressOf and cancelOf
 * pull typed values out of VARIANT arguments, and Invoke checks the call and its arguments for
 * each handled event. disconnect clears m_events, so later events are answered without a handler.
 */
#include "client/ui/BrowserEventSink.h"

#include <exdisp.h>
#include <exdispid.h>

#include <optional>

namespace
{

// The text of an address argument: a BSTR, directly or behind a VARIANT reference.
std::optional<std::wstring> addressOf(const VARIANT& argument)
{
    // Follows at most one VARIANT reference. A null BSTR gives an empty string, and the length
    // comes from SysStringLen, so embedded nulls stay.
    const VARIANT* value = &argument;
    if (argument.vt == (VT_BYREF | VT_VARIANT)) {
        if (argument.pvarVal == nullptr)
            return std::nullopt;
        value = argument.pvarVal;
    }
    if (value->vt == VT_BSTR)
        return value->bstrVal ? std::wstring(value->bstrVal, SysStringLen(value->bstrVal)) : std::wstring();
    if (value->vt == (VT_BYREF | VT_BSTR) && value->pbstrVal != nullptr)
        return *value->pbstrVal ? std::wstring(*value->pbstrVal, SysStringLen(*value->pbstrVal)) : std::wstring();
    return std::nullopt;
}

// The browser's cancel flag: a reference to a VARIANT_BOOL.
VARIANT_BOOL* cancelOf(const VARIANT& argument)
{
    // Only a by-reference VARIANT_BOOL can carry a cancel back to the browser; any other type
    // gives null.
    return argument.vt == (VT_BYREF | VT_BOOL) ? argument.pboolVal : nullptr;
}

} // namespace

STDMETHODIMP BrowserEventSink::QueryInterface(REFIID riid, void** object)
{
    if (object == nullptr)
        return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == DIID_DWebBrowserEvents2) {
        *object = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) BrowserEventSink::AddRef()
{
    return ++m_references;
}

STDMETHODIMP_(ULONG) BrowserEventSink::Release()
{
    const ULONG left = --m_references;
    if (left == 0)
        delete this;
    return left;
}

STDMETHODIMP BrowserEventSink::GetTypeInfoCount(UINT* count)
{
    if (count == nullptr)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

STDMETHODIMP BrowserEventSink::GetTypeInfo(UINT, LCID, ITypeInfo** info)
{
    if (info == nullptr)
        return E_POINTER;
    *info = nullptr;
    return DISP_E_BADINDEX;
}

STDMETHODIMP BrowserEventSink::Invoke(DISPID member, REFIID riid, LCID, WORD flags, DISPPARAMS* parameters,
                                      VARIANT* result, EXCEPINFO*, UINT* argumentError)
{
    // Events arrive with IID_NULL and as a method call; anything else is refused before the
    // arguments are read.
    if (riid != IID_NULL)
        return DISP_E_UNKNOWNINTERFACE;
    if (!(flags & DISPATCH_METHOD))
        return DISP_E_MEMBERNOTFOUND;
    // A call with arguments must supply their array; a call with zero arguments may come without
    // one.
    if (parameters == nullptr || (parameters->cArgs > 0 && parameters->rgvarg == nullptr))
        return E_INVALIDARG;
    if (result)
        VariantInit(result);
    // The browser passes its arguments last first.
    const VARIANT* arguments = parameters->rgvarg;
    const UINT count = parameters->cArgs;
    // Reports the rgvarg index of a wrong argument when the caller asked for it.
    const auto badArgument = [&](UINT index) {
        if (argumentError)
            *argumentError = index;
        return DISP_E_TYPEMISMATCH;
    };
    try {
        switch (member) {
        case DISPID_BEFORENAVIGATE2: {
            // (pDisp, URL, Flags, TargetFrameName, PostData, Headers, Cancel)
            if (count != 7)
                return DISP_E_BADPARAMCOUNT;
            // With seven arguments in reverse order, URL, second in the declared list, sits at 7 -
            // 1 - 1 = 5, and Cancel, the last, sits at 0.
            const std::optional<std::wstring> address = addressOf(arguments[5]);
            if (!address)
                return badArgument(5);
            VARIANT_BOOL* cancel = cancelOf(arguments[0]);
            if (cancel == nullptr)
                return badArgument(0);
            // The handler sees the flag's current value and may change it; the result goes back as
            // VARIANT_TRUE or VARIANT_FALSE.
            bool cancelled = *cancel != VARIANT_FALSE;
            if (m_events)
                m_events->beforeNavigate(*address, cancelled);
            *cancel = cancelled ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        }
        case DISPID_NAVIGATECOMPLETE2:
        case DISPID_DOCUMENTCOMPLETE: {
            // (pDisp, URL)
            if (count != 2)
                return DISP_E_BADPARAMCOUNT;
            // Of the two arguments in reverse order, the URL sits at 0.
            const std::optional<std::wstring> address = addressOf(arguments[0]);
            if (!address)
                return badArgument(0);
            // One case serves both events; the member id picks the handler.
            if (m_events && member == DISPID_NAVIGATECOMPLETE2)
                m_events->navigateComplete(*address);
            else if (m_events)
                m_events->documentComplete(*address);
            return S_OK;
        }
        case DISPID_NEWWINDOW2: {
            // (ppDisp, Cancel)
            if (count != 2)
                return DISP_E_BADPARAMCOUNT;
            VARIANT_BOOL* cancel = cancelOf(arguments[0]);
            if (cancel == nullptr)
                return badArgument(0);
            bool cancelled = *cancel != VARIANT_FALSE;
            if (m_events)
                m_events->newWindow(cancelled);
            *cancel = cancelled ? VARIANT_TRUE : VARIANT_FALSE;
            return S_OK;
        }
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
    } catch (...) {
        // An exception from a handler or from building a string becomes E_FAIL instead of crossing
        // the COM boundary.
        return E_FAIL;
    }
}
