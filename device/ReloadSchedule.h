#pragma once

#include <windows.h>

// When the configuration-update thread reloads. An announced save (a pulse of
// the change event, or a change count the thread has not seen) is reloaded at
// once when the previous reload lies more than 200 ms back, and otherwise as
// soon as those 200 ms have passed: a save is deferred, never dropped, and an
// instance reloads at most once per 200 ms. Times are timeGetTime
// milliseconds; the arithmetic wraps with them.
class ReloadSchedule
{
  public:
    static constexpr DWORD MinimumSpacingMs = 200;
    static constexpr DWORD WaitSliceMs = 50;

    // The thread starts counting its spacing at `start`, as if it had reloaded then.
    explicit ReloadSchedule(DWORD start) : m_last(start) {}

    void announce() { m_pending = true; }
    bool pending() const { return m_pending; }
    // A save is waiting and more than 200 ms have passed since the last reload.
    bool due(DWORD now) const;
    void reloaded(DWORD now);
    // How long to wait for the next announcement: one slice, or less when a
    // deferred reload falls due sooner.
    DWORD waitMs(DWORD now) const;

  private:
    DWORD m_last;
    bool m_pending = false;
};
