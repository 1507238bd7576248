#pragma once

#include <string>

namespace logger
{

// Receives finished log lines (without a line break).
class LogSink
{
  public:
    virtual ~LogSink() = default;
    virtual void write(const std::string& line) = 0;
};

} // namespace logger
