#pragma once

#include "common/RegistryKey.h"
#include "common/UniqueHandle.h"
#include "device/CTavloVirtualVideoDevice.h"
#include "device/CTavloVirtualVideoDevicePin.h"
#include "tests/device/filter/DeviceGraph.h"

#include <gtest/gtest.h>

#include <atomic>

// The fade's clock in these tests.
struct SteppedClock {
    static std::atomic<DWORD> now;
    static DWORD WINAPI read() { return now; }
};

// A device filter created in this process on a clean stored configuration.
class DeviceTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        RegDeleteTreeW(HKEY_CURRENT_USER, DeviceRegistryKeyPath);
        storeSettings();
    }
    void TearDown() override
    {
        filter.Reset();
        RegDeleteTreeW(HKEY_CURRENT_USER, DeviceRegistryKeyPath);
    }

    // Stored values the next created filter loads.
    static void store(const wchar_t* name, DWORD value)
    {
        RegistryKey::create(HKEY_CURRENT_USER, DeviceRegistryKeyPath).writeDword(name, value);
    }
    virtual void storeSettings() {}

    void createDevice()
    {
        HRESULT hr = S_OK;
        CUnknown* object = CTavloVirtualVideoDevice::CreateInstance(nullptr, &hr);
        ASSERT_TRUE(object != nullptr);
        ASSERT_EQ(hr, S_OK);
        ASSERT_EQ(object->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(filter.GetAddressOf())),
                  S_OK);
        device = static_cast<CTavloVirtualVideoDevice*>(object);
        pin = device->Pin();
        pin->SetTimeSource(&SteppedClock::read);
    }

    ComScope com;
    ComPtr<IBaseFilter> filter;
    CTavloVirtualVideoDevice* device = nullptr;
    CTavloVirtualVideoDevicePin* pin = nullptr;
};

// Holds the broadcast mutex as the client does while the user broadcasts.
class Broadcasting
{
  public:
    Broadcasting();
    void stop() { m_mutex.reset(); }

  private:
    UniqueHandle m_mutex;
};
