/*
 * Runs the shared-area part of the settings dialog: the capture-type radio buttons, a label, a
 * target control for picking a window and the CMatchWindow frame for a rectangle. The constructor
 * copies the first six configuration values into the record, subclasses the target control and
 * sets up the controls. UpdateControls follows each type change, and Apply turns the checked type
 * into the record's window, rectangle and type. In a pick, pressing on the target captures the
 * mouse, moving frames the window underneath and releasing stores it in g_chosenWindow. The chosen
 * window, module instance and target cursor are file globals shared by every instance.
 */
#include "device/ui/SharedDesktopArea.h"

#include "common/GdiHandles.h"
#include "device/resource.h"
#include "device/ui/CMatchWindow.h"

#include <windowsx.h>

#include <cstring>
#include <cwchar>

namespace
{

// The window picked with the target and where the target's pictures come from.
HWND g_chosenWindow = nullptr;
HINSTANCE g_instance = nullptr;
// The target cursor while a pick is under way.
HCURSOR g_targetCursor = nullptr;

// Pairs a radio button id with the capture type it selects.
struct TypeButton {
    int id;
    LONG type;
};
// In the order the choice is read: the last checked one wins.
constexpr TypeButton TypeButtons[] = {
    {SharedAreaControl::EntireDesktop, CaptureType::EntireDesktop},
    {SharedAreaControl::PrimaryDisplay, CaptureType::PrimaryDisplay},
    {SharedAreaControl::RectangularArea, CaptureType::RectangularArea},
    {SharedAreaControl::CursorTracking, CaptureType::CursorTracking},
    {SharedAreaControl::Window, CaptureType::Window},
    {SharedAreaControl::StreamingVideo, CaptureType::StreamingVideo},
};

} // namespace

const wchar_t* const SharedDesktopArea::NoWindowSelected = L"* no window selected *";

SharedDesktopArea::SharedDesktopArea(HWND dialog, HINSTANCE instance, CMatchWindow* frame,
                                     const CaptureConfigurationValues& values)
    : m_dialog(dialog), m_frame(frame), m_ownsFrame(frame == nullptr)
{
    static_assert(sizeof(SharedAreaRecord) <= sizeof(CaptureConfigurationValues));
    // Takes the first 24 bytes of the values as the record, which relies on the configuration
    // starting with the six values SharedAreaRecord lays out.
    std::memcpy(&m_record, &values, sizeof(m_record));
    g_instance = instance;

    const HWND target = GetDlgItem(m_dialog, SharedAreaControl::Target);
    if (target) {
        // The object pointer is stored before the procedure is swapped, so the first message
        // PickerProc sees already finds this object.
        SetWindowLongPtrW(target, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        m_previousProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(target, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SharedDesktopArea::PickerProc)));
    }
    if (m_frame == nullptr)
        CreateFrame();
    // The frame starts hidden and with handles; UpdateControls shows it when the rectangular area
    // is checked.
    m_frame->SetSizingHandles(true);
    m_frame->Hide();

    // Only the button that matches the stored type is checked; an unknown type leaves all of them
    // unchecked.
    for (const TypeButton& b : TypeButtons)
        CheckDlgButton(m_dialog, b.id, b.type == m_record.captureType ? BST_CHECKED : BST_UNCHECKED);
    g_chosenWindow = WindowFromConfigurationValue(m_record.window);
    UpdateControls();
}

SharedDesktopArea::~SharedDesktopArea()
{
    const HWND target = GetDlgItem(m_dialog, SharedAreaControl::Target);
    // The old procedure is put back only while the target still runs PickerProc, so a procedure
    // installed later is not replaced.
    if (target && m_previousProc &&
        GetWindowLongPtrW(target, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&SharedDesktopArea::PickerProc)) {
        SetWindowLongPtrW(target, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_previousProc));
        SetWindowLongPtrW(target, GWLP_USERDATA, 0);
    }
    // An owned frame is destroyed together with its window; a borrowed one stays visible only for
    // the rectangular area type.
    if (m_ownsFrame) {
        delete m_frame;
    } else if (m_frame) {
        if (m_record.captureType == CaptureType::RectangularArea)
            m_frame->Show();
        else
            m_frame->Hide();
    }
}

HWND SharedDesktopArea::ChosenWindow()
{
    return g_chosenWindow;
}

void SharedDesktopArea::CreateFrame()
{
    RECT desktop = {};
    GetWindowRect(GetDesktopWindow(), &desktop);
    const int w = desktop.right - desktop.left;
    const int h = desktop.bottom - desktop.top;
    // The constructor takes left, top, right and bottom: a 1920 by 1080 desktop at the origin
    // gives the area (5,5)-(960,540).
    m_frame = new CMatchWindow(m_dialog, &m_record, desktop.left + 5, desktop.top + 5, w / 2, h / 2);
    const RECT saved = {m_record.left, m_record.top, m_record.right, m_record.bottom};
    // A saved rectangle replaces that area only for the rectangular type, and only when it is
    // neither empty nor equal to the whole desktop.
    if (m_record.captureType == CaptureType::RectangularArea && !EqualRect(&saved, &desktop) && !IsRectEmpty(&saved))
        m_frame->SetArea(saved.left, saved.top, saved.right, saved.bottom);
}

bool SharedDesktopArea::checked(int id) const
{
    return IsDlgButtonChecked(m_dialog, id) == BST_CHECKED;
}

void SharedDesktopArea::setLabel(const wchar_t* text)
{
    SetDlgItemTextW(m_dialog, SharedAreaControl::Label, text);
}

void SharedDesktopArea::setTargetPicture(int bitmapId)
{
    const HANDLE picture = LoadImageW(g_instance, MAKEINTRESOURCEW(bitmapId), IMAGE_BITMAP, 0, 0, 0);
    const HANDLE previous = reinterpret_cast<HANDLE>(SendDlgItemMessageW(
        m_dialog, SharedAreaControl::Target, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture)));
    // STM_SETIMAGE returns the old bitmap, which is deleted unless the same handle came back.
    if (previous && previous != picture)
        DeleteObject(previous);
}

void SharedDesktopArea::UpdateControls()
{
    if (checked(SharedAreaControl::RectangularArea))
        m_frame->Show();
    else
        m_frame->Hide();

    // Stays empty for the window types, whose label shows the chosen window instead.
    const wchar_t* text = L"";
    if (checked(SharedAreaControl::EntireDesktop))
        text = L"* full desktop selected *";
    else if (checked(SharedAreaControl::PrimaryDisplay))
        text = L"* primary display selected *";
    else if (checked(SharedAreaControl::RectangularArea))
        text = L"* screen area selected *";
    else if (checked(SharedAreaControl::CursorTracking))
        text = L"* cursor tracking selected*";

    // The target and the label are enabled only for Window and StreamingVideo, the two types that
    // need a picked window.
    const bool windowTypes = checked(SharedAreaControl::Window) || checked(SharedAreaControl::StreamingVideo);
    EnableWindow(GetDlgItem(m_dialog, SharedAreaControl::Target), windowTypes);
    setTargetPicture(windowTypes ? IDB_TARGET : IDB_TARGET_DISABLED);
    if (windowTypes)
        ShowWindowName(g_chosenWindow);
    else
        setLabel(text);
    EnableWindow(GetDlgItem(m_dialog, SharedAreaControl::Label), windowTypes);
}

void SharedDesktopArea::ShowWindowName(HWND window)
{
    if (window == nullptr) {
        setLabel(NoWindowSelected);
        return;
    }
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    // An untitled window shows its handle in hex and its class name, for example "0x10 Button".
    if (text[0] == L'\0') {
        wchar_t className[256] = {};
        GetClassNameW(window, className, 256);
        std::swprintf(text, 256, L"0x%x %ls", static_cast<unsigned>(reinterpret_cast<UINT_PTR>(window)), className);
    }
    setLabel(text);
}

bool SharedDesktopArea::Apply(bool warn)
{
    const bool windowTypes = checked(SharedAreaControl::Window) || checked(SharedAreaControl::StreamingVideo);
    // A window type without a picked window is refused before anything in the record changes.
    if (windowTypes && g_chosenWindow == nullptr) {
        if (warn)
            MessageBoxW(nullptr,
                        L"You have not yet selected a window to share.\nPlease first select a window with the 'Window "
                        L"Target'\nicon, and try again.",
                        L"No Window Selected", MB_ICONWARNING);
        return false;
    }
    // The last checked button in TypeButtons sets the type; with none checked the stored type
    // stays.
    for (const TypeButton& b : TypeButtons) {
        if (checked(b.id))
            m_record.captureType = b.type;
    }

    const HWND desktop = GetDesktopWindow();
    RECT rect = {};
    // Every type except the window types records the desktop window.
    HWND window = desktop;
    switch (m_record.captureType) {
    case CaptureType::EntireDesktop: {
        WindowDC dc(desktop);
        rect = {0, 0, GetDeviceCaps(dc.get(), HORZRES), GetDeviceCaps(dc.get(), VERTRES)};
        break;
    }
    case CaptureType::PrimaryDisplay:
        rect = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        break;
    case CaptureType::RectangularArea:
    case CaptureType::CursorTracking:
        // Rectangular area and cursor tracking both take the frame's inner rectangle, in screen
        // coordinates.
        m_frame->GetArea(&rect.left, &rect.top, &rect.right, &rect.bottom);
        break;
    default: {
        // The window types store the chosen window and its outer size with the origin at 0,0: 800
        // by 600 gives (0,0)-(800,600).
        window = g_chosenWindow;
        RECT outer = {};
        GetWindowRect(window, &outer);
        rect = {0, 0, outer.right - outer.left, outer.bottom - outer.top};
        break;
    }
    }
    m_record.window = ConfigurationValueFromWindow(window);
    m_record.left = rect.left;
    m_record.top = rect.top;
    m_record.right = rect.right;
    m_record.bottom = rect.bottom;
    return true;
}

void SharedDesktopArea::InvertWindowFrame(HWND window)
{
    HDC dc = GetWindowDC(window);
    if (dc == nullptr)
        return;
    // An empty region receives the window's own shape; ERROR or NULLREGION means the window has
    // none, and its full rectangle is framed instead.
    GdiObject<HRGN> region(CreateRectRgn(0, 0, 0, 0));
    const int kind = region ? GetWindowRgn(window, region.get()) : ERROR;
    if (kind == ERROR || kind == NULLREGION) {
        RECT rect = {};
        GetWindowRect(window, &rect);
        OffsetRect(&rect, -rect.left, -rect.top);
        region.reset(CreateRectRgnIndirect(&rect));
    }
    if (region) {
        // The 3-pixel frame is drawn with the R2_MERGEPENNOT mix, and the previous mix is put back
        // before the DC is released.
        const int previousMix = SetROP2(dc, R2_MERGEPENNOT);
        FrameRgn(dc, region.get(), static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), 3, 3);
        SetROP2(dc, previousMix);
    }
    ReleaseDC(window, dc);
}

LRESULT SharedDesktopArea::pickerMessage(HWND control, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_SETCURSOR:
        // The HIWORD of WM_SETCURSOR names the mouse message: a press on the target starts a pick,
        // with capture so that moves keep arriving outside the control.
        if (HIWORD(lParam) == WM_LBUTTONDOWN) {
            SetCapture(control);
            setTargetPicture(IDB_TARGET_EMPTY);
            const HCURSOR previousTarget = g_targetCursor;
            g_targetCursor = static_cast<HCURSOR>(
                LoadImageW(g_instance, MAKEINTRESOURCEW(IDC_TARGET_CURSOR), IMAGE_CURSOR, 32, 32, 0));
            SetCursor(g_targetCursor);
            // The old target cursor is destroyed only after the new one is current.
            if (previousTarget)
                DestroyCursor(previousTarget);
            m_picking = true;
        }
        return 0;
    case WM_MOUSEMOVE: {
        if (!m_picking)
            break;
        POINT point = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // Mouse positions arrive relative to the target control, but WindowFromPoint needs screen
        // coordinates.
        ClientToScreen(control, &point);
        const HWND under = WindowFromPoint(point);
        // Work happens only when the window under the cursor changes, and the frame of the
        // previous window is drawn again first.
        if (under != m_hovered) {
            if (m_hovered)
                InvertWindowFrame(m_hovered);
            // The dialog and its own controls cannot be picked.
            if (under == nullptr || under == m_dialog || IsChild(m_dialog, under)) {
                m_hovered = nullptr;
                setLabel(NoWindowSelected);
            } else {
                m_hovered = under;
                ShowWindowName(under);
                InvertWindowFrame(under);
            }
        }
        return 0;
    }
    case WM_LBUTTONUP: {
        if (!m_picking)
            break;
        ReleaseCapture();
        // Releasing over nothing pickable clears the choice, because m_hovered is null then.
        if (m_hovered) {
            InvertWindowFrame(m_hovered);
            g_chosenWindow = m_hovered;
        } else {
            g_chosenWindow = nullptr;
        }
        m_hovered = nullptr;
        setTargetPicture(IDB_TARGET);
        SetCursor(LoadCursorW(nullptr, IDC_ARROW));
        if (g_targetCursor) {
            DestroyCursor(g_targetCursor);
            g_targetCursor = nullptr;
        }
        m_picking = false;
        // A new choice is a change of the settings for the page.
        SendMessageW(m_dialog, WM_COMMAND, MAKEWPARAM(SharedAreaControl::Target, STN_CLICKED),
                     reinterpret_cast<LPARAM>(control));
        return 0;
    }
    case WM_PAINT:
    // Painting and image changes go to the control's original procedure so the bitmap is drawn and
    // swapped; every other message falls to DefWindowProcW.
    case STM_SETIMAGE:
        if (m_previousProc)
            return CallWindowProcW(m_previousProc, control, message, wParam, lParam);
        break;
    default:
        break;
    }
    return DefWindowProcW(control, message, wParam, lParam);
}

LRESULT CALLBACK SharedDesktopArea::PickerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The pointer is null before the constructor stores it and after the destructor clears it.
    auto* self = reinterpret_cast<SharedDesktopArea*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self == nullptr)
        return DefWindowProcW(hwnd, message, wParam, lParam);
    return self->pickerMessage(hwnd, message, wParam, lParam);
}
