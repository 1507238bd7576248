#pragma once

#include "device/capture/DisplayDevices.h"

#include <windows.h>

// Control of the mirror display driver: attaches it to the desktop, detaches
// it, and maps the file in which it keeps its frame buffer (a change area of
// 56004 bytes, then the desktop's rows, top screen row first, in the
// display's pixel format).
class VIDEODRIVER
{
  public:
    explicit VIDEODRIVER(DisplayDevices& devices = PlatformDisplayDevices());
    // Unmaps a view still mapped; the driver stays as it is.
    virtual ~VIDEODRIVER();
    VIDEODRIVER(const VIDEODRIVER&) = delete;
    VIDEODRIVER& operator=(const VIDEODRIVER&) = delete;

    // Attaches the driver as a desktop area of that mode and maps its frame
    // file; the pointers stay null when either fails or the system does not
    // attach the driver.
    void Activate(int x, int y, int width, int height, int bitsPerPixel);
    // Detaches the driver and unmaps the frame file.
    void Deactivate();
    // Asks the driver to draw the mouse pointer into its frame buffer, or to leave it out.
    int EnableCursor();
    int DisableCursor();

    bool AttachWithRegistry(int x, int y, int width, int height, int bitsPerPixel);
    void DetachWithRegistry();
    bool ChangeAttachment(bool attach, int x, int y, int width, int height, int bitsPerPixel);
    bool IsAttached();
    // Maps the frame file the driver writes; null when there is none to take.
    BYTE* MapFrameFile();

    BYTE* ViewBase() const { return m_viewBase; }
    BYTE* FrameBuffer() const { return m_frameBuffer; }
    BYTE* ChangeArea() const { return m_changeArea; }
    DWORD ExpectedFileSize() const { return m_expectedFileSize; }
    int OsClass() const { return m_osClass; }
    // Bytes of the mapped view (the whole frame file), 0 when none is mapped.
    ULONGLONG MappedBytes() const { return m_mappedBytes; }

  private:
    struct MirrorDevice {
        DWORD number;
        DISPLAY_DEVICEA device;
    };
    bool findMirrorDevice(MirrorDevice& found);
    void unmap();

    BYTE* m_viewBase = nullptr;
    BYTE* m_frameBuffer = nullptr;
    BYTE* m_changeArea = nullptr;
    DWORD m_expectedFileSize = 0;
    int m_osClass = 0;
    DisplayDevices& m_devices;
    ULONGLONG m_mappedBytes = 0;
};

// The class of the running system (see OsClassOf).
int GetOsClass();
int GetOsClass(DisplayDevices& devices);
