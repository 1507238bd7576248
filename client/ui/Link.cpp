/*
 * Subclasses a static control so that it paints and behaves as a link. attach installs
 * subclassProc with the Link pointer as its data and takes the control's font. From then on,
 * handle sees each message first. It tracks hover, using TrackMouseEvent for the leave, and a
 * press that must start and end inside the control before activate runs. paint fills the parent's
 * background and draws the text in the colour that textColour picks against that background.
 * detach, run from the destructor or at WM_NCDESTROY, removes the subclass and resets the hover,
 * press and font state.
 */
#include "client/ui/Link.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>
#include <cmath>

namespace
{

constexpr UINT_PTR kSubclassId = 0x4C4E4B; // one subclass of this kind per control
constexpr COLORREF kLinkBlue = RGB(0, 102, 204);

// Relative luminance of a colour (sRGB), 0 for black to 1 for white.
double luminance(COLORREF colour)
{
    // Linearises one channel: the straight segment up to 0.03928, the power curve above it; 255
    // gives 1 and 0 gives 0.
    const auto channel = [](BYTE value) {
        const double c = value / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so white comes out as exactly 1 and black as 0.
    return 0.2126 * channel(GetRValue(colour)) + 0.7152 * channel(GetGValue(colour)) +
           0.0722 * channel(GetBValue(colour));
}

double contrast(COLORREF a, COLORREF b)
{
    const double la = luminance(a), lb = luminance(b);
    // The lighter colour over the darker, each offset by 0.05: black on white gives 1.05 / 0.05 =
    // 21, and equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The colour a solid brush paints with; white for any other brush.
COLORREF brushColour(HBRUSH brush)
{
    LOGBRUSH description = {};
    // A hatched or pattern brush has no single fill colour, so it is judged as white like a
    // missing brush.
    if (brush && GetObjectW(brush, sizeof(description), &description) == sizeof(description) &&
        description.lbStyle == BS_SOLID)
        return description.lbColor;
    return RGB(255, 255, 255);
}

} // namespace

Link::Link(ShellOpener& opener) : m_opener(opener)
{
}

COLORREF Link::textColour(COLORREF hotTracking, COLORREF background)
{
    // Example: on RGB(128,128,128), whose luminance is about 0.22, kLinkBlue (about 0.14) reaches
    // only about 1.4. That luminance is below 0.5, so white is chosen, at a contrast of about 3.9.
    constexpr double kLegible = 3.0;
    if (contrast(hotTracking, background) >= kLegible)
        return hotTracking;
    if (contrast(kLinkBlue, background) >= kLegible)
        return kLinkBlue;
    return luminance(background) > 0.5 ? RGB(0, 0, 0) : RGB(255, 255, 255);
}

Link::~Link()
{
    detach();
}

bool Link::attachAddress(HWND control, std::wstring address)
{
    // attach detaches first, so a failure leaves the Link attached to nothing rather than to its
    // old control.
    if (!attach(control))
        return false;
    m_command = false;
    m_address = std::move(address);
    return true;
}

bool Link::attachCommand(HWND control)
{
    if (!attach(control))
        return false;
    m_command = true;
    m_address.clear();
    return true;
}

bool Link::attach(HWND control)
{
    // Detaching first keeps a Link on one control at a time; attaching again to the same control
    // removes the subclass and installs it anew.
    detach();
    if (control == nullptr || !IsWindow(control))
        return false;
    if (!SetWindowSubclass(control, &subclassProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this)))
        return false;
    m_control = control;
    // WM_GETFONT gives null for a control that uses the system font, and takeFont then falls back
    // to DEFAULT_GUI_FONT.
    takeFont(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    InvalidateRect(control, nullptr, TRUE);
    return true;
}

void Link::detach()
{
    if (m_control == nullptr)
        return;
    // Once the subclass is removed, the repaint below is drawn by the static control's own
    // painting.
    RemoveWindowSubclass(m_control, &subclassProc, kSubclassId);
    if (IsWindow(m_control))
        InvalidateRect(m_control, nullptr, TRUE);
    m_control = nullptr;
    m_hovering = false;
    m_pressed = false;
    m_underlined.reset();
}

void Link::takeFont(HFONT font)
{
    // The underlined face is made once per font, not at every paint.
    m_font = font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    LOGFONTW face = {};
    // The previous underlined font is freed first; if GetObjectW fails, no underlined face exists
    // and paint keeps the plain font.
    m_underlined.reset();
    if (GetObjectW(m_font, sizeof(face), &face) == sizeof(face)) {
        face.lfUnderline = TRUE;
        m_underlined.reset(CreateFontIndirectW(&face));
    }
}

void Link::setHovering(bool hovering)
{
    // Repeated WM_MOUSEMOVE messages stop here, so tracking and the repaint happen once each time
    // the mouse enters.
    if (hovering == m_hovering)
        return;
    m_hovering = hovering;
    if (hovering) {
        TRACKMOUSEEVENT track = {};
        track.cbSize = sizeof(track);
        // The leave request is one-shot: WM_MOUSELEAVE clears m_hovering, and the next move asks
        // for it again.
        track.dwFlags = TME_LEAVE;
        track.hwndTrack = m_control;
        TrackMouseEvent(&track);
    }
    InvalidateRect(m_control, nullptr, TRUE);
}

void Link::paint(HDC dc)
{
    RECT area = {};
    GetClientRect(m_control, &area);
    // The parent chooses the background, as for any static control.
    auto brush = reinterpret_cast<HBRUSH>(SendMessageW(
        GetParent(m_control), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(m_control)));
    // A parent that does not handle WM_CTLCOLORSTATIC returns 0, so the button-face brush fills
    // the background instead.
    if (!brush)
        brush = GetSysColorBrush(COLOR_BTNFACE);
    FillRect(dc, &area, brush);

    const int length = GetWindowTextLengthW(m_control);
    // One extra character holds the terminator that GetWindowTextW writes; the string is then cut
    // to the count actually copied.
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(m_control, text.data(), length + 1)));

    const LONG style = GetWindowLongW(m_control, GWL_STYLE);
    // Text always wraps at words; the alignment follows the static style, with left as the
    // default.
    UINT format = DT_WORDBREAK;
    if ((style & SS_TYPEMASK) == SS_CENTER)
        format |= DT_CENTER;
    else if ((style & SS_TYPEMASK) == SS_RIGHT)
        format |= DT_RIGHT;
    if (style & SS_NOPREFIX)
        format |= DT_NOPREFIX;

    const bool enabled = IsWindowEnabled(m_control);
    // The underlined face is used only while the mouse hovers over an enabled control, and only if
    // that face could be created.
    const SelectedObject font(dc, m_hovering && enabled && m_underlined ? m_underlined.get() : m_font);
    SetBkMode(dc, TRANSPARENT);
    // The text colour is judged against the background brush's colour.
    SetTextColor(dc, enabled ? textColour(GetSysColor(COLOR_HOTLIGHT), brushColour(brush))
                             : GetSysColor(COLOR_GRAYTEXT));
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &area, format);
}

void Link::activate()
{
    if (m_command) {
        SendMessageW(GetParent(m_control), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(m_control), 0),
                     reinterpret_cast<LPARAM>(m_control));
    } else {
        m_opener.open(m_address);
    }
}

LRESULT Link::handle(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_NCHITTEST:
        // A plain static control lets the mouse through to its parent.
        return HTCLIENT;
    case WM_SETCURSOR:
        SetCursor(LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_HAND)));
        return TRUE;
    case WM_MOUSEMOVE:
        setHovering(true);
        return 0;
    case WM_MOUSELEAVE:
        setHovering(false);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // A double-click message also counts as a press, so the second click of a double click
        // activates the link as well.
        m_pressed = true;
        // Capture keeps the button-up message with this control even when the button is released
        // outside it.
        SetCapture(m_control);
        return 0;
    case WM_LBUTTONUP: {
        // The press is read and cleared before ReleaseCapture, because the WM_CAPTURECHANGED it
        // triggers would clear it first.
        const bool pressed = m_pressed;
        m_pressed = false;
        if (GetCapture() == m_control)
            ReleaseCapture();
        RECT area = {};
        GetClientRect(m_control, &area);
        const POINT at = {GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
        // Both the press and the release must be on the control; releasing outside cancels the
        // click.
        if (pressed && PtInRect(&area, at))
            activate(); // may destroy the control
        return 0;
    }
    case WM_CAPTURECHANGED:
        // Losing capture to another window cancels the press.
        m_pressed = false;
        return 0;
    case WM_ENABLE:
        InvalidateRect(m_control, nullptr, TRUE);
        // Falls through to DefSubclassProc so that the control also records its new enabled state.
        break;
    case WM_SETFONT:
        // DefSubclassProc still runs afterwards, so the control stores the font that WM_GETFONT
        // reports.
        takeFont(reinterpret_cast<HFONT>(wParam));
        break;
    case WM_SETTEXT: {
        // The text is stored first so that the repaint draws the new text.
        const LRESULT result = DefSubclassProc(m_control, message, wParam, lParam);
        InvalidateRect(m_control, nullptr, TRUE);
        return result;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        if (HDC dc = BeginPaint(m_control, &ps)) {
            paint(dc);
            EndPaint(m_control, &ps);
        }
        return 0;
    }
    case WM_PRINTCLIENT:
        // Paints straight into the caller's device context, without BeginPaint.
        paint(reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_ERASEBKGND:
        return TRUE; // painted with the text
    default:
        break;
    }
    return DefSubclassProc(m_control, message, wParam, lParam);
}

LRESULT CALLBACK Link::subclassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data)
{
    auto* self = reinterpret_cast<Link*>(data);
    // Detaching here removes the subclass before the window goes away, and the Link can then be
    // attached to another control.
    if (message == WM_NCDESTROY) {
        self->detach();
        return DefSubclassProc(window, message, wParam, lParam);
    }
    try {
        return self->handle(message, wParam, lParam);
    } catch (...) {
        // An exception from a handler falls back to the static control's own handling of the
        // message.
        return DefSubclassProc(window, message, wParam, lParam);
    }
}
