#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

// The text of a registry string value as read (UTF-16 bytes): accepted only
// for REG_SZ or REG_EXPAND_SZ (not expanded) whose data ends with a
// terminating NUL; the text ends at its first NUL.
std::optional<std::wstring> registryText(DWORD type, const std::vector<BYTE>& data);
