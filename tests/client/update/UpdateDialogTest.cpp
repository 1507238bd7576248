// The update window in this process against the reference web service: the
// question and its answers, the progress display, Cancel and the close box,
// the installer's start, and a stop while a question waits.
#include "UpdateTestSupport.h"
#include "client/update/SoftwareUpdater.h"
#include "client/update/UpdateDialog.h"

#include <objbase.h>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using namespace UpdateTestSupport;

namespace
{

// The module whose product version the updater compares with the published one, with its host path
// converted for this process.
const std::string kModule = winePath(TAVLO_VERSION_MODULE);

// Passed to EnumWindows through the LPARAM; found stays null until a window matches.
struct OwnedBoxSearch {
    HWND owner;
    HWND found;
};

// Stops the enumeration by returning FALSE at the first visible window owned by the searched owner
// whose class is "#32770". The 16-character buffer holds that name; longer class names are cut off
// and so cannot match.
BOOL CALLBACK findOwnedBox(HWND window, LPARAM parameter)
{
    auto* search = reinterpret_cast<OwnedBoxSearch*>(parameter);
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (GetWindow(window, GW_OWNER) == search->owner && IsWindowVisible(window) &&
        std::wstring(className) == L"#32770") {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// Returns null while the owner has no such box showing.
HWND ownedBox(HWND owner)
{
    OwnedBoxSearch search{owner, nullptr};
    EnumWindows(&findOwnedBox, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::string windowText(HWND window)
{
    // Texts longer than 511 characters come back truncated.
    char text[512] = {};
    GetWindowTextA(window, text, sizeof(text));
    return text;
}

// Answers the message boxes that the update window owns, one answer per box,
// from a thread of its own: the boxes run their loops on the test's thread.
class BoxAnswerer
{
  public:
    // The thread starts polling at once, so the answerer must exist before the updater can show
    // its first box.
    BoxAnswerer(HWND owner, std::vector<int> answers) : m_owner(owner), m_answers(std::move(answers))
    {
        m_thread = std::thread([this] { answerAll(); });
    }
    // Setting m_stop ends any wait in answerAll, so destruction does not hang when fewer boxes
    // appear than answers were given.
    ~BoxAnswerer()
    {
        m_stop = true;
        m_thread.join();
    }
    BoxAnswerer(const BoxAnswerer&) = delete;
    BoxAnswerer& operator=(const BoxAnswerer&) = delete;

    // Guarded by the mutex because the test's thread polls this while the answering thread
    // appends.
    size_t answered() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_texts.size();
    }
    std::vector<std::pair<std::string, std::string>> boxes() const
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        return m_texts;
    }

  private:
    // For each answer in order, this polls every 20 ms for a box, records its title and the text
    // of control 0xFFFF, posts a click of the answer's button, and then waits until that box is
    // gone, so the next answer cannot land on the same box.
    void answerAll()
    {
        for (const int answer : m_answers) {
            HWND box = nullptr;
            while (!m_stop && (box = ownedBox(m_owner)) == nullptr)
                Sleep(20);
            if (m_stop)
                return;
            {
                const std::lock_guard<std::mutex> lock(m_mutex);
                m_texts.emplace_back(windowText(box), windowText(GetDlgItem(box, 0xFFFF)));
            }
            // The click is posted rather than sent: the box's loop runs on the test's thread,
            // which handles the click only while it pumps messages.
            PostMessageW(box, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(box, answer)));
            while (!m_stop && IsWindow(box))
                Sleep(20);
        }
    }

    HWND m_owner;
    std::vector<int> m_answers;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::vector<std::pair<std::string, std::string>> m_texts;
    std::thread m_thread;
};

// Dispatches this thread's messages until the condition holds, a quit
// message arrives (then quit is set) or the time is up.
bool pumpUntil(const std::function<bool()>& condition, bool* quit = nullptr, DWORD milliseconds = 60000)
{
    // The 64-bit tick count keeps the deadline from wrapping.
    const ULONGLONG end = GetTickCount64() + milliseconds;
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            // WM_QUIT ends the pump at once, but the condition is checked one last time so a
            // result reached together with the quit still counts.
            if (message.message == WM_QUIT) {
                if (quit)
                    *quit = true;
                return condition();
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (condition())
            return true;
        if (GetTickCount64() >= end)
            return false;
        // Waits up to 10 ms or until new input arrives, instead of spinning between checks.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

class UpdateDialogTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(m_com));
        // The test's name tags its description requests and names its installer and marker file,
        // keeping each test's files and logged requests apart.
        m_tag = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_installerName = "Setup" + m_tag + ".exe";
        m_marker = tempFolder() + "tavlo-installer-ran-" + m_tag + ".txt";
        // The fake installer writes the path it ran from into the file named by this variable;
        // both files are deleted first so leftovers from an earlier run cannot satisfy a check.
        SetEnvironmentVariableA("TAVLO_FAKE_INSTALLER_MARKER", m_marker.c_str());
        DeleteFileA(m_marker.c_str());
        DeleteFileA(installerPath().c_str());
        // The window is created without an owner and must stay hidden until a download shows
        // progress.
        ASSERT_NE(m_dialog.create(nullptr), nullptr);
        ASSERT_FALSE(IsWindowVisible(m_dialog.window()));
    }
    void TearDown() override
    {
        m_updater.stop();
        m_dialog.endDialog(0);
        // The installer may still hold its file for a moment.
        waitFor([&] { return DeleteFileA(installerPath().c_str()) || !fileExists(installerPath()); }, 5000);
        DeleteFileA(m_marker.c_str());
        if (SUCCEEDED(m_com))
            CoUninitialize();
    }

    std::string installerPath() const { return tempFolder() + m_installerName; }
    bool start(const std::string& installerQuery, DWORD interval = 3600000)
    {
        const std::string location = installerUrl(ReferenceWebService::https(), m_installerName, installerQuery);
        return m_updater.start(
            descriptionUrl(ReferenceWebService::https(), m_tag, "version=1.0.10.0&location=" + urlEncode(location)),
            kModule, interval, &m_dialog);
    }
    HWND window() const { return m_dialog.window(); }

    HRESULT m_com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    UpdateDialog m_dialog;
    SoftwareUpdater m_updater;
    std::string m_tag;
    std::string m_installerName;
    std::string m_marker;
};

TEST_F(UpdateDialogTest, YesShowsProgressAtMostOnceASecondThenStartsTheInstallerAndQuits)
{
    const size_t installerSize = readFile(winePath(TAVLO_FAKE_INSTALLER)).value_or("").size();
    // The chunk size splits the file into at most 16 reads: a 160000-byte file gives chunks of
    // 10001 bytes and 16 reads, which at 250 ms each take about four seconds.
    ASSERT_GT(installerSize, 0u);
    // About four seconds of download.
    const size_t chunk = installerSize / 16 + 1;
    // One Yes answers the single question the updater asks.
    BoxAnswerer answerer(window(), {IDYES});
    ASSERT_TRUE(start("chunk=" + std::to_string(chunk) + "&pause=250"));

    // Every change of the text while the window shows, and when it came.
    std::vector<std::pair<ULONGLONG, std::string>> texts;
    bool shown = false;
    bool quit = false;
    // The condition never holds, so only the WM_QUIT that ends the program's loop, or the
    // 60-second limit, stops the pump; each pass records a change of the progress text (control
    // 1031) with its time.
    pumpUntil(
        [&] {
            if (IsWindowVisible(window())) {
                shown = true;
                const std::string text = windowText(GetDlgItem(window(), 1031));
                // Only changes are kept, so repeated reads of the same text do not count as
                // separate updates.
                if (!text.empty() && (texts.empty() || texts.back().second != text))
                    texts.emplace_back(GetTickCount64(), text);
            }
            return false;
        },
        &quit);
    ASSERT_TRUE(quit) << "the update window ends the program's message loop";

    const auto boxes = answerer.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].first, "Tavlo Broadcast");
    EXPECT_EQ(boxes[0].second, "A newer version of Tavlo Broadcast: (1.0.10.0) is available. Do You want to update?");

    EXPECT_TRUE(shown);
    ASSERT_GE(texts.size(), 2u);
    // Captures the percentage so the check below can follow how it moves from one text to the
    // next.
    const std::regex layout(R"(Downloaded .+ from .+ \((\d+)%\); .+/s)");
    int lastPercent = -1;
    for (size_t i = 0; i < texts.size(); ++i) {
        std::smatch match;
        ASSERT_TRUE(std::regex_match(texts[i].second, match, layout)) << texts[i].second;
        const int percent = std::stoi(match[1]);
        // The percentage rises strictly from text to text and never passes 100.
        EXPECT_GT(percent, lastPercent) << texts[i].second;
        EXPECT_LE(percent, 100);
        lastPercent = percent;
        // The display changes at most once a second (with room for timer granularity).
        if (i > 0) {
            EXPECT_GE(texts[i].first - texts[i - 1].first, 900u) << texts[i].second;
        }
    }

    // The installer runs from the temporary folder.
    ASSERT_TRUE(waitFor([&] { return fileExists(m_marker); }));
    // The marker must name the test's installer in the temporary folder, the place the download
    // was written to.
    EXPECT_TRUE(waitFor([&] { return readFile(m_marker).value_or("") == installerPath(); }))
        << readFile(m_marker).value_or("");
    EXPECT_FALSE(IsWindowVisible(window()));
}

TEST_F(UpdateDialogTest, CancelAndTheCloseBoxGiveUpTheDownload)
{
    struct Case {
        const char* name;
        UINT message;
        WPARAM wParam;
    };
    const Case cases[] = {{"Cancel", WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED)},
                          {"CloseBox", WM_SYSCOMMAND, SC_CLOSE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tag per case keeps each case's description requests apart in the service's log.
        m_tag = std::string("Cancel") + c.name;
        // Yes to the first question; No when it comes again after the interval.
        BoxAnswerer answerer(window(), {IDYES, IDNO});
        // A 500 ms interval brings the next check soon after the cancel, so the second question
        // arrives within the test; 1024-byte chunks every 200 ms keep the download running
        // meanwhile.
        ASSERT_TRUE(start("chunk=1024&pause=200", 500));
        bool quit = false;
        ASSERT_TRUE(pumpUntil([&] { return IsWindowVisible(window()) != FALSE; }, &quit));
        // Waiting for the download request at the service makes sure the cancel interrupts a
        // download that has begun.
        ASSERT_TRUE(pumpUntil([&] { return requestCount("/download/" + m_installerName) > 0; }, &quit));
        // A Cancel click carries the button's handle in LPARAM as a real click does; the close-box
        // command carries none.
        const LPARAM button = c.message == WM_COMMAND ? reinterpret_cast<LPARAM>(GetDlgItem(window(), IDCANCEL)) : 0;
        PostMessageW(window(), c.message, c.wParam, button);

        // The window hides once the download is given up.
        ASSERT_TRUE(pumpUntil([&] { return !IsWindowVisible(window()); }, &quit));
        // The next check asks again.
        EXPECT_TRUE(pumpUntil([&] { return answerer.answered() == 2; }, &quit));
        // The partial installer is removed after the cancel.
        EXPECT_TRUE(pumpUntil([&] { return !fileExists(installerPath()); }, &quit, 10000));
        // Giving up a download does not end the program's message loop.
        EXPECT_FALSE(quit);
        EXPECT_FALSE(IsWindowVisible(window()));
        m_updater.stop();
        // After the stop, the absent marker shows that no installer ever ran.
        EXPECT_FALSE(fileExists(m_marker));
    }
}

TEST_F(UpdateDialogTest, StopWhileAQuestionWaitsForTheInterfaceThreadReturnsPromptly)
{
    // The empty query publishes the installer without any throttling.
    ASSERT_TRUE(start(""));
    // The update thread has posted its question; this thread does not dispatch it.
    MSG message;
    // PM_NOREMOVE only peeks, so the question stays queued and undispatched, which is the state
    // stop must cope with.
    ASSERT_TRUE(waitFor([&] {
        return PeekMessageW(&message, window(), UpdateDialog::WM_UPDATE_ASK, UpdateDialog::WM_UPDATE_ASK,
                            PM_NOREMOVE) != FALSE;
    }));
    // Both threads waiting for each other would leave the update thread behind.
    EXPECT_TRUE(m_updater.stop());
    // The question is not asked any more once the updater stopped.
    pumpUntil([] { return false; }, nullptr, 1000);
    // A second of pumping after the stop dispatches the queued question, and no box appears for
    // it.
    EXPECT_EQ(ownedBox(window()), nullptr);
    EXPECT_EQ(requestCount("/download/" + m_installerName), 0u);
}

TEST_F(UpdateDialogTest, FailureTextIsKept)
{
    // Replacing the first four characters turns the closed port's "http" address into "https", so
    // the connection fails and the dialog records the failure text.
    std::string closed = ReferenceWebService::closed();
    closed.replace(0, 4, "https");
    ASSERT_TRUE(m_updater.start(closed + "/broadcast/update/update.xml", kModule, 3600000, &m_dialog));
    EXPECT_TRUE(pumpUntil([&] { return m_dialog.failureText() == "Software update failed"; }));
    // A failure only records its text; it does not show the window.
    EXPECT_FALSE(IsWindowVisible(window()));
}

} // namespace
