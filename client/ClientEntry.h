#pragma once

#include "client/overlay/OverlayReserver.h"

#include <windows.h>

#include <string>

// Runs the client once: loads the settings, makes sure only one copy runs,
// shows the main window until the user exits and writes the settings back.
// Returns 0 when another copy was found, otherwise the main window's result.
// The overlays of the card that `directDraw` reaches are held while the
// main window lives; blockers start from `blockerDirectory`.
int run(DirectDrawFactory& directDraw = systemDirectDrawFactory(),
        const std::wstring& blockerDirectory = OverlayReserver::programDirectory());

// The whole program on its main thread: COM, common controls and the dialog
// framework around `run`.
int runProgram(HINSTANCE instance, DirectDrawFactory& directDraw, const std::wstring& blockerDirectory);

// Shows the first copy's window (top-level, titled appName) in front, also
// when it is hidden. False when there is no such window.
bool bringFirstCopyForward(const std::string& appName);
