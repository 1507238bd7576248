#pragma once

#include "device/CaptureConfiguration.h"
#include "device/ui/SharedAreaRecord.h"

#include <windows.h>

class CMatchWindow;

// Controls of the capture settings dialog that choose what is shared.
namespace SharedAreaControl
{
enum : int {
    EntireDesktop = 1016,
    PrimaryDisplay = 1017,
    RectangularArea = 1018,
    Window = 1019,
    Target = 1020,
    CursorTracking = 1021,
    Label = 1024,
    StreamingVideo = 1031,
};
}

// The settings dialog's selector of what is shared: keeps the capture-type
// radio buttons, the window target and the label in step, shows the frame
// of the rectangular area, lets the user pick a window by dragging the
// target onto it, and turns the choice into the capture type, window and
// rectangle of the area record.
class SharedDesktopArea
{
  public:
    // frame: null to make (and own) one.
    SharedDesktopArea(HWND dialog, HINSTANCE instance, CMatchWindow* frame, const CaptureConfigurationValues& values);
    virtual ~SharedDesktopArea();
    SharedDesktopArea(const SharedDesktopArea&) = delete;
    SharedDesktopArea& operator=(const SharedDesktopArea&) = delete;

    void CreateFrame();
    // After set-up and whenever a capture-type radio button is clicked.
    void UpdateControls();
    // Names a window (or none) in the label.
    void ShowWindowName(HWND window);
    // Takes the dialog's choice into the record; false, with the record
    // unchanged, when a window type has no window (with a warning when asked).
    bool Apply(bool warn = true);
    // Inverts a 3-pixel frame along the window's outline; twice restores it.
    static void InvertWindowFrame(HWND window);

    const SharedAreaRecord& Record() const { return m_record; }
    CMatchWindow* Frame() const { return m_frame; }
    // The window picked with the target, null when none (one per process).
    static HWND ChosenWindow();

    static LRESULT CALLBACK PickerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    // Label texts.
    static const wchar_t* const NoWindowSelected;

  private:
    LRESULT pickerMessage(HWND control, UINT message, WPARAM wParam, LPARAM lParam);
    bool checked(int id) const;
    void setTargetPicture(int bitmapId);
    void setLabel(const wchar_t* text);

    HWND m_dialog;
    WNDPROC m_previousProc = nullptr;
    bool m_picking = false;
    HWND m_hovered = nullptr;
    SharedAreaRecord m_record;
    CMatchWindow* m_frame;
    bool m_ownsFrame;
};
