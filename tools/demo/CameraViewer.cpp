// The demo's webcam program: opens "Tavlo Virtual Video Device" as a camera,
// shows what it delivers in a small window and saves pictures of it into the
// folder given on the command line: one before the broadcast, two while the
// user broadcasts, three as the fixed picture fades back after the broadcast
// stopped, and a contact sheet of all six. It follows the broadcast by the
// client's broadcast mutex and ends by itself after the last picture.
//   camera_viewer FOLDER

#include "common/UniqueHandle.h"
#include "common/DeviceContract.h"
#include "tests/device/filter/DeviceGraph.h"
#include "tests/support/VideoInputDevices.h"
#include "tools/demo/PngFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr int Width = 640, Height = 480;
// An overall deadline of four minutes, checked in wmain's loop after each dispatched message.
constexpr DWORD GiveUpMs = 240000;
constexpr UINT_PTR TickTimer = 1;

// Phases only move forward, Before to On to Off to Done; a failed save also jumps to Done.
enum class Phase { Before, On, Off, Done };

struct Shot {
    Phase phase;
    DWORD afterMs; // after the phase began
    const wchar_t* file;
    const wchar_t* caption;
};

// tick takes shots strictly in this order, so entries must stay grouped by phase with rising
// afterMs; it also relies on exactly one Before shot and two On shots.
const Shot Shots[] = {
    {Phase::Before, 1500, L"1-not-broadcasting.png", L"Not broadcasting: the fixed picture"},
    {Phase::On, 1500, L"2-broadcasting.png", L"Broadcasting: the screen"},
    {Phase::On, 3000, L"3-broadcasting.png", L"Broadcasting, 1.5 s later"},
    {Phase::Off, 200, L"4-stopped-0.2s.png", L"Stopped 0.2 s ago: fading back"},
    {Phase::Off, 600, L"5-stopped-0.6s.png", L"Stopped 0.6 s ago"},
    {Phase::Off, 2000, L"6-stopped-2s.png", L"Stopped 2 s ago: the fixed picture"},
};
constexpr size_t ShotCount = sizeof(Shots) / sizeof(Shots[0]);

// The broadcast counts as on exactly while the named mutex exists; the handle is closed again at
// once.
bool broadcasting()
{
    const UniqueHandle mutex(OpenMutexW(SYNCHRONIZE, FALSE, BroadcastMutexName));
    return mutex.valid();
}

// The bitmap header of the connected type, with room for bit-field masks.
struct FrameFormat {
    BITMAPINFOHEADER header;
    // Room for three colour masks, so the struct can be passed to StretchDIBits as a BITMAPINFO
    // with BI_BITFIELDS.
    DWORD masks[3];
};

// open must succeed before the message loop starts driving tick from the timer and paint from
// WM_PAINT.
class Viewer
{
  public:
    explicit Viewer(std::wstring folder) : m_folder(std::move(folder)) {}

    bool open();
    void tick();
    void paint(HDC dc, const RECT& area);
    // Done is also reached when a save fails, so finished does not imply succeeded.
    bool finished() const { return m_phase == Phase::Done; }
    bool succeeded() const { return m_saved.size() == ShotCount; }

  private:
    bool saveShot(const Shot& shot);
    bool writeContactSheet();
    void draw(HDC dc, const GrabbedFrame& frame, const RECT& area);

    std::wstring m_folder;
    ComPtr<IBaseFilter> m_device;
    DeviceGraph m_graph;
    FrameFormat m_format{};
    Phase m_phase = Phase::Before;
    DWORD m_phaseStart = 0;
    // Index into Shots of the next picture to take.
    size_t m_next = 0;
    // The saved pictures in shot order, kept for the contact sheet.
    std::vector<std::unique_ptr<DibSection>> m_saved;
};

bool Viewer::open()
{
    m_device = CreateListedDevice();
    if (!m_device) {
        std::printf("viewer: no \"%ls\" among the video input devices\n", DeviceFriendlyName);
        return false;
    }
    ComPtr<IAMStreamConfig> config;
    if (FAILED(FindPin(m_device.Get(), PINDIR_OUTPUT).As(&config)))
        return false;
    // The device's 640 x 480 row.
    int count = 0, size = 0;
    // The loop stops at the first 640 x 480 VideoInfo capability; every type it does not keep is
    // freed, format block first.
    config->GetNumberOfCapabilities(&count, &size);
    AM_MEDIA_TYPE* chosen = nullptr;
    for (int i = 0; i < count && !chosen; ++i) {
        AM_MEDIA_TYPE* type = nullptr;
        VIDEO_STREAM_CONFIG_CAPS caps;
        if (FAILED(config->GetStreamCaps(i, &type, reinterpret_cast<BYTE*>(&caps))) || !type)
            continue;
        const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(type->pbFormat);
        if (type->formattype == FORMAT_VideoInfo && info->bmiHeader.biWidth == Width &&
            info->bmiHeader.biHeight == Height) {
            chosen = type;
        } else {
            CoTaskMemFree(type->pbFormat);
            CoTaskMemFree(type);
        }
    }
    if (!chosen) {
        std::printf("viewer: the device offers no %d x %d\n", Width, Height);
        return false;
    }
    // The chosen type is freed after build on both the success and failure paths.
    config->SetFormat(chosen);
    const HRESULT built = m_graph.build(m_device.Get(), chosen);
    CoTaskMemFree(chosen->pbFormat);
    CoTaskMemFree(chosen);
    AM_MEDIA_TYPE connected{};
    if (FAILED(built) || FAILED(m_graph.connectedType(connected))) {
        std::printf("viewer: could not build the graph (%08lx)\n", static_cast<unsigned long>(built));
        return false;
    }
    const auto* info = reinterpret_cast<const VIDEOINFOHEADER*>(connected.pbFormat);
    // Copies the header plus any masks, but no more than the format block holds past the header's
    // offset: a bare 88-byte VIDEOINFOHEADER leaves 88 - 48 = 40 bytes, so the masks stay zero.
    std::memcpy(&m_format, &info->bmiHeader,
                std::min<size_t>(connected.cbFormat - offsetof(VIDEOINFOHEADER, bmiHeader), sizeof(m_format)));
    CoTaskMemFree(connected.pbFormat);
    if (FAILED(m_graph.run()) || !m_graph.frames.waitFor(2)) {
        std::printf("viewer: the device delivers no frames\n");
        return false;
    }
    // The Before phase is timed from here, so the first shot is due 1.5 s after streaming starts.
    m_phaseStart = GetTickCount();
    std::printf("viewer: streaming %ld x %ld at %d bits per pixel\n", m_format.header.biWidth, m_format.header.biHeight,
                m_format.header.biBitCount);
    return true;
}

void Viewer::tick()
{
    const bool on = broadcasting();
    // A phase change waits until the current phase's shots are taken: On needs shot 1 (m_next >
    // 0), Off needs shots 2 and 3 (m_next > 2); until then the mutex is read again on the next
    // tick.
    if ((m_phase == Phase::Before && on && m_next > 0) || (m_phase == Phase::On && !on && m_next > 2)) {
        m_phase = m_phase == Phase::Before ? Phase::On : Phase::Off;
        m_phaseStart = GetTickCount();
        std::printf("viewer: the broadcast is %s\n", on ? "on" : "off");
    }
    // Takes every due shot of the current phase in one tick; with On begun at t, shot 2 is due at
    // t+1500 and shot 3 at t+3000. Unsigned subtraction keeps this right across GetTickCount
    // wraparound.
    while (m_next < ShotCount && Shots[m_next].phase == m_phase &&
           GetTickCount() - m_phaseStart >= Shots[m_next].afterMs) {
        // A failed write ends the run with no contact sheet and no more shots.
        if (!saveShot(Shots[m_next])) {
            m_phase = Phase::Done;
            return;
        }
        ++m_next;
    }
    // Reached only after all six shots are saved; the phase then becomes Done.
    if (m_next == ShotCount) {
        writeContactSheet();
        m_phase = Phase::Done;
    }
}

void Viewer::draw(HDC dc, const GrabbedFrame& frame, const RECT& area)
{
    // With no frame yet, the target is left as it was.
    if (frame.bytes.empty())
        return;
    // HALFTONE gives smooth results when the 640 x 480 frame is shrunk, e.g. into the 320 x 240
    // window.
    SetStretchBltMode(dc, HALFTONE);
    StretchDIBits(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, 0, 0,
                  m_format.header.biWidth, m_format.header.biHeight, frame.bytes.data(),
                  reinterpret_cast<const BITMAPINFO*>(&m_format), DIB_RGB_COLORS, SRCCOPY);
}

void Viewer::paint(HDC dc, const RECT& area)
{
    draw(dc, m_graph.frames.last(), area);
}

// Renders the latest frame into an off-screen 640 x 480 DIB, so the picture does not depend on
// what the window shows.
bool Viewer::saveShot(const Shot& shot)
{
    HDC screen = GetDC(nullptr);
    auto picture = std::make_unique<DibSection>(screen, Width, Height);
    HDC memory = CreateCompatibleDC(screen);
    // The screen DC is needed only to create the DIB and the compatible DC.
    ReleaseDC(nullptr, screen);
    HGDIOBJ previous = SelectObject(memory, picture->bitmap);
    draw(memory, m_graph.frames.last(), RECT{0, 0, Width, Height});
    SelectObject(memory, previous);
    DeleteDC(memory);
    const std::wstring path = m_folder + L"\\" + shot.file;
    const bool saved = SavePng(picture->bitmap, path);
    std::printf("viewer: %-40ls %ls\n", shot.caption, saved ? shot.file : L"could not be written");
    // Since tick stops at the first failed save, m_saved[i] always belongs to Shots[i], which
    // writeContactSheet relies on for captions.
    if (saved)
        m_saved.push_back(std::move(picture));
    return saved;
}

// The six pictures at half size in two rows, each with its caption.
bool Viewer::writeContactSheet()
{
    constexpr int Columns = 3, Margin = 12, Caption = 28;
    constexpr int ThumbW = Width / 2, ThumbH = Height / 2;
    // Rounds up: six pictures in three columns make two rows.
    const int rows = static_cast<int>((m_saved.size() + Columns - 1) / Columns);
    // With 320 x 240 thumbnails the sheet is 12 + 3 * (320 + 12) = 1008 wide and 12 + 2 * (240 +
    // 28 + 12) = 572 tall.
    const int sheetW = Margin + Columns * (ThumbW + Margin), sheetH = Margin + rows * (ThumbH + Caption + Margin);
    HDC screen = GetDC(nullptr);
    DibSection sheet(screen, sheetW, sheetH);
    HDC memory = CreateCompatibleDC(screen);
    HDC thumb = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    HGDIOBJ previous = SelectObject(memory, sheet.bitmap);
    const RECT all = {0, 0, sheetW, sheetH};
    FillRect(memory, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetStretchBltMode(memory, HALFTONE);
    SetBkMode(memory, TRANSPARENT);
    // A negative height asks for a character height of 15 pixels.
    HFONT font = CreateFontW(-15, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Arial");
    HGDIOBJ previousFont = SelectObject(memory, font);
    for (size_t i = 0; i < m_saved.size(); ++i) {
        // Picture 4 lands in column 1 of row 1: x = 12 + 332 = 344, y = 12 + 280 = 292.
        const int x = Margin + static_cast<int>(i % Columns) * (ThumbW + Margin);
        const int y = Margin + static_cast<int>(i / Columns) * (ThumbH + Caption + Margin);
        HGDIOBJ previousThumb = SelectObject(thumb, m_saved[i]->bitmap);
        StretchBlt(memory, x, y, ThumbW, ThumbH, thumb, 0, 0, Width, Height, SRCCOPY);
        SelectObject(thumb, previousThumb);
        // The caption band runs from 4 to 28 pixels below the thumbnail.
        RECT text = {x, y + ThumbH + 4, x + ThumbW, y + ThumbH + Caption};
        DrawTextW(memory, Shots[i].caption, -1, &text, DT_CENTER | DT_SINGLELINE | DT_END_ELLIPSIS);
    }
    // The original font and bitmap go back into the DCs before the font and DCs are deleted.
    SelectObject(memory, previousFont);
    DeleteObject(font);
    SelectObject(memory, previous);
    DeleteDC(thumb);
    DeleteDC(memory);
    const bool saved = SavePng(sheet.bitmap, m_folder + L"\\contact-sheet.png");
    std::printf("viewer: contact sheet %s\n", saved ? "contact-sheet.png" : "could not be written");
    return saved;
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Null until wmain stores the viewer and again once it clears it before destroying the window.
    auto* viewer = reinterpret_cast<Viewer*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_TIMER:
        if (viewer) {
            viewer->tick();
            InvalidateRect(window, nullptr, FALSE);
            // The exit code is 0 only when all six shots were saved.
            if (viewer->finished())
                PostQuitMessage(viewer->succeeded() ? 0 : 1);
        }
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT area;
        GetClientRect(window, &area);
        if (viewer)
            viewer->paint(dc, area);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_CLOSE:
        // Closing only posts quit with failure; wmain destroys the window afterwards.
        PostQuitMessage(1);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::wstring folder = argc > 1 ? argv[1] : L".";
    SetCurrentDirectoryW(folder.c_str()); // the device's log lands beside the pictures
    ComScope com;
    Viewer viewer(folder);
    // The device is opened before any window exists, so a failure exits with nothing to clean up.
    if (!viewer.open())
        return 1;

    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = &windowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = L"TavloCameraViewer";
    RegisterClassW(&windowClass);
    // Half the picture's size, in the bottom right corner of the screen.
    const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
    RECT frame = {0, 0, Width / 2, Height / 2};
    // A 320 x 240 client area, grown to the outer size for the caption and borders.
    AdjustWindowRect(&frame, style, FALSE);
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int w = frame.right - frame.left, h = frame.bottom - frame.top;
    // Placed 16 pixels in from the bottom right corner of the work area.
    HWND window = CreateWindowW(windowClass.lpszClassName, L"Camera viewer: Tavlo Virtual Video Device", style,
                                work.right - w - 16, work.bottom - h - 16, w, h, nullptr, nullptr,
                                windowClass.hInstance, nullptr);
    if (!window)
        return 1;
    // Stored before the window is shown and the timer starts, so tick and paint see the viewer
    // from the first timer message.
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&viewer));
    ShowWindow(window, SW_SHOWNOACTIVATE);
    // Every 50 ms tick checks the broadcast, takes due shots and repaints.
    SetTimer(window, TickTimer, 50, nullptr);

    const DWORD started = GetTickCount();
    int result = 1;
    MSG message;
    for (;;) {
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        if (got <= 0) {
            // WM_QUIT carries the code given to PostQuitMessage; a GetMessageW error (-1) counts
            // as failure.
            result = got == 0 ? static_cast<int>(message.wParam) : 1;
            break;
        }
        DispatchMessageW(&message);
        // Measured from just before the loop.
        if (GetTickCount() - started > GiveUpMs) {
            std::printf("viewer: gave up waiting for the broadcast to go on and off\n");
            break;
        }
    }
    KillTimer(window, TickTimer);
    // The pointer is cleared before the window is destroyed because the viewer goes away when
    // wmain returns.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    DestroyWindow(window);
    return result;
}
