/*
 * Parses, formats and compares four-part product versions; isNewerVersion parses both texts and
 * relies on std::array's ordering, which compares major first, then minor, build and revision.
 */
#include "client/update/UpdateVersion.h"

std::optional<ProductVersion> parseProductVersion(const std::string& text)
{
    ProductVersion version{};
    size_t part = 0;
    size_t digits = 0;
    unsigned value = 0;
    for (const char ch : text) {
        if (ch == '.') {
            if (digits == 0 || part == 3)
                return std::nullopt;
            version[part++] = value;
            value = 0;
            digits = 0;
        } else if (ch >= '0' && ch <= '9') {
            value = value * 10 + static_cast<unsigned>(ch - '0');
            if (++digits > 5 || value > 0xFFFF)
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0 || part != 3)
        return std::nullopt;
    version[3] = value;
    return version;
}

std::string productVersionText(DWORD mostSignificant, DWORD leastSignificant)
{
    // HIWORD and LOWORD split each DWORD into its two 16-bit numbers.
    return std::to_string(HIWORD(mostSignificant)) + "." + std::to_string(LOWORD(mostSignificant)) + "." +
           std::to_string(HIWORD(leastSignificant)) + "." + std::to_string(LOWORD(leastSignificant));
}

bool isNewerVersion(const std::string& installed, const std::string& published)
{
    const auto have = parseProductVersion(installed);
    const auto offered = parseProductVersion(published);
    if (!have || !offered)
        return false;
    return *have < *offered;
}
