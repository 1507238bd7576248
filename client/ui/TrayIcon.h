#pragma once

#include <windows.h>

#include <string>

// A window's icon in the notification area, with tips and balloons. Mouse
// events on the icon reach the owner window as its callback message (the
// mouse message in the low word of the second parameter). The icon goes away
// with the object.
class TrayIcon
{
  public:
    enum class Balloon { Information = 0, Warning = 1, Error = 2, Plain = 3 };

    TrayIcon() = default;
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;
    ~TrayIcon() { remove(); }

    // Adds the icon (replacing one this object added before).
    bool add(HWND owner, UINT id, UINT callbackMessage, HICON icon, const std::wstring& tip);
    // Shows a balloon over the icon; text and title are cut to what the shell takes.
    bool showBalloon(const std::wstring& title, const std::wstring& text, Balloon kind);
    bool remove();
    bool added() const { return m_added; }

  private:
    HWND m_owner = nullptr;
    UINT m_id = 0;
    bool m_added = false;
};
