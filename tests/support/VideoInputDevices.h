#pragma once

#include "common/DeviceContract.h"

#include <dshow.h>
#include <wrl/client.h>

#include <optional>
#include <string>
#include <vector>


// One entry of the video input category as the system device enumerator lists it.
struct ListedDevice {
    std::wstring friendlyName;
    std::wstring clsid;
    std::optional<DWORD> merit; // from the registered filter data
    Microsoft::WRL::ComPtr<IMoniker> moniker;
};

// Every video input device the system device enumerator lists now.
std::vector<ListedDevice> ListVideoInputDevices();

// The listed device of that name created through its moniker, found as the
// client finds it ("Description", else "FriendlyName"); null when it is not
// listed or cannot be created.
Microsoft::WRL::ComPtr<IBaseFilter> CreateListedDevice(const std::string& name = DeviceFriendlyNameA);
