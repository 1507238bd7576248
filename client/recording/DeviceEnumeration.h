#pragma once

#include <dshow.h>
#include <wrl/client.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

// An audio input as the system device enumerator lists it.
struct AudioDevice {
    std::string name; // system code page
    Microsoft::WRL::ComPtr<IMoniker> moniker;
};

// The device's name from its property bag: "Description" where the device
// has one, else "FriendlyName"; nothing when neither can be read.
std::optional<std::string> deviceName(IMoniker* moniker);

// The wave input device behind an audio input: the "WaveInID" of its
// property bag, else the wave input whose name its name begins with.
std::optional<UINT> waveInputDevice(IMoniker* moniker);

// Visits the devices of a category in the enumerator's order, skipping those
// whose name cannot be read, until the visitor returns true. The enumerator's
// result: S_FALSE for an empty category, a failure when it cannot be listed.
HRESULT enumerateDevices(REFCLSID category, const std::function<bool(const std::string&, IMoniker*)>& visit);

// Creates the first video input whose name (as `deviceName` reads it) is
// `wanted`, through its moniker. `seen`, when given, receives the names
// visited, up to and including the one found. S_OK with the filter; the
// binding's failure when it cannot be created; S_FALSE or the enumerator's
// failure when it is not listed.
HRESULT createVideoInputDevice(const std::string& wanted, Microsoft::WRL::ComPtr<IBaseFilter>& device,
                               std::vector<std::string>* seen = nullptr);

// Fills the list with every audio input whose name can be read, in the
// enumerator's order. True when the enumeration succeeded.
bool listAudioDevices(std::vector<AudioDevice>& devices);
