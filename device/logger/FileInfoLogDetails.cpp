/*
 * Formats a source-position prefix, cutting the file path down to its part after the last
 * backslash.
 */
#include "device/logger/FileInfoLogDetails.h"

namespace logger
{

std::string baseName(const std::string& path)
{
    const std::string::size_type slash = path.rfind('\\');
    // Example: "dev\Log.cpp" gives "Log.cpp".
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FileInfoLogDetails::format() const
{
    return baseName(m_file) + " " + m_function + ":" + std::to_string(m_line);
}

} // namespace logger
