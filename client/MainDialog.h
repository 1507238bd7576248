#pragma once

#include "client/AppSettings.h"
#include "client/WebSession.h"
#include "client/overlay/OverlayReserver.h"
#include "client/recording/CaptureGraph.h"
#include "client/ui/BrowserEvents.h"
#include "client/ui/BrowserPane.h"
#include "client/ui/Dialog.h"
#include "client/ui/Link.h"
#include "client/ui/TrayIcon.h"
#include "client/update/SoftwareUpdater.h"
#include "client/update/UpdateDialog.h"
#include "common/GdiHandles.h"
#include "common/UniqueHandle.h"

#include <windows.h>

#include <shellapi.h>

#include <memory>
#include <string>

// The client's one window: the sign-in form, and once signed in the device
// preview, the broadcast switch and the capture settings; a notification-area
// icon with its menu; the promotional page in a browser pane. Closing the
// window hides it; "E&xit" from the icon's menu ends the program.
class MainDialog : public Dialog, private BrowserEvents
{
  public:
    static constexpr UINT kTrayMessage = WM_APP + 1000;
    static constexpr UINT kGraphMessage = WM_APP + 1001;
    static constexpr UINT kTrayIconId = 1024;
    static constexpr UINT_PTR kRecordingTimer = 1;
    static constexpr DWORD kUpdateInterval = 3600000;
    static constexpr const char* kDeviceModuleName = "TavloVirtualVideoDevice.ax";

    // The settings are not owned and must outlive the window. Reserves the
    // overlays of the card that `directDraw` reaches, starting blockers from
    // `blockerDirectory`, then performs the key-container check.
    explicit MainDialog(AppSettings* settings, DirectDrawFactory& directDraw = systemDirectDrawFactory(),
                        const std::wstring& blockerDirectory = OverlayReserver::programDirectory());
    ~MainDialog() override;

  private:
    void onInitDialog();
    void onClose();
    void onDestroy();
    void onSignIn();
    void onSignOut();
    void onSwitchClick();
    void onSettings();
    void onDirectory();
    void onShow();
    void onAbout();
    void onExit();
    LRESULT onTray(LPARAM lParam);
    void onRecord();
    void onRecordTimer();
    void onGraphEvent();
    bool recording() const;
    void setRecordingState(int state);

    void handleSignInResult(int result);
    void applyLayout();
    void enableControls(bool enable);
    void showSwitch(bool on);
    void publishPromoFlag(bool promo);
    bool confirm(const char* question);
    void showBalloon(const std::string& text, TrayIcon::Balloon kind);
    std::string controlText(int id) const;

    // BrowserEvents
    void beforeNavigate(const std::wstring& address, bool& cancel) override;
    void navigateComplete(const std::wstring& address) override;

    AppSettings* m_settings;
    CaptureGraph m_graph;
    // Constructed with the window object, before the window exists, and
    // held until the object goes: players stay out of hardware overlays
    // while the client runs.
    OverlayReserver m_overlays;
    std::unique_ptr<WebSession> m_session;
    // BroadcastMutex, held while the user broadcasts: every device instance
    // of the logon session delivers the screen while it exists.
    UniqueHandle m_broadcastMutex;
    std::wstring m_recordingDirectory;
    // The file of the last started recording, and the tick count of the
    // last change of the recording state.
    std::string m_recordedFile;
    DWORD m_recordingStateTick = 0;

    bool m_signedIn = false;
    bool m_broadcasting = false;
    bool m_switchOn = false;
    bool m_externalLinks = false;

    TrayIcon m_tray;
    HICON m_icon = nullptr;
    HICON m_smallIcon = nullptr;
    HICON m_onlineIcon = nullptr;
    HICON m_offlineIcon = nullptr;
    GdiObject<HBITMAP> m_switchOnPicture;
    GdiObject<HBITMAP> m_switchOffPicture;
    HMENU m_trayMenu = nullptr;

    Link m_recoverPasswordLink;
    Link m_signUpLink;
    Link m_profileLink;
    Link m_statusLink;
    Link m_signOutLink;
    Link m_directoryLink;
    BrowserPane m_browser;

    UpdateDialog m_updateDialog;
    SoftwareUpdater m_updater;
};
