/*
 * Joins two prefixes with a tab, so details can nest into longer prefixes.
 */
#include "device/logger/TupleLogDetails.h"

namespace logger
{

std::string TupleLogDetails::format() const
{
    return m_first.format() + "\t" + m_second.format();
}

} // namespace logger
