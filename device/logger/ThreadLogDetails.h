#pragma once

#include "device/logger/LogDetails.h"

namespace logger
{

// "ThreadID: " and the calling thread's id.
class ThreadLogDetails : public LogDetails
{
  public:
    std::string format() const override;
};

} // namespace logger
