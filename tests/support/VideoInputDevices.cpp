/*
 * Lists the DirectShow video input category through the system device enumerator, reading each
 * moniker's property bag into a ListedDevice, and creates a device by name through the client's
 * own lookup. BagValue wraps one property read: it owns the VARIANT, yields text only for strings
 * and pulls the merit out of the filter-data byte array. A failed enumerator creation or an empty
 * category gives an empty list, and monikers whose bag cannot be bound are skipped.
 */
#include "tests/support/VideoInputDevices.h"

#include "client/recording/DeviceEnumeration.h"

#include <cstring>

using Microsoft::WRL::ComPtr;

namespace
{

// A property of the moniker's bag; VT_EMPTY when it is missing.
class BagValue
{
  public:
    BagValue(IPropertyBag* bag, const wchar_t* name)
    {
        VariantInit(&m_value);
        // On failure the VARIANT is cleared to VT_EMPTY, so text() gives an empty string and
        // merit() gives nullopt.
        if (FAILED(bag->Read(name, &m_value, nullptr)))
            VariantClear(&m_value);
    }
    ~BagValue() { VariantClear(&m_value); }
    BagValue(const BagValue&) = delete;
    BagValue& operator=(const BagValue&) = delete;

    std::wstring text() const { return m_value.vt == VT_BSTR ? std::wstring(m_value.bstrVal) : std::wstring(); }

    // The merit of a REGFILTER2 blob: its second 32-bit field.
    std::optional<DWORD> merit() const
    {
        if (m_value.vt != (VT_ARRAY | VT_UI1) || m_value.parray == nullptr)
            return std::nullopt;
        // These defaults make a failed bound query look like a zero-length array, which the size
        // check rejects.
        LONG lower = 0, upper = -1;
        SafeArrayGetLBound(m_value.parray, 1, &lower);
        SafeArrayGetUBound(m_value.parray, 1, &upper);
        void* data = nullptr;
        // The merit occupies bytes 4 to 7, so fewer than 8 bytes give nullopt.
        if (upper - lower + 1 < 8 || FAILED(SafeArrayAccessData(m_value.parray, &data)))
            return std::nullopt;
        DWORD merit = 0;
        // memcpy reads the field without assuming the array data is aligned for a DWORD.
        std::memcpy(&merit, static_cast<const BYTE*>(data) + 4, sizeof(merit));
        SafeArrayUnaccessData(m_value.parray);
        return merit;
    }

  private:
    VARIANT m_value;
};

} // namespace

std::vector<ListedDevice> ListVideoInputDevices()
{
    std::vector<ListedDevice> devices;
    ComPtr<ICreateDevEnum> enumerator;
    if (FAILED(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&enumerator))))
        return devices;
    ComPtr<IEnumMoniker> monikers;
    // S_FALSE: the category is empty.
    if (enumerator->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0) != S_OK)
        return devices;
    ComPtr<IMoniker> moniker;
    // ReleaseAndGetAddressOf drops the previous moniker before Next writes the new one; each
    // device keeps its own reference.
    while (monikers->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        ComPtr<IPropertyBag> bag;
        if (FAILED(moniker->BindToStorage(nullptr, nullptr, IID_PPV_ARGS(&bag))))
            continue;
        ListedDevice device;
        device.friendlyName = BagValue(bag.Get(), L"FriendlyName").text();
        device.clsid = BagValue(bag.Get(), L"CLSID").text();
        device.merit = BagValue(bag.Get(), L"FilterData").merit();
        device.moniker = moniker;
        devices.push_back(std::move(device));
    }
    return devices;
}

ComPtr<IBaseFilter> CreateListedDevice(const std::string& name)
{
    ComPtr<IBaseFilter> filter;
    // Only S_OK counts; any other result, success codes included, gives null.
    if (createVideoInputDevice(name, filter) != S_OK)
        return nullptr;
    return filter;
}
