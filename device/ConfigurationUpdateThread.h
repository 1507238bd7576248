#pragma once

#include "common/CWinThread.h"
#include "device/IConfigurationUpdateNotifier.h"

// Name of the manual-reset event that an instance pulses after saving its configuration.
extern const wchar_t* const ConfigurationChangedEventName;

// Waits for configuration-change pulses and tells its notifier, at most once
// every 200 ms, so that one save reloads every instance once.
class ConfigurationUpdateThread : public CWinThread
{
  public:
    explicit ConfigurationUpdateThread(IConfigurationUpdateNotifier* notifier) : m_notifier(notifier) {}
    ~ConfigurationUpdateThread() override = default;

    int stop() override;
    int run() override;

  private:
    volatile LONG m_run = 1;
    IConfigurationUpdateNotifier* m_notifier; // not owned
};
