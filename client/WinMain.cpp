#include "client/ClientEntry.h"
#include "client/ui/UiModule.h"

#include <windows.h>

#include <commctrl.h>
#include <objbase.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_BAR_CLASSES | ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    initializeUiModule(instance);
    const int result = run();
    releaseUiModule(instance);
    if (SUCCEEDED(com))
        CoUninitialize();
    return result;
}
