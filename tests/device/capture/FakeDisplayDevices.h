#pragma once

#include "device/capture/DisplayDevices.h"

#include <string>
#include <vector>

// A machine of the tests' choosing: its system version, its display devices
// (a primary display and, unless left out, the mirror driver) and its mode.
// Records the display-settings changes and the escapes it is sent.
class FakeDisplayDevices : public DisplayDevices
{
  public:
    struct SettingsChange {
        std::string device; // empty: all pending changes
        bool withMode;
        std::string modeName;
        DWORD fields, width, height, bitsPerPixel;
        LONG x, y;
        DWORD flags;
    };

    FakeDisplayDevices();

    // NT 5.1 (class 5) by default.
    void setVersion(DWORD platformId, DWORD major, DWORD minor, BYTE productType = VER_NT_WORKSTATION,
                    WORD architecture = PROCESSOR_ARCHITECTURE_INTEL);
    bool extendedVersionFails = false;
    bool versionFails = false;
    bool mirrorInstalled = true;
    bool mirrorDCAvailable = true;
    std::string mirrorKey = "\\Registry\\Machine\\System\\CurrentControlSet\\Services\\tvmd\\Device0";
    DEVMODEA currentMode;
    LONG changeResult = DISP_CHANGE_SUCCESSFUL;

    std::vector<SettingsChange> changes;
    std::vector<int> escapes;

    BOOL EnumDisplayDevicesA(LPCSTR device, DWORD deviceNumber, DISPLAY_DEVICEA* displayDevice, DWORD flags) override;
    BOOL EnumDisplaySettingsA(LPCSTR device, DWORD modeNumber, DEVMODEA* mode) override;
    LONG ChangeDisplaySettingsExA(LPCSTR device, DEVMODEA* mode, DWORD flags) override;
    bool CanCreateDisplayDC(LPCSTR device) override;
    int ExtEscape(int escape) override;
    BOOL GetVersionExA(OSVERSIONINFOA* version) override;
    void GetSystemInfo(SYSTEM_INFO* info) override;

    static constexpr const char* MirrorName = "\\\\.\\DISPLAY2";

  private:
    OSVERSIONINFOEXA m_version;
    WORD m_architecture = PROCESSOR_ARCHITECTURE_INTEL;
};
