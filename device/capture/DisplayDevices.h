#pragma once

#include <windows.h>

// The display-device calls of the mirror driver's control, in one place, so
// that a machine without the driver can be given one. The default calls the
// platform; each operation is the platform call of the same name.
class DisplayDevices
{
  public:
    virtual ~DisplayDevices() = default;

    // Looked up by name in USER32, which is loaded for the call and freed afterwards.
    virtual BOOL EnumDisplayDevicesA(LPCSTR device, DWORD deviceNumber, DISPLAY_DEVICEA* displayDevice,
                                     DWORD flags) = 0;
    virtual BOOL EnumDisplaySettingsA(LPCSTR device, DWORD modeNumber, DEVMODEA* mode) = 0;
    virtual LONG ChangeDisplaySettingsExA(LPCSTR device, DEVMODEA* mode, DWORD flags) = 0;
    // Whether a device context can be created for driver "DISPLAY" on the device
    // (it is deleted at once).
    virtual bool CanCreateDisplayDC(LPCSTR device) = 0;
    // A driver escape without input or output data, on the screen's device context.
    virtual int ExtEscape(int escape) = 0;
    virtual BOOL GetVersionExA(OSVERSIONINFOA* version) = 0;
    // GetNativeSystemInfo where kernel32 exports it, else GetSystemInfo.
    virtual void GetSystemInfo(SYSTEM_INFO* info) = 0;
};

// The platform's display devices.
DisplayDevices& PlatformDisplayDevices();
