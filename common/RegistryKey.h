#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Owns an open registry key and closes it once.
class RegistryKey
{
  public:
    RegistryKey() = default;
    explicit RegistryKey(HKEY key) : m_key(key) {}
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    RegistryKey(RegistryKey&& other) noexcept;
    RegistryKey& operator=(RegistryKey&& other) noexcept;
    ~RegistryKey();

    // Opens the key, creating it when it is missing. Returns an empty key on failure.
    static RegistryKey create(HKEY parent, const std::wstring& path, REGSAM access = KEY_READ | KEY_WRITE);
    // Opens an existing key. Returns an empty key on failure.
    static RegistryKey open(HKEY parent, const std::wstring& path, REGSAM access = KEY_READ);

    HKEY get() const { return m_key; }
    explicit operator bool() const { return m_key != nullptr; }

    // Reads a value of any type into a buffer of exactly `size` bytes; nothing
    // when the value is missing or does not fit.
    std::optional<std::vector<BYTE>> readRaw(const std::wstring& name, DWORD size) const;
    // Reads a value's type and bytes, whatever their size.
    bool readAny(const std::wstring& name, DWORD& type, std::vector<BYTE>& data) const;
    bool writeDword(const std::wstring& name, DWORD value) const;
    bool write(const std::wstring& name, DWORD type, const void* data, DWORD size) const;

  private:
    HKEY m_key = nullptr;
};
