/*
 * Converts between the system code page, UTF-16 and UTF-8 with the Windows conversion calls; UTF-8
 * output goes through UTF-16 first.
 */
#include "client/TextConversion.h"

#include <windows.h>

namespace
{

std::wstring widen(UINT codePage, std::string_view text)
{
    if (text.empty())
        return {};
    // The size is passed explicitly, so the input needs no terminating NUL and none is counted.
    const int size = static_cast<int>(text.size());
    // A first call with no buffer returns the needed length, and the second fills a string of that
    // size. An empty input or a failed query gives an empty string.
    const int count = MultiByteToWideChar(codePage, 0, text.data(), size, nullptr, 0);
    if (count <= 0)
        return {};
    std::wstring result(static_cast<size_t>(count), L'\0');
    MultiByteToWideChar(codePage, 0, text.data(), size, result.data(), count);
    return result;
}

std::string narrow(UINT codePage, std::wstring_view text)
{
    if (text.empty())
        return {};
    const int size = static_cast<int>(text.size());
    const int count = WideCharToMultiByte(codePage, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
    if (count <= 0)
        return {};
    std::string result(static_cast<size_t>(count), '\0');
    WideCharToMultiByte(codePage, 0, text.data(), size, result.data(), count, nullptr, nullptr);
    return result;
}

} // namespace

std::wstring widenFromSystemCodePage(std::string_view text)
{
    return widen(CP_ACP, text);
}

std::string narrowToSystemCodePage(std::wstring_view text)
{
    return narrow(CP_ACP, text);
}

std::string systemCodePageToUtf8(std::string_view text)
{
    return narrow(CP_UTF8, widen(CP_ACP, text));
}
