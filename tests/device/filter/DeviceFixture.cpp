#include "tests/device/filter/DeviceFixture.h"

#include "device/baseclasses/CFactoryTemplate.h"

std::atomic<DWORD> SteppedClock::now{0};

Broadcasting::Broadcasting() : m_mutex(CreateMutexW(nullptr, TRUE, BroadcastMutexName))
{
}

// This program serves no COM classes of its own.
CFactoryTemplate g_Templates[1] = {};
int g_cTemplates = 0;
