#pragma once

#include "device/ui/SharedAreaRecord.h"

#include <windows.h>

// The hatched frame around the rectangular area that is shared: a topmost
// popup whose window region is a 5-pixel band around the area, so the area
// itself shows through. With sizing handles the user moves it by its band and
// resizes it by eight handles; when the user is done the inner rectangle goes
// into the area record and the owner window gets WM_CAPTURECHANGED.
class CMatchWindow
{
  public:
    static constexpr int Band = 5;
    static constexpr int HandleSize = 5;
    // How close a dragged edge may come to the opposite one.
    static constexpr int MinimumDragSpan = 15;

    // Created hidden; a rectangle narrower or lower than the band keeps the
    // first placement.
    CMatchWindow(HWND owner, SharedAreaRecord* record, int left, int top, int right, int bottom);
    virtual ~CMatchWindow();
    CMatchWindow(const CMatchWindow&) = delete;
    CMatchWindow& operator=(const CMatchWindow&) = delete;

    void Show();
    void Hide();
    void SetSizingHandles(bool sizing);
    // The inner (shared) rectangle in screen coordinates; false without change
    // when it is narrower or lower than 5 pixels.
    bool SetArea(int left, int top, int right, int bottom);
    void GetArea(LONG* left, LONG* top, LONG* right, LONG* bottom) const;
    void UpdateRegion();
    void UpdateHandles();
    // The handle (0 top-left, clockwise to 7 left-middle) at a point in window
    // coordinates, with 3 pixels of slack on every side; -1 for none.
    int HitTest(POINT point) const;

    HWND Handle() const { return m_window; }
    POINT HandlePosition(int index) const { return m_handles[index]; }

  private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void paint();
    void beginDrag(int handle);
    void dragTo(POINT client);

    HWND m_window = nullptr;
    HWND m_owner;
    bool m_sizing = false;
    POINT m_handles[8] = {};
    SharedAreaRecord* m_record;
};
