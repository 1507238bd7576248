#include "device/ConfigurationUpdateThread.h"

#include "common/UniqueHandle.h"

#include <mmsystem.h>

const wchar_t* const ConfigurationChangedEventName = L"D0A7BBFB-0B51-440d-8935-C4B24FE70D66";

namespace
{
constexpr DWORD WaitSliceMs = 50;
constexpr DWORD MinimumSpacingMs = 200;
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
    DWORD last = timeGetTime();
    while (InterlockedCompareExchange(&m_run, 0, 0) != 0) {
        if (WaitForSingleObject(changed.get(), WaitSliceMs) == WAIT_OBJECT_0 &&
            timeGetTime() - last > MinimumSpacingMs) {
            m_notifier->OnUpdateConfiguration();
            last = timeGetTime();
        }
    }
    return 0;
}
