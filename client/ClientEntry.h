#pragma once

#include <windows.h>

#include <string>

// Runs the client once: loads the settings, makes sure only one copy runs,
// shows the main window until the user exits and writes the settings back.
// Returns 0 when another copy was found, otherwise the main window's result.
int run();

// Shows the first copy's window (top-level, titled appName) in front, also
// when it is hidden. False when there is no such window.
bool bringFirstCopyForward(const std::string& appName);
