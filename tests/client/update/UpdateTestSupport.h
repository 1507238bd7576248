#pragma once

// Helpers shared by the updater's tests against the reference web service.
#include "tests/client/ReferenceWebService.h"

#include <windows.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>

namespace UpdateTestSupport
{

inline std::string urlEncode(const std::string& text)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string result;
    for (const unsigned char ch : text) {
        if (isalnum(ch) || ch == '-' || ch == '_' || ch == '.' || ch == '~')
            result += static_cast<char>(ch);
        else {
            result += '%';
            result += hex[ch >> 4];
            result += hex[ch & 15];
        }
    }
    return result;
}

// A host path as this Wine process sees it.
inline std::string winePath(std::string hostPath)
{
    for (char& ch : hostPath)
        if (ch == '/')
            ch = '\\';
    return "Z:" + hostPath;
}

inline std::string tempFolder()
{
    char path[MAX_PATH + 1] = {};
    GetTempPathA(MAX_PATH, path);
    return path;
}

inline std::optional<std::string> readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

inline bool fileExists(const std::string& path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Requests the service logged whose path contains the text.
inline size_t requestCount(const std::string& pathPart)
{
    size_t count = 0;
    for (const auto& request : ReferenceWebService::requests())
        if (request.get("path").find(pathPart) != std::string::npos)
            ++count;
    return count;
}

// Polls until the condition holds or the time is up; the time only ends a
// wait for something that never comes.
inline bool waitFor(const std::function<bool()>& condition, DWORD milliseconds = 30000)
{
    const ULONGLONG end = GetTickCount64() + milliseconds;
    while (!condition()) {
        if (GetTickCount64() >= end)
            return condition();
        Sleep(20);
    }
    return true;
}

// An update description at the service: the query selects the published
// version and the installer's address; tag keeps a test's requests apart.
inline std::string descriptionUrl(const std::string& base, const std::string& tag, const std::string& query)
{
    return base + "/broadcast/update/update.xml?tag=" + tag + (query.empty() ? "" : "&" + query);
}

inline std::string installerUrl(const std::string& base, const std::string& name, const std::string& query = "")
{
    return base + "/download/" + name + (query.empty() ? "" : "?" + query);
}

} // namespace UpdateTestSupport
