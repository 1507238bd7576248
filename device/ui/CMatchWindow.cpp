/*
 * Shows the shared rectangle as a hatched ring and lets the user move or resize it. Messages reach
 * handleMessage through WindowProc, which finds the object pointer in GWLP_USERDATA. SetArea and
 * dragTo both move the window first and then rebuild the ring region and the handle positions,
 * because those read the new window rectangle. A drag runs from a press through capture and cursor
 * clipping to the release. Losing capture copies the inner rectangle into the record and notifies
 * the owner.
 */
#include "device/ui/CMatchWindow.h"

#include "common/GdiHandles.h"

#include <windowsx.h>

namespace
{

const wchar_t* const ClassName = L"MATCHWINDOW";

// The handle being dragged; one drag at a time in a process.
int g_draggedHandle = -1;

// Screen size in pixels from the screen DC, used as the right and bottom limits of the drag clip
// rectangles.
SIZE DesktopResolution()
{
    WindowDC screen(nullptr);
    return {GetDeviceCaps(screen.get(), HORZRES), GetDeviceCaps(screen.get(), VERTRES)};
}

} // namespace

CMatchWindow::CMatchWindow(HWND owner, SharedAreaRecord* record, int left, int top, int right, int bottom)
    : m_owner(owner), m_record(record)
{
    WNDCLASSW wc = {};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = &CMatchWindow::WindowProc;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    wc.lpszClassName = ClassName;
    RegisterClassW(&wc); // already registered: the earlier registration serves

    m_window = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, ClassName, L"ScreenShared", WS_POPUP, 12, 13, 300, 200,
                               nullptr, nullptr, nullptr, nullptr);
    if (m_window == nullptr)
        return;
    // Set before SetArea so that the messages SetWindowPos sends already reach this object;
    // messages sent during creation get default handling.
    SetWindowLongPtrW(m_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetArea(left, top, right, bottom);
    m_sizing = false;
    InvalidateRgn(m_window, nullptr, TRUE);
}

// The object pointer is cleared first, so messages sent while the window is destroyed get default
// handling instead of reaching this object.
CMatchWindow::~CMatchWindow()
{
    if (m_window) {
        SetWindowLongPtrW(m_window, GWLP_USERDATA, 0);
        DestroyWindow(m_window);
    }
}

void CMatchWindow::Show()
{
    ShowWindow(m_window, SW_SHOWNOACTIVATE);
}

void CMatchWindow::Hide()
{
    ShowWindow(m_window, SW_HIDE);
}

void CMatchWindow::SetSizingHandles(bool sizing)
{
    m_sizing = sizing;
    InvalidateRgn(m_window, nullptr, TRUE);
}

bool CMatchWindow::SetArea(int left, int top, int right, int bottom)
{
    // Example: left 100 and right 103 make the area 3 pixels wide, below Band, so nothing moves.
    if (right - left < Band || bottom - top < Band)
        return false;
    // Example: the area (100,100)-(400,300) puts the window at (95,95), 310 by 210, one band wider
    // on each side.
    SetWindowPos(m_window, nullptr, left - Band, top - Band, right - left + 2 * Band, bottom - top + 2 * Band,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    UpdateRegion();
    UpdateHandles();
    UpdateWindow(m_window);
    return true;
}

void CMatchWindow::GetArea(LONG* left, LONG* top, LONG* right, LONG* bottom) const
{
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof(placement);
    // For a tool window rcNormalPosition is in screen coordinates and holds the restored
    // placement; taking off the band returns what SetArea received.
    GetWindowPlacement(m_window, &placement);
    const RECT& r = placement.rcNormalPosition;
    *left = r.left + Band;
    *top = r.top + Band;
    *right = r.right - Band;
    *bottom = r.bottom - Band;
}

void CMatchWindow::UpdateRegion()
{
    RECT rect = {};
    GetWindowRect(m_window, &rect);
    OffsetRect(&rect, -rect.left, -rect.top);
    GdiObject<HRGN> outer(CreateRectRgnIndirect(&rect));
    InflateRect(&rect, -Band, -Band);
    GdiObject<HRGN> inner(CreateRectRgnIndirect(&rect));
    if (!outer || !inner)
        return;
    // Outer minus inner leaves only the band: for a 310 by 210 window, everything outside
    // (5,5)-(305,205). If SetWindowRgn fails, outer still frees the region.
    CombineRgn(outer.get(), outer.get(), inner.get(), RGN_DIFF);
    // The window owns the region from here on.
    if (SetWindowRgn(m_window, outer.get(), TRUE))
        (void)outer.release();
}

void CMatchWindow::UpdateHandles()
{
    RECT rect = {};
    GetWindowRect(m_window, &rect);
    // Subtracting HandleSize puts the right and bottom squares flush with the edge: a width of 310
    // gives w5 305, so the top-middle handle sits at x 152.
    const int w5 = rect.right - rect.left - HandleSize;
    const int h5 = rect.bottom - rect.top - HandleSize;
    const POINT positions[8] = {{0, 0},   {w5 / 2, 0},  {w5, 0}, {w5, h5 / 2},
                                {w5, h5}, {w5 / 2, h5}, {0, h5}, {0, h5 / 2}};
    for (int i = 0; i < 8; ++i)
        m_handles[i] = positions[i];
}

int CMatchWindow::HitTest(POINT point) const
{
    // With the slack each square grows to 11 pixels; where squares overlap on a small frame, the
    // lower index wins.
    for (int i = 0; i < 8; ++i) {
        const RECT square = {m_handles[i].x - 3, m_handles[i].y - 3, m_handles[i].x + HandleSize + 3,
                             m_handles[i].y + HandleSize + 3};
        if (PtInRect(&square, point))
            return i;
    }
    return -1;
}

void CMatchWindow::paint()
{
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(m_window, &ps);
    RECT rect = {};
    GetWindowRect(m_window, &rect);
    OffsetRect(&rect, -rect.left, -rect.top);
    GdiObject<HBRUSH> hatch(CreateHatchBrush(HS_FDIAGONAL, 0x800000));
    if (hatch)
        FillRect(dc, &rect, hatch.get());
    if (m_sizing) {
        GdiObject<HBRUSH> black(CreateSolidBrush(RGB(0, 0, 0)));
        for (const POINT& h : m_handles) {
            const RECT square = {h.x, h.y, h.x + HandleSize, h.y + HandleSize};
            if (black)
                FillRect(dc, &square, black.get());
        }
    }
    EndPaint(m_window, &ps);
}

void CMatchWindow::beginDrag(int handle)
{
    g_draggedHandle = handle;
    SetCapture(m_window);
    RECT w = {};
    GetWindowRect(m_window, &w);
    const SIZE desk = DesktopResolution();
    const int m = MinimumDragSpan;
    // Edges being dragged stay at least 15 pixels from the opposite ones.
    const RECT clips[8] = {
        {0, 0, w.right - m, w.bottom - m},         {0, 0, desk.cx, w.bottom - m},
        {w.left + m, 0, desk.cx, w.bottom - m},    {w.left + m, 0, desk.cx, desk.cy},
        {w.left + m, w.top + m, desk.cx, desk.cy}, {0, w.top + m, desk.cx, desk.cy},
        {0, w.top + m, w.right - m, desk.cy},      {0, 0, w.right - m, desk.cy},
    };
    // The clip index equals the handle. Example: while handle 3, the right edge, is dragged, the
    // cursor stays between the window's left plus 15 and the desktop's right, over the full screen
    // height.
    ClipCursor(&clips[handle]);
}

void CMatchWindow::dragTo(POINT point)
{
    // Mouse coordinates arrive relative to the client area, but the edges are set in screen
    // coordinates, and the cursor position becomes the outer window edge.
    ClientToScreen(m_window, &point);
    RECT r = {};
    GetWindowRect(m_window, &r);
    switch (g_draggedHandle) {
    case 0:
        r.left = point.x;
        r.top = point.y;
        break;
    case 1:
        r.top = point.y;
        break;
    case 2:
        r.right = point.x;
        r.top = point.y;
        break;
    case 3:
        r.right = point.x;
        break;
    case 4:
        r.right = point.x;
        r.bottom = point.y;
        break;
    case 5:
        r.bottom = point.y;
        break;
    case 6:
        r.left = point.x;
        r.bottom = point.y;
        break;
    case 7:
        r.left = point.x;
        break;
    default:
        return;
    }
    // Same order as SetArea: the window moves first, then the region and handles are rebuilt from
    // the new rectangle.
    SetWindowPos(m_window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
    UpdateRegion();
    UpdateHandles();
    UpdateWindow(m_window);
}

LRESULT CMatchWindow::handleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        paint();
        return 0;
    case WM_MOUSEMOVE:
        if (!m_sizing)
            break;
        if (GetCapture() == m_window) {
            dragTo({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        } else {
            // Opposite handles share a shape: 0 and 4 get the NWSE arrow, 1 and 5 NS, 2 and 6
            // NESW, 3 and 7 WE.
            static const LPCWSTR cursors[4] = {IDC_SIZENWSE, IDC_SIZENS, IDC_SIZENESW, IDC_SIZEWE};
            const int hit = HitTest({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            SetCursor(LoadCursorW(nullptr, hit < 0 ? IDC_ARROW : cursors[hit % 4]));
        }
        return 0;
    case WM_LBUTTONDOWN: {
        if (!m_sizing)
            break;
        const int hit = HitTest({GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
        // A press outside the handles posts a caption click, so the system runs its own move loop,
        // which also ends in WM_CAPTURECHANGED.
        if (hit >= 0)
            beginDrag(hit);
        else
            PostMessageW(m_window, WM_NCLBUTTONDOWN, HTCAPTION, lParam); // the system moves the frame
        return 0;
    }
    case WM_LBUTTONUP:
        if (!m_sizing)
            break;
        if (GetCapture() == m_window) {
            ReleaseCapture();
            ClipCursor(nullptr);
        }
        return 0;
    case WM_CAPTURECHANGED:
        // A resize or a move through the system is over.
        if (GetCapture() != m_window) {
            LONG left, top, right, bottom;
            // The record receives the inner, shared rectangle, and the posted message lets the
            // owner pick up the change.
            GetArea(&left, &top, &right, &bottom);
            if (m_record) {
                m_record->left = left;
                m_record->top = top;
                m_record->right = right;
                m_record->bottom = bottom;
            }
            PostMessageW(m_owner, WM_CAPTURECHANGED, 0, 0);
        }
        return 0;
    default:
        break;
    }
    return DefWindowProcW(m_window, message, wParam, lParam);
}

LRESULT CALLBACK CMatchWindow::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The pointer is null before the constructor stores it and after the destructor clears it;
    // messages in those periods get default handling.
    auto* self = reinterpret_cast<CMatchWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self == nullptr)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    return self->handleMessage(message, wParam, lParam);
}
