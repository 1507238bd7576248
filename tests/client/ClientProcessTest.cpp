// The client program as built, started in its own processes.
#include "ClientProcess.h"
#include "ClientRegistry.h"
#include "client/ProtectedText.h"
#include "common/UniqueHandle.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace
{

// Ids of the user name box, password box and remember check box in the client's main window.
constexpr int kUserNameId = 1000;
constexpr int kPasswordId = 1001;
constexpr int kRememberPasswordId = 1002;

std::string storedPassword()
{
    auto value = ClientRegistry::read(L"Password");
    // A missing value or a plain string gives a marker text, and so does data that won't
    // unprotect. An expectation of "" then fails instead of matching.
    if (!value || value->type != REG_BINARY)
        return "<not protected>";
    return unprotectForCurrentUser(value->data).value_or("<unreadable>");
}

class ClientProcessTest : public ::testing::Test
{
  protected:
    // Each test starts and ends without the settings key, so values left by one client never feed
    // the next.
    void SetUp() override { ClientRegistry::deleteKey(); }
    void TearDown() override { ClientRegistry::deleteKey(); }
};

TEST_F(ClientProcessTest, FirstRunStartsWithDefaultsAndWritesAllSettingsAtExit)
{
    ClientProcess client;
    ASSERT_TRUE(client.start());
    HWND window = client.waitForWindow();
    ASSERT_NE(window, nullptr);
    // The window may be found a moment before it is shown.
    EXPECT_TRUE(waitUntilVisible(window));
    // Written once, at exit.
    EXPECT_FALSE(ClientRegistry::keyExists());

    quit(window);
    ASSERT_TRUE(endedNormally(client.waitForExit()));

    // After the first exit, each of these names must read back as a NUL-terminated REG_SZ value.
    for (const wchar_t* name :
         {L"CompanyName", L"AppName", L"UpdateUrl", L"PromoUrl", L"LoginUrl", L"LogoutUrl", L"LoginCheckScript",
          L"RecoverPassUrl", L"SignupUrl", L"ProfileUrl", L"AppGuardMutexName", L"Username"})
        EXPECT_TRUE(ClientRegistry::readString(name).has_value()) << std::wstring(name).size();
    EXPECT_EQ(ClientRegistry::readString(L"AppName"), L"Tavlo Broadcast");
    EXPECT_EQ(ClientRegistry::readString(L"CompanyName"), L"Tavlo");
    EXPECT_EQ(ClientRegistry::readDword(L"RememberPassword"), 0u);
    EXPECT_EQ(ClientRegistry::readDword(L"IsCuriousInConfirmations"), 0u);
    // Nothing was remembered, yet a protected password value exists and unprotects to an empty
    // text.
    EXPECT_EQ(storedPassword(), "");
}

TEST_F(ClientProcessTest, StringStoredAsDwordRunsWithItsDefaultAndIsRewrittenAsString)
{
    // A DWORD stands where a string belongs. The client treats it as absent, runs with its
    // built-in login address, and at exit writes that address back as a string.
    ClientRegistry::writeDword(L"LoginUrl", 7);
    ClientProcess client;
    ASSERT_TRUE(client.start());
    HWND window = client.waitForWindow();
    ASSERT_NE(window, nullptr);
    quit(window);
    ASSERT_TRUE(endedNormally(client.waitForExit()));
    EXPECT_EQ(ClientRegistry::readString(L"LoginUrl"), L"https://broadcast.tavlo.example/login_2.php");
}

TEST_F(ClientProcessTest, RememberPasswordDecidesWhetherTheTypedCredentialsAreKept)
{
    const struct {
        DWORD remember;
        const wchar_t* shownUser;
        const wchar_t* shownPassword;
        const wchar_t* savedUser;
        const char* savedPassword;
    } cases[] = {
        // Unchecked: the boxes start empty and the stored values stay as loaded.
        {0, L"", L"", L"stored user", "stored pass"},
        // Checked: the boxes show the stored values and what the user typed is kept.
        {1, L"stored user", L"stored pass", L"typed user", "typed pass"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "RememberPassword " << c.remember);
        // The key is cleared for each case as well, because SetUp runs only once for both cases.
        ClientRegistry::deleteKey();
        ClientRegistry::writeDword(L"RememberPassword", c.remember);
        ClientRegistry::writeString(L"Username", L"stored user");
        // A plain password of an earlier installation.
        ClientRegistry::writeString(L"Password", L"stored pass");

        ClientProcess client;
        ASSERT_TRUE(client.start());
        HWND window = client.waitForWindow();
        ASSERT_NE(window, nullptr);
        // Found by its title while it is still being made: shown once it is initialised.
        ASSERT_TRUE(waitUntilVisible(window));
        EXPECT_EQ(controlText(window, kUserNameId), c.shownUser);
        EXPECT_EQ(controlText(window, kPasswordId), c.shownPassword);
        // The check box mirrors the stored setting: checked for 1, unchecked for 0.
        EXPECT_EQ(SendMessageW(GetDlgItem(window, kRememberPasswordId), BM_GETCHECK, 0, 0),
                  c.remember ? BST_CHECKED : BST_UNCHECKED);
        // The text is typed after the shown values were checked, so case 0 shows whether typing is
        // discarded when the box is unchecked.
        setControlText(window, kUserNameId, L"typed user");
        setControlText(window, kPasswordId, L"typed pass");
        quit(window);
        ASSERT_TRUE(endedNormally(client.waitForExit()));

        EXPECT_EQ(ClientRegistry::readDword(L"RememberPassword"), c.remember);
        EXPECT_EQ(ClientRegistry::readString(L"Username"), c.savedUser);
        // storedPassword needs REG_BINARY, so in case 0 the plain stored password must also come
        // back protected, with its text unchanged.
        EXPECT_EQ(storedPassword(), c.savedPassword);
    }
}

TEST_F(ClientProcessTest, SecondCopyShowsTheHiddenFirstCopyExitsWithZeroAndWritesNothing)
{
    ClientProcess first;
    ASSERT_TRUE(first.start());
    HWND window = first.waitForWindow();
    ASSERT_NE(window, nullptr);
    // Hidden by the test, as if closed to the tray, then polled for up to 200 × 25 ms = 5 s until
    // it is hidden.
    ShowWindow(window, SW_HIDE);
    for (int i = 0; i < 200 && IsWindowVisible(window); ++i)
        Sleep(25);
    ASSERT_FALSE(IsWindowVisible(window));

    ClientProcess second;
    ASSERT_TRUE(second.start());
    // The second copy finds the first, shows its window and exits with 0 before writing any
    // settings.
    EXPECT_EQ(second.waitForExit(), 0u);
    EXPECT_TRUE(waitUntilVisible(window));
    EXPECT_FALSE(ClientRegistry::keyExists());
    // The first copy runs on and still writes its settings at exit.
    EXPECT_EQ(first.waitForExit(0), std::nullopt);
    quit(window);
    ASSERT_TRUE(endedNormally(first.waitForExit()));
    EXPECT_TRUE(ClientRegistry::keyExists());
}

} // namespace
