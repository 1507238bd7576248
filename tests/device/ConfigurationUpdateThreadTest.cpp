#include "common/UniqueHandle.h"
#include "device/CaptureConfiguration.h"
#include "device/ConfigurationUpdateThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace
{

class CountingNotifier : public IConfigurationUpdateNotifier
{
  public:
    void OnUpdateConfiguration() override { ++calls; }
    std::atomic<int> calls{0};
};

void pulse(HANDLE event, DWORD ms = 10)
{
    SetEvent(event);
    Sleep(ms);
    ResetEvent(event);
}

// As an instance announces a saved configuration: the count moves, the event pulses.
void announceSave(HANDLE event)
{
    AdvanceConfigurationChangeCount();
    pulse(event);
}

// Longer than any deferral (200 ms) plus a slice, with room for a busy machine.
constexpr DWORD SettleMs = 600;

class ConfigurationUpdateThreadTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        RegDeleteTreeW(HKEY_CURRENT_USER, DeviceRegistryKeyPath);
        m_event.reset(CreateEventW(nullptr, TRUE, FALSE, ConfigurationChangedEventName));
        ASSERT_TRUE(m_event);
    }
    void startThread()
    {
        m_thread = std::make_unique<ConfigurationUpdateThread>(&m_notifier, ReadConfigurationChangeCount());
        ASSERT_TRUE(m_thread->start());
        ASSERT_TRUE(m_thread->resume());
    }
    void TearDown() override
    {
        if (m_thread) {
            m_thread->stop();
            EXPECT_EQ(m_thread->wait(5000), static_cast<DWORD>(WAIT_OBJECT_0));
        }
        RegDeleteTreeW(HKEY_CURRENT_USER, DeviceRegistryKeyPath);
    }
    // Waits (generously) until the notifier has been called `count` times.
    bool reloadsReach(int count)
    {
        for (int i = 0; i < 1000 && m_notifier.calls < count; ++i)
            Sleep(10);
        return m_notifier.calls >= count;
    }

    UniqueHandle m_event;
    CountingNotifier m_notifier;
    std::unique_ptr<ConfigurationUpdateThread> m_thread;
};

TEST_F(ConfigurationUpdateThreadTest, ASaveTooSoonAfterTheLastReloadIsReloadedLaterAndEachSaveOnce)
{
    startThread();
    // Within the first 200 ms of the thread: deferred, not dropped.
    announceSave(m_event.get());
    EXPECT_TRUE(reloadsReach(1));

    // A second save at once after that reload: deferred as well.
    announceSave(m_event.get());
    EXPECT_TRUE(reloadsReach(2));
    // The event stays set for the whole pulse, and the count moved once: one save, one reload.
    Sleep(SettleMs);
    EXPECT_EQ(m_notifier.calls, 2);

    // Long after the last reload: one more.
    announceSave(m_event.get());
    EXPECT_TRUE(reloadsReach(3));
    Sleep(SettleMs);
    EXPECT_EQ(m_notifier.calls, 3);
}

TEST_F(ConfigurationUpdateThreadTest, APulseAloneOrAMovedCountAloneIsReloaded)
{
    startThread();
    Sleep(SettleMs);
    EXPECT_EQ(m_notifier.calls, 0);
    // Held longer than the 10 ms of a save, so that a busy machine cannot make the thread miss it.
    pulse(m_event.get(), 100);
    EXPECT_TRUE(reloadsReach(1));
    // A save whose pulse this thread did not see (none here) still moved the count.
    AdvanceConfigurationChangeCount();
    EXPECT_TRUE(reloadsReach(2));
    Sleep(SettleMs);
    EXPECT_EQ(m_notifier.calls, 2);
}

TEST_F(ConfigurationUpdateThreadTest, StopEndsTheThreadWithinItsWaitSlice)
{
    startThread();
    Sleep(30);
    EXPECT_EQ(m_thread->stop(), 1);
    EXPECT_EQ(m_thread->wait(2000), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD code = 1;
    ASSERT_TRUE(GetExitCodeThread(m_thread->threadHandle(), &code));
    EXPECT_EQ(code, 0u);
}

TEST(ConfigurationUpdateThread, WithoutTheEventTheThreadEndsAtOnce)
{
    CountingNotifier notifier;
    ConfigurationUpdateThread thread(&notifier, 0);
    ASSERT_TRUE(thread.start());
    ASSERT_TRUE(thread.resume());
    ASSERT_EQ(thread.wait(5000), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread.threadHandle(), &code));
    EXPECT_EQ(code, static_cast<DWORD>(-1));
}

} // namespace
