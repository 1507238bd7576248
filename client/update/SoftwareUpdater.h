#pragma once

#include "client/update/UpdateNotifier.h"
#include "client/update/UpdateThread.h"

#include <windows.h>

#include <memory>
#include <string>

// Owns the update thread: checks for a newer version at the description URL
// every interval, from start until stop.
class SoftwareUpdater
{
  public:
    SoftwareUpdater() = default;
    SoftwareUpdater(const SoftwareUpdater&) = delete;
    SoftwareUpdater& operator=(const SoftwareUpdater&) = delete;
    // Stops a running updater.
    ~SoftwareUpdater();

    // Starts checking; an updater already running is stopped first. The
    // notifier is not owned, may be null and must outlive the updater.
    // False when the thread could not be started.
    bool start(const std::string& descriptionUrl, const std::string& modulePath, DWORD interval,
               UpdateNotifier* notifier);
    // How long stop waits for the thread before it leaves it to the
    // process's end.
    static constexpr DWORD kStopWaitMs = 10000;

    // Ends the thread (a pending question and a running download end
    // promptly) and waits for it, at most kStopWaitMs. Nothing happens when
    // none runs. False when the thread had to be left running.
    bool stop();
    bool running() const { return m_thread != nullptr; }

  private:
    std::unique_ptr<UpdateThread> m_thread;
    bool m_comInitialized = false;
};

// The full path of the library that the system's search finds under this
// name (loaded for the question and unloaded again); empty when none loads.
std::string findModulePath(const char* name);
