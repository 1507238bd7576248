/*
 * Starts the client. runProgram sets up apartment-threaded COM, the common controls and the UI
 * module around run, and tears them down afterwards in reverse order. run loads the settings and
 * lets only one copy run per guard mutex name. It then shows the main dialog modally and saves the
 * settings after the dialog closes.
 */
#include "client/ClientEntry.h"

#include "client/AppSettings.h"
#include "client/MainDialog.h"
#include "client/ui/UiModule.h"
#include "common/UniqueHandle.h"

#include <commctrl.h>
#include <objbase.h>

bool bringFirstCopyForward(const std::string& appName)
{
    // The first copy's window is found by its title, the AppName setting.
    HWND window = FindWindowA(nullptr, appName.c_str());
    if (window == nullptr)
        return false;
    BringWindowToTop(window);
    SetActiveWindow(window);
    SetForegroundWindow(window);
    FlashWindow(window, TRUE);
    ShowWindow(window, SW_SHOWNORMAL);
    return true;
}

int run(DirectDrawFactory& directDraw, const std::wstring& blockerDirectory)
{
    AppSettings settings;
    settings.load();

    // Clearing the last error first means ERROR_ALREADY_EXISTS can only come from this
    // CreateMutexA. If the mutex cannot be created at all, the program runs without the guard.
    SetLastError(ERROR_SUCCESS);
    UniqueHandle guard(CreateMutexA(nullptr, TRUE, settings.AppGuardMutexName.c_str()));
    if (guard && GetLastError() == ERROR_ALREADY_EXISTS) {
        // Another copy runs: show it instead, and write nothing.
        bringFirstCopyForward(settings.AppName);
        return 0;
    }

    INT_PTR result = 0;
    {
        // The settings are saved after the modal loop ends but while the dialog, which holds a
        // pointer to them, still exists.
        MainDialog mainWindow(&settings, directDraw, blockerDirectory);
        result = mainWindow.doModal(GetActiveWindow());
        settings.save();
    }
    return static_cast<int>(result);
}

int runProgram(HINSTANCE instance, DirectDrawFactory& directDraw, const std::wstring& blockerDirectory)
{
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
    initializeUiModule(instance);
    const int result = run(directDraw, blockerDirectory);
    releaseUiModule(instance);
    // CoUninitialize is called only after a successful CoInitializeEx, S_FALSE included, so each
    // successful call is balanced.
    if (SUCCEEDED(com))
        CoUninitialize();
    return result;
}
