#pragma once

#include <windows.h>

#include <strmif.h>

#include <cstdint>
#include <vector>

// A bounded queue of video frames from the streaming thread that takes them
// to the worker that encodes them. Its slots are made once for the format;
// a frame is copied in and handed out by swapping buffers, so nothing is
// allocated per frame. When the queue is full the oldest waiting frame is
// dropped and counted: the newest picture of the screen is worth more than
// an old one, and the writer keeps the timeline by the frames' times.
class FrameQueue
{
  public:
    struct Frame {
        std::vector<BYTE> data; // frameBytes long; `length` of them used
        size_t length = 0;
        REFERENCE_TIME start = 0;
        REFERENCE_TIME stop = 0;
        bool hasStart = false;
        bool hasStop = false;
        bool discontinuity = false;
    };

    FrameQueue(size_t capacity, size_t frameBytes);
    FrameQueue(const FrameQueue&) = delete;
    FrameQueue& operator=(const FrameQueue&) = delete;
    ~FrameQueue();

    // A frame to hand to pop(): a buffer of the queue's frame size.
    Frame emptyFrame() const;

    // Copies the frame in (at most the frame size); false when it took the
    // place of the oldest waiting frame, which is then counted as dropped.
    bool push(const BYTE* data, size_t length, const REFERENCE_TIME* start, const REFERENCE_TIME* stop,
              bool discontinuity);
    // Waits up to `timeoutMs` for the oldest frame and swaps it into `frame`
    // (made by emptyFrame()). False when none came or the queue is closed.
    // The frame counts as pending until done() (one consumer).
    bool pop(Frame& frame, DWORD timeoutMs);
    void done();
    // Drops the waiting frames without counting them (a flush or a new run).
    void clear();
    // Wakes a waiting pop(); until reopen() no frame is handed out.
    void close();
    void reopen();

    size_t waiting() const;
    // Frames waiting or taken and not yet done.
    size_t pending() const;
    uint64_t dropped() const;
    void resetCounts();

  private:
    mutable CRITICAL_SECTION m_lock;
    HANDLE m_ready; // manual-reset: set while a frame waits or the queue is closed
    std::vector<Frame> m_slots;
    size_t m_frameBytes;
    size_t m_first = 0;
    size_t m_count = 0;
    bool m_closed = false;
    bool m_inHand = false;
    uint64_t m_dropped = 0;
};
