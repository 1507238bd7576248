/*
 * Puts a topmost window on the display, paints it with a caller-supplied function and blocks until
 * the screen shows those pixels, so screen reads can be checked against known content. The
 * constructor registers the window class, creates the window and records its client area in screen
 * coordinates. It then attaches the object through GWLP_USERDATA, swaps in windowProc and calls
 * repaint. repaint forces a WM_PAINT that runs the painter, then polls the screen against an
 * off-screen copy drawn by the same painter. PumpMessages drains the queue during that wait and
 * after destroy, and ColourGrid is a ready-made painter of palette cells.
 */
#include "tests/support/TestWindow.h"

#include "common/GdiHandles.h"

#include <cstdio>
#include <stdexcept>

namespace
{

const wchar_t* const ClassName = L"TavloTestWindow";

void registerClass()
{
    // The function-local static registers the class on the first call only; a failed registration
    // leaves atom at 0 for good, so every later call throws again.
    static const ATOM atom = [] {
        WNDCLASSW wc = {};
        // DefWindowProcW serves only until each window's object pointer is stored and windowProc
        // replaces it.
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = ClassName;
        return RegisterClassW(&wc);
    }();
    if (atom == 0)
        throw std::runtime_error("RegisterClass failed");
}

// The 0xRRGGBB palette of grid cells: distinct, none black.
constexpr COLORREF Palette[] = {
    0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0xFFFFFF, 0x800000,
    0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xFF8000, 0x80FF00, 0x0080FF,
};

// Colours compared at 16-bit precision, which every test display holds.
bool sameColour(COLORREF a, COLORREF b)
{
    // Keeps the top 5, 6 and 5 bits of red, green and blue as one 565 value, so a red of 0x10 and
    // one of 0x17 both give 2 and compare equal.
    const auto quantise = [](COLORREF c) {
        return (GetRValue(c) >> 3) << 11 | (GetGValue(c) >> 2) << 5 | (GetBValue(c) >> 3);
    };
    // A CLR_INVALID read never matches, not even another CLR_INVALID.
    return a != CLR_INVALID && b != CLR_INVALID && quantise(a) == quantise(b);
}

COLORREF toColorRef(COLORREF rgb)
{
    // Palette entries are 0xRRGGBB while a GDI COLORREF is 0x00BBGGRR, so 0xFF8000 becomes
    // RGB(0xFF, 0x80, 0x00), stored as 0x0080FF.
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

} // namespace

void PumpMessages()
{
    MSG msg;
    // Takes only what is queued now and never blocks.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

TestWindow::TestWindow(const RECT& screenRect, Painter painter, Decoration decoration)
    : m_rect(screenRect), m_painter(std::move(painter))
{
    registerClass();
    const DWORD style = decoration == Captioned ? WS_OVERLAPPEDWINDOW : WS_POPUP;
    // Popups also get WS_EX_TOOLWINDOW, which keeps them off the taskbar; both kinds are topmost
    // so other windows do not cover the probed pixels.
    const DWORD exStyle = WS_EX_TOPMOST | (decoration == Captioned ? 0 : WS_EX_TOOLWINDOW);
    m_window = CreateWindowExW(exStyle, ClassName, L"Tavlo test pattern", style, screenRect.left, screenRect.top,
                               screenRect.right - screenRect.left, screenRect.bottom - screenRect.top, nullptr, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    if (!m_window)
        throw std::runtime_error("CreateWindowEx failed");
    // The client area is what gets painted and checked on the screen.
    RECT client;
    GetClientRect(m_window, &client);
    POINT origin = {0, 0};
    ClientToScreen(m_window, &origin);
    // screenRect was the outer rectangle; for a Captioned window the client area is smaller and
    // offset, and this rectangle is what waitUntilShown probes.
    m_rect = RECT{origin.x, origin.y, origin.x + client.right, origin.y + client.bottom};
    SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    // The pointer is stored first because windowProc reads it on every message it gets from here
    // on.
    SetWindowLongPtrW(m_window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&TestWindow::windowProc));
    ShowWindow(m_window, SW_SHOWNOACTIVATE);
    // repaint blocks until the pixels are visible, which is why the constructor returns only then.
    repaint();
}

TestWindow::~TestWindow()
{
    destroy();
}

void TestWindow::destroy()
{
    // m_window is cleared, so a second call or the destructor after an explicit destroy does
    // nothing.
    if (m_window) {
        DestroyWindow(m_window);
        m_window = nullptr;
        PumpMessages();
    }
}

LRESULT CALLBACK TestWindow::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // self is null for any message that arrives before the pointer is stored, and such a WM_PAINT
    // goes to DefWindowProcW.
    auto* self = reinterpret_cast<TestWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_PAINT && self) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        RECT client;
        GetClientRect(window, &client);
        self->m_painter(dc, client.right, client.bottom);
        EndPaint(window, &ps);
        return 0;
    }
    // Reports the background as erased, leaving the whole client area to the painter.
    if (message == WM_ERASEBKGND)
        return 1;
    return DefWindowProcW(window, message, wParam, lParam);
}

void TestWindow::repaint()
{
    // FALSE skips erasing; UpdateWindow then sends WM_PAINT at once instead of leaving it queued.
    InvalidateRect(m_window, nullptr, FALSE);
    UpdateWindow(m_window);
    waitUntilShown();
}

void TestWindow::waitUntilShown()
{
    // Paint a reference copy and wait until the screen holds the same pixels
    // at a few probe points.
    const int width = m_rect.right - m_rect.left;
    const int height = m_rect.bottom - m_rect.top;
    const WindowDC screen(nullptr);
    const MemoryDC reference(screen.get());
    // A 32-bit DIB section, whatever the screen's depth.
    BITMAPINFO info = {};
    // A positive height makes a bottom-up DIB; GetPixel on the memory DC still uses top-down
    // coordinates.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    const GdiObject<HBITMAP> bitmap(CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    {
        const SelectedObject selected(reference.get(), bitmap.get());
        m_painter(reference.get(), width, height);
        // The centre, two points two pixels inside opposite corners, and one a quarter across and
        // a third down: for a 400 x 300 client these are (200,150), (2,2), (397,297) and
        // (100,100).
        const POINT probes[] = {{width / 2, height / 2}, {2, 2}, {width - 3, height - 3}, {width / 4, height / 3}};
        // 500 attempts with 10 ms sleeps give the screen at least five seconds before the throw.
        for (int attempt = 0; attempt < 500; ++attempt) {
            PumpMessages();
            bool same = true;
            for (const POINT& p : probes)
                same = same && sameColour(GetPixel(screen.get(), m_rect.left + p.x, m_rect.top + p.y),
                                          GetPixel(reference.get(), p.x, p.y));
            if (same)
                return;
            Sleep(10);
        }
    }
    char detail[160];
    const int cx = width / 2, cy = height / 2;
    // Both colours are printed as raw COLORREF values, in 0x00BBGGRR order.
    snprintf(detail, sizeof(detail), "the test window did not reach the screen (centre: screen %06lx, painted %06lx)",
             GetPixel(screen.get(), m_rect.left + cx, m_rect.top + cy), GetPixel(reference.get(), cx, cy));
    throw std::runtime_error(detail);
}

COLORREF ColourGrid::colourAt(int column, int row) const
{
    // The row-major index wraps around the 16-entry palette: in an 8-column grid, cell (column 1,
    // row 2) is index 17 % 16 = 1.
    return Palette[(row * columns + column) % (sizeof(Palette) / sizeof(Palette[0]))];
}

COLORREF ColourGrid::colourOfPoint(int x, int y, int width, int height) const
{
    // Integer scaling, e.g. x = 250 in a 400-wide, 8-column area gives column 250 * 8 / 400 = 5.
    return colourAt(x * columns / width, y * rows / height);
}

void ColourGrid::paint(HDC dc, int width, int height) const
{
    for (int row = 0; row < rows; ++row)
        for (int column = 0; column < columns; ++column) {
            // Each edge is computed from the full size, so neighbouring cells share edges and the
            // last cell ends exactly at width and height even when the size is not a multiple of
            // the count.
            const RECT cell = {column * width / columns, row * height / rows, (column + 1) * width / columns,
                               (row + 1) * height / rows};
            // One brush is created and freed per cell.
            const GdiObject<HBRUSH> brush(CreateSolidBrush(toColorRef(colourAt(column, row))));
            FillRect(dc, &cell, brush.get());
        }
}
