/*
 * Paces a streaming pin's frames against the performance counter. NextPaceStep is a pure
 * calculation over counter ticks, and FramePacer applies it through a PaceClock, keeping the due
 * time between calls. streamStarted resets the schedule and raises the timer resolution;
 * streamStopped and the destructor lower it again.
 */
#include "device/FramePacer.h"

#include <mmsystem.h>

namespace
{

class SystemPaceClock : public PaceClock
{
  public:
    std::int64_t frequency() override
    {
        LARGE_INTEGER value;
        QueryPerformanceFrequency(&value);
        return value.QuadPart;
    }
    std::int64_t now() override
    {
        LARGE_INTEGER value;
        QueryPerformanceCounter(&value);
        return value.QuadPart;
    }
    void sleep(DWORD milliseconds) override { Sleep(milliseconds); }
};

// This clock is shared by every pacer built without a clock of its own.
SystemPaceClock systemClock;

} // namespace

PaceStep NextPaceStep(std::int64_t now, std::int64_t due, std::int64_t frequency, std::int64_t frameDuration)
{
    if (frequency <= 0 || frameDuration <= 0)
        return PaceStep{0, 0};
    // Ticks of one frame, in double precision: 100-ns units to counter ticks.
    const auto frameTicks =
        static_cast<std::int64_t>(static_cast<double>(frameDuration) * static_cast<double>(frequency) / 1e7);
    if (due == 0 || now - due > frameTicks)
        return PaceStep{0, now + frameTicks};
    if (now >= due)
        return PaceStep{0, due + frameTicks};
    const double waitMs = static_cast<double>(due - now) * 1000.0 / static_cast<double>(frequency);
    // Continuing the example, a due time 200000 ticks ahead gives 200000 * 1000 / 1e7 = 20 ms of
    // sleep. Fractions of a millisecond are dropped.
    return PaceStep{static_cast<DWORD>(waitMs), due + frameTicks};
}

FramePacer::FramePacer(PaceClock* clock) : m_clock(clock ? clock : &systemClock)
{
}

FramePacer::~FramePacer()
{
    // If the stream never reported a stop, the raised resolution is still released here.
    streamStopped();
}

void FramePacer::streamStarted()
{
    m_due = 0;
    if (!m_highResolution)
        m_highResolution = timeBeginPeriod(1) == TIMERR_NOERROR;
}

void FramePacer::streamStopped()
{
    if (m_highResolution) {
        timeEndPeriod(1);
        m_highResolution = false;
    }
}

void FramePacer::pace(std::int64_t frameDuration)
{
    const PaceStep step = NextPaceStep(m_clock->now(), m_due, m_clock->frequency(), frameDuration);
    if (step.sleepMilliseconds > 0)
        m_clock->sleep(step.sleepMilliseconds);
    m_due = step.nextDue;
}
