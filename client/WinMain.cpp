/*
 * Starts the client with the system DirectDraw factory and program folder.
 */
#include "client/ClientEntry.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    return runProgram(instance, systemDirectDrawFactory(), OverlayReserver::programDirectory());
}
