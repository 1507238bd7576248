/*
 * Wraps Win32 registry calls around one owned HKEY. The factories return an empty wrapper on any
 * failure, and every read or write on an empty wrapper fails without touching the registry. Moves
 * hand the handle over and leave the source empty, so only one wrapper closes it.
 */
#include "common/RegistryKey.h"

#include <utility>

RegistryKey::RegistryKey(RegistryKey&& other) noexcept : m_key(std::exchange(other.m_key, nullptr))
{
}

// Closes the handle it held before taking the other's; a self-move changes nothing.
RegistryKey& RegistryKey::operator=(RegistryKey&& other) noexcept
{
    if (this != &other) {
        if (m_key)
            RegCloseKey(m_key);
        m_key = std::exchange(other.m_key, nullptr);
    }
    return *this;
}

RegistryKey::~RegistryKey()
{
    if (m_key)
        RegCloseKey(m_key);
}

RegistryKey RegistryKey::create(HKEY parent, const std::wstring& path, REGSAM access)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return RegistryKey();
    return RegistryKey(key);
}

RegistryKey RegistryKey::open(HKEY parent, const std::wstring& path, REGSAM access)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(parent, path.c_str(), 0, access, &key) != ERROR_SUCCESS)
        return RegistryKey();
    return RegistryKey(key);
}

std::optional<std::vector<BYTE>> RegistryKey::readRaw(const std::wstring& name, DWORD size) const
{
    if (!m_key)
        return std::nullopt;
    // The buffer stays zero-filled past a stored value shorter than size, so a 4-byte value read
    // with size 8 yields its four bytes, then four zeros; a longer value fails with more-data and
    // gives nothing.
    std::vector<BYTE> buffer(size, 0);
    DWORD got = size;
    if (RegQueryValueExW(m_key, name.c_str(), nullptr, nullptr, buffer.data(), &got) != ERROR_SUCCESS)
        return std::nullopt;
    return buffer;
}

bool RegistryKey::readAny(const std::wstring& name, DWORD& type, std::vector<BYTE>& data) const
{
    if (!m_key)
        return false;
    // The first call learns the type and size; the second fills the bytes.
    DWORD size = 0;
    if (RegQueryValueExW(m_key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return false;
    data.assign(size, 0);
    if (size == 0)
        return true;
    if (RegQueryValueExW(m_key, name.c_str(), nullptr, &type, data.data(), &size) != ERROR_SUCCESS)
        return false;
    // The second call reports the bytes it wrote, which can be fewer if the value shrank between
    // the two calls.
    data.resize(size);
    return true;
}

bool RegistryKey::writeDword(const std::wstring& name, DWORD value) const
{
    return write(name, REG_DWORD, &value, sizeof(value));
}

bool RegistryKey::write(const std::wstring& name, DWORD type, const void* data, DWORD size) const
{
    if (!m_key)
        return false;
    return RegSetValueExW(m_key, name.c_str(), 0, type, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
}
