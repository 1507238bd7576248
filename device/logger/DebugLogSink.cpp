/*
 * Appends a line break and hands the line to OutputDebugStringA.
 */
#include "device/logger/DebugLogSink.h"

#include <windows.h>

namespace logger
{

void DebugLogSink::write(const std::string& line)
{
    OutputDebugStringA((line + "\n").c_str());
}

} // namespace logger
