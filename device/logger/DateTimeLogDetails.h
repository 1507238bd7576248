#pragma once

#include "device/logger/LogDetails.h"

#include <windows.h>

namespace logger
{

// The local time at the moment of formatting: "2009-03-05, 09:07:05.042",
// or "09:07:05.042" when only the time is asked for.
class DateTimeLogDetails : public LogDetails
{
  public:
    explicit DateTimeLogDetails(bool timeOnly) : m_timeOnly(timeOnly) {}
    std::string format() const override;

  private:
    bool m_timeOnly;
};

std::string formatDateTime(const SYSTEMTIME& time, bool timeOnly);

} // namespace logger
