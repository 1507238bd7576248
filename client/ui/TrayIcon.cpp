/*
 * Wraps Shell_NotifyIconW for a single icon. add registers the icon and remembers its owner and
 * id, and record uses these to identify it in every later modify or delete. copyCut cuts strings
 * to fit the record's fixed buffers.
 */
#include "client/ui/TrayIcon.h"

#include <shellapi.h>

#include <algorithm>
#include <cwchar>

namespace
{

// The record in its Windows XP layout, which every later shell accepts.
NOTIFYICONDATAW record(HWND owner, UINT id)
{
    NOTIFYICONDATAW data = {};
    data.cbSize = NOTIFYICONDATAW_V3_SIZE;
    data.hWnd = owner;
    data.uID = id;
    return data;
}

template <size_t N> void copyCut(wchar_t (&target)[N], const std::wstring& text)
{
    // N - 1 leaves room for the terminator: a 200-character tip in szTip keeps 127 characters.
    const size_t length = std::min(text.size(), N - 1);
    std::wmemcpy(target, text.data(), length);
    target[length] = L'\0';
}

} // namespace

bool TrayIcon::add(HWND owner, UINT id, UINT callbackMessage, HICON icon, const std::wstring& tip)
{
    // An earlier icon is removed first, even when the new one then fails to be added.
    remove();
    if (owner == nullptr || !IsWindow(owner))
        return false;
    NOTIFYICONDATAW data = record(owner, id);
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = callbackMessage;
    data.hIcon = icon;
    copyCut(data.szTip, tip);
    if (!Shell_NotifyIconW(NIM_ADD, &data))
        return false;
    m_owner = owner;
    m_id = id;
    m_added = true;
    return true;
}

bool TrayIcon::showBalloon(const std::wstring& title, const std::wstring& text, Balloon kind)
{
    if (!m_added)
        return false;
    NOTIFYICONDATAW data = record(m_owner, m_id);
    // Only NIF_INFO is set, so the icon, tip and callback stay as add set them.
    data.uFlags = NIF_INFO;
    copyCut(data.szInfo, text);
    copyCut(data.szInfoTitle, title);
    switch (kind) {
    case Balloon::Information:
        data.dwInfoFlags = NIIF_INFO;
        break;
    case Balloon::Warning:
        data.dwInfoFlags = NIIF_WARNING;
        break;
    case Balloon::Error:
        data.dwInfoFlags = NIIF_ERROR;
        break;
    case Balloon::Plain:
        data.dwInfoFlags = NIIF_NONE;
        break;
    }
    return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

bool TrayIcon::remove()
{
    if (!m_added)
        return false;
    // The flag is cleared before the call, so the destructor does not try the delete again after a
    // failure.
    m_added = false;
    NOTIFYICONDATAW data = record(m_owner, m_id);
    return Shell_NotifyIconW(NIM_DELETE, &data) != FALSE;
}
