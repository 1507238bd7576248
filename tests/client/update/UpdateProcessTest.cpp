// The updater in the client as built, against the reference web service: the
// client asks, downloads, starts the installer and exits; and an exit while
// the question is open or a download runs ends the client.
#include "UpdateTestSupport.h"
#include "tests/client/ClientProcess.h"
#include "tests/client/ClientRegistry.h"

#include <gtest/gtest.h>

#include <string>

using namespace UpdateTestSupport;

namespace
{

struct WindowSearch {
    DWORD process;
    HWND owner;
    const wchar_t* title;
    HWND found;
};

BOOL CALLBACK findWindow(HWND window, LPARAM parameter)
{
    auto* search = reinterpret_cast<WindowSearch*>(parameter);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != search->process)
        return TRUE;
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (std::wstring(className) != L"#32770")
        return TRUE;
    if (search->owner && (GetWindow(window, GW_OWNER) != search->owner || !IsWindowVisible(window)))
        return TRUE;
    if (search->title) {
        wchar_t title[64] = {};
        GetWindowTextW(window, title, 64);
        if (std::wstring(title) != search->title)
            return TRUE;
    }
    search->found = window;
    return FALSE;
}

HWND findClientWindow(DWORD process, HWND owner, const wchar_t* title)
{
    WindowSearch search{process, owner, title, nullptr};
    EnumWindows(&findWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

class UpdateProcessTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_installerName = "TavloBroadcastSetup" + name + ".exe";
        m_marker = tempFolder() + "tavlo-installer-ran-" + name + ".txt";
        SetEnvironmentVariableA("TAVLO_FAKE_INSTALLER_MARKER", m_marker.c_str());
        DeleteFileA(m_marker.c_str());
        DeleteFileA(installerPath().c_str());
        ClientRegistry::deleteKey();
        const std::string http = ReferenceWebService::http();
        put(L"PromoUrl", http + "/broadcast-ad.html");
        put(L"LoginUrl", http + "/login_2.php");
        put(L"LoginCheckScript", http + "/login_check_2.php");
        put(L"LogoutUrl", http + "/logout.php");
    }
    void TearDown() override
    {
        ClientRegistry::deleteKey();
        waitFor([&] { return DeleteFileA(installerPath().c_str()) || !fileExists(installerPath()); }, 5000);
        DeleteFileA(m_marker.c_str());
    }

    static void put(const wchar_t* name, const std::string& value)
    {
        ClientRegistry::writeString(name, std::wstring(value.begin(), value.end()));
    }
    std::string installerPath() const { return tempFolder() + m_installerName; }

    // Publishes a version newer than any build of ours, with the installer's query.
    void publish(const std::string& installerQuery)
    {
        const std::string location = installerUrl(ReferenceWebService::https(), m_installerName, installerQuery);
        put(L"UpdateUrl", ReferenceWebService::https() +
                              "/broadcast/update/update.xml?version=99.0.0.0&location=" + urlEncode(location));
    }

    // Starts the client and waits for the update question; the update window and the box.
    std::pair<HWND, HWND> startUntilAsked()
    {
        if (!m_client.start())
            return {};
        m_main = m_client.waitForWindow();
        HWND update = nullptr;
        HWND box = nullptr;
        waitFor([&] {
            update = findClientWindow(m_client.id(), nullptr, L"Tavlo Broadcast Update");
            box = update ? findClientWindow(m_client.id(), update, nullptr) : nullptr;
            return box != nullptr;
        });
        return {update, box};
    }

    static void answer(HWND box, int button)
    {
        PostMessageW(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(box, button)));
    }

    ClientProcess m_client;
    HWND m_main = nullptr;
    std::string m_installerName;
    std::string m_marker;
};

TEST_F(UpdateProcessTest, YesDownloadsStartsTheInstallerAndEndsTheClient)
{
    publish("");
    const auto [update, box] = startUntilAsked();
    ASSERT_NE(m_main, nullptr);
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(IsWindowVisible(update));
    EXPECT_EQ(controlText(box, 0xFFFF),
              L"A newer version of Tavlo Broadcast: (99.0.0.0) is available. Do You want to update?");
    answer(box, IDYES);

    ASSERT_TRUE(waitFor([&] { return readFile(m_marker).value_or("") == installerPath(); }))
        << readFile(m_marker).value_or("the installer did not run");
    EXPECT_TRUE(endedNormally(m_client.waitForExit(30000)));
    EXPECT_EQ(readFile(installerPath()), readFile(winePath(TAVLO_FAKE_INSTALLER)));
}

TEST_F(UpdateProcessTest, ExitWhileTheQuestionIsOpenEndsTheClient)
{
    publish("");
    const auto [update, box] = startUntilAsked();
    ASSERT_NE(box, nullptr);
    quit(m_main);
    // Only catches a hang.
    EXPECT_TRUE(endedNormally(m_client.waitForExit(30000)));
    EXPECT_EQ(requestCount("/download/" + m_installerName), 0u);
    EXPECT_FALSE(fileExists(m_marker));
}

TEST_F(UpdateProcessTest, ExitDuringADownloadEndsTheClientWithoutAnInstaller)
{
    // A download of a minute or more.
    publish("chunk=1024&pause=500");
    const auto [update, box] = startUntilAsked();
    ASSERT_NE(box, nullptr);
    answer(box, IDYES);
    ASSERT_TRUE(waitFor([&] { return IsWindowVisible(update) != FALSE; }));
    quit(m_main);
    // Only catches a hang: the download alone takes far longer.
    EXPECT_TRUE(endedNormally(m_client.waitForExit(30000)));
    EXPECT_FALSE(fileExists(installerPath()));
    Sleep(500);
    EXPECT_FALSE(fileExists(m_marker));
}

TEST_F(UpdateProcessTest, ExitWhileTheServerStallsTheDownloadEndsTheClient)
{
    // The first kilobyte, then nothing for ten minutes: a read that does not
    // return. The exit leaves that thread to the process's end.
    publish("chunk=1024&pause=600000");
    const auto [update, box] = startUntilAsked();
    ASSERT_NE(box, nullptr);
    answer(box, IDYES);
    ASSERT_TRUE(waitFor([&] { return IsWindowVisible(update) != FALSE; }));
    quit(m_main);
    // Only catches a hang: the stalled download never ends by itself.
    EXPECT_TRUE(endedNormally(m_client.waitForExit(60000)));
    Sleep(500);
    EXPECT_FALSE(fileExists(m_marker));
}

} // namespace
