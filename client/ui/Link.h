#pragma once

#include "client/ui/ShellOpener.h"
#include "common/GdiHandles.h"

#include <windows.h>

#include <string>

// Turns a static control of a dialog into a link: its text is drawn in the
// link colour, underlined while the mouse is over it, with the hand cursor.
// A click on an address link opens its address with the shell; a click on a
// command link sends WM_COMMAND (the control's identifier, notification 0)
// to the control's parent. The Link must outlive its attachment: it detaches
// itself when it or the control goes away.
class Link
{
  public:
    explicit Link(ShellOpener& opener = ShellOpener::shell());
    Link(const Link&) = delete;
    Link& operator=(const Link&) = delete;
    ~Link();

    bool attachAddress(HWND control, std::wstring address);
    bool attachCommand(HWND control);
    void detach();

    void setAddress(std::wstring address) { m_address = std::move(address); }
    const std::wstring& address() const { return m_address; }
    HWND control() const { return m_control; }
    bool hovering() const { return m_hovering; }

    // The colour of an enabled link's text on the background: the system's
    // hot-tracking colour while it stands out from the background (a contrast
    // ratio of at least 3), else the usual link blue, else black or white.
    static COLORREF textColour(COLORREF hotTracking, COLORREF background);

  private:
    bool attach(HWND control);
    void takeFont(HFONT font);
    void setHovering(bool hovering);
    void paint(HDC dc);
    void activate();
    LRESULT handle(UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK subclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                         DWORD_PTR data);

    ShellOpener& m_opener;
    HWND m_control = nullptr;
    bool m_command = false;
    std::wstring m_address;
    bool m_hovering = false;
    bool m_pressed = false;
    HFONT m_font = nullptr; // the control's own, not owned
    GdiObject<HFONT> m_underlined;
};
