#pragma once

#include <dshow.h>
#include <wrl/client.h>

#include <optional>
#include <string>
#include <vector>

// The device's name in the video input category.
inline constexpr const wchar_t* DeviceFriendlyName = L"Tavlo Virtual Video Device";

// One entry of the video input category as the system device enumerator lists it.
struct ListedDevice {
    std::wstring friendlyName;
    std::wstring clsid;
    std::optional<DWORD> merit; // from the registered filter data
    Microsoft::WRL::ComPtr<IMoniker> moniker;
};

// Every video input device the system device enumerator lists now.
std::vector<ListedDevice> ListVideoInputDevices();

// The listed device of that name created through its moniker, as a program
// that picks a camera does; null when it is not listed or cannot be created.
Microsoft::WRL::ComPtr<IBaseFilter> CreateListedDevice(const std::wstring& friendlyName = DeviceFriendlyName);
