/*
 * Formats the calling thread's Windows id as a prefix, for example "ThreadID: 4321".
 */
#include "device/logger/ThreadLogDetails.h"

#include <windows.h>

namespace logger
{

std::string ThreadLogDetails::format() const
{
    return "ThreadID: " + std::to_string(GetCurrentThreadId());
}

} // namespace logger
