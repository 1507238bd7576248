#pragma once

#include <string>

namespace logger
{

// Produces the prefix of a log line. Details live on the caller's stack for
// one log statement and refer to the caller's strings without owning them.
class LogDetails
{
  public:
    virtual ~LogDetails() = default;
    virtual std::string format() const = 0;
};

} // namespace logger
