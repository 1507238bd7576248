#include "device/ReloadSchedule.h"

bool ReloadSchedule::due(DWORD now) const
{
    // The comparison is strict: exactly 200 ms after a reload is not yet due.
    return m_pending && now - m_last > MinimumSpacingMs;
}

void ReloadSchedule::reloaded(DWORD now)
{
    m_pending = false;
    m_last = now;
}

DWORD ReloadSchedule::waitMs(DWORD now) const
{
    if (!m_pending)
        return WaitSliceMs;
    const DWORD elapsed = now - m_last;
    if (elapsed > MinimumSpacingMs)
        return 0;
    // The +1 ends the wait at the first millisecond where due holds. For example, 180 ms elapsed
    // gives a 21 ms wait, reaching 201 ms.
    const DWORD untilDue = MinimumSpacingMs + 1 - elapsed;
    return untilDue < WaitSliceMs ? untilDue : WaitSliceMs;
}
