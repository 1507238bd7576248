#pragma once

#include "device/logger/LogDetails.h"
#include "device/logger/LogLevel.h"
#include "device/logger/LogSink.h"

#include <boost/shared_ptr.hpp>

#include <map>
#include <string>

namespace logger
{

// Builds log lines and hands them to the sinks registered under their level.
class Logger
{
  public:
    Logger(bool printLevel, char separator);
    Logger(const Logger&) = delete;
    Logger& operator=(const Logger&) = delete;

    // The process's logger: debugger and "TavloBroadcast.log" sinks under every level.
    static Logger& instance();

    // Adds a sink after the sinks already registered under the same level.
    void addSink(int level, const boost::shared_ptr<LogSink>& sink);
    void log(int level, const LogDetails& details, const std::string& message);

  private:
    std::multimap<int, boost::shared_ptr<LogSink>> m_sinks;
    bool m_printLevel;
    char m_separator;
};

// The device's log statement: date and time, source position, thread, "DEBUG", message.
void logDebug(const std::string& file, const std::string& function, int line, const std::string& message);

} // namespace logger
