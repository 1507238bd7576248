/*
 * Implements FrameQueue as a ring buffer. m_first indexes the oldest waiting slot and m_count
 * counts the waiting frames, and every method reads or changes them under the one critical
 * section. push writes at (m_first + m_count) % size and sets the manual-reset event. pop waits on
 * that event outside the lock, then checks the state again under it, since close() also sets the
 * event.
 */
#include "client/recording/FrameQueue.h"

#include <algorithm>
#include <cstring>

namespace
{

// Holds the critical section for its scope, so every return path unlocks.
class Locked
{
  public:
    explicit Locked(CRITICAL_SECTION& lock) : m_lock(lock) { EnterCriticalSection(&m_lock); }
    ~Locked() { LeaveCriticalSection(&m_lock); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

  private:
    CRITICAL_SECTION& m_lock;
};

} // namespace

// A capacity of 0 is raised to 1, so the modulo in push and pop never divides by zero; the event
// is manual-reset and starts unset.
FrameQueue::FrameQueue(size_t capacity, size_t frameBytes)
    : m_ready(CreateEventW(nullptr, TRUE, FALSE, nullptr)), m_slots(capacity < 1 ? 1 : capacity),
      m_frameBytes(frameBytes)
{
    InitializeCriticalSection(&m_lock);
    for (Frame& slot : m_slots)
        slot.data.resize(frameBytes);
}

FrameQueue::~FrameQueue()
{
    if (m_ready)
        CloseHandle(m_ready);
    DeleteCriticalSection(&m_lock);
}

FrameQueue::Frame FrameQueue::emptyFrame() const
{
    Frame frame;
    frame.data.resize(m_frameBytes);
    return frame;
}

bool FrameQueue::push(const BYTE* data, size_t length, const REFERENCE_TIME* start, const REFERENCE_TIME* stop,
                      bool discontinuity)
{
    Locked lock(m_lock);
    bool kept = true;
    // When the queue is full, advancing m_first discards the oldest frame, and its slot is the one
    // written next. With capacity 4, m_first 2 and m_count 4, m_first becomes 3 and the new frame
    // goes to slot (3+3)%4 = 2.
    if (m_count == m_slots.size()) {
        m_first = (m_first + 1) % m_slots.size();
        --m_count;
        ++m_dropped;
        kept = false;
    }
    Frame& slot = m_slots[(m_first + m_count) % m_slots.size()];
    slot.length = std::min(length, m_frameBytes);
    if (slot.length > 0)
        std::memcpy(slot.data.data(), data, slot.length);
    slot.hasStart = start != nullptr;
    slot.start = start ? *start : 0;
    // A stop time given without a start time is not kept.
    slot.hasStop = start != nullptr && stop != nullptr;
    slot.stop = slot.hasStop ? *stop : 0;
    slot.discontinuity = discontinuity;
    ++m_count;
    SetEvent(m_ready);
    return kept;
}

bool FrameQueue::pop(Frame& frame, DWORD timeoutMs)
{
    // Waiting outside the lock lets push run meanwhile; the state may have been cleared or closed
    // by the time the lock is taken.
    if (WaitForSingleObject(m_ready, timeoutMs) != WAIT_OBJECT_0)
        return false;
    Locked lock(m_lock);
    if (m_closed || m_count == 0)
        return false;
    Frame& slot = m_slots[m_first];
    // The caller's buffer becomes the slot's: both have the frame size.
    if (frame.data.size() != m_frameBytes)
        frame.data.resize(m_frameBytes);
    // The swap leaves the caller's old buffer in the slot, so every slot keeps a buffer of frame
    // size for the next push.
    std::swap(frame.data, slot.data);
    frame.length = slot.length;
    frame.start = slot.start;
    frame.stop = slot.stop;
    frame.hasStart = slot.hasStart;
    frame.hasStop = slot.hasStop;
    frame.discontinuity = slot.discontinuity;
    m_first = (m_first + 1) % m_slots.size();
    if (--m_count == 0)
        ResetEvent(m_ready);
    m_inHand = true;
    return true;
}

void FrameQueue::done()
{
    Locked lock(m_lock);
    m_inHand = false;
}

void FrameQueue::clear()
{
    Locked lock(m_lock);
    m_first = 0;
    m_count = 0;
    // A closed queue keeps its event set, so a waiting pop keeps waking and returning false.
    if (!m_closed)
        ResetEvent(m_ready);
}

void FrameQueue::close()
{
    Locked lock(m_lock);
    m_closed = true;
    SetEvent(m_ready);
}

void FrameQueue::reopen()
{
    Locked lock(m_lock);
    m_closed = false;
    // The event stays set while frames still wait.
    if (m_count == 0)
        ResetEvent(m_ready);
}

size_t FrameQueue::waiting() const
{
    Locked lock(m_lock);
    return m_count;
}

size_t FrameQueue::pending() const
{
    Locked lock(m_lock);
    return m_count + (m_inHand ? 1 : 0);
}

uint64_t FrameQueue::dropped() const
{
    Locked lock(m_lock);
    return m_dropped;
}

void FrameQueue::resetCounts()
{
    Locked lock(m_lock);
    m_dropped = 0;
}
