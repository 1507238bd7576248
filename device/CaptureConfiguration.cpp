/*
 * Keeps a device's capture settings in the current user's registry: each of the twelve values is
 * read or written under its own name through a freshly opened key. Defaults are filled in first,
 * so a missing value falls back, and loaded values are normalized before they replace the record.
 * Window handles travel as 32-bit values and frame rates become 100-ns frame durations. A separate
 * change counter next to the values is read and advanced with raw registry calls, so another
 * instance can see that a save happened.
 */
#include "device/CaptureConfiguration.h"

#include "common/RegistryKey.h"
#include "device/ResolutionTable.h"

#include <cstring>
#include <optional>

// Integer division of the 10000000 units in a second: 15 fps gives 666666, and the fallback for 0
// is 10000000 / 30 = 333333, which also keeps the divisor from being zero.
std::int64_t FrameDuration(DWORD framesPerSecond)
{
    if (framesPerSecond == 0)
        return 333333;
    return static_cast<std::int64_t>(10000000ull / static_cast<std::uint64_t>(framesPerSecond));
}

HWND WindowFromConfigurationValue(DWORD value)
{
    // Widening through LONG first makes a value with the top bit set, such as 0x80001234, become a
    // negative pointer-sized number rather than a zero-extended one.
    return reinterpret_cast<HWND>(static_cast<LONG_PTR>(static_cast<LONG>(value)));
}

DWORD ConfigurationValueFromWindow(HWND window)
{
    // Keeps only the low 32 bits, so a handle round-trips through WindowFromConfigurationValue
    // only when its upper bits are a sign extension of bit 31.
    return static_cast<DWORD>(reinterpret_cast<UINT_PTR>(window));
}

void NormalizeConfigurationValues(CaptureConfigurationValues& values)
{
    // A stale or zero handle fails IsWindow and is replaced by the desktop window, the same window
    // defaultValues uses.
    if (!IsWindow(WindowFromConfigurationValue(values.WindowShared)))
        values.WindowShared = ConfigurationValueFromWindow(GetDesktopWindow());
    // A row outside the table would leave the pin without a format.
    values.CaptureResolutionIndex =
        ClampResolutionIndex(values.CaptureResolutionIndex, static_cast<int>(BuildResolutionTable().size()));
}

namespace
{

CaptureConfigurationValues defaultValues()
{
    // Load reads each stored value over these, so a key holding only some values still yields a
    // complete record.
    CaptureConfigurationValues values = {};
    values.WindowShared = ConfigurationValueFromWindow(GetDesktopWindow());
    values.CaptureRect = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    values.CaptureType = CaptureType::EntireDesktop;
    values.ShowCursor = FALSE;
    values.HighlightCursor = FALSE;
    values.CaptureResolutionIndex = 1;
    values.CaptureFPS = 15;
    values.IsPromoUser = FALSE;
    values.CaptureOptimization = CaptureOptimization::BestPerformance;
    return values;
}

// One value as the device stores it: the key is opened (and created) for this
// value alone, and the value is taken raw into 4 bytes whatever its type.
template <typename T> T readValue(const std::wstring& keyPath, const wchar_t* name, T fallback)
{
    static_assert(sizeof(T) == 4, "configuration values are 32-bit");
    const RegistryKey key = RegistryKey::create(HKEY_CURRENT_USER, keyPath);
    const std::optional<std::vector<BYTE>> raw = key.readRaw(name, sizeof(T));
    // Whenever readRaw yields nothing, the default passed in is kept.
    if (!raw)
        return fallback;
    T value;
    // Copying the bytes lets T be a signed LONG, a BOOL or a DWORD read from the same 4 bytes.
    std::memcpy(&value, raw->data(), sizeof(T));
    return value;
}

template <typename T> void writeValue(const std::wstring& keyPath, const wchar_t* name, T value)
{
    static_assert(sizeof(T) == 4, "configuration values are 32-bit");
    const RegistryKey key = RegistryKey::create(HKEY_CURRENT_USER, keyPath);
    // Every type goes out as a DWORD, so a negative edge such as -1920 is stored as its
    // two's-complement pattern and readValue restores it by copying the bytes back.
    key.writeDword(name, static_cast<DWORD>(value));
}

} // namespace

CaptureConfiguration::CaptureConfiguration() : m_values(defaultValues()), m_keyPath(DeviceRegistryKeyPath)
{
}

HWND CaptureConfiguration::getWindowShared() const
{
    return WindowFromConfigurationValue(m_values.WindowShared);
}

void CaptureConfiguration::setWindowShared(HWND window)
{
    m_values.WindowShared = ConfigurationValueFromWindow(window);
}

bool CaptureConfiguration::Load()
{
    // The working copy replaces m_values only after NormalizeConfigurationValues, so after Load
    // the record holds no out-of-table index and no dead window from storage.
    const CaptureConfigurationValues defaults = defaultValues();
    CaptureConfigurationValues v = defaults;

    v.ShowCursor = readValue(m_keyPath, L"ShowCursor", defaults.ShowCursor);
    v.HighlightCursor = readValue(m_keyPath, L"HighlightCursor", defaults.HighlightCursor);
    v.CaptureType = readValue(m_keyPath, L"CaptureType", defaults.CaptureType);
    // Each edge defaults to the full-screen rectangle on its own, so a partly stored rectangle
    // mixes stored and default edges.
    RECT rect;
    rect.left = readValue(m_keyPath, L"CaptureRect.Left", defaults.CaptureRect.left);
    rect.top = readValue(m_keyPath, L"CaptureRect.Top", defaults.CaptureRect.top);
    rect.right = readValue(m_keyPath, L"CaptureRect.Right", defaults.CaptureRect.right);
    rect.bottom = readValue(m_keyPath, L"CaptureRect.Bottom", defaults.CaptureRect.bottom);
    v.CaptureRect = rect;
    v.WindowShared = readValue(m_keyPath, L"WindowShared", defaults.WindowShared);
    v.CaptureResolutionIndex = readValue(m_keyPath, L"CaptureResolutionIndex", defaults.CaptureResolutionIndex);
    v.CaptureFPS = readValue(m_keyPath, L"CaptureFPS", defaults.CaptureFPS);
    v.IsPromoUser = readValue(m_keyPath, L"IsPromoUser", defaults.IsPromoUser);
    v.CaptureOptimization = readValue(m_keyPath, L"CaptureOptimization", defaults.CaptureOptimization);
    NormalizeConfigurationValues(v);
    m_values = v;
    return true;
}

bool CaptureConfiguration::Save() const
{
    // Writes m_values as they stand, without normalizing them first.
    const CaptureConfigurationValues& v = m_values;
    writeValue(m_keyPath, L"ShowCursor", v.ShowCursor);
    writeValue(m_keyPath, L"HighlightCursor", v.HighlightCursor);
    writeValue(m_keyPath, L"CaptureType", v.CaptureType);
    writeValue(m_keyPath, L"CaptureRect.Left", v.CaptureRect.left);
    writeValue(m_keyPath, L"CaptureRect.Top", v.CaptureRect.top);
    writeValue(m_keyPath, L"CaptureRect.Right", v.CaptureRect.right);
    writeValue(m_keyPath, L"CaptureRect.Bottom", v.CaptureRect.bottom);
    writeValue(m_keyPath, L"WindowShared", v.WindowShared);
    writeValue(m_keyPath, L"CaptureResolutionIndex", v.CaptureResolutionIndex);
    writeValue(m_keyPath, L"CaptureFPS", v.CaptureFPS);
    writeValue(m_keyPath, L"IsPromoUser", v.IsPromoUser);
    writeValue(m_keyPath, L"CaptureOptimization", v.CaptureOptimization);
    return true;
}

DWORD ReadConfigurationChangeCount() noexcept
{
    HKEY key = nullptr;
    // Opens without creating, so a device that was never saved reports 0 instead of gaining a key.
    if (RegOpenKeyExW(HKEY_CURRENT_USER, DeviceRegistryKeyPath, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return 0;
    DWORD count = 0, size = sizeof(count);
    // A stored value shorter than 4 bytes fails the size check, and a longer one makes the query
    // fail; both read as 0.
    if (RegQueryValueExW(key, ConfigurationChangeCountValueName, nullptr, nullptr, reinterpret_cast<BYTE*>(&count), &size) !=
            ERROR_SUCCESS ||
        size != sizeof(count))
        count = 0;
    RegCloseKey(key);
    return count;
}

void AdvanceConfigurationChangeCount() noexcept
{
    HKEY key = nullptr;
    // Unlike the reader, this creates the key, so the first advance stores 1.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, DeviceRegistryKeyPath, 0, nullptr, 0,
                        KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return;
    DWORD count = 0, size = sizeof(count);
    if (RegQueryValueExW(key, ConfigurationChangeCountValueName, nullptr, nullptr, reinterpret_cast<BYTE*>(&count), &size) !=
            ERROR_SUCCESS ||
        size != sizeof(count))
        count = 0;
    // DWORD arithmetic wraps from 0xFFFFFFFF to 0, which still differs from the previous count.
    ++count;
    RegSetValueExW(key, ConfigurationChangeCountValueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&count), sizeof(count));
    RegCloseKey(key);
}
