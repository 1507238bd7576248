#pragma once

#include "ClientProcess.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class DeviceRegistration;

// A visible dialog of the window class "#32770" (message box or dialog) that
// `owner` owns, once it is up; null when none came.
HWND WaitForOwnedDialog(HWND owner);
// Such a dialog if one is up now, without waiting.
HWND OwnedDialogNow(HWND owner);
// The text of a message box.
std::wstring MessageBoxText(HWND box);
// Presses a button of a dialog or message box.
void Answer(HWND dialog, int button);
// A click (BN_CLICKED) on a control of the main window.
void Click(HWND window, int id);
bool WaitUntilClosed(HWND window);

// The texts and item data of a drop-down list in list order, and the selection.
struct ListContent {
    std::vector<std::wstring> texts;
    std::vector<LRESULT> data;
    int selected = -1;
};
ListContent ReadList(HWND dialog, int id);

// The device registered for the whole program, a clean device configuration
// at a known size and rate, the client's settings pointed at the reference
// service, and a client that signs in.
class RecordingWindowTest : public ::testing::Test
{
  protected:
    static constexpr int kResolutionRow = 1;
    static constexpr DWORD kFramesPerSecond = 15;

    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Starts the client and signs in; the main window, or null.
    HWND startSignedIn();
    // Presses Record and waits for the recording dialog.
    HWND openRecordDialog(HWND main);
    // The user's video folder, into which the client records: a folder of
    // the test's own while it runs.
    std::wstring recordingDirectory() const { return m_videoFolder; }
    // The recordings in the folder.
    std::vector<std::wstring> recordings() const;

    ClientProcess m_client;
    std::wstring m_videoFolder;
    std::optional<std::wstring> m_previousVideoFolder;
    static std::unique_ptr<DeviceRegistration> s_registration;
};
