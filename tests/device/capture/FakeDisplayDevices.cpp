/*
 * Answers the display-device calls from public fields the tests set, and records what it is sent.
 * By default it reports NT 5.1 on Intel, a 1280x1024x32 current mode, a primary display as device
 * 0 and the mirror device as device 1. The version and system-info calls copy from the stored
 * version and architecture. Each settings change and escape is appended to a vector for the test
 * to inspect. Flags switch off the mirror device, its DC or the version queries between calls.
 */
#include "tests/device/capture/FakeDisplayDevices.h"

#include <cstring>

FakeDisplayDevices::FakeDisplayDevices()
{
    // Zeroes the whole mode and sets only dmSize and the resolution fields; dmFields stays 0.
    std::memset(&currentMode, 0, sizeof(currentMode));
    currentMode.dmSize = sizeof(currentMode);
    currentMode.dmPelsWidth = 1280;
    currentMode.dmPelsHeight = 1024;
    currentMode.dmBitsPerPel = 32;
    setVersion(VER_PLATFORM_WIN32_NT, 5, 1);
}

void FakeDisplayDevices::setVersion(DWORD platformId, DWORD major, DWORD minor, BYTE productType, WORD architecture)
{
    // Zeroing leaves the build number, service pack and suite fields at 0.
    std::memset(&m_version, 0, sizeof(m_version));
    m_version.dwPlatformId = platformId;
    m_version.dwMajorVersion = major;
    m_version.dwMinorVersion = minor;
    m_version.wProductType = productType;
    m_architecture = architecture;
}

BOOL FakeDisplayDevices::EnumDisplayDevicesA(LPCSTR, DWORD deviceNumber, DISPLAY_DEVICEA* displayDevice, DWORD)
{
    // A structure whose cb is not the ANSI size is refused.
    if (displayDevice == nullptr || displayDevice->cb != sizeof(DISPLAY_DEVICEA))
        return FALSE;
    // Device 0 is always the attached primary display. Device 1 is the mirror only while it is
    // installed, and any other index ends the enumeration.
    if (deviceNumber == 0) {
        std::strcpy(displayDevice->DeviceName, "\\\\.\\DISPLAY1");
        std::strcpy(displayDevice->DeviceString, "Generic display adapter");
        displayDevice->StateFlags = DISPLAY_DEVICE_PRIMARY_DEVICE | DISPLAY_DEVICE_ATTACHED_TO_DESKTOP;
        return TRUE;
    }
    if (deviceNumber == 1 && mirrorInstalled) {
        std::strcpy(displayDevice->DeviceName, MirrorName);
        std::strcpy(displayDevice->DeviceString, "Tavlo Mirror Driver");
        std::strcpy(displayDevice->DeviceID, "tvmd");
        // Copies at most one byte less than the field holds, cutting longer keys.
        std::strncpy(displayDevice->DeviceKey, mirrorKey.c_str(), sizeof(displayDevice->DeviceKey) - 1);
        displayDevice->StateFlags = DISPLAY_DEVICE_MIRRORING_DRIVER;
        return TRUE;
    }
    return FALSE;
}

BOOL FakeDisplayDevices::EnumDisplaySettingsA(LPCSTR, DWORD modeNumber, DEVMODEA* mode)
{
    // Only the current settings are answered; any numbered mode fails.
    if (modeNumber != ENUM_CURRENT_SETTINGS || mode == nullptr)
        return FALSE;
    *mode = currentMode;
    return TRUE;
}

LONG FakeDisplayDevices::ChangeDisplaySettingsExA(LPCSTR device, DEVMODEA* mode, DWORD flags)
{
    // A null device is recorded as an empty string. With no mode, the mode fields stay 0 and
    // withMode is false, which tells the two apart.
    SettingsChange change = {device ? device : "", mode != nullptr, "", 0, 0, 0, 0, 0, 0, flags};
    if (mode) {
        change.modeName = reinterpret_cast<const char*>(mode->dmDeviceName);
        change.fields = mode->dmFields;
        change.width = mode->dmPelsWidth;
        change.height = mode->dmPelsHeight;
        change.bitsPerPixel = mode->dmBitsPerPel;
        change.x = mode->dmPosition.x;
        change.y = mode->dmPosition.y;
    }
    changes.push_back(change);
    // Returns the scripted result whatever was asked.
    return changeResult;
}

bool FakeDisplayDevices::CanCreateDisplayDC(LPCSTR device)
{
    // A DC exists only for the exact mirror name, while the mirror is installed and its DC is
    // marked available.
    return mirrorInstalled && mirrorDCAvailable && device && std::strcmp(device, MirrorName) == 0;
}

int FakeDisplayDevices::ExtEscape(int escape)
{
    // Every escape is recorded in order and reports 1.
    escapes.push_back(escape);
    return 1;
}

BOOL FakeDisplayDevices::GetVersionExA(OSVERSIONINFOA* version)
{
    // Checked before the size, so this fails both query forms. extendedVersionFails fails only the
    // extended size, leaving the plain call for a fallback.
    if (versionFails)
        return FALSE;
    if (version->dwOSVersionInfoSize == sizeof(OSVERSIONINFOEXA)) {
        if (extendedVersionFails)
            return FALSE;
        const DWORD size = version->dwOSVersionInfoSize;
        std::memcpy(version, &m_version, sizeof(OSVERSIONINFOEXA));
        // Restores the caller's size, since the stored copy was zeroed and has 0 there.
        version->dwOSVersionInfoSize = size;
        return TRUE;
    }
    if (version->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA))
        return FALSE;
    // Copies only the plain leading part; any size other than the two known ones fails.
    std::memcpy(version, &m_version, sizeof(OSVERSIONINFOA));
    version->dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
    return TRUE;
}

void FakeDisplayDevices::GetSystemInfo(SYSTEM_INFO* info)
{
    // Only the architecture is set; every other field is 0.
    std::memset(info, 0, sizeof(*info));
    info->wProcessorArchitecture = m_architecture;
}
