#include "device/logger/Logger.h"

#include "device/logger/DateTimeLogDetails.h"
#include "device/logger/DebugLogSink.h"
#include "device/logger/FileInfoLogDetails.h"
#include "device/logger/FileLogSink.h"
#include "device/logger/ThreadLogDetails.h"
#include "device/logger/TupleLogDetails.h"

#include <sstream>

namespace logger
{

Logger::Logger(bool printLevel, char separator) : m_printLevel(printLevel), m_separator(separator)
{
}

namespace
{

// The process's logger: the debugger first, then the log file in the current
// directory, under each of the four levels.
class ProcessLogger : public Logger
{
  public:
    ProcessLogger() : Logger(true, '\t')
    {
        const boost::shared_ptr<LogSink> debug(new DebugLogSink());
        const boost::shared_ptr<LogSink> file(new FileLogSink("TavloBroadcast.log", static_cast<std::uint32_t>(-1)));
        for (const auto& sink : {debug, file})
            for (int level : {Debug, Info, Error, Warning})
                addSink(level, sink);
    }
};

} // namespace

Logger& Logger::instance()
{
    // A function-local static is constructed exactly once, also when two
    // threads make their first log statement at the same moment.
    static ProcessLogger theLogger;
    return theLogger;
}

void Logger::addSink(int level, const boost::shared_ptr<LogSink>& sink)
{
    m_sinks.insert(m_sinks.upper_bound(level), {level, sink});
}

void Logger::log(int level, const LogDetails& details, const std::string& message)
{
    if (m_sinks.empty())
        return;
    const auto range = m_sinks.equal_range(level);
    if (range.first == range.second)
        return;

    std::ostringstream out;
    out << details.format() << m_separator;
    if (m_printLevel)
        out << levelName(level) << m_separator;
    out << message;
    const std::string line = out.str();
    for (auto it = range.first; it != range.second; ++it)
        it->second->write(line);
}

void logDebug(const std::string& file, const std::string& function, int line, const std::string& message)
{
    ThreadLogDetails thread;
    FileInfoLogDetails position(file, function, line);
    TupleLogDetails positionAndThread(position, thread);
    DateTimeLogDetails dateTime(false);
    TupleLogDetails all(dateTime, positionAndThread);
    Logger::instance().log(Debug, all, message);
}

} // namespace logger
