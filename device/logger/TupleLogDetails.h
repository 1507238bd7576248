#pragma once

#include "device/logger/LogDetails.h"

namespace logger
{

// Two details joined by a tab.
class TupleLogDetails : public LogDetails
{
  public:
    TupleLogDetails(const LogDetails& first, const LogDetails& second) : m_first(first), m_second(second) {}
    std::string format() const override;

  private:
    const LogDetails& m_first;
    const LogDetails& m_second;
};

} // namespace logger
