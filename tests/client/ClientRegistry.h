#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

// The client's settings key as the tests see it: raw values, written and read
// without the client's code.
namespace ClientRegistry
{

struct Value {
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

void deleteKey();
bool keyExists();
std::optional<Value> read(const std::wstring& name);
void write(const std::wstring& name, DWORD type, const void* data, DWORD size);
// A REG_SZ value with its terminating NUL.
void writeString(const std::wstring& name, const std::wstring& text);
void writeDword(const std::wstring& name, DWORD value);
// The text of a REG_SZ value without its terminating NUL; nothing for another type.
std::optional<std::wstring> readString(const std::wstring& name);
std::optional<DWORD> readDword(const std::wstring& name);

} // namespace ClientRegistry
