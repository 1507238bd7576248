#pragma once

#include <windows.h>

#include <cstdint>

// The clock the pacer reads and sleeps on: the performance counter and Sleep,
// unless a test steps it.
class PaceClock
{
  public:
    virtual ~PaceClock() = default;
    virtual std::int64_t frequency() = 0;
    virtual std::int64_t now() = 0;
    virtual void sleep(DWORD milliseconds) = 0;
};

// One pacing step on a schedule: how long to sleep before this frame and when
// the next one is due. Each frame is due one frame duration (100-ns units)
// after the previous due time, so a sleep that overshoots shortens the next
// wait instead of adding up. A stream that fell more than one frame behind
// (or has no schedule yet, due 0) starts afresh from now without sleeping.
struct PaceStep {
    DWORD sleepMilliseconds;
    std::int64_t nextDue; // in counter ticks
};
PaceStep NextPaceStep(std::int64_t now, std::int64_t due, std::int64_t frequency, std::int64_t frameDuration);

// Paces one pin's frames to its frame rate. While the stream runs the pacer
// asks for 1 ms timer resolution, so that sleeps are not rounded up to the
// system's default tick (15.6 ms on Windows).
class FramePacer
{
  public:
    explicit FramePacer(PaceClock* clock = nullptr);
    FramePacer(const FramePacer&) = delete;
    FramePacer& operator=(const FramePacer&) = delete;
    ~FramePacer();

    // The stream starts and ends (paired, on the streaming thread): the timer
    // resolution is raised in between, and each start begins a new schedule.
    void streamStarted();
    void streamStopped();

    // Waits until the next frame of `frameDuration` is due.
    void pace(std::int64_t frameDuration);

  private:
    PaceClock* m_clock;
    std::int64_t m_due = 0;
    bool m_highResolution = false;
};
