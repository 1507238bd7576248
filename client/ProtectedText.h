#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Texts kept on disk so that only the current user can read them back
// (the remembered password).
std::optional<std::vector<BYTE>> protectForCurrentUser(std::string_view text);
std::optional<std::string> unprotectForCurrentUser(const std::vector<BYTE>& blob);
