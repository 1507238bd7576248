/*
 * Formats a SYSTEMTIME as date and time with zero-padded fields and supplies the current local
 * time for log lines.
 */
#include "device/logger/DateTimeLogDetails.h"

#include <iomanip>
#include <sstream>

namespace logger
{

std::string formatDateTime(const SYSTEMTIME& time, bool timeOnly)
{
    std::ostringstream out;
    out.fill('0');
    if (!timeOnly)
        out << time.wYear << '-' << std::setw(2) << time.wMonth << '-' << std::setw(2) << time.wDay << ", ";
    out << std::setw(2) << time.wHour << ':' << std::setw(2) << time.wMinute << ':' << std::setw(2) << time.wSecond
        << '.' << std::setw(3) << time.wMilliseconds;
    return out.str();
}

std::string DateTimeLogDetails::format() const
{
    SYSTEMTIME now;
    // Read anew on every call.
    GetLocalTime(&now);
    return formatDateTime(now, m_timeOnly);
}

} // namespace logger
