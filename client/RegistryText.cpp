/*
 * Turns raw registry bytes into a wide string, rejecting other value types, odd or too-short
 * sizes, and data lacking a final NUL.
 */
#include "client/RegistryText.h"

#include <cstring>

std::optional<std::wstring> registryText(DWORD type, const std::vector<BYTE>& data)
{
    if (type != REG_SZ && type != REG_EXPAND_SZ)
        return std::nullopt;
    if (data.size() < sizeof(wchar_t) || data.size() % sizeof(wchar_t) != 0)
        return std::nullopt;
    std::wstring text(data.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), data.data(), data.size());
    if (text.back() != L'\0')
        return std::nullopt;
    text.resize(text.find(L'\0'));
    return text;
}
