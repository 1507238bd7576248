#include "client/StandInMainWindow.h"

#include "client/KeyContainerCheck.h"

#include <string>

namespace
{

std::string windowText(HWND control)
{
    const int length = GetWindowTextLengthA(control);
    // The extra char leaves room for the NUL that GetWindowTextA writes; the string is then cut to
    // the count actually copied, or to empty on failure.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    const int got = GetWindowTextA(control, text.data(), length + 1);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return text;
}

} // namespace

StandInMainWindow::StandInMainWindow(AppSettings* settings) : m_settings(settings)
{
    checkUserKeyContainer();
}

INT_PTR StandInMainWindow::doModal(HWND owner)
{
    return DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kDialogId), owner, &dialogProc,
                           reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK StandInMainWindow::dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The object pointer is stored at WM_INITDIALOG before it is read, so messages that arrive
    // earlier find null and get default handling.
    if (message == WM_INITDIALOG)
        SetWindowLongPtrW(window, DWLP_USER, lParam);
    auto* self = reinterpret_cast<StandInMainWindow*>(GetWindowLongPtrW(window, DWLP_USER));
    if (self == nullptr)
        return FALSE;
    switch (message) {
    case WM_INITDIALOG:
        self->onInitDialog(window);
        return TRUE;
    case WM_CLOSE:
        // Hiding instead of ending keeps the dialog alive, so onDestroy does not run on close.
        ShowWindow(window, SW_HIDE);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == kExitCommand) {
            PostQuitMessage(0);
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY:
        self->onDestroy(window);
        return FALSE;
    default:
        return FALSE;
    }
}

void StandInMainWindow::onInitDialog(HWND window)
{
    SetWindowTextA(window, m_settings->AppName.c_str());
    CheckDlgButton(window, kRememberPasswordId, m_settings->RememberPassword ? BST_CHECKED : BST_UNCHECKED);
    if (m_settings->RememberPassword) {
        SetDlgItemTextA(window, kUserNameId, m_settings->Username.c_str());
        SetDlgItemTextA(window, kPasswordId, m_settings->Password.c_str());
    }
}

void StandInMainWindow::onDestroy(HWND window)
{
    const bool remember = IsDlgButtonChecked(window, kRememberPasswordId) == BST_CHECKED;
    m_settings->RememberPassword = remember ? 1 : 0;
    // When the box is unchecked, the stored user name and password are left as they were.
    if (remember) {
        m_settings->Username = windowText(GetDlgItem(window, kUserNameId));
        m_settings->Password = windowText(GetDlgItem(window, kPasswordId));
    }
}
