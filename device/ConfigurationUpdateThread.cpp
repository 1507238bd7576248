#include "device/ConfigurationUpdateThread.h"

#include "common/UniqueHandle.h"
#include "device/CaptureConfiguration.h"
#include "device/ReloadSchedule.h"

#include <mmsystem.h>

namespace
{
constexpr DWORD PulseFollowsCountMs = 50;
} // namespace

int ConfigurationUpdateThread::stop()
{
    InterlockedExchange(&m_run, 0);
    return 1;
}

int ConfigurationUpdateThread::run()
{
    const UniqueHandle changed(OpenEventW(SYNCHRONIZE, FALSE, ConfigurationChangedEventName));
    if (!changed)
        return -1;
    ReloadSchedule schedule(timeGetTime());
    bool inPulse = false;
    while (InterlockedCompareExchange(&m_run, 0, 0) != 0) {
        bool signalled = WaitForSingleObject(changed.get(), schedule.waitMs(timeGetTime())) == WAIT_OBJECT_0;
        // The event stays set for the whole pulse: one pulse announces one save.
        if (signalled && !inPulse)
            schedule.announce();
        if (ReadConfigurationChangeCount() != m_seenChangeCount) {
            schedule.announce();
            // A saving instance moves the count just before it sets the event:
            // the pulse that follows belongs to the same save.
            if (!signalled)
                signalled = WaitForSingleObject(changed.get(), PulseFollowsCountMs) == WAIT_OBJECT_0;
        }
        inPulse = signalled;

        if (schedule.due(timeGetTime())) {
            // Read before the values, so a save that lands during the reload moves it again.
            m_seenChangeCount = ReadConfigurationChangeCount();
            m_notifier->OnUpdateConfiguration();
            schedule.reloaded(timeGetTime());
        } else if (signalled) {
            // Sit out the rest of the pulse instead of spinning on the set event.
            Sleep(1);
        }
    }
    return 0;
}
