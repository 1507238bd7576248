/*
 * Binds a Dialog object to its window through DWLP_USER. The object pointer arrives as the create
 * parameter, is stored at WM_INITDIALOG and is cleared at WM_NCDESTROY, so messages that come
 * before WM_INITDIALOG get the system's default processing. Each later message goes through
 * handleMessage to the message map, and reply turns a handler's LRESULT into what the dialog
 * procedure must return. m_modal tells endDialog whether to end a modal loop or destroy a modeless
 * window.
 */
#include "client/ui/Dialog.h"

Dialog::Dialog(WORD templateId, HINSTANCE resources)
    : m_templateId(templateId), m_resources(resources ? resources : GetModuleHandleW(nullptr))
{
}

Dialog::~Dialog()
{
    // Only a modeless window is destroyed here; a modal one is closed through endDialog.
    if (m_window && !m_modal)
        DestroyWindow(m_window);
}

INT_PTR Dialog::doModal(HWND owner)
{
    // A window that is already open means the object is in use; -1 matches DialogBoxParamW's own
    // failure value.
    if (m_window)
        return -1;
    // Set before the call because dialogProc and endDialog run inside DialogBoxParamW's loop and
    // must already see the dialog as modal.
    m_modal = true;
    const INT_PTR result = DialogBoxParamW(m_resources, MAKEINTRESOURCEW(m_templateId), owner, &dialogProc,
                                           reinterpret_cast<LPARAM>(this));
    m_modal = false;
    return result;
}

HWND Dialog::create(HWND owner)
{
    if (m_window)
        return nullptr;
    m_modal = false;
    return CreateDialogParamW(m_resources, MAKEINTRESOURCEW(m_templateId), owner, &dialogProc,
                              reinterpret_cast<LPARAM>(this));
}

bool Dialog::endDialog(INT_PTR result)
{
    if (!m_window)
        return false;
    // EndDialog only tells the modal loop to finish, while DestroyWindow tears a modeless window
    // down at once; that clears m_window at WM_NCDESTROY.
    return m_modal ? EndDialog(m_window, result) != FALSE : DestroyWindow(m_window) != FALSE;
}

bool Dialog::isDialogMessage(MSG& message) const
{
    return m_window && IsDialogMessageW(m_window, &message);
}

std::optional<LRESULT> Dialog::handleMessage(const WindowMessage& message)
{
    return m_messages.dispatch(message);
}

INT_PTR Dialog::reply(HWND window, UINT message, LRESULT result)
{
    // These messages return their result directly; all others through DWLP_MSGRESULT.
    switch (message) {
    case WM_INITDIALOG:
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
    case WM_COMPAREITEM:
    case WM_VKEYTOITEM:
    case WM_CHARTOITEM:
    case WM_QUERYDRAGICON:
        return static_cast<INT_PTR>(result);
    default:
        SetWindowLongPtrW(window, DWLP_MSGRESULT, result);
        return TRUE;
    }
}

INT_PTR CALLBACK Dialog::dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_INITDIALOG) {
        // The pointer is stored before dispatch so that WM_INITDIALOG itself reaches the handlers.
        SetWindowLongPtrW(window, DWLP_USER, lParam);
        reinterpret_cast<Dialog*>(lParam)->m_window = window;
    }
    auto* self = reinterpret_cast<Dialog*>(GetWindowLongPtrW(window, DWLP_USER));
    if (self == nullptr)
        return FALSE;
    // FALSE tells the system to do its default processing for the message.
    INT_PTR handled = FALSE;
    try {
        if (const std::optional<LRESULT> result = self->handleMessage({window, message, wParam, lParam}))
            handled = reply(window, message, *result);
        else if (message == WM_INITDIALOG)
            handled = TRUE; // default focus
    } catch (...) {
        handled = FALSE;
    }
    // Clearing after the handlers run lets them still see WM_NCDESTROY; with m_window null again,
    // the same object can be shown again through doModal or create.
    if (message == WM_NCDESTROY) {
        SetWindowLongPtrW(window, DWLP_USER, 0);
        self->m_window = nullptr;
    }
    return handled;
}
