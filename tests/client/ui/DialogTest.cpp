/*
 * Tests Dialog's modal and modeless lifetimes and its message map. RecordingDialog registers every
 * handler in its constructor, before any window exists, and records into seen what reaches them.
 * onInit lets a test act from inside WM_INITDIALOG, where the modal tests post the message or quit
 * that ends the loop. The case table sends messages straight to a modeless window and compares the
 * returned value and the record.
 */
#include "client/ui/Dialog.h"
#include "tests/client/ui/MessagePump.h"
#include "tests/client/ui/UiTestResources.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace
{

// Private message numbers in the WM_APP range, one answered with a value and one whose handler
// throws.
constexpr UINT WM_ASK = WM_APP + 7;
constexpr UINT WM_THROW = WM_APP + 8;

// A dialog whose handlers record what reached them.
class RecordingDialog : public Dialog
{
  public:
    explicit RecordingDialog(WORD templateId = IDD_PLAIN) : Dialog(templateId)
    {
        messages().onMessage(WM_INITDIALOG, [this](const WindowMessage& m) {
            // True only if the window handle is already set and the template's button exists when
            // WM_INITDIALOG arrives.
            initialised = m.window == window() && item(IDC_BUTTON) != nullptr;
            if (onInit)
                onInit();
            // TRUE lets the system give the default control the focus.
            return TRUE;
        });
        messages().onCommand(IDC_BUTTON, BN_CLICKED, [this](const WindowMessage&) { seen.push_back("click"); });
        // Both handlers cover IDC_BUTTON; the cases show that a click reaches only the BN_CLICKED
        // one, while BN_SETFOCUS, 6, comes here as "any 6".
        messages().onCommand(
            IDC_BUTTON, [this](const WindowMessage& m) { seen.push_back("any " + std::to_string(m.notification())); });
        messages().onCommand(IDOK, [this](const WindowMessage&) { endDialog(42); });
        messages().onMessage(WM_ASK, [this](const WindowMessage& m) {
            seen.push_back("ask");
            // wParam 21 gives 42.
            return static_cast<LRESULT>(m.wParam * 2);
        });
        messages().onMessage(WM_CTLCOLORSTATIC, [](const WindowMessage&) {
            return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH));
        });
        messages().onMessage(WM_THROW, [](const WindowMessage&) -> LRESULT { throw std::runtime_error("handler"); });
    }

    bool initialised = false;
    std::function<void()> onInit;
    std::vector<std::string> seen;
};

TEST(Dialog, ModalDialogRunsUntilAHandlerEndsItAndReturnsTheResult)
{
    RecordingDialog dialog;
    // Posted, so it runs in the modal loop after initialisation; IDOK's handler ends the dialog
    // with 42, which doModal returns.
    dialog.onInit = [&] { PostMessageW(dialog.window(), WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0); };
    EXPECT_EQ(dialog.doModal(nullptr), 42);
    EXPECT_TRUE(dialog.initialised);
    EXPECT_EQ(dialog.window(), nullptr);
    // The object runs again after it ended.
    EXPECT_EQ(dialog.doModal(nullptr), 42);
}

TEST(Dialog, QuitMessageEndsTheModalDialogAndStaysQueuedForTheCaller)
{
    RecordingDialog dialog;
    // The quit ends the modal loop; the check below finds WM_QUIT still queued with its code 7.
    dialog.onInit = [] { PostQuitMessage(7); };
    dialog.doModal(nullptr);
    EXPECT_EQ(dialog.window(), nullptr);
    MSG message;
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 7u);
}

TEST(Dialog, MissingTemplateIsReportedAsAFailure)
{
    RecordingDialog dialog(IDD_MISSING);
    // A template that cannot be loaded gives -1 from doModal and no window from create.
    EXPECT_EQ(dialog.doModal(nullptr), -1);
    EXPECT_EQ(dialog.create(nullptr), nullptr);
}

TEST(Dialog, MessagesReachTheirHandlersAndReturnTheirResults)
{
    RecordingDialog dialog;
    const HWND window = dialog.create(nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(dialog.initialised);
    const HWND button = dialog.item(IDC_BUTTON);

    const struct {
        const char* name;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT result;
        std::vector<std::string> seen;
    } cases[] = {
        {"a click goes to the click handler",
         WM_COMMAND,
         MAKEWPARAM(IDC_BUTTON, BN_CLICKED),
         reinterpret_cast<LPARAM>(button),
         0,
         {"click"}},
        {"another notification goes to the handler of every notification",
         WM_COMMAND,
         MAKEWPARAM(IDC_BUTTON, BN_SETFOCUS),
         reinterpret_cast<LPARAM>(button),
         0,
         {"any 6"}},
        {"a command without a handler reaches nobody", WM_COMMAND, MAKEWPARAM(IDC_OTHER, BN_CLICKED), 0, 0, {}},
        {"a result goes back through the dialog's message result", WM_ASK, 21, 0, 42, {"ask"}},
        {"a colour request returns the brush itself",
         WM_CTLCOLORSTATIC,
         0,
         reinterpret_cast<LPARAM>(button),
         reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH)),
         {}},
        {"a throwing handler counts as unhandled", WM_THROW, 0, 0, 0, {}},
    };
    for (const auto& c : cases) {
        dialog.seen.clear();
        // SendMessage hands back the handler's result: the brush handle itself for the colour
        // request, 0 for the throwing handler.
        EXPECT_EQ(SendMessageW(window, c.message, c.wParam, c.lParam), c.result) << c.name;
        EXPECT_EQ(dialog.seen, c.seen) << c.name;
    }
    // A real click on the button arrives as its click notification.
    dialog.seen.clear();
    // BM_CLICK makes the button send its parent a WM_COMMAND with BN_CLICKED.
    SendMessageW(button, BM_CLICK, 0, 0);
    EXPECT_EQ(dialog.seen, std::vector<std::string>{"click"});
}

TEST(Dialog, ModelessDialogEndsByEndDialogOrWithItsObject)
{
    HWND window = nullptr;
    {
        RecordingDialog dialog;
        window = dialog.create(nullptr);
        ASSERT_NE(window, nullptr);
        // A second create while the window exists returns null.
        EXPECT_EQ(dialog.create(nullptr), nullptr) << "one window per object";
        EXPECT_TRUE(dialog.endDialog(0));
        EXPECT_FALSE(IsWindow(window));
        EXPECT_EQ(dialog.window(), nullptr);
        // With no window left, endDialog reports false.
        EXPECT_FALSE(dialog.endDialog(0));

        window = dialog.create(nullptr);
        ASSERT_NE(window, nullptr);
    }
    // Leaving the scope destroyed the second window along with its object.
    EXPECT_FALSE(IsWindow(window));
}

} // namespace
