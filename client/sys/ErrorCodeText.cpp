/*
 * Turns a Windows error code into a one-line text, adding the system's own message when
 * FormatMessage has one.
 */
#include "client/sys/ErrorCodeText.h"

namespace SYS
{

std::string formatErrorCodeText(DWORD code, const char* systemText)
{
    std::string result = "<Code:" + std::to_string(static_cast<unsigned long>(code)) + ">";
    if (systemText == nullptr)
        return result;
    std::string_view text(systemText);
    // System texts end with CR LF; some span several lines.
    text = text.substr(0, text.find_first_of("\r\n"));
    result += " (";
    result += text;
    result += ")";
    return result;
}

std::string errorCodeText(DWORD code)
{
    char* text = nullptr;
    const DWORD length =
        FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    if (length == 0 || text == nullptr)
        return formatErrorCodeText(code, nullptr);
    std::string result;
    // The buffer comes from FormatMessage's own allocation, so LocalFree releases it on both the
    // normal path and the throwing one.
    try {
        result = formatErrorCodeText(code, text);
    } catch (...) {
        LocalFree(text);
        throw;
    }
    LocalFree(text);
    return result;
}

} // namespace SYS
