/*
 * Drives the client's main window. The constructor maps window messages and control commands to
 * handlers. WM_INITDIALOG builds the icons, links, browser pane, tray icon, preview graph and
 * updater. Sign-in and sign-out go through a lazily created WebSession, with the request-locked
 * controls disabled around the call. The broadcast switch creates and releases a named mutex. The
 * recording state is kept in the Record button's user data and is read by the once-a-second timer
 * and by graph error events. applyLayout picks the signed-in or signed-out control set from
 * m_signedIn. The file-scope flags are shared by every MainDialog in the process.
 */
#include "client/MainDialog.h"

#include "client/AboutDialog.h"
#include "client/KeyContainerCheck.h"
#include "client/RecordDialog.h"
#include "client/TextConversion.h"
#include "client/recording/FilterProperties.h"
#include "client/recording/RecordingFileName.h"
#include "client/recording/RecordingInfoText.h"
#include "client/recording/RecordingProfiles.h"
#include "client/resource.h"
#include "client/sys/ErrorCodeText.h"
#include "client/ui/ShellOpener.h"
#include "common/ITavloVirtualVideoDevice.h"

#include <shlobj.h>

#include <cstring>

namespace
{

// Used as the window title, the caption of every message box, the tray tip and the balloon titles.
constexpr const char* kCaption = "Tavlo Broadcast";

// Process-wide: the hint balloon comes once per run, and the pane opens
// links outside from the second completed navigation of the run on.
bool firstClose = true;
int completedNavigations = 0;

// applyLayout shows these controls only when signed in, and the next list only when signed out.
const int kInControls[] = {IDC_SWITCH,   IDC_DEVICE_LIST, IDC_PREVIEW, IDC_SETTINGS,      IDC_PROFILE,
                           IDC_SIGN_OUT, IDC_DIRECTORY,   IDC_RECORD,  IDC_RECORDING_INFO};
const int kOutControls[] = {IDC_USERNAME,        IDC_PASSWORD, IDC_REMEMBER_PASSWORD, IDC_SIGN_IN,
                            IDC_FORGOT_PASSWORD, IDC_SIGN_UP,  IDC_USERNAME_LABEL,    IDC_PASSWORD_LABEL};
// Everything a request must not be started from again while it runs.
const int kRequestLockedControls[] = {IDC_SWITCH,
                                      IDC_PREVIEW,
                                      IDC_SETTINGS,
                                      IDC_PROFILE,
                                      IDC_SIGN_OUT,
                                      IDC_DIRECTORY,
                                      IDC_RECORD,
                                      IDC_RECORDING_INFO,
                                      IDC_USERNAME,
                                      IDC_PASSWORD,
                                      IDC_REMEMBER_PASSWORD,
                                      IDC_SIGN_IN,
                                      IDC_FORGOT_PASSWORD,
                                      IDC_SIGN_UP,
                                      IDC_USERNAME_LABEL,
                                      IDC_PASSWORD_LABEL,
                                      IDC_STATUS_TEXT,
                                      IDC_STATUS_ICON,
                                      IDC_RECORDING_INDICATOR};

// Why a recording ended on its own, and what became of its file.
std::string recordingFailureText(HRESULT failure, const std::string& file)
{
    // A Win32-facility HRESULT is reduced to its Win32 code, so 0x80070070 becomes 0x70. Any other
    // HRESULT is passed whole, as a DWORD, to the text lookup.
    const DWORD code = HRESULT_FACILITY(failure) == FACILITY_WIN32 ? static_cast<DWORD>(HRESULT_CODE(failure))
                                                                   : static_cast<DWORD>(failure);
    return "The recording stopped because the file could not be written: " + SYS::errorCodeText(code) +
           "\n\nThe file keeps what was recorded until then:\n" + file;
}

std::wstring videoFolder()
{
    wchar_t path[MAX_PATH] = {};
    // CSIDL_FLAG_CREATE creates the videos folder if it is missing. On failure the recording
    // directory starts out empty.
    if (FAILED(SHGetFolderPathW(nullptr, CSIDL_MYVIDEO | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path)))
        return {};
    return path;
}

int CALLBACK folderBrowserCallback(HWND window, UINT message, LPARAM, LPARAM start)
{
    // The lParam given to SHBrowseForFolderW arrives here as `start`. TRUE tells the dialog that
    // it is a path string to preselect.
    if (message == BFFM_INITIALIZED && start != 0)
        SendMessageW(window, BFFM_SETSELECTIONW, TRUE, start);
    return 0;
}

} // namespace

MainDialog::MainDialog(AppSettings* settings, DirectDrawFactory& directDraw, const std::wstring& blockerDirectory)
    : Dialog(IDD_MAIN), m_settings(settings), m_overlays(directDraw, blockerDirectory),
      m_recordingDirectory(videoFolder()), m_browser(*this)
{
    // The result is not used. The check only creates what is missing in the key container.
    checkUserKeyContainer();

    auto& map = messages();
    // Returning TRUE lets the dialog manager give focus to the first control.
    map.onMessage(WM_INITDIALOG, [this](const WindowMessage&) {
        onInitDialog();
        return TRUE;
    });
    map.onMessage(WM_CLOSE, [this](const WindowMessage&) {
        onClose();
        return 0;
    });
    map.onMessage(WM_DESTROY, [this](const WindowMessage&) {
        onDestroy();
        return 0;
    });
    // The stock white brush paints the dialog and static backgrounds. Stock objects are never
    // deleted, so no cleanup is needed.
    const auto white = [](const WindowMessage&) { return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH)); };
    map.onMessage(WM_CTLCOLORDLG, white);
    map.onMessage(WM_CTLCOLORSTATIC, white);
    // The tray icon's callback message carries the mouse event in lParam.
    map.onMessage(kTrayMessage, [this](const WindowMessage& message) { return onTray(message.lParam); });
    map.onMessage(kGraphMessage, [this](const WindowMessage&) {
        onGraphEvent();
        return 0;
    });
    // A logoff or shutdown finishes a recording as the Record button does,
    // without a question: the process may end right after.
    map.onMessage(WM_QUERYENDSESSION, [](const WindowMessage&) { return TRUE; });
    map.onMessage(WM_ENDSESSION, [this](const WindowMessage& message) {
        // A wParam of FALSE means the logoff or shutdown was cancelled, so the recording goes on.
        // Otherwise the file is finished and the button reset.
        if (message.wParam != FALSE && recording()) {
            m_graph.stopRecording();
            setRecordingState(0);
        }
        return 0;
    });
    map.onMessage(WM_TIMER, [this](const WindowMessage& message) {
        // Only the recording clock is handled. Timers with other ids are ignored.
        if (message.wParam == kRecordingTimer)
            onRecordTimer();
        return 0;
    });

    // Static controls that notify also report being enabled and disabled:
    // only clicks count. (Command links send notification 0, a click.)
    map.onCommand(IDC_SIGN_IN, BN_CLICKED, [this](const WindowMessage&) { onSignIn(); });
    map.onCommand(IDC_SIGN_OUT, STN_CLICKED, [this](const WindowMessage&) { onSignOut(); });
    map.onCommand(IDC_SWITCH, STN_CLICKED, [this](const WindowMessage&) { onSwitchClick(); });
    map.onCommand(IDC_SETTINGS, BN_CLICKED, [this](const WindowMessage&) { onSettings(); });
    map.onCommand(IDC_RECORD, BN_CLICKED, [this](const WindowMessage&) { onRecord(); });
    map.onCommand(IDC_DIRECTORY, STN_CLICKED, [this](const WindowMessage&) { onDirectory(); });
    // These commands come from the tray menu and carry no notification code.
    map.onCommand(ID_TRAY_SHOW, [this](const WindowMessage&) { onShow(); });
    map.onCommand(ID_APP_ABOUT, [this](const WindowMessage&) { onAbout(); });
    map.onCommand(ID_APP_EXIT, [this](const WindowMessage&) { onExit(); });
}

MainDialog::~MainDialog()
{
    m_updater.stop(); // before the update window it reports to goes
    // Sharing ends with the program: the broadcast mutex goes with the window
    // object, before the overlay reservation ends its blockers and the preview
    // graph goes.
    m_broadcastMutex.reset();
    m_browser.detach();
    // The tray menu from LoadMenuW and the icons from LoadImageW are owned by this object. The
    // switch bitmaps are released by their GdiObject holders.
    if (m_trayMenu)
        DestroyMenu(m_trayMenu);
    for (HICON icon : {m_icon, m_smallIcon, m_onlineIcon, m_offlineIcon})
        if (icon)
            DestroyIcon(icon);
}

void MainDialog::onInitDialog()
{
    HWND self = window();
    const HINSTANCE instance = GetModuleHandleW(nullptr);

    // 1. Centred on the screen, title and icons.
    RECT rect{};
    GetWindowRect(self, &rect);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    // For example, a 600-pixel-wide window on a 1920-pixel screen is placed at x = (1920 - 600) /
    // 2 = 660. The size stays as the template made it.
    SetWindowPos(self, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
                 (GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    SetWindowTextA(self, kCaption);
    // The same icon resource is loaded at the big and small system sizes. The small one is reused
    // for the tray icon.
    m_icon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_APPLICATION_ICON), IMAGE_ICON,
                                           GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
    m_smallIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_APPLICATION_ICON), IMAGE_ICON,
                                                GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
    SendMessageW(self, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_icon));
    SendMessageW(self, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_smallIcon));

    // 2. Pictures.
    m_offlineIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_OFFLINE), IMAGE_ICON, 16, 16, 0));
    m_onlineIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDI_ONLINE), IMAGE_ICON, 16, 16, 0));
    m_switchOnPicture.reset(
        static_cast<HBITMAP>(LoadImageW(instance, MAKEINTRESOURCEW(IDB_SWITCH_ON), IMAGE_BITMAP, 0, 0, 0)));
    m_switchOffPicture.reset(
        static_cast<HBITMAP>(LoadImageW(instance, MAKEINTRESOURCEW(IDB_SWITCH_OFF), IMAGE_BITMAP, 0, 0, 0)));

    // 3. Links.
    m_recoverPasswordLink.attachAddress(item(IDC_FORGOT_PASSWORD), widenFromSystemCodePage(m_settings->RecoverPassUrl));
    m_signUpLink.attachAddress(item(IDC_SIGN_UP), widenFromSystemCodePage(m_settings->SignupUrl));
    m_profileLink.attachAddress(item(IDC_PROFILE), widenFromSystemCodePage(m_settings->ProfileUrl));
    // Command links do not open an address. They send WM_COMMAND, which the message map routes to
    // the sign-out and directory handlers.
    m_statusLink.attachCommand(item(IDC_STATUS_TEXT));
    m_signOutLink.attachCommand(item(IDC_SIGN_OUT));
    m_directoryLink.attachCommand(item(IDC_DIRECTORY));

    // 4. The switch shows its picture flag.
    showSwitch(m_switchOn);

    // 5. and 6. The promotional page is optional: without a browser the pane
    // stays empty and the window works on.
    if (SUCCEEDED(m_browser.attach(item(IDC_BROWSER))))
        m_browser.navigate(widenFromSystemCodePage(m_settings->PromoUrl));

    // 7. Notification-area icon.
    m_tray.add(self, kTrayIconId, kTrayMessage, m_smallIcon, widenFromSystemCodePage(kCaption));
    m_trayMenu = LoadMenuW(instance, MAKEINTRESOURCEW(IDR_TRAY_MENU));

    // 8. The preview; the client's own preview never carries the banner.
    m_graph.build(item(IDC_PREVIEW));
    // Graph events are posted as kGraphMessage and handled in onGraphEvent.
    m_graph.notifyEventsTo(self, kGraphMessage);
    const DWORD bannerPermitted = 0;
    m_graph.setPinProperty(PinPropertyBannerPermitted, &bannerPermitted, sizeof(bannerPermitted));

    // 9. The device in use, shown but not selectable.
    HWND list = item(IDC_DEVICE_LIST);
    for (const std::string& name : m_graph.videoDeviceNames())
        SendMessageA(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    // The device list is only for display. If DeviceFriendlyNameA is not among the names, CB_ERR
    // leaves nothing selected.
    const LRESULT selected = SendMessageA(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                          reinterpret_cast<LPARAM>(DeviceFriendlyNameA));
    if (selected != CB_ERR)
        SendMessageA(list, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
    EnableWindow(list, FALSE);

    // 10. Remembered credentials.
    CheckDlgButton(self, IDC_REMEMBER_PASSWORD, m_settings->RememberPassword ? BST_CHECKED : BST_UNCHECKED);
    if (m_settings->RememberPassword) {
        SetDlgItemTextA(self, IDC_USERNAME, m_settings->Username.c_str());
        SetDlgItemTextA(self, IDC_PASSWORD, m_settings->Password.c_str());
    }

    // 11. The recording's clock.
    SetTimer(self, kRecordingTimer, 1000, nullptr);

    // 12. Offline.
    applyLayout();

    // 13. and 14. The updater compares the capture device module's version with the published one.
    m_updateDialog.create(self);
    m_updater.start(m_settings->UpdateUrl, findModulePath(kDeviceModuleName), kUpdateInterval, &m_updateDialog);
}

void MainDialog::onClose()
{
    // The hint shows only on the first close in the process, even across several MainDialog
    // objects. The window is hidden, not destroyed.
    if (firstClose) {
        firstClose = false;
        showBalloon("Tavlo Broadcast is still running.", TrayIcon::Balloon::Information);
    }
    ShowWindow(window(), SW_HIDE);
}

void MainDialog::onDestroy()
{
    HWND self = window();
    // Runs while the child controls still exist, so the check box and edit texts can still be read
    // below.
    KillTimer(self, kRecordingTimer);
    m_tray.remove();
    // The browser leaves its connection while its host control still exists.
    m_browser.detach();
    m_graph.stop();
    const bool remember = IsDlgButtonChecked(self, IDC_REMEMBER_PASSWORD) == BST_CHECKED;
    m_settings->RememberPassword = remember ? 1 : 0;
    // With remembering off, only the flag is written, and Username and Password keep whatever they
    // held before.
    if (remember) {
        m_settings->Username = controlText(IDC_USERNAME);
        m_settings->Password = controlText(IDC_PASSWORD);
    }
    m_broadcasting = false;
}

void MainDialog::onSignIn()
{
    const std::string userName = controlText(IDC_USERNAME);
    const std::string password = controlText(IDC_PASSWORD);
    // Both fields must be non-empty before any session object is created.
    if (userName.empty() || password.empty()) {
        MessageBoxA(window(), "Username and password cannot be empty!", kCaption, MB_OK | MB_ICONWARNING);
        return;
    }
    if (!m_session)
        m_session = std::make_unique<WebSession>(m_settings);

    // The request-locked controls stay disabled for the whole signIn call, so the user cannot
    // start a second request while one is running.
    enableControls(false);
    const int result = m_session->signIn(userName, password);
    // The promo flag is published only after a successful sign-in, before the result is shown.
    if (result == WebSession::kSignedIn)
        publishPromoFlag(m_session->isPromoUser());
    handleSignInResult(result);
    enableControls(true);
}

void MainDialog::handleSignInResult(int result)
{
    if (result == WebSession::kSignedIn) {
        showBalloon("Login to Tavlo successful!", TrayIcon::Balloon::Information);
        SetDlgItemTextA(window(), IDC_PROFILE, controlText(IDC_USERNAME).c_str());
        // A successful sign-in starts the preview graph. Any failure stops it.
        m_graph.run();
        m_signedIn = true;
    } else {
        const char* text = result == WebSession::kRefused ? "Login to Tavlo failed! Invalid username or password."
                           : result == WebSession::kNetworkError ? "Login to Tavlo failed! Network error."
                                                                 : "Login to Tavlo failed! Unknown reason.";
        showBalloon(text, TrayIcon::Balloon::Error);
        m_graph.stop();
        m_signedIn = false;
    }
    applyLayout();
    // Both outcomes leave the switch off, whatever it showed before.
    m_switchOn = false;
    showSwitch(false);
}

void MainDialog::publishPromoFlag(bool promo)
{
    const DWORD value = promo ? 1 : 0;
    // The device configuration is saved only when the pin accepted the new value.
    if (SUCCEEDED(m_graph.setPinProperty(PinPropertyPromoUser, &value, sizeof(value))))
        m_graph.saveDeviceConfiguration();
}

void MainDialog::onSignOut()
{
    if (!confirm("Are you sure you want to signout?"))
        return;
    if (!m_session)
        m_session = std::make_unique<WebSession>(m_settings);
    enableControls(false);
    // Only a successful sign-out ends broadcasting, releases the broadcast mutex and stops the
    // preview. On failure the window stays signed in.
    if (m_session->signOut()) {
        showBalloon("User has been logged off.", TrayIcon::Balloon::Information);
        m_signedIn = false;
        m_graph.stop();
        m_broadcasting = false;
        m_broadcastMutex.reset();
        applyLayout();
    } else {
        showBalloon("Unable to log off!", TrayIcon::Balloon::Error);
    }
    enableControls(true);
}

void MainDialog::onSwitchClick()
{
    if (m_broadcasting) {
        // The question is asked only when the settings ask for confirmations. Answering "no"
        // leaves everything unchanged.
        if (m_settings->IsCuriousInConfirmations && !confirm("Do You want to stop broadcasting?"))
            return;
        m_broadcasting = false;
        // Releasing the handle ends sharing for every device instance that watches the mutex.
        m_broadcastMutex.reset();
        applyLayout();
        m_switchOn = false;
        showSwitch(false);
        showBalloon("Tavlo Broadcast has stopped sharing your screen.", TrayIcon::Balloon::Information);
    } else {
        if (m_settings->IsCuriousInConfirmations && !confirm("Do You want to start broadcasting?"))
            return;
        m_broadcasting = true;
        // The mutex is created already owned by this thread, and the handle is kept until the
        // broadcast stops.
        m_broadcastMutex.reset(CreateMutexW(nullptr, TRUE, BroadcastMutexName));
        applyLayout();
        m_switchOn = true;
        showSwitch(true);
        showBalloon("Tavlo Broadcast is now sharing your screen.", TrayIcon::Balloon::Information);
    }
}

void MainDialog::onSettings()
{
    showFilterProperties(window(), m_graph.videoDevice());
}

void MainDialog::onDirectory()
{
    // GetKeyState sets the high bit while the key is down, so a negative value means left Ctrl is
    // held. In that case the folder is opened in the shell instead of being chosen.
    if (GetKeyState(VK_LCONTROL) < 0) {
        ShellOpener::shell().open(m_recordingDirectory);
        return;
    }
    BROWSEINFOW browse{};
    browse.hwndOwner = window();
    browse.lpszTitle = L"Select video record directory";
    browse.ulFlags = BIF_RETURNONLYFSDIRS;
    browse.lpfn = &folderBrowserCallback;
    // The current directory is passed through lParam so that folderBrowserCallback can preselect
    // it.
    browse.lParam = reinterpret_cast<LPARAM>(m_recordingDirectory.c_str());
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&browse);
    if (chosen == nullptr)
        return;
    wchar_t path[MAX_PATH] = {};
    // The directory changes only when the chosen item has a file-system path. The PIDL is freed in
    // every case after a choice.
    if (SHGetPathFromIDListW(chosen, path))
        m_recordingDirectory = path;
    CoTaskMemFree(chosen);
}

void MainDialog::onShow()
{
    ShowWindow(window(), SW_SHOWNORMAL);
    SetForegroundWindow(window());
}

void MainDialog::onAbout()
{
    AboutDialog about;
    about.doModal(window());
}

void MainDialog::onExit()
{
    if (MessageBoxA(window(), "Are you sure you want to exit the application?", kCaption, MB_YESNO | MB_ICONQUESTION) !=
        IDYES)
        return;
    // The quit message is only posted. The dialog ends once control returns to the message loop.
    PostQuitMessage(0);
    // A sign-in or sign-out waiting on the service must not hold up the exit.
    if (m_session)
        m_session->cancel();
}

LRESULT MainDialog::onTray(LPARAM lParam)
{
    // The tray callback carries the mouse message in the low word of lParam.
    switch (LOWORD(lParam)) {
    case WM_LBUTTONDBLCLK:
        onShow();
        break;
    case WM_RBUTTONDOWN: {
        HMENU menu = m_trayMenu ? GetSubMenu(m_trayMenu, 0) : nullptr;
        if (menu == nullptr)
            break;
        POINT cursor{};
        GetCursorPos(&cursor);
        // The menu closes when the user clicks elsewhere only if the owner is in front.
        SetForegroundWindow(window());
        TrackPopupMenu(menu, TPM_RIGHTALIGN | TPM_BOTTOMALIGN, cursor.x, cursor.y, 0, window(), nullptr);
        // Posting a message to the owner after the menu closes makes the next tray click open it
        // again.
        PostMessageW(window(), WM_NULL, 0, 0);
        break;
    }
    default:
        break;
    }
    return 0;
}

bool MainDialog::recording() const
{
    // The recording state is stored in the Record button's GWLP_USERDATA: 1 while recording, 0
    // otherwise.
    return GetWindowLongPtrW(item(IDC_RECORD), GWLP_USERDATA) == 1;
}

void MainDialog::setRecordingState(int state)
{
    HWND button = item(IDC_RECORD);
    SetWindowLongPtrW(button, GWLP_USERDATA, state);
    CheckDlgButton(window(), IDC_RECORD, state ? BST_CHECKED : BST_UNCHECKED);
    // Sign-out is disabled while a recording runs.
    EnableWindow(item(IDC_SIGN_OUT), state ? FALSE : TRUE);
    ShowWindow(item(IDC_RECORDING_INDICATOR), SW_HIDE);
    // The timer measures elapsed recording time from this tick.
    m_recordingStateTick = GetTickCount();
}

void MainDialog::onRecord()
{
    // The button checks itself when clicked; it shows the recording state.
    CheckDlgButton(window(), IDC_RECORD, recording() ? BST_CHECKED : BST_UNCHECKED);

    if (!recording()) {
        std::vector<RecordingProfile> profiles;
        listRecordingProfiles(profiles);
        RecordDialog dialog(std::move(profiles));
        if (dialog.doModal(window()) != IDOK)
            return;

        SYSTEMTIME now{};
        GetLocalTime(&now);
        const RecordingProfile* profile = dialog.selectedProfile();
        // The name is built from the directory, the local time and the profile's extension, or
        // ".wmv" when there is no profile. The callback reports which candidate names already
        // exist.
        const std::string fileName = recordingFileName(
            narrowToSystemCodePage(m_recordingDirectory), now, profile ? recordingExtension(*profile) : ".wmv",
            [](const std::string& name) { return GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES; });
        if (profile == nullptr) {
            MessageBoxA(window(), "Cannot get the profile for recording!", kCaption, MB_OK | MB_ICONERROR);
            return;
        }
        IMoniker* audio = dialog.selectedAudioDevice();
        if (audio == nullptr) {
            MessageBoxA(window(), "Couldn't get the audio device!", kCaption, MB_OK | MB_ICONERROR);
            return;
        }
        if (!m_graph.useAudioDevice(audio)) {
            MessageBoxA(window(), "Cannot initialize the audio capture device!", kCaption, MB_OK | MB_ICONERROR);
            return;
        }
        // A failed start still calls stopRecording, so the graph returns to preview only.
        if (!m_graph.startRecording(fileName, *profile)) {
            m_graph.stopRecording();
            MessageBoxA(window(), "Recording video failed!", kCaption, MB_OK | MB_ICONERROR);
            return;
        }
        setRecordingState(1);
        // The file name is kept for the size shown by the timer and for the failure and playback
        // messages.
        m_recordedFile = fileName;
        return;
    }

    if (m_settings->IsCuriousInConfirmations && !confirm("Do you want to finish recording the file?"))
        return;
    // If stopping fails, the state stays "recording" and the user can try again.
    if (!m_graph.stopRecording()) {
        MessageBoxA(window(), "Stopping video recording failed!", kCaption, MB_OK | MB_ICONERROR);
        return;
    }
    setRecordingState(0);
    // A write that failed before the stop ended the file there: that is
    // told, and there is no whole recording to offer.
    std::optional<HRESULT> failure = m_graph.takeErrorEvent();
    // A pending error event takes precedence. Otherwise the graph's stored recording failure is
    // checked.
    if (!failure && FAILED(m_graph.recordingFailure()))
        failure = m_graph.recordingFailure();
    if (failure) {
        MessageBoxA(window(), recordingFailureText(*failure, m_recordedFile).c_str(), kCaption, MB_OK | MB_ICONERROR);
        return;
    }
    // The recorded file is offered for playback only when neither check found a failure.
    if (confirm("Do you want to play the recorded file?"))
        ShellOpener::shell().open(widenFromSystemCodePage(m_recordedFile));
}

void MainDialog::onGraphEvent()
{
    // The event is taken even when nothing records, so it does not linger for a later recording.
    const std::optional<HRESULT> failure = m_graph.takeErrorEvent();
    if (!failure || !recording())
        return;
    // The writer has finished the file as far as it got; the preview runs
    // again without it.
    m_graph.stopRecording();
    setRecordingState(0);
    MessageBoxA(window(), recordingFailureText(*failure, m_recordedFile).c_str(), kCaption, MB_OK | MB_ICONERROR);
}

void MainDialog::onRecordTimer()
{
    if (!recording())
        return;
    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    if (GetFileAttributesExA(m_recordedFile.c_str(), GetFileExInfoStandard, &attributes)) {
        // The two 32-bit halves make the size, so high 1 and low 0 give 4294967296 bytes.
        const ULONGLONG size = (static_cast<ULONGLONG>(attributes.nFileSizeHigh) << 32) | attributes.nFileSizeLow;
        const std::string text = recordingInfoText(size, GetTickCount() - m_recordingStateTick);
        SetDlgItemTextA(window(), IDC_RECORDING_INFO, text.c_str());
    }
    HWND indicator = item(IDC_RECORDING_INDICATOR);
    // Toggling on every tick makes the indicator blink one second on, one second off. It blinks
    // even when the file size could not be read.
    ShowWindow(indicator, IsWindowVisible(indicator) ? SW_HIDE : SW_SHOW);
}

void MainDialog::applyLayout()
{
    for (int id : kInControls)
        ShowWindow(item(id), m_signedIn ? SW_SHOW : SW_HIDE);
    for (int id : kOutControls)
        ShowWindow(item(id), m_signedIn ? SW_HIDE : SW_SHOW);
    // The status text is chosen from two flags: signed out gives "Offline", whatever
    // m_broadcasting holds.
    const char* status = !m_signedIn      ? "Offline"
                         : m_broadcasting ? "Online (broadcasting)"
                                          : "Online (not broadcasting)";
    SetDlgItemTextA(window(), IDC_STATUS_TEXT, status);
    SendDlgItemMessageW(window(), IDC_STATUS_ICON, STM_SETICON,
                        reinterpret_cast<WPARAM>(m_signedIn ? m_onlineIcon : m_offlineIcon), 0);
    ShowWindow(item(IDC_STATUS_ICON), SW_HIDE);
    ShowWindow(item(IDC_STATUS_TEXT), SW_HIDE);
    ShowWindow(item(IDC_RECORDING_INDICATOR), SW_HIDE);
}

void MainDialog::enableControls(bool enable)
{
    // The same list serves both disabling and re-enabling, so every control is restored after a
    // request.
    for (int id : kRequestLockedControls)
        EnableWindow(item(id), enable ? TRUE : FALSE);
}

void MainDialog::showSwitch(bool on)
{
    HBITMAP picture = on ? m_switchOnPicture.get() : m_switchOffPicture.get();
    // If a switch bitmap failed to load, the control keeps its previous picture.
    if (picture)
        SendDlgItemMessageW(window(), IDC_SWITCH, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture));
}

bool MainDialog::confirm(const char* question)
{
    return MessageBoxA(window(), question, kCaption, MB_YESNO | MB_ICONQUESTION) == IDYES;
}

void MainDialog::showBalloon(const std::string& text, TrayIcon::Balloon kind)
{
    m_tray.showBalloon(widenFromSystemCodePage(kCaption), widenFromSystemCodePage(text), kind);
}

std::string MainDialog::controlText(int id) const
{
    HWND control = item(id);
    const int length = GetWindowTextLengthA(control);
    // The extra byte leaves room for the terminating NUL. For "alice", the length is 5, the buffer
    // holds 6 bytes and `got` is 5.
    std::string text(static_cast<size_t>(length) + 1, '\0');
    const int got = GetWindowTextA(control, text.data(), length + 1);
    // A failed read (got 0) yields an empty string rather than a string of NULs.
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return text;
}

void MainDialog::beforeNavigate(const std::wstring& address, bool& cancel)
{
    // Once external links are on, every navigation is handed to the shell and cancelled in the
    // pane.
    if (m_externalLinks) {
        ShellOpener::shell().open(address);
        cancel = true;
    }
}

void MainDialog::navigateComplete(const std::wstring&)
{
    // The count is process-wide and never reset. The second completed navigation sets the flag, so
    // later navigations open outside the pane.
    if (++completedNavigations >= 2)
        m_externalLinks = true;
}
