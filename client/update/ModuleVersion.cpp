/*
 * Reads the product version from the fixed information in a module's version resource and compares
 * it with the version that an update description publishes.
 */
#include "client/update/ModuleVersion.h"

#include "client/update/UpdateVersion.h"

#include <windows.h>

#include <vector>

std::optional<std::string> installedProductVersion(const std::string& modulePath)
{
    std::string path = modulePath;
    if (path.empty()) {
        char own[MAX_PATH] = {};
        const DWORD length = GetModuleFileNameA(nullptr, own, MAX_PATH);
        // A length of MAX_PATH means the path was cut, so it is rejected rather than used.
        if (length == 0 || length >= MAX_PATH)
            return std::nullopt;
        path.assign(own, length);
    }
    DWORD handle = 0;
    // Zero means the file has no version resource or cannot be read.
    const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
    if (size == 0)
        return std::nullopt;
    std::vector<BYTE> block(size);
    if (!GetFileVersionInfoA(path.c_str(), 0, size, block.data()))
        return std::nullopt;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    // A lone backslash asks VerQueryValueA for the root block, which is the VS_FIXEDFILEINFO; the
    // call takes a non-const buffer, hence the array.
    char root[] = "\\";
    if (!VerQueryValueA(block.data(), root, reinterpret_cast<void**>(&fixed), &fixedSize) || fixed == nullptr ||
        fixedSize < sizeof(VS_FIXEDFILEINFO))
        return std::nullopt;
    // Each 32-bit half of the product version holds two 16-bit parts, high part first.
    return productVersionText(fixed->dwProductVersionMS, fixed->dwProductVersionLS);
}

bool isNewerVersionAvailable(const UpdateInfo& info, const std::string& modulePath)
{
    const auto installed = installedProductVersion(modulePath);
    // When no installed version can be read, the result is false, so no update is offered.
    return installed && isNewerVersion(*installed, info.version);
}
