/*
 * Registers and unregisters the ActiveX host's window class for the given module.
 */
#include "client/ui/UiModule.h"

#include "client/ui/AxHostWindow.h"

bool initializeUiModule(HINSTANCE instance)
{
    return AxHostWindow::registerClass(instance);
}

void releaseUiModule(HINSTANCE instance)
{
    UnregisterClassW(AxHostWindow::ClassName, instance);
}
