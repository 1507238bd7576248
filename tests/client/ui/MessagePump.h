#pragma once

#include <windows.h>

#include <objbase.h>

#include <functional>

// COM for one test on the UI thread (single-threaded apartment).
class ApartmentScope
{
  public:
    ApartmentScope() : m_hr(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ApartmentScope(const ApartmentScope&) = delete;
    ApartmentScope& operator=(const ApartmentScope&) = delete;
    ~ApartmentScope()
    {
        if (SUCCEEDED(m_hr))
            CoUninitialize();
    }
    HRESULT result() const { return m_hr; }

  private:
    HRESULT m_hr;
};

// Dispatches this thread's messages until the condition holds or the time is
// up; whether it holds. The time only ends a wait for something that never comes.
inline bool PumpUntil(const std::function<bool()>& condition, DWORD timeoutMs = 10000)
{
    const ULONGLONG end = GetTickCount64() + timeoutMs;
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (condition())
            return true;
        if (GetTickCount64() >= end)
            return false;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
}

// Dispatches this thread's messages for a while.
inline void PumpFor(DWORD ms)
{
    PumpUntil([] { return false; }, ms);
}
