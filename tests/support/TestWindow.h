#pragma once

#include <windows.h>

#include <functional>

// A topmost popup window on the test display, painted by a caller-supplied
// function. The constructor returns once the window's pixels are on the screen.
class TestWindow
{
  public:
    using Painter = std::function<void(HDC dc, int width, int height)>;
    // A bare popup, or a window with a caption and sizing borders around the painted client area.
    enum Decoration { Popup, Captioned };

    // screenRect: the window's outer rectangle.
    TestWindow(const RECT& screenRect, Painter painter, Decoration decoration = Popup);
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    HWND handle() const { return m_window; }
    // Repaints and waits until the screen shows the new content.
    void repaint();
    void destroy();

  private:
    static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void waitUntilShown();

    HWND m_window = nullptr;
    RECT m_rect;
    Painter m_painter;
};

// Processes the calling thread's pending messages.
void PumpMessages();

// A grid of distinct colours (0xRRGGBB) over the window: columns x rows cells.
struct ColourGrid {
    int columns;
    int rows;
    COLORREF colourAt(int column, int row) const; // as 0xRRGGBB
    // The colour of the cell that holds the point (x, y) of a width x height area.
    COLORREF colourOfPoint(int x, int y, int width, int height) const;
    void paint(HDC dc, int width, int height) const;
};
