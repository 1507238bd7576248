#pragma once

#include <windows.h>

#include <string>

// Drives a property frame that another thread of this process shows with
// OleCreatePropertyFrame, as a user would: the frame is found by a control of
// its page, since frames need not be owned by the window they were given.
class PropertyFrameDriver
{
  public:
    // Waits up to timeoutMs for a visible top-level window of this process
    // that holds a control with pageControlId; false when none showed.
    bool waitForFrame(int pageControlId, DWORD timeoutMs = 30000);

    HWND frame() const { return m_frame; }
    // The window that holds the page's controls.
    HWND page() const { return m_page; }
    HWND control(int id) const { return GetDlgItem(m_page, id); }
    std::wstring caption() const;
    // Whether the control is visible and lies inside the frame's window.
    bool showsControl(int id) const;
    void click(int id) const;
    // The frame's own OK or Cancel button, or closing its window.
    void pressOk() const;
    void pressCancel() const;
    void close() const;
    // Waits up to timeoutMs for the frame window to be destroyed.
    bool waitUntilGone(DWORD timeoutMs = 30000) const;

  private:
    HWND m_frame = nullptr;
    HWND m_page = nullptr;
};
