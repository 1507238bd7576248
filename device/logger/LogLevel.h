#pragma once

#include <string>

namespace logger
{

// Plain integer levels; the values are fixed (Error 0, Debug 1), not sorted by severity.
enum LogLevel : int {
    Error = 0,
    Debug = 1,
    Warning = 2,
    Info = 3,
};

// The name printed into a line: "ERROR", "DEBUG", "WARNING", "INFO", or "UNKNOWN".
const std::string& levelName(int level);

} // namespace logger
