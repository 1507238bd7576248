/*
 * Walks DirectShow device categories through the system device enumerator and reads each device's
 * name from its moniker's property bag, converted to the system code page. enumerateDevices is the
 * shared loop. createVideoInputDevice passes it a visitor that stops at the matching video name
 * and binds that device. listAudioDevices passes one that collects every audio moniker.
 * waveInputDevice maps an audio moniker to a waveIn device index, by its WaveInID or else by a
 * name prefix.
 */
#include "client/recording/DeviceEnumeration.h"

#include "client/TextConversion.h"

#include <mmsystem.h>

using Microsoft::WRL::ComPtr;

namespace
{

// Returns nothing when the read fails, the value is not a BSTR, or the BSTR is null; VariantClear
// runs on every path so a read BSTR is freed.
std::optional<std::string> bagText(IPropertyBag* bag, const wchar_t* name)
{
    VARIANT value;
    VariantInit(&value);
    std::optional<std::string> text;
    if (SUCCEEDED(bag->Read(name, &value, nullptr)) && value.vt == VT_BSTR && value.bstrVal != nullptr)
        text = narrowToSystemCodePage(std::wstring_view(value.bstrVal, SysStringLen(value.bstrVal)));
    VariantClear(&value);
    return text;
}

} // namespace

std::optional<std::string> deviceName(IMoniker* moniker)
{
    if (moniker == nullptr)
        return std::nullopt;
    ComPtr<IPropertyBag> bag;
    if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_PPV_ARGS(&bag))) || !bag)
        return std::nullopt;
    if (std::optional<std::string> description = bagText(bag.Get(), L"Description"))
        return description;
    return bagText(bag.Get(), L"FriendlyName");
}

std::optional<UINT> waveInputDevice(IMoniker* moniker)
{
    if (moniker == nullptr)
        return std::nullopt;
    ComPtr<IPropertyBag> bag;
    if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_PPV_ARGS(&bag))) || !bag)
        return std::nullopt;
    VARIANT value;
    VariantInit(&value);
    // VariantChangeType converts in place, so an ID stored as another integer type still reads;
    // the ID must also lie below the current waveIn device count.
    if (SUCCEEDED(bag->Read(L"WaveInID", &value, nullptr)) && SUCCEEDED(VariantChangeType(&value, &value, 0, VT_I4)) &&
        value.lVal >= 0 && static_cast<UINT>(value.lVal) < waveInGetNumDevs())
        return static_cast<UINT>(value.lVal);
    VariantClear(&value);
    // Wave input names are cut to 31 characters.
    const std::optional<std::string> name = deviceName(moniker);
    const UINT count = waveInGetNumDevs();
    // The loop runs only when a name was read. rfind(caps.szPname, 0) == 0 tests that the name
    // starts with the wave device's name, so a 40-character name matches a device listing its
    // first 31 characters. The first nonempty match wins.
    for (UINT device = 0; name && device < count; ++device) {
        WAVEINCAPSA caps = {};
        if (waveInGetDevCapsA(device, &caps, sizeof(caps)) == MMSYSERR_NOERROR && caps.szPname[0] != '\0' &&
            name->rfind(caps.szPname, 0) == 0)
            return device;
    }
    return std::nullopt;
}

HRESULT enumerateDevices(REFCLSID category, const std::function<bool(const std::string&, IMoniker*)>& visit)
{
    ComPtr<ICreateDevEnum> enumerator;
    HRESULT hr = CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&enumerator));
    if (FAILED(hr))
        return hr;
    ComPtr<IEnumMoniker> monikers;
    hr = enumerator->CreateClassEnumerator(category, &monikers, 0);
    // CreateClassEnumerator returns S_FALSE, with no enumerator, for an empty category; that is
    // passed on as S_FALSE rather than as success.
    if (hr != S_OK || !monikers)
        return FAILED(hr) ? hr : S_FALSE;
    ComPtr<IMoniker> moniker;
    // ReleaseAndGetAddressOf drops the previous moniker before Next fills the pointer again, so
    // only one moniker reference is held per pass.
    while (monikers->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        const std::optional<std::string> name = deviceName(moniker.Get());
        if (name && visit(*name, moniker.Get()))
            break;
    }
    return S_OK;
}

HRESULT createVideoInputDevice(const std::string& wanted, ComPtr<IBaseFilter>& device, std::vector<std::string>* seen)
{
    device.Reset();
    HRESULT bound = E_FAIL;
    bool found = false;
    const HRESULT listed = enumerateDevices(CLSID_VideoInputDeviceCategory, [&](const std::string& name, IMoniker* moniker) {
        if (seen)
            seen->push_back(name);
        if (name != wanted)
            return false;
        found = true;
        // The device is bound inside the visitor while its moniker is at hand; `bound` keeps the
        // binding's result for the return after enumeration.
        bound = moniker->BindToObject(nullptr, nullptr, IID_PPV_ARGS(device.ReleaseAndGetAddressOf()));
        return true;
    });
    if (found)
        return bound;
    // When nothing matched, this is the enumerator's failure, or S_FALSE both for an empty
    // category and for names that did not match.
    return FAILED(listed) ? listed : S_FALSE;
}

bool listAudioDevices(std::vector<AudioDevice>& devices)
{
    devices.clear();
    const HRESULT hr =
        enumerateDevices(CLSID_AudioInputDeviceCategory, [&](const std::string& name, IMoniker* moniker) {
            // Each entry keeps its own moniker reference, so the list stays usable after the
            // enumerator is gone.
            devices.push_back({name, moniker});
            return false;
        });
    return SUCCEEDED(hr);
}
