/*
 * Wraps a REFERENCE_TIME and converts it to and from milliseconds at 10,000 units each.
 */
#pragma once

#include <strmif.h>

// A reference or stream time in 100-ns units.
class CRefTime
{
  public:
    static constexpr LONGLONG UnitsPerMillisecond = 10000;

    REFERENCE_TIME m_time = 0;

    CRefTime() = default;
    CRefTime(REFERENCE_TIME time) : m_time(time) {}
    // LONG times a LONGLONG constant multiplies in 64 bits: 250 ms gives 2,500,000 units without
    // overflow.
    static CRefTime FromMilliseconds(LONG ms) { return CRefTime(ms * UnitsPerMillisecond); }

    operator REFERENCE_TIME() const { return m_time; }
    CRefTime& operator=(REFERENCE_TIME time)
    {
        m_time = time;
        return *this;
    }
    CRefTime& operator+=(const CRefTime& other)
    {
        m_time += other.m_time;
        return *this;
    }
    CRefTime& operator-=(const CRefTime& other)
    {
        m_time -= other.m_time;
        return *this;
    }
    // Integer division truncates toward zero: 15,999 units gives 1 ms.
    LONG Millisecs() const { return static_cast<LONG>(m_time / UnitsPerMillisecond); }
    REFERENCE_TIME GetUnits() const { return m_time; }
};
