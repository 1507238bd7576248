/*
 * Checks registryText against a table of value types and raw data. Only REG_SZ and REG_EXPAND_SZ
 * data of whole wchar_t units containing a NUL yields text. The text is cut at the first NUL, and
 * variables are left unexpanded. Every other type or shape gives nullopt.
 */
#include "client/RegistryText.h"

#include <gtest/gtest.h>

namespace
{

// Copies the string's units as bytes, including any NULs it was built with. So
// std::wstring(L"abc", 4) carries its terminator, while L"abc" converted implicitly does not.
std::vector<BYTE> bytes(const std::wstring& text)
{
    const auto* data = reinterpret_cast<const BYTE*>(text.data());
    return std::vector<BYTE>(data, data + text.size() * sizeof(wchar_t));
}

TEST(RegistryText, AcceptsOnlyTerminatedStringValues)
{
    const struct {
        const char* name;
        DWORD type;
        std::vector<BYTE> data;
        std::optional<std::wstring> text;
    } cases[] = {
        {"terminated", REG_SZ, bytes(std::wstring(L"abc", 4)), L"abc"},
        {"expandable, not expanded", REG_EXPAND_SZ, bytes(std::wstring(L"%TEMP%", 7)), L"%TEMP%"},
        {"empty string", REG_SZ, bytes(std::wstring(1, L'\0')), std::wstring()},
        {"ends at the first NUL", REG_SZ, bytes(std::wstring(L"a\0b", 4)), L"a"},
        {"no terminating NUL", REG_SZ, bytes(L"abc"), std::nullopt},
        {"no data", REG_SZ, {}, std::nullopt},
        {"odd size", REG_SZ, {'a', 0, 0}, std::nullopt},
        {"one byte", REG_SZ, {0}, std::nullopt},
        {"number", REG_DWORD, {1, 0, 0, 0}, std::nullopt},
        {"binary", REG_BINARY, bytes(std::wstring(L"abc", 4)), std::nullopt},
        {"multi-string", REG_MULTI_SZ, bytes(std::wstring(L"a\0\0", 3)), std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(registryText(c.type, c.data), c.text) << c.name;
}

} // namespace
