#pragma once

#include "device/logger/LogSink.h"

namespace logger
{

// Sends each line, with a line break, to the debugger output.
class DebugLogSink : public LogSink
{
  public:
    void write(const std::string& line) override;
};

} // namespace logger
