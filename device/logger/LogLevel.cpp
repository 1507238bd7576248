/*
 * Maps the integer log levels to the names printed in log lines.
 */
#include "device/logger/LogLevel.h"

namespace logger
{

// The names are function-local statics, so the returned references outlive each call; any value
// outside 0 to 3 gives UNKNOWN.
const std::string& levelName(int level)
{
    static const std::string error("ERROR");
    static const std::string debug("DEBUG");
    static const std::string warning("WARNING");
    static const std::string info("INFO");
    static const std::string unknown("UNKNOWN");
    switch (level) {
    case Error:
        return error;
    case Debug:
        return debug;
    case Warning:
        return warning;
    case Info:
        return info;
    default:
        return unknown;
    }
}

} // namespace logger
