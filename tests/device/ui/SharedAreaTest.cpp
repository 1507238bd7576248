// The frame of the rectangular area and the window target, on the screen of
// the test display, alone and inside the settings page.
#include "device/resource.h"
#include "device/ui/CMatchWindow.h"
#include "device/ui/SharedDesktopArea.h"
#include "tests/device/ui/PageFixture.h"
#include "tests/support/TestWindow.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{

RECT WindowRect(HWND window)
{
    RECT rect = {};
    GetWindowRect(window, &rect);
    return rect;
}

::testing::AssertionResult SameRect(const RECT& actual, const RECT& expected)
{
    if (EqualRect(&actual, &expected))
        return ::testing::AssertionSuccess();
    // On a mismatch, both rectangles are printed as (left, top, right, bottom).
    return ::testing::AssertionFailure() << "(" << actual.left << ", " << actual.top << ", " << actual.right << ", "
                                         << actual.bottom << ") instead of (" << expected.left << ", " << expected.top
                                         << ", " << expected.right << ", " << expected.bottom << ")";
}

// A plain visible window: the owner of a frame, or something to pick.
class PlainWindow
{
  public:
    // The window is topmost, so other windows do not cover it on the test display.
    PlainWindow(const RECT& rect, const wchar_t* title)
        : m_window(CreateWindowExW(WS_EX_TOPMOST, className(), title, WS_POPUP | WS_VISIBLE, rect.left, rect.top,
                                   rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr,
                                   GetModuleHandleW(nullptr), nullptr))
    {
        // Pumping finishes creation and showing before the window is used.
        PumpMessages();
    }
    ~PlainWindow() { DestroyWindow(m_window); }
    HWND handle() const { return m_window; }

  private:
    static const wchar_t* className()
    {
        // The function-local static registers the class once per process; later windows reuse it.
        static const ATOM atom = [] {
            WNDCLASSW wc = {};
            wc.lpfnWndProc = DefWindowProcW;
            wc.hInstance = GetModuleHandleW(nullptr);
            wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
            wc.lpszClassName = L"TavloPickable";
            return RegisterClassW(&wc);
        }();
        (void)atom;
        return L"TavloPickable";
    }
    HWND m_window;
};

bool TakePosted(HWND window, UINT message)
{
    MSG msg;
    // Removes one posted message of that kind for the window; returns true if one was waiting.
    return PeekMessageW(&msg, window, message, message, PM_REMOVE) != FALSE;
}

TEST(MatchWindow, RefusesAreasNarrowerThanItsBandAndPlacesItsHandles)
{
    PlainWindow owner({0, 0, 50, 50}, L"owner");
    // The area is 100,100 to 300,250, and the frame window is that area grown by 5 on each side:
    // 95,95 to 305,255.
    CMatchWindow frame(owner.handle(), nullptr, 100, 100, 300, 250);
    EXPECT_TRUE(SameRect(WindowRect(frame.Handle()), {95, 95, 305, 255}));
    // A width of 2 and a height of 4 are refused and leave the window where it was.
    EXPECT_FALSE(frame.SetArea(100, 100, 102, 300));
    EXPECT_FALSE(frame.SetArea(100, 100, 300, 104));
    EXPECT_TRUE(SameRect(WindowRect(frame.Handle()), {95, 95, 305, 255}));
    LONG l, t, r, b;
    frame.GetArea(&l, &t, &r, &b);
    EXPECT_TRUE(SameRect({l, t, r, b}, {100, 100, 300, 250}));

    // Only the band is the window: the shared area shows through.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    ASSERT_EQ(GetWindowRgn(frame.Handle(), region), COMPLEXREGION);
    // In window coordinates, x 2 lies in the 5-pixel band, x 6 lies just inside the hole, and
    // 105,80 is near the centre.
    EXPECT_TRUE(PtInRegion(region, 2, 100));
    EXPECT_FALSE(PtInRegion(region, 6, 100));
    EXPECT_FALSE(PtInRegion(region, 105, 80));
    DeleteObject(region);

    // 210 x 160 window: handles at 0, (210 - 5) / 2 and 205 across, 0, 77 and 155 down.
    const POINT expected[8] = {{0, 0}, {102, 0}, {205, 0}, {205, 77}, {205, 155}, {102, 155}, {0, 155}, {0, 77}};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(frame.HandlePosition(i).x, expected[i].x) << i;
        EXPECT_EQ(frame.HandlePosition(i).y, expected[i].y) << i;
        EXPECT_EQ(frame.HitTest({expected[i].x + 7, expected[i].y - 2}), i) << i; // within 3 pixels
    }
    // 9 pixels to the right of the handle is outside it, and 50,2 is on the band between two
    // handles.
    EXPECT_EQ(frame.HitTest({expected[1].x + 9, 0}), -1);
    EXPECT_EQ(frame.HitTest({50, 2}), -1);
}

TEST(MatchWindow, DraggingTheTopLeftHandleStopsShortOfTheOppositeEdges)
{
    PlainWindow owner({0, 0, 50, 50}, L"owner");
    SharedAreaRecord record = {};
    CMatchWindow frame(owner.handle(), &record, 100, 100, 300, 250);
    frame.SetSizingHandles(true);
    frame.Show();
    // The system confines the cursor only for the program in the foreground.
    SetForegroundWindow(owner.handle());
    PumpMessages();
    const RECT probe = {10, 10, 20, 20};
    RECT probed = {};
    ClipCursor(&probe);
    GetClipCursor(&probed);
    ClipCursor(nullptr);
    // Probe: if the rectangle read back differs, the display ignores ClipCursor and the drag
    // cannot be checked.
    if (!EqualRect(&probe, &probed))
        GTEST_SKIP() << "this display does not confine the cursor";

    // 1,1 in client coordinates lies on the top-left handle.
    SendMessageW(frame.Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(1, 1));
    EXPECT_EQ(GetCapture(), frame.Handle());
    RECT clip = {};
    GetClipCursor(&clip);
    // The cursor stays 15 pixels short of the opposite edges: 305 - 15 = 290 and 255 - 15 = 240.
    EXPECT_TRUE(SameRect(clip, {0, 0, 305 - 15, 255 - 15}));

    // The cursor cannot pass the confinement; the frame follows it.
    SetCursorPos(600, 600);
    POINT cursor = {};
    GetCursorPos(&cursor);
    EXPECT_LT(cursor.x, 290);
    EXPECT_LT(cursor.y, 240);
    POINT client = cursor;
    ScreenToClient(frame.Handle(), &client);
    SendMessageW(frame.Handle(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(client.x, client.y));
    // Only the top-left corner moves; the right and bottom edges stay at 305 and 255.
    EXPECT_TRUE(SameRect(WindowRect(frame.Handle()), {cursor.x, cursor.y, 305, 255}));

    SendMessageW(frame.Handle(), WM_LBUTTONUP, 0, MAKELPARAM(client.x, client.y));
    EXPECT_NE(GetCapture(), frame.Handle());
    GetClipCursor(&clip);
    EXPECT_GT(clip.right, 290); // released
    // The stored area is the window inset by the 5-pixel band: the cursor position plus 5, down to
    // 300,250.
    EXPECT_TRUE(
        SameRect({record.left, record.top, record.right, record.bottom}, {cursor.x + 5, cursor.y + 5, 300, 250}));
    EXPECT_GE(record.right - record.left, 5);
    EXPECT_TRUE(TakePosted(owner.handle(), WM_CAPTURECHANGED));
}

using SharedArea = PageTest;

TEST_F(SharedArea, SavedRectangleOfTheDesktopOrEmptyPlacesTheFrameAtItsFirstArea)
{
    RECT desktop = {};
    GetWindowRect(GetDesktopWindow(), &desktop);
    const struct {
        const char* what;
        RECT saved;
        RECT area;
    } cases[] = {
        {"whole desktop", desktop, {5, 5, desktop.right / 2, desktop.bottom / 2}},
        {"empty", {0, 0, 0, 0}, {5, 5, desktop.right / 2, desktop.bottom / 2}},
        {"an area", {200, 200, 400, 350}, {200, 200, 400, 350}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store(L"CaptureType", CaptureType::RectangularArea);
        store(L"CaptureRect.Left", static_cast<DWORD>(c.saved.left));
        store(L"CaptureRect.Top", static_cast<DWORD>(c.saved.top));
        store(L"CaptureRect.Right", static_cast<DWORD>(c.saved.right));
        store(L"CaptureRect.Bottom", static_cast<DWORD>(c.saved.bottom));
        openPage();
        const HWND frame = FindWindowW(L"MATCHWINDOW", L"ScreenShared");
        ASSERT_TRUE(frame != nullptr);
        EXPECT_TRUE(IsWindowVisible(frame));
        RECT expected = c.area;
        // The frame is the area grown by 5 on each side.
        InflateRect(&expected, 5, 5);
        EXPECT_TRUE(SameRect(WindowRect(frame), expected));
        EXPECT_EQ(itemText(IDC_SELECTION_LABEL), L"* screen area selected *");

        click(IDC_ENTIRE_DESKTOP);
        EXPECT_FALSE(IsWindowVisible(frame));
        TearDown();
        EXPECT_FALSE(IsWindow(frame)); // the page's frame goes with it
    }
}

TEST_F(SharedArea, MovingTheFrameMarksThePageDirtyAndApplyStoresItsArea)
{
    store(L"CaptureType", CaptureType::EntireDesktop);
    openPage();
    click(IDC_RECTANGULAR_AREA);
    ASSERT_EQ(page->Apply(), S_OK);
    ASSERT_EQ(page->IsPageDirty(), S_FALSE);
    const HWND frame = FindWindowW(L"MATCHWINDOW", L"ScreenShared");
    ASSERT_TRUE(frame != nullptr);
    ASSERT_TRUE(IsWindowVisible(frame));

    // The end of a move through the system: the window is elsewhere and the
    // move loop gives the capture back.
    SetWindowPos(frame, nullptr, 145, 95, 210, 160, SWP_NOZORDER | SWP_NOACTIVATE);
    // Taking and releasing the capture produces the WM_CAPTURECHANGED that ends a system move
    // loop.
    SetCapture(frame);
    ReleaseCapture();
    PumpMessages();
    EXPECT_EQ(page->IsPageDirty(), S_OK);

    ASSERT_EQ(page->Apply(), S_OK);
    const CaptureConfigurationValues v = held();
    EXPECT_EQ(v.CaptureType, CaptureType::RectangularArea);
    EXPECT_TRUE(SameRect(v.CaptureRect, {150, 100, 350, 250}));
    // A rectangular capture stores the desktop window as the shared window.
    EXPECT_EQ(WindowFromConfigurationValue(v.WindowShared), GetDesktopWindow());
}

class WindowPicker : public PageTest
{
  protected:
    HWND target() const { return item(IDC_TARGET); }
    // The press arrives as WM_SETCURSOR carrying WM_LBUTTONDOWN, as the system sends it for a
    // click on the control.
    void press() { SendMessageW(target(), WM_SETCURSOR, (WPARAM)target(), MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)); }
    void hover(POINT screen)
    {
        POINT client = screen;
        ScreenToClient(target(), &client);
        // Screen points are turned into client coordinates of the target, which receives the drag.
        SendMessageW(target(), WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(client.x, client.y));
    }
    // The release carries no position, so the pick rests on the last hover.
    void release() { SendMessageW(target(), WM_LBUTTONUP, 0, 0); }
    POINT centreOf(HWND window) const
    {
        const RECT r = WindowRect(window);
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
};

TEST_F(WindowPicker, NamesTheHoveredWindowAndTakesItOnRelease)
{
    PlainWindow titled({40, 420, 240, 520}, L"Picked by title");
    PlainWindow untitled({40, 560, 240, 640}, L"");
    store(L"CaptureType", CaptureType::Window);
    store(L"WindowShared", ConfigurationValueFromWindow(titled.handle()));
    openPage();
    EXPECT_EQ(itemText(IDC_SELECTION_LABEL), L"Picked by title");
    EXPECT_TRUE(IsWindowEnabled(target()));

    press();
    hover(centreOf(untitled.handle()));
    std::wostringstream expected;
    // An untitled window is named by its handle in hexadecimal followed by its class name.
    expected << L"0x" << std::hex << static_cast<unsigned>(reinterpret_cast<UINT_PTR>(untitled.handle()))
             << L" TavloPickable";
    EXPECT_EQ(itemText(IDC_SELECTION_LABEL), expected.str());
    // A window of the settings dialog itself cannot be picked.
    hover(centreOf(item(IDC_RESOLUTION))); // the settings dialog itself
    EXPECT_EQ(itemText(IDC_SELECTION_LABEL), L"* no window selected *");
    hover(centreOf(untitled.handle()));
    release();
    EXPECT_EQ(SharedDesktopArea::ChosenWindow(), untitled.handle());
    EXPECT_EQ(page->IsPageDirty(), S_OK);

    ASSERT_EQ(page->Apply(), S_OK);
    const CaptureConfigurationValues v = held();
    EXPECT_EQ(v.CaptureType, CaptureType::Window);
    EXPECT_EQ(WindowFromConfigurationValue(v.WindowShared), untitled.handle());
    // The capture rectangle is the picked window's own size: 240 - 40 by 640 - 560, that is 200 ×
    // 80.
    EXPECT_TRUE(SameRect(v.CaptureRect, {0, 0, 200, 80}));
}

TEST_F(WindowPicker, ReleasingOverTheDialogClearsTheChoiceAndApplyWarns)
{
    store(L"CaptureType", CaptureType::RectangularArea);
    store(L"CaptureRect.Left", 200);
    store(L"CaptureRect.Top", 200);
    store(L"CaptureRect.Right", 400);
    store(L"CaptureRect.Bottom", 350);
    store(L"ShowCursor", 0);
    openPage();
    click(IDC_WINDOW);
    // Switching to window mode hides the area frame.
    EXPECT_FALSE(IsWindowVisible(FindWindowW(L"MATCHWINDOW", L"ScreenShared")));
    press();
    hover(centreOf(item(IDC_FRAME_RATE)));
    release();
    EXPECT_EQ(SharedDesktopArea::ChosenWindow(), nullptr);
    EXPECT_EQ(itemText(IDC_SELECTION_LABEL), L"* no window selected *");

    click(IDC_SHOW_CURSOR);
    // Created before Apply, because Apply shows a modal box that would otherwise block the test.
    MessageBoxCloser closer(L"No Window Selected");
    ASSERT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(closer.closed(), 1);
    EXPECT_EQ(closer.lastText(), L"You have not yet selected a window to share.\nPlease first select a window with "
                                 L"the 'Window Target'\nicon, and try again.");
    const CaptureConfigurationValues v = held();
    // With no window chosen, the stored type and rectangle stay. ShowCursor still moves from 0 to
    // TRUE.
    EXPECT_EQ(v.CaptureType, CaptureType::RectangularArea);
    EXPECT_TRUE(SameRect(v.CaptureRect, {200, 200, 400, 350}));
    EXPECT_EQ(v.ShowCursor, TRUE); // the other settings are applied
}

} // namespace
