#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace SYS
{

// "<Code:N>" for a code without a system text, otherwise "<Code:N> (text)"
// with only the text's first line. N is the code in unsigned decimal.
std::string formatErrorCodeText(DWORD code, const char* systemText);

// The same for the system's own text of the code (FormatMessage).
std::string errorCodeText(DWORD code);

} // namespace SYS
