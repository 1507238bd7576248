/*
 * Tests Link, which turns static controls into links: an address link hands its address to a
 * ShellOpener, and a command link sends its dialog a WM_COMMAND. The fixture creates a shown,
 * topmost LinksDialog and attaches one link of each kind. It records both openings and commands,
 * so clicks can be sent straight to the controls. The hover test reads the control's pixels back
 * from the screen and measures the longest run of link colour to tell underlined text from plain.
 * LinkColour checks which hot-tracking colours textColour keeps and which it replaces.
 */
#include "client/ui/Dialog.h"
#include "client/ui/Link.h"
#include "common/GdiHandles.h"
#include "tests/client/ui/MessagePump.h"
#include "tests/client/ui/UiTestResources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{

// Stands in for the shell: records what it was asked to open.
class RecordingOpener : public ShellOpener
{
  public:
    bool open(const std::wstring& target) override
    {
        opened.push_back(target);
        // Reports success for any target without opening anything.
        return true;
    }
    std::vector<std::wstring> opened;
};

class LinksDialog : public Dialog
{
  public:
    LinksDialog() : Dialog(IDD_LINKS)
    {
        // Every WM_COMMAND is kept whole so the test can check its id, notification and control.
        messages().onMessage(WM_COMMAND, [this](const WindowMessage& m) {
            commands.push_back(m);
            return 0;
        });
    }
    std::vector<WindowMessage> commands;
};

class LinkTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_NE(dialog.create(nullptr), nullptr);
        // Placed on top at a fixed place and shown, so the cursor moves and screen reads of the
        // hover test hit the dialog itself.
        SetWindowPos(dialog.window(), HWND_TOPMOST, 40, 40, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
        SetForegroundWindow(dialog.window());
        ASSERT_TRUE(addressLink.attachAddress(dialog.item(IDC_ADDRESS_LINK), L"http://127.0.0.1/recoverpass.php"));
        ASSERT_TRUE(commandLink.attachCommand(dialog.item(IDC_COMMAND_LINK)));
        // Lets the dialog paint before the tests look at it.
        PumpFor(100);
    }

    // A press and a release at client points of the control.
    static void click(HWND control, POINT down, POINT up)
    {
        // Sent directly, so the control sees the press and release without the real mouse or
        // cursor.
        SendMessageW(control, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(down.x, down.y));
        SendMessageW(control, WM_LBUTTONUP, 0, MAKELPARAM(up.x, up.y));
    }

    const ApartmentScope com;
    RecordingOpener opener;
    LinksDialog dialog;
    Link addressLink{opener};
    Link commandLink{opener};
};

TEST_F(LinkTest, AddressLinkOpensItsAddressAndCommandLinkSendsItsCommand)
{
    const HWND address = dialog.item(IDC_ADDRESS_LINK);
    const HWND command = dialog.item(IDC_COMMAND_LINK);

    click(address, {5, 5}, {5, 5});
    EXPECT_EQ(opener.opened, std::vector<std::wstring>{L"http://127.0.0.1/recoverpass.php"});
    EXPECT_TRUE(dialog.commands.empty()) << "an address link sends no command";

    opener.opened.clear();
    click(command, {5, 5}, {5, 5});
    EXPECT_TRUE(opener.opened.empty());
    ASSERT_EQ(dialog.commands.size(), 1u);
    EXPECT_EQ(dialog.commands[0].commandId(), IDC_COMMAND_LINK);
    // The command carries notification 0 and the link's own control.
    EXPECT_EQ(dialog.commands[0].notification(), 0);
    EXPECT_EQ(dialog.commands[0].control(), command);

    // Released outside the link, or never pressed on it: nothing happens.
    dialog.commands.clear();
    // Releases left of the address link and far below the command link, then a release with no
    // press.
    click(address, {5, 5}, {-20, 5});
    click(command, {5, 5}, {5, 500});
    SendMessageW(address, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    EXPECT_TRUE(opener.opened.empty());
    EXPECT_TRUE(dialog.commands.empty());

    // A changed address is the one opened.
    addressLink.setAddress(L"http://127.0.0.1/signup.php");
    // The click after setAddress opens the new address, not the old one.
    click(address, {5, 5}, {5, 5});
    EXPECT_EQ(opener.opened, std::vector<std::wstring>{L"http://127.0.0.1/signup.php"});
}

// The longest horizontal run of the link colour in the control as it is on the screen.
int LongestLinkColouredRun(HWND control)
{
    RECT area = {};
    GetWindowRect(control, &area);
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    const WindowDC screen(nullptr);
    const MemoryDC memory(screen.get());
    const GdiObject<HBITMAP> bitmap(CreateCompatibleBitmap(screen.get(), width, height));
    {
        // The bitmap is deselected at the end of this scope, before GetDIBits reads it.
        const SelectedObject selected(memory.get(), bitmap.get());
        BitBlt(memory.get(), 0, 0, width, height, screen.get(), area.left, area.top, SRCCOPY);
    }
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height asks GetDIBits for rows top down, so row y starts at pixels[y * width].
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<DWORD> pixels(static_cast<size_t>(width) * height);
    GetDIBits(memory.get(), bitmap.get(), 0, height, pixels.data(), &info, DIB_RGB_COLORS);
    // The dialog leaves static controls on the button face colour.
    const COLORREF link = Link::textColour(GetSysColor(COLOR_HOTLIGHT), GetSysColor(COLOR_BTNFACE));
    const auto isLink = [&](DWORD pixel) {
        // In a 32-bit DIB each DWORD holds blue in the low byte, then green, then red.
        const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
        // Channel distances summed below 60 count as link colour; with link RGB(0, 102, 204), a
        // pixel (10, 110, 210) gives 10 + 8 + 6 = 24 and counts.
        return std::abs(r - GetRValue(link)) + std::abs(g - GetGValue(link)) + std::abs(b - GetBValue(link)) < 60;
    };
    int longest = 0;
    for (int y = 0; y < height; ++y) {
        int run = 0;
        for (int x = 0; x < width; ++x) {
            // A run restarts at each other pixel and at each row, so glyph strokes give short runs
            // and only an underline gives a long one.
            run = isLink(pixels[static_cast<size_t>(y) * width + x]) ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    }
    return longest;
}

TEST_F(LinkTest, TextIsUnderlinedOnlyWhileTheMouseIsOverTheLink)
{
    const HWND address = dialog.item(IDC_ADDRESS_LINK);
    RECT area = {};
    GetWindowRect(address, &area);
    // 200 pixels beyond the corner keeps the cursor off the link; the test waits until the link
    // notices, then lets it repaint.
    SetCursorPos(area.right + 200, area.bottom + 200);
    ASSERT_TRUE(PumpUntil([&] { return !addressLink.hovering(); }));
    PumpFor(100);
    const int plain = LongestLinkColouredRun(address);
    EXPECT_GT(plain, 0) << "the text is drawn in the link colour";
    // Under 20 pixels means letter strokes only; the hovered check below needs over 60, a line
    // across the text.
    EXPECT_LT(plain, 20) << "no underline away from the mouse";

    SetCursorPos(area.left + 4, area.top + 4);
    ASSERT_TRUE(PumpUntil([&] { return addressLink.hovering(); }));
    PumpFor(100);
    EXPECT_GT(LongestLinkColouredRun(address), 60) << "underlined under the mouse";

    SetCursorPos(area.right + 200, area.bottom + 200);
    ASSERT_TRUE(PumpUntil([&] { return !addressLink.hovering(); }));
    PumpFor(100);
    EXPECT_LT(LongestLinkColouredRun(address), 20) << "the underline goes with the mouse";
}

TEST_F(LinkTest, LinkOutlivingItsControlOrDetachedLeavesAPlainControl)
{
    const HWND command = dialog.item(IDC_COMMAND_LINK);
    // After detach the control still exists, but a click on it reaches no link.
    commandLink.detach();
    click(command, {5, 5}, {5, 5});
    EXPECT_TRUE(dialog.commands.empty()) << "a detached link sends nothing";

    dialog.endDialog(0);
    // endDialog destroys the controls, and the link drops its handle.
    EXPECT_EQ(addressLink.control(), nullptr) << "the link lets go of a destroyed control";
}

} // namespace

TEST(LinkColour, HotTrackingColourOnlyWhereItCanBeRead)
{
    const COLORREF white = RGB(255, 255, 255), black = RGB(0, 0, 0), linkBlue = RGB(0, 102, 204);
    const struct {
        const char* name;
        COLORREF hotTracking;
        COLORREF background;
        COLORREF expected;
    } cases[] = {
        {"system blue on the white dialog", RGB(0, 102, 204), white, RGB(0, 102, 204)},
        {"dark red on white", RGB(128, 0, 0), white, RGB(128, 0, 0)},
        {"light grey on white", RGB(224, 224, 224), white, linkBlue},
        {"white on white", white, white, linkBlue},
        {"yellow on black", RGB(255, 255, 0), black, RGB(255, 255, 0)},
        {"navy on black", RGB(0, 0, 128), black, linkBlue},
        {"blue on a nearly equal blue", RGB(0, 96, 200), RGB(0, 100, 210), white},
        {"white on light grey", white, RGB(230, 230, 230), linkBlue},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Link::textColour(c.hotTracking, c.background), c.expected) << c.name;
}
