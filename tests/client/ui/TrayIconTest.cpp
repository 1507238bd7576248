#include "client/ui/TrayIcon.h"
#include "tests/client/ui/MessagePump.h"

#include <shellapi.h>

#include <gtest/gtest.h>

namespace
{

TEST(TrayIcon, IconIsAddedWithBalloonsAndRemovedWithItsObject)
{
    const HWND owner =
        CreateWindowExW(0, L"STATIC", L"tray owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    const HICON icon = LoadIconW(nullptr, reinterpret_cast<LPCWSTR>(IDI_APPLICATION));
    {
        TrayIcon tray;
        EXPECT_FALSE(tray.showBalloon(L"Tavlo Broadcast", L"before the icon", TrayIcon::Balloon::Information));
        EXPECT_FALSE(tray.add(nullptr, 1024, WM_APP + 1000, icon, L"Tavlo Broadcast"));
        ASSERT_TRUE(tray.add(owner, 1024, WM_APP + 1000, icon, L"Tavlo Broadcast"));
        EXPECT_TRUE(tray.added());
        // The shell knows the icon: a second add of the same identifier is refused.
        NOTIFYICONDATAW same = {};
        same.cbSize = NOTIFYICONDATAW_V3_SIZE;
        same.hWnd = owner;
        same.uID = 1024;
        EXPECT_FALSE(Shell_NotifyIconW(NIM_ADD, &same));

        const std::wstring longText(400, L'x'); // cut to what the shell takes
        for (auto kind : {TrayIcon::Balloon::Information, TrayIcon::Balloon::Warning, TrayIcon::Balloon::Error,
                          TrayIcon::Balloon::Plain})
            EXPECT_TRUE(tray.showBalloon(L"Tavlo Broadcast", longText, kind));
    }
    // Gone with the object: the shell no longer knows it.
    NOTIFYICONDATAW gone = {};
    gone.cbSize = NOTIFYICONDATAW_V3_SIZE;
    gone.hWnd = owner;
    gone.uID = 1024;
    EXPECT_FALSE(Shell_NotifyIconW(NIM_MODIFY, &gone));
    DestroyWindow(owner);
}

} // namespace
