#pragma once

#include "client/AppSettings.h"

#include <windows.h>

// Stands in for the client's main window until that window is built: a small
// modal dialog titled AppName with the user-name and password boxes and the
// "Remember password" check box. Closing it only hides it; the quit message
// (posted by the "E&xit" command) ends it. When it is destroyed it puts the
// check box state, and only if checked the two texts, back into the settings.
class StandInMainWindow
{
  public:
    static constexpr int kDialogId = 204;
    static constexpr int kUserNameId = 1000;
    static constexpr int kPasswordId = 1001;
    static constexpr int kRememberPasswordId = 1002;
    static constexpr int kExitCommand = 57665;

    // Performs the key-container check, as the main window's construction does.
    explicit StandInMainWindow(AppSettings* settings);
    StandInMainWindow(const StandInMainWindow&) = delete;
    StandInMainWindow& operator=(const StandInMainWindow&) = delete;

    // Runs the dialog modally; returns the dialog's result.
    INT_PTR doModal(HWND owner);

  private:
    static INT_PTR CALLBACK dialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void onInitDialog(HWND window);
    void onDestroy(HWND window);

    AppSettings* m_settings;
};
