#pragma once

#include <windows.h>

#include <string>

// The device module as built, registered into the test prefix with regsvr32
// for the owner's lifetime and unregistered the same way afterwards.
class DeviceRegistration
{
  public:
    DeviceRegistration();
    ~DeviceRegistration();
    DeviceRegistration(const DeviceRegistration&) = delete;
    DeviceRegistration& operator=(const DeviceRegistration&) = delete;

    // regsvr32's exit code of the registration.
    DWORD result() const { return m_result; }

    // The module's Windows path.
    static std::wstring ModulePath();
    // Runs regsvr32 silently on the module; its exit code, or -1 when it
    // could not be started or did not end in time.
    static DWORD Regsvr32(bool unregister);

  private:
    DWORD m_result;
};
