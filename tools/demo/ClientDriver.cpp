// Drives the installed broadcast client through its main window, as a user
// would, one step per call:
//   client_driver start CLIENT.exe SERVICE   points the client's settings at the
//                                            web service (http://host:port) and starts it
//   client_driver sign-in USER PASSWORD      fills the sign-in form and waits for the switch
//   client_driver switch on|off              clicks the broadcast switch and waits for the broadcast
//   client_driver screenshot FILE.png        the main window as the screen shows it
//   client_driver quit                       ends the client and waits for its end
// Exit code 0 when the step did what it should.

#include "client/AppSettings.h"
#include "client/resource.h"
#include "common/RegistryKey.h"
#include "common/UniqueHandle.h"
#include "common/DeviceContract.h"
#include "tools/demo/PngFile.h"

#include <cstdio>
#include <functional>
#include <string>

namespace
{

constexpr DWORD StepTimeoutMs = 60000;

bool waitUntil(const std::function<bool()>& condition, DWORD milliseconds = StepTimeoutMs)
{
    for (DWORD waited = 0; waited < milliseconds; waited += 50) {
        if (condition())
            return true;
        Sleep(50);
    }
    return condition();
}

BOOL CALLBACK findMainWindow(HWND window, LPARAM found)
{
    wchar_t title[64] = {};
    GetWindowTextW(window, title, 64);
    if (IsWindowVisible(window) && std::wstring(title) == L"Tavlo Broadcast" && GetDlgItem(window, IDC_SWITCH)) {
        *reinterpret_cast<HWND*>(found) = window;
        return FALSE;
    }
    return TRUE;
}

// The client's main window once it is shown, or null.
HWND mainWindow(DWORD milliseconds = StepTimeoutMs)
{
    HWND main = nullptr;
    waitUntil(
        [&] {
            EnumWindows(&findMainWindow, reinterpret_cast<LPARAM>(&main));
            return main != nullptr;
        },
        milliseconds);
    return main;
}

bool shown(HWND main, int id)
{
    return IsWindowVisible(GetDlgItem(main, id)) != FALSE;
}

void click(HWND main, int id, WORD notification)
{
    PostMessageW(main, WM_COMMAND, MAKEWPARAM(id, notification), reinterpret_cast<LPARAM>(GetDlgItem(main, id)));
}

bool broadcasting()
{
    const UniqueHandle mutex(OpenMutexW(SYNCHRONIZE, FALSE, BroadcastMutexName));
    return mutex.valid();
}

int start(const std::wstring& client, const std::wstring& service)
{
    const RegistryKey settings = RegistryKey::create(HKEY_CURRENT_USER, AppSettings::kKeyPath);
    const auto put = [&](const wchar_t* name, const std::wstring& value) {
        settings.write(name, REG_SZ, value.c_str(), static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    };
    put(L"LoginUrl", service + L"/login_2.php");
    put(L"LoginCheckScript", service + L"/login_check_2.php");
    put(L"LogoutUrl", service + L"/logout.php");
    put(L"PromoUrl", service + L"/broadcast-ad.html");
    put(L"RecoverPassUrl", service + L"/recoverpass.php");
    put(L"SignupUrl", service + L"/signup.php");
    put(L"ProfileUrl", service + L"/my_profile.php");
    put(L"UpdateUrl", service + L"/broadcast/update/update.xml");
    settings.writeDword(L"IsCuriousInConfirmations", 0);

    // Started in its own folder, as its shortcut starts it.
    const std::wstring folder = client.substr(0, client.find_last_of(L'\\'));
    std::wstring commandLine = L"\"" + client + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                        &info)) {
        std::printf("could not start %ls (error %lu)\n", client.c_str(), GetLastError());
        return 1;
    }
    const UniqueHandle process(info.hProcess), thread(info.hThread);
    HWND main = mainWindow();
    if (!main) {
        std::printf("the client showed no main window\n");
        return 1;
    }
    std::printf("client started (process %lu), main window shown\n", info.dwProcessId);
    return 0;
}

int signIn(const std::wstring& user, const std::wstring& password)
{
    HWND main = mainWindow();
    if (!main)
        return 1;
    SendMessageW(GetDlgItem(main, IDC_USERNAME), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(user.c_str()));
    SendMessageW(GetDlgItem(main, IDC_PASSWORD), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(password.c_str()));
    click(main, IDC_SIGN_IN, BN_CLICKED);
    if (!waitUntil([main] { return shown(main, IDC_SWITCH) && !shown(main, IDC_SIGN_IN); })) {
        std::printf("the client did not sign in\n");
        return 1;
    }
    std::printf("signed in as %ls\n", user.c_str());
    return 0;
}

int setSwitch(bool on)
{
    HWND main = mainWindow();
    if (!main || !shown(main, IDC_SWITCH))
        return 1;
    if (broadcasting() != on)
        click(main, IDC_SWITCH, STN_CLICKED);
    if (!waitUntil([on] { return broadcasting() == on; })) {
        std::printf("the broadcast did not switch %s\n", on ? "on" : "off");
        return 1;
    }
    std::printf("broadcasting %s\n", on ? "on" : "off");
    return 0;
}

int screenshot(const std::wstring& path)
{
    HWND main = mainWindow();
    if (!main)
        return 1;
    // On top of everything for the picture, back in its place afterwards.
    SetWindowPos(main, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    RedrawWindow(main, nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Sleep(500); // the preview draws its next frames
    RECT rect;
    GetWindowRect(main, &rect);
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    DibSection picture(screen, width, height);
    HGDIOBJ previous = SelectObject(memory, picture.bitmap);
    const bool copied = BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY | CAPTUREBLT) != FALSE;
    SelectObject(memory, previous);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    SetWindowPos(main, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    if (!copied || !SavePng(picture.bitmap, path)) {
        std::printf("could not write %ls\n", path.c_str());
        return 1;
    }
    std::printf("main window (%d x %d) written to %ls\n", width, height, path.c_str());
    return 0;
}

int quit()
{
    HWND main = mainWindow(5000);
    if (!main) {
        std::printf("the client is not running\n");
        return 0;
    }
    DWORD id = 0;
    const DWORD thread = GetWindowThreadProcessId(main, &id);
    const UniqueHandle process(OpenProcess(SYNCHRONIZE, FALSE, id));
    // The client's exit command ends its main thread's message loop the same way.
    PostThreadMessageW(thread, WM_QUIT, 0, 0);
    if (!process.valid() || WaitForSingleObject(process.get(), StepTimeoutMs) != WAIT_OBJECT_0) {
        std::printf("the client did not end\n");
        return 1;
    }
    std::printf("client ended\n");
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::wstring command = argc > 1 ? argv[1] : L"";
    if (command == L"start" && argc > 3)
        return start(argv[2], argv[3]);
    if (command == L"sign-in" && argc > 3)
        return signIn(argv[2], argv[3]);
    if (command == L"switch" && argc > 2)
        return setSwitch(std::wstring(argv[2]) == L"on");
    if (command == L"screenshot" && argc > 2)
        return screenshot(argv[2]);
    if (command == L"quit")
        return quit();
    std::printf("usage: client_driver start CLIENT SERVICE | sign-in USER PASSWORD | switch on|off |"
                " screenshot FILE | quit\n");
    return 2;
}
