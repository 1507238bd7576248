#include "client/update/SoftwareUpdater.h"

#include <objbase.h>

SoftwareUpdater::~SoftwareUpdater()
{
    stop();
}

bool SoftwareUpdater::start(const std::string& descriptionUrl, const std::string& modulePath, DWORD interval,
                            UpdateNotifier* notifier)
{
    stop();
    m_comInitialized = SUCCEEDED(CoInitialize(nullptr));
    m_thread = std::make_unique<UpdateThread>(descriptionUrl, modulePath, interval, notifier);
    if (!m_thread->start()) {
        stop();
        return false;
    }
    if (!m_thread->resume()) {
        // The thread never ran a line of its body: ending it leaves nothing half done.
        TerminateThread(m_thread->threadHandle(), 0);
        stop();
        return false;
    }
    return true;
}

bool SoftwareUpdater::stop()
{
    bool ended = true;
    if (m_thread) {
        m_thread->stop();
        // A pending question and a live download end at once. A read that the
        // network stack never returns from cannot be interrupted: the thread
        // is then left to the end of the process rather than hang the exit;
        // its object stays allocated so that it never runs on freed memory.
        ended = m_thread->wait(kStopWaitMs) == WAIT_OBJECT_0;
        if (ended)
            m_thread.reset();
        else
            static_cast<void>(m_thread.release());
    }
    if (m_comInitialized) {
        CoUninitialize();
        m_comInitialized = false;
    }
    return ended;
}

std::string findModulePath(const char* name)
{
    HMODULE module = LoadLibraryA(name);
    if (module == nullptr)
        return {};
    char path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameA(module, path, MAX_PATH);
    FreeLibrary(module);
    if (length == 0 || length >= MAX_PATH)
        return {};
    return std::string(path, length);
}
