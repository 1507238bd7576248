#pragma once

#include <windows.h>

// What the virtual video device and the programs that use it agree on: the
// named objects, the registry key, the class ids and the pin properties. The
// device, the client and the tests all take these values from here.

// The device's name in the video input category.
extern const wchar_t DeviceFriendlyName[];
// The same name in the system code page, as the client lists devices.
extern const char DeviceFriendlyNameA[];
// Where every device instance stores its configuration, under HKEY_CURRENT_USER.
extern const wchar_t DeviceRegistryKeyPath[];
// The registry value next to the configuration that counts announced saves.
extern const wchar_t ConfigurationChangeCountValueName[];

// The named mutex the client holds while the user broadcasts.
extern const wchar_t BroadcastMutexName[];
// The manual-reset event an instance pulses after saving its configuration.
extern const wchar_t ConfigurationChangedEventName[];

// Class ids of the device filter and its property page.
extern "C" const CLSID CLSID_TavloVirtualVideoDevice;
extern "C" const CLSID CLSID_TavloVirtualVideoDeviceProperties;

// Custom properties of the pin in the AMPROPSETID_Pin set (4-byte values, set only).
enum TavloPinProperty : DWORD {
    PinPropertyBannerPermitted = 4096,
    PinPropertyPromoUser = 4097,
};
