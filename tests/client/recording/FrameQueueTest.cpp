/*
 * Checks the bounded queue that carries sample bytes and times from a producer to a consumer. push
 * copies into a slot of fixed size, dropping the oldest frame when full; pop hands a frame into a
 * Frame the consumer holds, and done releases it. close wakes a waiting pop, while reopen and
 * clear reset the queue. Also checks how many frames the motion JPEG encoder queues for a given
 * rate and frame size.
 */
#include "client/recording/FrameQueue.h"
#include "client/recording/MotionJpegEncoder.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

// A frame of `size` bytes all of `value`, stamped value × 100 to value × 100 + 50.
void pushFrame(FrameQueue& queue, BYTE value, size_t size = 8)
{
    // Only value 1 is marked as a discontinuity; value 3, for example, is stamped 300 to 350.
    std::vector<BYTE> data(size, value);
    const REFERENCE_TIME start = value * 100, stop = value * 100 + 50;
    queue.push(data.data(), data.size(), &start, &stop, value == 1);
}

TEST(FrameQueue, AFullQueueDropsTheOldestFramesAndHandsOutTheRestInOrder)
{
    // Three slots of 8 bytes: pushing 1 to 5 drops 1 and 2, so 3 to 5 come out, none a
    // discontinuity since frame 1 was dropped.
    FrameQueue queue(3, 8);
    for (BYTE value = 1; value <= 5; ++value)
        pushFrame(queue, value);
    EXPECT_EQ(queue.dropped(), 2u);
    EXPECT_EQ(queue.waiting(), 3u);

    FrameQueue::Frame frame = queue.emptyFrame();
    for (BYTE value = 3; value <= 5; ++value) {
        ASSERT_TRUE(queue.pop(frame, 0));
        EXPECT_EQ(frame.length, 8u);
        EXPECT_EQ(frame.data[0], value);
        EXPECT_EQ(frame.data[7], value);
        EXPECT_TRUE(frame.hasStart && frame.hasStop);
        EXPECT_EQ(frame.start, value * 100);
        EXPECT_EQ(frame.stop, value * 100 + 50);
        EXPECT_FALSE(frame.discontinuity);
        // Each popped frame is released before the next pop.
        queue.done();
    }
    EXPECT_FALSE(queue.pop(frame, 0));
    EXPECT_EQ(queue.dropped(), 2u);
}

TEST(FrameQueue, FramesKeepTheirOwnBytesAcrossBufferSwapsAndNeverOverrunASlot)
{
    FrameQueue queue(2, 8);
    FrameQueue::Frame frame = queue.emptyFrame();
    // Many rounds: every slot's buffer passes through the consumer's hands.
    for (BYTE value = 1; value < 40; ++value) {
        // Every third frame is 20 bytes into 8-byte slots. The Frame's buffer stays 8 bytes as
        // buffers swap between slot and consumer, and pending counts the one popped but not yet
        // done.
        pushFrame(queue, value, value % 3 == 0 ? 20 : 8);
        ASSERT_TRUE(queue.pop(frame, 0));
        ASSERT_EQ(frame.data.size(), 8u);
        EXPECT_EQ(frame.length, 8u) << "a longer frame is cut to the format's size";
        EXPECT_EQ(std::memcmp(frame.data.data(), std::vector<BYTE>(8, value).data(), 8), 0);
        EXPECT_EQ(queue.pending(), 1u);
        queue.done();
        EXPECT_EQ(queue.pending(), 0u);
    }
    // A frame without times keeps none.
    BYTE bytes[4] = {9, 9, 9, 9};
    // A four-byte frame keeps length 4 in an 8-byte slot.
    queue.push(bytes, sizeof(bytes), nullptr, nullptr, false);
    ASSERT_TRUE(queue.pop(frame, 0));
    EXPECT_EQ(frame.length, 4u);
    EXPECT_FALSE(frame.hasStart);
    EXPECT_FALSE(frame.hasStop);
    EXPECT_EQ(queue.dropped(), 0u);
}

TEST(FrameQueue, CloseWakesAWaitingConsumerAndClearDropsWithoutCounting)
{
    FrameQueue queue(2, 4);
    struct Waiter {
        FrameQueue& queue;
        // Starts true, so false afterwards shows pop itself returned false.
        bool got = true;
        static DWORD WINAPI run(LPVOID parameter)
        {
            auto* waiter = static_cast<Waiter*>(parameter);
            FrameQueue::Frame frame = waiter->queue.emptyFrame();
            waiter->got = waiter->queue.pop(frame, INFINITE);
            return 0;
        }
    } waiter{queue};
    HANDLE thread = CreateThread(nullptr, 0, &Waiter::run, &waiter, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    // Gives the thread time to reach its wait; if close comes first, pop on a closed queue returns
    // false too, as checked below.
    Sleep(50);
    queue.close();
    // Without the close the waiter would wait for ever.
    EXPECT_EQ(WaitForSingleObject(thread, 30000), WAIT_OBJECT_0);
    CloseHandle(thread);
    EXPECT_FALSE(waiter.got);

    pushFrame(queue, 1, 4);
    FrameQueue::Frame frame = queue.emptyFrame();
    EXPECT_FALSE(queue.pop(frame, 0)) << "a closed queue hands out nothing";
    queue.reopen();
    // Empties the frame pushed while closed without counting it as dropped.
    queue.clear();
    EXPECT_EQ(queue.waiting(), 0u);
    EXPECT_EQ(queue.dropped(), 0u);
    EXPECT_FALSE(queue.pop(frame, 0));
    pushFrame(queue, 2, 4);
    ASSERT_TRUE(queue.pop(frame, 0));
    EXPECT_EQ(frame.data[0], 2);
}

TEST(FrameQueue, TheEncodersQueueHoldsHalfASecondWithinItsBounds)
{
    const struct {
        REFERENCE_TIME frameDuration;
        size_t frameBytes;
        size_t frames;
    } cases[] = {
        {333333, 320 * 240 * 4, 15},     // 30 fps
        {666667, 320 * 240 * 4, 7},      // 15 fps
        {10000000, 320 * 240 * 4, 4},    // 1 fps: never fewer than four
        {0, 320 * 240 * 4, 4},           // no rate
        {166667, 640 * 480 * 4, 16},     // 60 fps: never more than sixteen
        {166667, 1920 * 1080 * 4, 8},    // large frames: within the memory bound
        {333333, 100u * 1024 * 1024, 2}, // huge frames: still two
    };
    // frameDuration is in 100 ns units, so half a second at 333333 is 5000000 / 333333, about 15
    // frames. Counts are raised to at least 4 and cut to at most 16, and large frames lower the
    // count, down to 2.
    for (const auto& c : cases)
        EXPECT_EQ(MotionJpegEncoder::queuedFrames(c.frameDuration, c.frameBytes), c.frames)
            << c.frameDuration << " " << c.frameBytes;
}

} // namespace
