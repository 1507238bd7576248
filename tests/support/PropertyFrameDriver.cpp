/*
 * Finds and drives a property frame by polling the top-level windows: FindFrame keeps only visible
 * windows of this process and has FindControl search all their descendants for the page control.
 * waitForFrame must succeed first, since every other method works on the frame and page handles it
 * stores.
 */
#include "tests/support/PropertyFrameDriver.h"

namespace
{

struct Search {
    int controlId;
    HWND frame;
    HWND control;
};

BOOL CALLBACK FindControl(HWND child, LPARAM data)
{
    auto* search = reinterpret_cast<Search*>(data);
    if (GetDlgCtrlID(child) != search->controlId)
        return TRUE;
    search->control = child;
    // Returning FALSE stops the enumeration at the first match.
    return FALSE;
}

BOOL CALLBACK FindFrame(HWND window, LPARAM data)
{
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != GetCurrentProcessId() || !IsWindowVisible(window))
        return TRUE;
    auto* search = reinterpret_cast<Search*>(data);
    EnumChildWindows(window, &FindControl, data);
    if (search->control == nullptr)
        return TRUE;
    search->frame = window;
    return FALSE;
}

} // namespace

bool PropertyFrameDriver::waitForFrame(int pageControlId, DWORD timeoutMs)
{
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    do {
        Search search = {pageControlId, nullptr, nullptr};
        // A fresh Search each round, so nothing from an earlier poll carries over; the do-while
        // tries once even when timeoutMs is 0.
        EnumWindows(&FindFrame, reinterpret_cast<LPARAM>(&search));
        if (search.frame) {
            m_frame = search.frame;
            // The control can sit below the frame's direct children, so the page is taken as the
            // control's own parent.
            m_page = GetParent(search.control);
            return true;
        }
        Sleep(50);
    } while (GetTickCount64() < end);
    return false;
}

std::wstring PropertyFrameDriver::caption() const
{
    wchar_t text[256] = {};
    GetWindowTextW(m_frame, text, 256);
    return text;
}

bool PropertyFrameDriver::showsControl(int id) const
{
    const HWND item = control(id);
    if (item == nullptr || !IsWindowVisible(item))
        return false;
    RECT itemRect = {}, frameRect = {}, common = {};
    GetWindowRect(item, &itemRect);
    GetWindowRect(m_frame, &frameRect);
    // True only when the intersection equals the control's whole rectangle, so a control partly
    // outside the frame, in screen coordinates, counts as not shown.
    return IntersectRect(&common, &itemRect, &frameRect) && EqualRect(&common, &itemRect);
}

void PropertyFrameDriver::click(int id) const
{
    // SendMessageW waits until the frame's thread has handled the click, whereas close posts and
    // returns at once.
    SendMessageW(control(id), BM_CLICK, 0, 0);
}

void PropertyFrameDriver::pressOk() const
{
    SendMessageW(GetDlgItem(m_frame, IDOK), BM_CLICK, 0, 0);
}

void PropertyFrameDriver::pressCancel() const
{
    SendMessageW(GetDlgItem(m_frame, IDCANCEL), BM_CLICK, 0, 0);
}

void PropertyFrameDriver::close() const
{
    PostMessageW(m_frame, WM_CLOSE, 0, 0);
}

bool PropertyFrameDriver::waitUntilGone(DWORD timeoutMs) const
{
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    while (IsWindow(m_frame)) {
        if (GetTickCount64() >= end)
            return false;
        Sleep(50);
    }
    return true;
}
