/*
 * Reads and writes the client's settings key under HKEY_CURRENT_USER directly through RegistryKey,
 * so tests can plant values of any type before a client runs and inspect the raw values after it
 * exits. read returns the type and bytes. readString and readDword accept only their own type and
 * size and give nothing for anything else.
 */
#include "ClientRegistry.h"

#include "client/AppSettings.h"
#include "common/RegistryKey.h"

#include <cstring>

namespace ClientRegistry
{

void deleteKey()
{
    // Removes the key together with its values and subkeys; the result is ignored, so a key that
    // is already absent is fine.
    RegDeleteTreeW(HKEY_CURRENT_USER, AppSettings::kKeyPath);
}

bool keyExists()
{
    return static_cast<bool>(RegistryKey::open(HKEY_CURRENT_USER, AppSettings::kKeyPath));
}

std::optional<Value> read(const std::wstring& name)
{
    const RegistryKey key = RegistryKey::open(HKEY_CURRENT_USER, AppSettings::kKeyPath);
    Value value;
    if (!key || !key.readAny(name, value.type, value.data))
        return std::nullopt;
    return value;
}

void write(const std::wstring& name, DWORD type, const void* data, DWORD size)
{
    // create opens the key or makes it, so a write works right after deleteKey.
    const RegistryKey key = RegistryKey::create(HKEY_CURRENT_USER, AppSettings::kKeyPath);
    key.write(name, type, data, size);
}

void writeString(const std::wstring& name, const std::wstring& text)
{
    // The size includes the NUL: "alice" is 6 × 2 = 12 bytes.
    write(name, REG_SZ, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

void writeDword(const std::wstring& name, DWORD value)
{
    write(name, REG_DWORD, &value, sizeof(value));
}

std::optional<std::wstring> readString(const std::wstring& name)
{
    auto value = read(name);
    if (!value || value->type != REG_SZ || value->data.size() < sizeof(wchar_t))
        return std::nullopt;
    // 12 bytes become 6 characters, and an odd trailing byte is dropped by the division. The last
    // character must be NUL and is removed, so text stored without a terminator yields nothing.
    std::wstring text(value->data.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), value->data.data(), text.size() * sizeof(wchar_t));
    if (text.back() != L'\0')
        return std::nullopt;
    text.pop_back();
    return text;
}

std::optional<DWORD> readDword(const std::wstring& name)
{
    auto value = read(name);
    if (!value || value->type != REG_DWORD || value->data.size() != sizeof(DWORD))
        return std::nullopt;
    DWORD result = 0;
    std::memcpy(&result, value->data.data(), sizeof(result));
    return result;
}

} // namespace ClientRegistry
