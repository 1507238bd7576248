#pragma once

#include <string>
#include <string_view>

// Conversions at the edges of the client: its strings are narrow in the
// system code page; the registry and COM speak UTF-16, the web form UTF-8.
std::wstring widenFromSystemCodePage(std::string_view text);
std::string narrowToSystemCodePage(std::wstring_view text);
std::string systemCodePageToUtf8(std::string_view text);
