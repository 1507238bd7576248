#include "client/ClientEntry.h"

#include "client/AppSettings.h"
#include "client/MainDialog.h"
#include "common/UniqueHandle.h"

bool bringFirstCopyForward(const std::string& appName)
{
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

int run()
{
    AppSettings settings;
    settings.load();

    SetLastError(ERROR_SUCCESS);
    UniqueHandle guard(CreateMutexA(nullptr, TRUE, settings.AppGuardMutexName.c_str()));
    if (guard && GetLastError() == ERROR_ALREADY_EXISTS) {
        // Another copy runs: show it instead, and write nothing.
        bringFirstCopyForward(settings.AppName);
        return 0;
    }

    INT_PTR result = 0;
    {
        MainDialog mainWindow(&settings);
        result = mainWindow.doModal(GetActiveWindow());
        settings.save();
    }
    return static_cast<int>(result);
}
