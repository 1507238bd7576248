#include "common/UniqueHandle.h"
#include "device/ConfigurationUpdateThread.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{

class CountingNotifier : public IConfigurationUpdateNotifier
{
  public:
    void OnUpdateConfiguration() override { ++calls; }
    std::atomic<int> calls{0};
};

// Save-and-pulse as an instance announces a saved configuration.
void pulse(HANDLE event)
{
    SetEvent(event);
    Sleep(10);
    ResetEvent(event);
}

class ConfigurationUpdateThreadTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        m_event.reset(CreateEventW(nullptr, TRUE, FALSE, ConfigurationChangedEventName));
        ASSERT_TRUE(m_event);
    }
    void startThread()
    {
        ASSERT_TRUE(m_thread.start());
        ASSERT_TRUE(m_thread.resume());
    }
    void TearDown() override
    {
        m_thread.stop();
        EXPECT_EQ(m_thread.wait(5000), static_cast<DWORD>(WAIT_OBJECT_0));
    }

    UniqueHandle m_event;
    CountingNotifier m_notifier;
    ConfigurationUpdateThread m_thread{&m_notifier};
};

TEST_F(ConfigurationUpdateThreadTest, OnePulseOneReloadAndPulsesCloserThan200msAreIgnored)
{
    startThread();
    // Pulses in the first 200 ms of the thread are ignored.
    Sleep(50);
    pulse(m_event.get());
    Sleep(100);
    EXPECT_EQ(m_notifier.calls, 0);

    Sleep(150);
    pulse(m_event.get());
    Sleep(100);
    EXPECT_EQ(m_notifier.calls, 1);

    // 100 ms after the reload: ignored.
    pulse(m_event.get());
    Sleep(100);
    EXPECT_EQ(m_notifier.calls, 1);

    Sleep(150);
    pulse(m_event.get());
    Sleep(100);
    EXPECT_EQ(m_notifier.calls, 2);
}

TEST_F(ConfigurationUpdateThreadTest, StopEndsTheThreadWithinItsWaitSlice)
{
    startThread();
    Sleep(30);
    EXPECT_EQ(m_thread.stop(), 1);
    EXPECT_EQ(m_thread.wait(2000), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD code = 1;
    ASSERT_TRUE(GetExitCodeThread(m_thread.threadHandle(), &code));
    EXPECT_EQ(code, 0u);
}

TEST(ConfigurationUpdateThread, WithoutTheEventTheThreadEndsAtOnce)
{
    CountingNotifier notifier;
    ConfigurationUpdateThread thread(&notifier);
    ASSERT_TRUE(thread.start());
    ASSERT_TRUE(thread.resume());
    ASSERT_EQ(thread.wait(5000), static_cast<DWORD>(WAIT_OBJECT_0));
    DWORD code = 0;
    ASSERT_TRUE(GetExitCodeThread(thread.threadHandle(), &code));
    EXPECT_EQ(code, static_cast<DWORD>(-1));
}

} // namespace
