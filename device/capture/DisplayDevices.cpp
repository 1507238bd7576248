/*
 * Puts the platform behind the DisplayDevices interface. A private class forwards each operation
 * to the Win32 call of the same name, and PlatformDisplayDevices hands out its single instance.
 * Callers use that instance unless they are given another DisplayDevices.
 */
#include "device/capture/DisplayDevices.h"

namespace
{

class Platform final : public DisplayDevices
{
  public:
    BOOL EnumDisplayDevicesA(LPCSTR device, DWORD deviceNumber, DISPLAY_DEVICEA* displayDevice, DWORD flags) override
    {
        using Enum = BOOL(WINAPI*)(LPCSTR, DWORD, DISPLAY_DEVICEA*, DWORD);
        // USER32 is loaded and freed around every call, so the reference taken is given back each
        // time. A FALSE from a missing module or export looks to callers like the end of the
        // device list.
        const HMODULE user32 = LoadLibraryA("USER32");
        if (user32 == nullptr)
            return FALSE;
        const auto enumerate =
            reinterpret_cast<Enum>(reinterpret_cast<void*>(GetProcAddress(user32, "EnumDisplayDevicesA")));
        const BOOL result = enumerate ? enumerate(device, deviceNumber, displayDevice, flags) : FALSE;
        FreeLibrary(user32);
        return result;
    }
    BOOL EnumDisplaySettingsA(LPCSTR device, DWORD modeNumber, DEVMODEA* mode) override
    {
        return ::EnumDisplaySettingsA(device, modeNumber, mode);
    }
    LONG ChangeDisplaySettingsExA(LPCSTR device, DEVMODEA* mode, DWORD flags) override
    {
        return ::ChangeDisplaySettingsExA(device, mode, nullptr, flags, nullptr);
    }
    bool CanCreateDisplayDC(LPCSTR device) override
    {
        const HDC dc = CreateDCA("DISPLAY", device, nullptr, nullptr);
        if (dc == nullptr)
            return false;
        DeleteDC(dc);
        return true;
    }
    int ExtEscape(int escape) override
    {
        const HDC screen = GetDC(nullptr);
        const int result = ::ExtEscape(screen, escape, 0, nullptr, 0, nullptr);
        ReleaseDC(nullptr, screen);
        return result;
    }
    BOOL GetVersionExA(OSVERSIONINFOA* version) override
    {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        return ::GetVersionExA(version);
#pragma GCC diagnostic pop
    }
    void GetSystemInfo(SYSTEM_INFO* info) override
    {
        using Native = void(WINAPI*)(SYSTEM_INFO*);
        // Where present, GetNativeSystemInfo reports the machine's own processor architecture even
        // to a 32-bit process under WOW64, which the x64 test of OsClassOf relies on.
        const auto native = reinterpret_cast<Native>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetNativeSystemInfo")));
        if (native)
            native(info);
        else
            ::GetSystemInfo(info);
    }
};

} // namespace

DisplayDevices& PlatformDisplayDevices()
{
    // Built on the first call and kept until the program ends; every caller shares this one
    // object.
    static Platform platform;
    return platform;
}
