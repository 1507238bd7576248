#pragma once

#include "common/CWinThread.h"
#include "common/DeviceContract.h"
#include "device/IConfigurationUpdateNotifier.h"

#include <windows.h>

// Waits for configuration-change pulses in 50 ms slices and tells its
// notifier, at most once every 200 ms: a save announced sooner is reloaded
// when the 200 ms have passed. A save whose pulse the thread did not see is
// noticed by the stored change count, which it reads at every slice.
class ConfigurationUpdateThread : public CWinThread
{
  public:
    // `seenChangeCount`: the change count read before the values the
    // notifier holds now were loaded.
    ConfigurationUpdateThread(IConfigurationUpdateNotifier* notifier, DWORD seenChangeCount)
        : m_notifier(notifier), m_seenChangeCount(seenChangeCount)
    {
    }
    ~ConfigurationUpdateThread() override = default;

    int stop() override;
    int run() override;

  private:
    volatile LONG m_run = 1;
    IConfigurationUpdateNotifier* m_notifier; // not owned
    DWORD m_seenChangeCount;
};
