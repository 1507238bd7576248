// The client's main window as a user drives it: the client program as built
// against the reference web service, with the device registered, driven from
// this process through its windows.
#include "ClientProcess.h"
#include "ClientRegistry.h"
#include "ReferenceWebService.h"
#include "client/MainDialog.h"
#include "client/resource.h"
#include "common/RegistryKey.h"
#include "device/CaptureConfiguration.h"
#include "tests/device/module/DeviceRegistration.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

bool broadcastMutexExists()
{
    // The broadcast mutex can be opened only while some process holds it. UniqueHandle closes the
    // test's handle on return, so the check itself never keeps the mutex alive.
    UniqueHandle mutex(OpenMutexW(SYNCHRONIZE, FALSE, BroadcastMutexName));
    return mutex.valid();
}

size_t requestCount(const std::string& path)
{
    // Matches on the path's prefix, so query strings such as ?close=1 don't matter.
    size_t count = 0;
    for (const auto& request : ReferenceWebService::requests())
        if (request.get("path").rfind(path, 0) == 0)
            ++count;
    return count;
}

std::optional<DWORD> storedDeviceValue(const wchar_t* name)
{
    // Reads the device value as four raw bytes; an absent value gives nothing.
    const auto raw = RegistryKey::open(HKEY_CURRENT_USER, DeviceRegistryKeyPath).readRaw(name, 4);
    if (!raw)
        return std::nullopt;
    return *reinterpret_cast<const DWORD*>(raw->data());
}

struct OwnedDialogSearch {
    HWND owner;
    HWND found;
};

BOOL CALLBACK findOwnedDialog(HWND window, LPARAM parameter)
{
    auto* search = reinterpret_cast<OwnedDialogSearch*>(parameter);
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    // Wants a visible window, owned by the main window, of the system dialog class #32770.
    // Returning FALSE stops EnumWindows at the first match.
    if (window != search->owner && GetWindow(window, GW_OWNER) == search->owner && IsWindowVisible(window) &&
        std::wstring(className) == L"#32770") {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// A visible dialog (message box, About box) that the main window owns, once it is up.
HWND waitForMessageBox(HWND main)
{
    // Waits up to the default 30 s; on time-out found stays nullptr.
    OwnedDialogSearch search{main, nullptr};
    waitUntil([&] {
        EnumWindows(&findOwnedDialog, reinterpret_cast<LPARAM>(&search));
        return search.found != nullptr;
    });
    return search.found;
}

// The message box's text (its static control 0xFFFF).
std::wstring messageBoxText(HWND box)
{
    return controlText(box, 0xFFFF);
}

void answer(HWND box, int button)
{
    // Posted rather than sent, so the test thread never blocks in the dialog's modal loop. The
    // message carries the button id, BN_CLICKED and the button's window, as a real click would.
    PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(box, button)));
}

void click(HWND main, int id, WORD notification = BN_CLICKED)
{
    // The switch is a static control, so its callers pass STN_CLICKED instead of the default
    // BN_CLICKED.
    PostMessageW(main, WM_COMMAND, MAKEWPARAM(id, notification), reinterpret_cast<LPARAM>(GetDlgItem(main, id)));
}

bool shown(HWND main, int id)
{
    return IsWindowVisible(GetDlgItem(main, id)) != FALSE;
}

bool signedInLayout(HWND main)
{
    return shown(main, IDC_SWITCH) && shown(main, IDC_SIGN_OUT) && !shown(main, IDC_USERNAME) &&
           !shown(main, IDC_SIGN_IN);
}

bool signedOutLayout(HWND main)
{
    // The signed-out layout also needs an enabled Sign In button, so a form with a request still
    // pending doesn't count as signed out.
    return !shown(main, IDC_SWITCH) && !shown(main, IDC_SIGN_OUT) && shown(main, IDC_USERNAME) &&
           shown(main, IDC_SIGN_IN) && IsWindowEnabled(GetDlgItem(main, IDC_SIGN_IN));
}

// The device registered for the whole program, the client's settings pointed
// at the reference service, and a client started on them.
class MainDialogTest : public ::testing::Test
{
  protected:
    // Registered once for the whole suite. Each test then checks the stored result in SetUp.
    static void SetUpTestSuite() { s_registration = std::make_unique<DeviceRegistration>(); }
    static void TearDownTestSuite() { s_registration.reset(); }

    void SetUp() override
    {
        ASSERT_EQ(s_registration->result(), 0u) << "regsvr32 could not register the device";
        ClientRegistry::deleteKey();
        // The device key is cleared so that IsPromoUser comes only from this test's sign-in.
        RegDeleteTreeW(HKEY_CURRENT_USER, DeviceRegistryKeyPath);
        pointAtService("");
    }
    void TearDown() override
    {
        ClientRegistry::deleteKey();
        RegDeleteTreeW(HKEY_CURRENT_USER, DeviceRegistryKeyPath);
    }

    // Writes four service addresses. The query goes on the login address alone, so a test can make
    // only the login request close or hang.
    static void pointAtService(const std::string& loginQuery)
    {
        const std::string http = ReferenceWebService::http();
        const auto put = [](const wchar_t* name, const std::string& address) {
            ClientRegistry::writeString(name, std::wstring(address.begin(), address.end()));
        };
        put(L"LoginUrl", http + "/login_2.php" + loginQuery);
        put(L"LoginCheckScript", http + "/login_check_2.php");
        put(L"LogoutUrl", http + "/logout.php");
        put(L"PromoUrl", http + "/broadcast-ad.html");
    }

    HWND startClient()
    {
        if (!m_client.start())
            return nullptr;
        HWND main = m_client.waitForWindow();
        // The visibility wait's result is ignored, and the window is returned either way.
        if (main)
            waitUntilVisible(main);
        return main;
    }

    // Types the credentials, presses "Sign In" and waits for the answer's layout.
    static bool signIn(HWND main, const wchar_t* user, const wchar_t* password)
    {
        setControlText(main, IDC_USERNAME, user);
        setControlText(main, IDC_PASSWORD, password);
        click(main, IDC_SIGN_IN);
        // Waits up to the default 30 s for the signed-in layout.
        return waitUntil([main] { return signedInLayout(main); });
    }

    ClientProcess m_client;
    static std::unique_ptr<DeviceRegistration> s_registration;
};

std::unique_ptr<DeviceRegistration> MainDialogTest::s_registration;

TEST_F(MainDialogTest, SignInSwitchBroadcastingAndSignOut)
{
    HWND main = startClient();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(signedOutLayout(main));
    // The device list is shown only signed in, and never selectable.
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(main, IDC_DEVICE_LIST)));

    // Empty boxes: a warning, no request.
    const struct {
        const wchar_t* user;
        const wchar_t* password;
    } empties[] = {{L"", L""}, {L"alice", L""}, {L"", L"wonderland"}};
    // Each box must be gone before the next try, or the next search could find the old one.
    for (const auto& c : empties) {
        setControlText(main, IDC_USERNAME, c.user);
        setControlText(main, IDC_PASSWORD, c.password);
        click(main, IDC_SIGN_IN);
        HWND box = waitForMessageBox(main);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(messageBoxText(box), L"Username and password cannot be empty!");
        answer(box, IDOK);
        ASSERT_TRUE(waitUntil([box] { return !IsWindow(box); }));
    }
    // None of the empty tries reached the service.
    EXPECT_EQ(requestCount("/login_2.php"), 0u);

    // Refused: back on the sign-in form once both requests are answered.
    setControlText(main, IDC_USERNAME, L"alice");
    setControlText(main, IDC_PASSWORD, L"not her password");
    click(main, IDC_SIGN_IN);
    // Waiting for the check request first makes sure the signed-out layout seen afterwards is the
    // refusal's answer.
    ASSERT_TRUE(waitUntil([] { return requestCount("/login_check_2.php") == 1; }));
    EXPECT_TRUE(waitUntil([main] { return signedOutLayout(main); }));
    EXPECT_EQ(requestCount("/login_2.php"), 1u);

    // Accepted: the preview and the switch, OFF, with the user's name.
    ASSERT_TRUE(signIn(main, L"alice", L"wonderland"));
    EXPECT_EQ(controlText(main, IDC_PROFILE), L"alice");
    EXPECT_TRUE(shown(main, IDC_PREVIEW));
    EXPECT_TRUE(shown(main, IDC_DEVICE_LIST));
    EXPECT_FALSE(shown(main, IDC_STATUS_TEXT));
    // Signing in alone doesn't start broadcasting.
    EXPECT_FALSE(broadcastMutexExists());
    // A normal account is published to every device instance as such.
    EXPECT_EQ(storedDeviceValue(L"IsPromoUser"), 0u);
    // The live preview's window sits in its frame.
    HWND preview = GetDlgItem(main, IDC_PREVIEW);
    // The preview frame gets a visible child window once the video is running.
    EXPECT_TRUE(waitUntil([preview] {
        HWND video = GetWindow(preview, GW_CHILD);
        return video != nullptr && IsWindowVisible(video);
    }));

    // The switch toggles at once without confirmations.
    click(main, IDC_SWITCH, STN_CLICKED);
    // Without IsCuriousInConfirmations, each click on the switch creates or removes the mutex with
    // no question asked.
    EXPECT_TRUE(waitUntil(broadcastMutexExists));
    click(main, IDC_SWITCH, STN_CLICKED);
    EXPECT_TRUE(waitUntil([] { return !broadcastMutexExists(); }));

    // Signing out while broadcasting ends the broadcast.
    click(main, IDC_SWITCH, STN_CLICKED);
    ASSERT_TRUE(waitUntil(broadcastMutexExists));
    // Sign Out is sent here with notification 0 and elsewhere with STN_CLICKED; both reach the
    // confirmation.
    click(main, IDC_SIGN_OUT, 0);
    HWND box = waitForMessageBox(main);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(messageBoxText(box), L"Are you sure you want to signout?");
    answer(box, IDYES);
    EXPECT_TRUE(waitUntil([main] { return signedOutLayout(main); }));
    EXPECT_FALSE(broadcastMutexExists());
    // Confirming the sign-out sends exactly one logout request.
    EXPECT_EQ(requestCount("/logout.php"), 1u);

    quit(main);
    EXPECT_TRUE(endedNormally(m_client.waitForExit()));
}

TEST_F(MainDialogTest, PromotionalAccountIsPublishedAndConfirmationsGuardTheSwitch)
{
    // Turns on the questions before the switch changes state.
    ClientRegistry::writeDword(L"IsCuriousInConfirmations", 1);
    HWND main = startClient();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(signIn(main, L"pat", L"promotion"));
    EXPECT_EQ(storedDeviceValue(L"IsPromoUser"), 1u);

    const struct {
        int reply;
        bool broadcasting;
    } answers[] = {{IDNO, false}, {IDYES, true}};
    for (const auto& c : answers) {
        click(main, IDC_SWITCH, STN_CLICKED);
        HWND box = waitForMessageBox(main);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(messageBoxText(box), L"Do You want to start broadcasting?");
        answer(box, c.reply);
        ASSERT_TRUE(waitUntil([box] { return !IsWindow(box); }));
        // A No must leave the mutex absent for 0.5 s, and a Yes must create it within 10 s.
        EXPECT_EQ(waitUntil([] { return broadcastMutexExists(); }, c.broadcasting ? 10000 : 500), c.broadcasting);
    }
    click(main, IDC_SWITCH, STN_CLICKED);
    HWND box = waitForMessageBox(main);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(messageBoxText(box), L"Do You want to stop broadcasting?");
    answer(box, IDNO);
    ASSERT_TRUE(waitUntil([box] { return !IsWindow(box); }));
    // Answering No to stopping keeps the broadcast running.
    EXPECT_TRUE(broadcastMutexExists());

    // Exit ends broadcasting with the program.
    quit(main);
    EXPECT_TRUE(endedNormally(m_client.waitForExit()));
    // The mutex is gone once the process has ended.
    EXPECT_FALSE(broadcastMutexExists());
}

TEST_F(MainDialogTest, CloseHidesTrayShowsAndExitAsksFirst)
{
    HWND main = startClient();
    ASSERT_NE(main, nullptr);
    const struct {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    } showers[] = {
        {MainDialog::kTrayMessage, MainDialog::kTrayIconId, WM_LBUTTONDBLCLK},
        {WM_COMMAND, ID_TRAY_SHOW, 0},
    };
    // Each round closes the window to the tray, then brings it back by a double click on the tray
    // icon or by the tray menu's Show command.
    for (const auto& show : showers) {
        // WM_CLOSE hides the window without ending the client.
        PostMessageW(main, WM_CLOSE, 0, 0);
        EXPECT_TRUE(waitUntil([main] { return !IsWindowVisible(main); }));
        // Other mouse messages of the icon do nothing.
        PostMessageW(main, MainDialog::kTrayMessage, MainDialog::kTrayIconId, WM_MOUSEMOVE);
        // There is nothing to wait for, so a fixed 200 ms gives the mouse move time to be handled.
        Sleep(200);
        EXPECT_FALSE(IsWindowVisible(main));
        PostMessageW(main, show.message, show.wParam, show.lParam);
        EXPECT_TRUE(waitUntilVisible(main));
    }

    // The About box names the program file's version.
    PostMessageW(main, WM_COMMAND, ID_APP_ABOUT, 0);
    HWND about = waitForMessageBox(main);
    ASSERT_NE(about, nullptr);
    // The version comes from the build's macro, while the build date is a fixed text.
    EXPECT_EQ(controlText(about, IDC_ABOUT_VERSION), L"v. " TAVLO_CLIENT_VERSION);
    EXPECT_EQ(controlText(about, IDC_ABOUT_BUILD), L"Build date: Oct 12 2009");
    answer(about, IDOK);
    ASSERT_TRUE(waitUntil([about] { return !IsWindow(about); }));

    // The typed name must survive to the settings written at exit.
    setControlText(main, IDC_USERNAME, L"kept");
    PostMessageW(main, WM_COMMAND, ID_APP_EXIT, 0);
    HWND box = waitForMessageBox(main);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(messageBoxText(box), L"Are you sure you want to exit the application?");
    answer(box, IDNO);
    ASSERT_TRUE(waitUntil([box] { return !IsWindow(box); }));
    // After No, the client must still be running 300 ms later.
    EXPECT_EQ(m_client.waitForExit(300), std::nullopt);

    // Sent synchronously, so the box is checked before the exit command arrives.
    SendMessageW(GetDlgItem(main, IDC_REMEMBER_PASSWORD), BM_SETCHECK, BST_CHECKED, 0);
    PostMessageW(main, WM_COMMAND, ID_APP_EXIT, 0);
    box = waitForMessageBox(main);
    ASSERT_NE(box, nullptr);
    answer(box, IDYES);
    EXPECT_TRUE(endedNormally(m_client.waitForExit()));
    // The settings were saved at exit.
    EXPECT_EQ(ClientRegistry::readDword(L"RememberPassword"), 1u);
    EXPECT_EQ(ClientRegistry::readString(L"Username"), L"kept");
}

TEST_F(MainDialogTest, FailedRequestsKeepTheUserWhereTheyWere)
{
    // The service hangs up without an answer: a network error.
    pointAtService("?close=1");
    {
        // This client lives inside a block, so it is gone before the fixture's client starts.
        ClientProcess client;
        ASSERT_TRUE(client.start());
        HWND main = client.waitForWindow();
        ASSERT_NE(main, nullptr);
        setControlText(main, IDC_USERNAME, L"alice");
        setControlText(main, IDC_PASSWORD, L"wonderland");
        click(main, IDC_SIGN_IN);
        // The controls stay disabled from before the request until its result is shown.
        ASSERT_TRUE(waitUntil([] { return requestCount("/login_2.php") == 1; }));
        // After the network error, the form comes back signed out with Sign In enabled.
        EXPECT_TRUE(waitUntil([main] { return signedOutLayout(main); }));
        quit(main);
        ASSERT_TRUE(endedNormally(client.waitForExit()));
    }

    pointAtService("");
    // Only the logout address hangs up this time; sign-in works normally.
    const std::string http = ReferenceWebService::http() + "/logout.php?close=1";
    ClientRegistry::writeString(L"LogoutUrl", std::wstring(http.begin(), http.end()));
    HWND main = startClient();
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(signIn(main, L"alice", L"wonderland"));
    click(main, IDC_SIGN_OUT, STN_CLICKED);
    HWND box = waitForMessageBox(main);
    ASSERT_NE(box, nullptr);
    answer(box, IDYES);
    ASSERT_TRUE(waitUntil([] { return requestCount("/logout.php") == 1; }));
    // The switch being enabled again marks the failed sign-out as handled.
    EXPECT_TRUE(waitUntil([main] { return IsWindowEnabled(GetDlgItem(main, IDC_SWITCH)) != FALSE; }));
    // Still signed in and usable.
    EXPECT_TRUE(signedInLayout(main));
    click(main, IDC_SWITCH, STN_CLICKED);
    // The session still works: the switch starts broadcasting.
    EXPECT_TRUE(waitUntil(broadcastMutexExists));
    quit(main);
    EXPECT_TRUE(endedNormally(m_client.waitForExit()));
}

TEST_F(MainDialogTest, ExitWhileSignInHangsEndsTheClientPromptly)
{
    // The service never answers the login request.
    pointAtService("?hang=1");
    HWND main = startClient();
    ASSERT_NE(main, nullptr);
    setControlText(main, IDC_USERNAME, L"alice");
    setControlText(main, IDC_PASSWORD, L"wonderland");
    click(main, IDC_SIGN_IN);
    ASSERT_TRUE(waitUntil([] { return requestCount("/login_2.php") == 1; }));
    // Sign In stays disabled while the request is pending.
    ASSERT_FALSE(IsWindowEnabled(GetDlgItem(main, IDC_SIGN_IN)));

    PostMessageW(main, WM_COMMAND, ID_APP_EXIT, 0);
    HWND box = waitForMessageBox(main);
    ASSERT_NE(box, nullptr);
    answer(box, IDYES);
    // A request's own time-out is 30 s: the exit must not wait for it.
    EXPECT_TRUE(endedNormally(m_client.waitForExit(15000)));
}

} // namespace
