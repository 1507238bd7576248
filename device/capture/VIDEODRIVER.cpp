/*
 * Attaches the mirror display driver to the desktop and maps its frame file, so that pixels can be
 * read from memory. Activate chooses a path by OS class. Class 5 writes an attach value into the
 * registry and changes the mirror device's settings. Class 6 resets the device's mode and applies
 * it, falling back to the registry path. Each path records the expected frame file size, which
 * MapFrameFile uses to choose between two files. Deactivate undoes the attachment and unmaps the
 * view, and all display calls go through the DisplayDevices given at construction.
 */
#include "device/capture/VIDEODRIVER.h"

#include "common/UniqueHandle.h"
#include "device/capture/DisplayDriverRules.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace
{

// The records reach the platform with cb and dmSize set from sizeof, so a build whose headers give
// other sizes stops here.
static_assert(sizeof(DISPLAY_DEVICEA) == 424, "display device record of the platform's size");
static_assert(sizeof(DEVMODEA) == 156, "display mode record of the platform's size");

const char* const MirrorDeviceString = "Tavlo Mirror Driver";
const char* const ServiceName = "tvmd";
const wchar_t* const ServiceKey =
    L"SYSTEM\\CurrentControlSet\\Hardware Profiles\\Current\\System\\CurrentControlSet\\Services\\tvmd";
const wchar_t* const HardwareProfileKey = L"SYSTEM\\CurrentControlSet\\Hardware Profiles\\Current";
const wchar_t* const AttachValue = L"Attach.ToDesktop";
// The frame buffer is reached through one of these files. MapFrameFile opens whichever of them
// exist and maps one.
const char* const FrameFiles[2] = {"c:/video0.dat", "c:/video1.dat"};

constexpr DWORD AttachFields = DM_POSITION | DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT; // 0x1C0020
constexpr DWORD DetachFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;               // 0x1C0000
constexpr DWORD ResetAll = CDS_UPDATEREGISTRY | CDS_GLOBAL | CDS_RESET;                    // 0x40000009
constexpr int EscapeCursorPrepare = 1030;
constexpr int EscapeCursorShow = 1060;
constexpr int EscapeCursorHide = 1061;

std::wstring Widened(const std::string& text)
{
    return std::wstring(text.begin(), text.end());
}

DEVMODEA EmptyMode()
{
    DEVMODEA mode;
    std::memset(&mode, 0, sizeof(mode));
    mode.dmSize = sizeof(mode);
    mode.dmDriverExtra = 0;
    return mode;
}

// Copies at most one byte fewer than the field, so the last byte keeps its value, which is zero in
// a record from EmptyMode.
void NameMode(DEVMODEA& mode)
{
    std::strncpy(reinterpret_cast<char*>(mode.dmDeviceName), ServiceName, sizeof(mode.dmDeviceName) - 1);
}

bool UsableDepth(DWORD bitsPerPixel)
{
    return bitsPerPixel == 8 || bitsPerPixel == 16 || bitsPerPixel == 32;
}

// Display settings change on the desktop that receives user input, for the
// calls of one scope; the thread's own desktop is set again afterwards.
class InputDesktopScope
{
  public:
    // Without a current thread desktop, or when the input desktop cannot be opened, nothing is
    // switched and the destructor does nothing.
    InputDesktopScope() : m_previous(GetThreadDesktop(GetCurrentThreadId()))
    {
        if (m_previous == nullptr)
            return;
        m_input = OpenInputDesktop(0, FALSE, MAXIMUM_ALLOWED);
        if (m_input)
            SetThreadDesktop(m_input);
    }
    ~InputDesktopScope()
    {
        if (m_input) {
            SetThreadDesktop(m_previous);
            CloseDesktop(m_input);
        }
    }
    InputDesktopScope(const InputDesktopScope&) = delete;
    InputDesktopScope& operator=(const InputDesktopScope&) = delete;

  private:
    HDESK m_previous;
    HDESK m_input = nullptr;
};

void PrintDevice(DWORD number, const DISPLAY_DEVICEA& device)
{
    std::printf("DevNum:%d\nName:%s\nString:%s\nID:%s\nKey:%s\n\n", static_cast<int>(number), device.DeviceName,
                device.DeviceString, device.DeviceID, device.DeviceKey);
}

// Creates the key under HKEY_LOCAL_MACHINE if needed and writes the value as a DWORD. A failure of
// either step returns false, and callers then stop before any display change.
bool WriteAttachValue(const std::wstring& path, DWORD value)
{
    HKEY key = nullptr;
    LONG result = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE,
                                  nullptr, &key, nullptr);
    // Where the hardware profile is a volatile key (as under Wine), so are the keys below it.
    if (result == ERROR_CHILD_MUST_BE_VOLATILE)
        result = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, REG_OPTION_VOLATILE, KEY_SET_VALUE,
                                 nullptr, &key, nullptr);
    if (result != ERROR_SUCCESS)
        return false;
    result = RegSetValueExW(key, AttachValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}

ULONGLONG FileSize(HANDLE file)
{
    LARGE_INTEGER size = {};
    // A size that cannot be read counts as 0. A file that is the only one existing is still chosen
    // whatever its size.
    return GetFileSizeEx(file, &size) ? static_cast<ULONGLONG>(size.QuadPart) : 0;
}

} // namespace

// First asks for the extended record, whose wProductType the x64 workstation test needs. If that
// is refused, it retries with the basic record and wProductType stays 0, so NT 5.2 then classes as
// 5. When both requests are refused, the class is 0.
int GetOsClass(DisplayDevices& devices)
{
    OSVERSIONINFOEXA version;
    std::memset(&version, 0, sizeof(version));
    version.dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXA);
    if (!devices.GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&version))) {
        std::memset(&version, 0, sizeof(version));
        version.dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
        if (!devices.GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&version)))
            return 0;
    }
    SYSTEM_INFO system = {};
    devices.GetSystemInfo(&system);
    return OsClassOf(version.dwPlatformId, version.dwMajorVersion, version.dwMinorVersion, version.wProductType,
                     system.wProcessorArchitecture);
}

int GetOsClass()
{
    return GetOsClass(PlatformDisplayDevices());
}

VIDEODRIVER::VIDEODRIVER(DisplayDevices& devices) : m_devices(devices)
{
}

VIDEODRIVER::~VIDEODRIVER()
{
    unmap();
}

bool VIDEODRIVER::findMirrorDevice(MirrorDevice& found)
{
    // Walks device numbers from 0 until enumeration fails. The first device whose string matches
    // is taken, so any later match is not reached.
    for (DWORD number = 0;; ++number) {
        DISPLAY_DEVICEA device;
        std::memset(&device, 0, sizeof(device));
        device.cb = sizeof(device);
        if (!m_devices.EnumDisplayDevicesA(nullptr, number, &device, 0))
            return false;
        // Terminating the string at its last byte keeps strcmp inside the record.
        device.DeviceString[sizeof(device.DeviceString) - 1] = '\0';
        if (std::strcmp(device.DeviceString, MirrorDeviceString) == 0) {
            found = {number, device};
            return true;
        }
    }
}

void VIDEODRIVER::Activate(int x, int y, int width, int height, int bitsPerPixel)
{
    // Any earlier view is released first, so the pointers stay null unless this call maps the file
    // anew. Classes other than 5 and 6 map nothing.
    unmap();
    m_osClass = GetOsClass(m_devices);
    bool map = false;
    if (m_osClass == 5) {
        map = AttachWithRegistry(x, y, width, height, bitsPerPixel) && IsAttached();
    } else if (m_osClass == 6) {
        if (ChangeAttachment(true, x, y, width, height, bitsPerPixel))
            map = IsAttached() || (AttachWithRegistry(x, y, width, height, bitsPerPixel) && IsAttached());
    }
    if (!map)
        return;
    m_viewBase = MapFrameFile();
    if (m_viewBase == nullptr)
        return;
    m_changeArea = m_viewBase;
    m_frameBuffer = m_viewBase + FrameFileHeaderBytes;
}

void VIDEODRIVER::Deactivate()
{
    // The class is read again here rather than taken from Activate.
    m_osClass = GetOsClass(m_devices);
    if (m_osClass == 5)
        DetachWithRegistry();
    else if (m_osClass == 6)
        ChangeAttachment(false, 0, 0, 0, 0, 0);
    unmap();
}

void VIDEODRIVER::unmap()
{
    if (m_viewBase)
        UnmapViewOfFile(m_viewBase);
    m_viewBase = m_frameBuffer = m_changeArea = nullptr;
    m_mappedBytes = 0;
}

int VIDEODRIVER::EnableCursor()
{
    // Prepare is sent before show. The escape results are ignored, and 1 is returned in every
    // case.
    m_devices.ExtEscape(EscapeCursorPrepare);
    m_devices.ExtEscape(EscapeCursorShow);
    return 1;
}

int VIDEODRIVER::DisableCursor()
{
    m_devices.ExtEscape(EscapeCursorHide);
    return 1;
}

bool VIDEODRIVER::AttachWithRegistry(int x, int y, int width, int height, int bitsPerPixel)
{
    DEVMODEA mode = EmptyMode();
    const BOOL current = m_devices.EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode);
    mode.dmFields = AttachFields;
    // The current mode supplies the depth when bitsPerPixel is 0. For example, 0 on a 32-bit
    // desktop gives 32, while 24 is refused by UsableDepth.
    const DWORD depth = bitsPerPixel ? static_cast<DWORD>(bitsPerPixel) : mode.dmBitsPerPel;
    if (!UsableDepth(depth))
        return false;
    // Recorded before the device checks, so MapFrameFile compares against this mode even if this
    // call fails later.
    m_expectedFileSize = ExpectedFrameFileSize(depth, static_cast<DWORD>(width), static_cast<DWORD>(height));
    if (!current)
        return false;
    MirrorDevice mirror;
    if (!findMirrorDevice(mirror)) {
        std::printf("No '%s' found.\n", MirrorDeviceString);
        return false;
    }
    PrintDevice(mirror.number, mirror.device);

    // The attach value goes under the service key, in the subkey named after the device; that is
    // DEVICE0 when the device key has no \DEVICE part.
    const std::wstring subkey = Widened(MirrorDeviceSubkey(mirror.device.DeviceKey));
    if (!WriteAttachValue(std::wstring(ServiceKey) + L"\\" + subkey, 1))
        return false;

    NameMode(mode);
    mode.dmPelsWidth = static_cast<DWORD>(width);
    mode.dmPelsHeight = static_cast<DWORD>(height);
    mode.dmPosition = POINTL{x, y};
    mode.dmBitsPerPel = depth;

    const InputDesktopScope desktop;
    // The first change stores the mode in the registry and the second applies it now; both run on
    // the input desktop.
    if (m_devices.ChangeDisplaySettingsExA(mirror.device.DeviceName, &mode, CDS_UPDATEREGISTRY) !=
        DISP_CHANGE_SUCCESSFUL)
        return false;
    return m_devices.ChangeDisplaySettingsExA(mirror.device.DeviceName, &mode, 0) == DISP_CHANGE_SUCCESSFUL;
}

void VIDEODRIVER::DetachWithRegistry()
{
    DEVMODEA mode = EmptyMode();
    if (!m_devices.EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode))
        return;
    // Width, height and depth come from the current desktop mode, and the position is left out.
    mode.dmFields = DetachFields;
    MirrorDevice mirror;
    if (!findMirrorDevice(mirror)) {
        std::printf("No '%s' found.\n", MirrorDeviceString);
        return;
    }
    PrintDevice(mirror.number, mirror.device);

    const std::wstring subkey = Widened(MirrorDeviceSubkey(mirror.device.DeviceKey));
    if (!WriteAttachValue(std::wstring(ServiceKey) + L"\\" + subkey, 0))
        return;
    const std::string fromSystem = DeviceKeyFromSystem(mirror.device.DeviceKey);
    // Detaching also clears the value under the hardware profile's copy of the device key. A
    // device key without SYSTEM, or any registry failure, ends the call before the display
    // settings are touched.
    if (fromSystem.empty() || !WriteAttachValue(std::wstring(HardwareProfileKey) + L"\\" + Widened(fromSystem), 0))
        return;

    NameMode(mode);
    mode.dmBitsPerPel = 32;

    const InputDesktopScope desktop;
    m_devices.ChangeDisplaySettingsExA(mirror.device.DeviceName, &mode, CDS_UPDATEREGISTRY);
    m_devices.ChangeDisplaySettingsExA(mirror.device.DeviceName, &mode, 0);
}

bool VIDEODRIVER::ChangeAttachment(bool attach, int x, int y, int width, int height, int bitsPerPixel)
{
    DEVMODEA mode = EmptyMode();
    if (!m_devices.EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode))
        return false;
    bool primaryFound = false;
    for (DWORD number = 0;; ++number) {
        DISPLAY_DEVICEA device;
        std::memset(&device, 0, sizeof(device));
        device.cb = sizeof(device);
        if (!m_devices.EnumDisplayDevicesA(nullptr, number, &device, 0))
            break;
        if (device.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) {
            // The loop overwrites mode with the primary device's current settings, which supply
            // the default depth.
            m_devices.EnumDisplaySettingsA(device.DeviceName, ENUM_CURRENT_SETTINGS, &mode);
            primaryFound = true;
            break;
        }
    }
    const DWORD depth = bitsPerPixel ? static_cast<DWORD>(bitsPerPixel) : mode.dmBitsPerPel;
    if (!UsableDepth(depth))
        return false;
    m_expectedFileSize = ExpectedFrameFileSize(depth, static_cast<DWORD>(width), static_cast<DWORD>(height));
    MirrorDevice mirror;
    if (!primaryFound || !findMirrorDevice(mirror))
        return false;

    DEVMODEA record = EmptyMode();
    record.dmFields = AttachFields;
    NameMode(record);
    // A detach sends the record with width, height and position left at zero.
    if (attach) {
        record.dmPelsWidth = static_cast<DWORD>(width);
        record.dmPelsHeight = static_cast<DWORD>(height);
        record.dmPosition = POINTL{x, y};
    }

    const InputDesktopScope desktop;
    // ResetAll stores the record in the registry for all users, even if it is unchanged. The call
    // with no device and no mode then applies the stored settings.
    if (m_devices.ChangeDisplaySettingsExA(mirror.device.DeviceName, &record, ResetAll) != DISP_CHANGE_SUCCESSFUL)
        return false;
    return m_devices.ChangeDisplaySettingsExA(nullptr, nullptr, 0) == DISP_CHANGE_SUCCESSFUL;
}

bool VIDEODRIVER::IsAttached()
{
    MirrorDevice mirror;
    // The mirror device counts as attached when a display DC can be created on it.
    return findMirrorDevice(mirror) && m_devices.CanCreateDisplayDC(mirror.device.DeviceName);
}

BYTE* VIDEODRIVER::MapFrameFile()
{
    // Both files are opened read-write and shared, and only if they exist. The file and mapping
    // handles close on return, while the view stays valid until UnmapViewOfFile.
    UniqueHandle files[2];
    ULONGLONG sizes[2] = {};
    for (int i = 0; i < 2; ++i) {
        files[i].reset(CreateFileA(FrameFiles[i], GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                   nullptr, OPEN_EXISTING, 0, nullptr));
        if (files[i])
            sizes[i] = FileSize(files[i].get());
    }
    const FrameFileChoice choice =
        ChooseFrameFile(files[0].valid(), sizes[0], files[1].valid(), sizes[1], m_expectedFileSize);
    if (choice == FrameFileChoice::None)
        return nullptr;
    const int taken = choice == FrameFileChoice::First ? 0 : 1;
    const UniqueHandle mapping(CreateFileMappingA(files[taken].get(), nullptr, PAGE_READWRITE, 0, 0, nullptr));
    if (!mapping)
        return nullptr;
    auto* view = static_cast<BYTE*>(MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, 0));
    if (view)
        m_mappedBytes = sizes[taken];
    return view;
}
