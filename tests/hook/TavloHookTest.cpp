/*
 * Tests for the update hook held in the global g_HookDll. The fixture makes the test thread the
 * notify thread and installs the hook. settle() then drains the thread's queue, dispatching window
 * messages and collecting notify-id thread messages as wParam/lParam pairs. Most tests create
 * top-level popup windows of system classes, drain the queue, cause or avoid an update, and
 * compare what arrives with expectedFor(), which packs the window's screen rectangle with
 * packUpdateRect. The last tests use TavloHook objects directly, checking setter results and how
 * copying an object into g_HookDll decides what Install does.
 */
#include "hook/TavloHook.h"
#include "hook/UpdateMessages.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{

// Configured as the hook's notify message id; the marker id below must differ from it, or settle()
// would take a notification for its end marker.
constexpr UINT kNotifyMessage = WM_APP + 0x21;
constexpr UINT kMarkerMessage = WM_APP + 0x22;

// Holds only the low 32 bits of each message parameter, so an expected pair can be written as two
// DWORD literals and compared with the defaulted ==.
struct Notification {
    DWORD wParam;
    DWORD lParam;
    bool operator==(const Notification&) const = default;
};

// Reads the rectangle at call time, so it must be called once the window is placed; if
// GetWindowRect fails the rectangle stays all zero.
Notification expectedFor(HWND window)
{
    RECT rect = {};
    GetWindowRect(window, &rect);
    const PackedRect packed = packUpdateRect(rect);
    return {static_cast<DWORD>(packed.wParam), static_cast<DWORD>(packed.lParam)};
}

// A window of a system class on the test display, destroyed with the object.
class Window
{
  public:
    // Always adds WS_POPUP with no parent, so the window is top-level, and adds WS_VISIBLE unless
    // visible is false. The rectangle becomes position and size: {-5, 10, 100, 200} gives x -5, y
    // 10, width 105, height 190.
    Window(const wchar_t* className, DWORD style, RECT rect, bool visible = true)
        : m_window(CreateWindowExW(0, className, L"Tavlo hook test", style | WS_POPUP | (visible ? WS_VISIBLE : 0),
                                   rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, nullptr,
                                   nullptr, GetModuleHandleW(nullptr), nullptr))
    {
    }
    ~Window() { DestroyWindow(m_window); }
    // Not copyable, so each handle is destroyed exactly once, by its one owner.
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    HWND get() const { return m_window; }

  private:
    HWND m_window;
};

// The test thread is the notify thread: notifications arrive in its queue.
class HookTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        // Thread and message ids are set before Install; each setter returns 1 for a nonzero id. A
        // failing ASSERT leaves SetUp early with m_installed still false.
        ASSERT_EQ(1, g_HookDll.SetNotifyThreadId(GetCurrentThreadId()));
        ASSERT_EQ(1, g_HookDll.SetNotifyMessageId(kNotifyMessage));
        ASSERT_EQ(1, g_HookDll.Install());
        m_installed = true;
    }
    void TearDown() override
    {
        // Skipped when SetUp failed or when the test uninstalled on its own, since a second
        // Uninstall returns 0 and would fail this check.
        if (m_installed) {
            EXPECT_EQ(1, g_HookDll.Uninstall());
        }
    }

    // Dispatches messages until everything posted so far, and whatever that
    // causes, has been handled; returns the notifications that arrived.
    std::vector<Notification> settle()
    {
        std::vector<Notification> received;
        // Two rounds: messages dispatched in the first may post more.
        for (int round = 0; round < 2; ++round) {
            // The marker is posted after everything already in the queue, so taking it means all
            // earlier posted messages have been handled.
            PostThreadMessageW(GetCurrentThreadId(), kMarkerMessage, 0, 0);
            bool marker = false;
            while (!marker) {
                MSG message;
                if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                    // Waits at most 100 ms for new input rather than spinning while the queue is
                    // empty.
                    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
                    continue;
                }
                // Thread messages have no window: notifications are collected and never
                // dispatched, and all other messages go to their window procedures, where the hook
                // can see them.
                if (message.hwnd == nullptr && message.message == kNotifyMessage)
                    received.push_back({static_cast<DWORD>(message.wParam), static_cast<DWORD>(message.lParam)});
                else if (message.hwnd == nullptr && message.message == kMarkerMessage)
                    marker = true;
                else {
                    TranslateMessage(&message);
                    DispatchMessageW(&message);
                }
            }
        }
        return received;
    }

    // Only checks presence, so extra or repeated notifications from the same action do not fail a
    // test.
    static bool contains(const std::vector<Notification>& received, const Notification& wanted)
    {
        for (const Notification& notification : received) {
            if (notification == wanted)
                return true;
        }
        return false;
    }

    bool m_installed = false;
};

} // namespace

TEST_F(HookTest, PaintOfAVisibleWindowArrivesWithTheRectanglePackedAsTabled)
{
    // Worked example for the expected pair below: left -5 becomes 0xFFFB and top 10 becomes 0x000A
    // in wParam; right 100 (0x0064) and bottom 200 (0x00C8) form lParam.
    Window window(L"STATIC", 0, {-5, 10, 100, 200});
    RECT rect = {};
    // Confirms the system kept the requested rectangle, including the negative left edge, before
    // the packed literal is relied on.
    ASSERT_TRUE(GetWindowRect(window.get(), &rect));
    ASSERT_EQ(-5, rect.left);
    ASSERT_EQ(10, rect.top);
    ASSERT_EQ(100, rect.right);
    ASSERT_EQ(200, rect.bottom);
    // Drains what creating the window caused, so only the paint's effects are collected next.
    settle();

    InvalidateRect(window.get(), nullptr, TRUE);
    UpdateWindow(window.get());

    EXPECT_TRUE(contains(settle(), Notification{0xFFFB000Au, 0x006400C8u}));
}

struct UpdateCase {
    const char* name;
    const wchar_t* className;
    DWORD style;
    std::function<void(HWND)> update;
};

// Test listings show the case by name.
void PrintTo(const UpdateCase& c, std::ostream* os)
{
    *os << c.name;
}

class HookUpdates : public HookTest, public testing::WithParamInterface<UpdateCase>
{
};

TEST_P(HookUpdates, UpdateOfAVisibleWindowArrivesAsAThreadMessage)
{
    const UpdateCase& c = GetParam();
    Window other(L"STATIC", 0, {300, 300, 340, 340});
    Window window(c.className, c.style, {40, 60, 240, 110});
    // Another window takes the focus first, so the Focus case's SetFocus is a real change of
    // focus.
    SetFocus(other.get());
    // Computed before the update; none of the actions moves or resizes the window.
    const Notification expected = expectedFor(window.get());
    settle();

    c.update(window.get());

    EXPECT_TRUE(contains(settle(), expected));
}

INSTANTIATE_TEST_SUITE_P(
    Messages, HookUpdates,
    testing::Values(UpdateCase{"Paint", L"STATIC", 0,
                               [](HWND window) {
                                   InvalidateRect(window, nullptr, TRUE);
                                   UpdateWindow(window);
                               }},
                    UpdateCase{"Text", L"STATIC", 0, [](HWND window) { SetWindowTextW(window, L"changed"); }},
                    UpdateCase{"Focus", L"EDIT", 0, [](HWND window) { SetFocus(window); }},
                    UpdateCase{"ButtonCheck", L"BUTTON", BS_CHECKBOX,
                               [](HWND window) { SendMessageW(window, BM_SETCHECK, BST_CHECKED, 0); }},
                    UpdateCase{"EditSelection", L"EDIT", 0,
                               [](HWND window) { SendMessageW(window, EM_SETSEL, 0, -1); }},
                    UpdateCase{"Enable", L"STATIC", 0, [](HWND window) { EnableWindow(window, FALSE); }},
                    // Taken from the queue but never dispatched: only the get-message hook sees it.
                    UpdateCase{"QueuedKeyUp", L"STATIC", 0,
                               [](HWND window) {
                                   PostMessageW(window, WM_KEYUP, VK_SPACE, 0xC0000001);
                                   MSG message;
                                   PeekMessageW(&message, window, WM_KEYUP, WM_KEYUP, PM_REMOVE);
                               }},
                    // Seen only by the system message filter hook.
                    UpdateCase{"SystemMessageFilter", L"STATIC", 0,
                               [](HWND window) {
                                   // Fields in order: window, message, wParam, lParam, time and
                                   // point.
                                   MSG message = {window, WM_LBUTTONUP, 0, 0, 0, {}};
                                   // MSGF_DIALOGBOX is hook code zero; the MSGF_MENU test below
                                   // shows a nonzero code gives no notification.
                                   CallMsgFilterW(&message, MSGF_DIALOGBOX);
                               }}),
    [](const testing::TestParamInfo<UpdateCase>& info) { return std::string(info.param.name); });

TEST_F(HookTest, HiddenWindowsAndOtherMessagesGiveNothing)
{
    Window hidden(L"STATIC", 0, {40, 60, 240, 110}, false);
    Window visible(L"STATIC", 0, {50, 70, 250, 120});
    settle();

    // The hidden window gets the same kinds of messages that do notify for the visible one.
    SendMessageW(hidden.get(), WM_PAINT, 0, 0);
    SetWindowTextW(hidden.get(), L"changed");
    // Neither message changes appearance, so these give nothing even though the window is visible.
    SendMessageW(visible.get(), WM_USER + 5, 0, 0);
    SendMessageW(visible.get(), WM_GETTEXTLENGTH, 0, 0);
    EXPECT_TRUE(settle().empty());

    // The same messages to the visible window do arrive.
    SendMessageW(visible.get(), WM_PAINT, 0, 0);
    EXPECT_TRUE(contains(settle(), expectedFor(visible.get())));
}

TEST_F(HookTest, SystemMessageFilterTakesOnlyHookCodeZero)
{
    Window window(L"STATIC", 0, {40, 60, 240, 110});
    settle();

    MSG message = {window.get(), WM_PAINT, 0, 0, 0, {}};
    // A nonzero filter code, so the filter hook must not notify even for a paint message.
    CallMsgFilterW(&message, MSGF_MENU);
    EXPECT_TRUE(settle().empty());
}

TEST_F(HookTest, NothingArrivesOnceUninstalled)
{
    Window window(L"STATIC", 0, {40, 60, 240, 110});
    settle();
    ASSERT_EQ(1, g_HookDll.Uninstall());
    // Cleared so TearDown does not call Uninstall a second time.
    m_installed = false;

    InvalidateRect(window.get(), nullptr, TRUE);
    UpdateWindow(window.get());
    SetWindowTextW(window.get(), L"changed");

    EXPECT_TRUE(settle().empty());
}

TEST(TavloHookSetters, ZeroIdsAreStoredAndReportedAsZero)
{
    // A local object, so the global configuration used by the fixture tests is untouched; a zero
    // id is reported with 0 and a nonzero one with 1.
    TavloHook hook;
    EXPECT_EQ(0, hook.SetNotifyThreadId(0));
    EXPECT_EQ(1, hook.SetNotifyThreadId(GetCurrentThreadId()));
    EXPECT_EQ(0, hook.SetNotifyMessageId(0));
    EXPECT_EQ(1, hook.SetNotifyMessageId(kNotifyMessage));
    EXPECT_EQ(1, hook.SetModuleHandle(nullptr));
}

TEST(TavloHookInstall, UninstallWithoutInstallReturnsZero)
{
    // Outside the fixture nothing is installed, so there is nothing to remove.
    EXPECT_EQ(0, g_HookDll.Uninstall());
}

TEST(TavloHookInstall, TheEntryPointStoresTheLibrarysModule)
{
    // Installing needs the library's module: a copy of an unconfigured object
    // takes it away, and a copy of the original gives it back.
    TavloHook original;
    // Keeps a copy of the global object, including its module, to restore below.
    original = g_HookDll;
    g_HookDll = TavloHook();
    EXPECT_EQ(0, g_HookDll.Install());
    // Its result is not checked, since the Install before it failed.
    g_HookDll.Uninstall();

    g_HookDll = original;
    EXPECT_EQ(1, g_HookDll.Install());
    EXPECT_EQ(1, g_HookDll.Uninstall());
}

TEST(TavloHookInstall, AConfigurationCopiedIntoTheInstanceDecidesWhereNotificationsGo)
{
    TavloHook configured;
    // Starts from a copy of the global so that the module stays set; the new ids only take effect
    // once assigned back into g_HookDll.
    configured = g_HookDll;
    configured.SetNotifyThreadId(GetCurrentThreadId());
    configured.SetNotifyMessageId(kNotifyMessage);
    g_HookDll = configured;
    ASSERT_EQ(1, g_HookDll.Install());

    Window window(L"STATIC", 0, {40, 60, 240, 110});
    InvalidateRect(window.get(), nullptr, TRUE);
    UpdateWindow(window.get());
    bool arrived = false;
    MSG message;
    // Stops at the first empty queue, so the notification must already be posted when UpdateWindow
    // returns; the notification itself is also dispatched, which has no window to reach.
    while (!arrived && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        arrived = message.hwnd == nullptr && message.message == kNotifyMessage;
        DispatchMessageW(&message);
    }
    // Uninstalls before the result is checked.
    EXPECT_EQ(1, g_HookDll.Uninstall());
    EXPECT_TRUE(arrived);
}
