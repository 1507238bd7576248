#pragma once

#include <windows.h>

#include <array>
#include <optional>
#include <string>

// A product version as four numbers: major, minor, build, revision.
using ProductVersion = std::array<unsigned, 4>;

// "a.b.c.d": exactly four decimal numbers separated by dots, each fitting the
// 16-bit word a version resource holds; nothing for any other text.
std::optional<ProductVersion> parseProductVersion(const std::string& text);

// The text of a version resource's product version, for example "1.0.3.12".
std::string productVersionText(DWORD mostSignificant, DWORD leastSignificant);

// Whether the published version is newer than the installed one, compared
// number by number. A text on either side that is not a version offers nothing.
bool isNewerVersion(const std::string& installed, const std::string& published);
