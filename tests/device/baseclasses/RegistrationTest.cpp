/*
 * Loads the test filter module as a DLL and calls its four exports directly. Registration is
 * expected to write the COM server keys and a video input device entry, and unregistration to
 * remove them. DllGetClassObject hands out a factory, and DllCanUnloadNow reflects live objects,
 * factories and locks. SetUp takes a named mutex, loads the module and resolves the exports.
 * TearDown unregisters, unloads and releases the mutex in that order, so each test leaves the
 * registry as it found it before the next process gets the lock.
 */
#include "CountedUnknown.h"
#include "TestModuleNames.h"
#include "common/RegistryKey.h"
#include "common/UniqueHandle.h"
#include "tests/support/VideoInputDevices.h"

#include <gtest/gtest.h>

#include <dshow.h>
#include <wrl/client.h>

#include <string>
#include <cstring>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace
{

// {9A890792-7550-4689-8B0F-649A2E0578B5}: the test module's filter.
const CLSID ClsidTestSource = {0x9a890792, 0x7550, 0x4689, {0x8b, 0x0f, 0x64, 0x9a, 0x2e, 0x05, 0x78, 0xb5}};
// The same GUID as ClsidTestSource, written out as its key under HKEY_CLASSES_ROOT.
const wchar_t ClsidKey[] = L"CLSID\\{9A890792-7550-4689-8B0F-649A2E0578B5}";
// The filter's setup data in the default DirectShow filter category.
const wchar_t LegacyInstanceKey[] =
    L"CLSID\\{083863F1-70DE-11D0-BD40-00A0C911CE86}\\Instance\\{9A890792-7550-4689-8B0F-649A2E0578B5}";

using ExportFn = HRESULT(STDAPICALLTYPE*)();
using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);

// GetProcAddress's result as the export's real type.
template <class Fn> Fn Export(HMODULE module, const char* name)
{
    // Casting through void* turns GetProcAddress's generic pointer into the export's own function
    // type.
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

std::wstring ModulePath()
{
    WCHAR exe[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring path(exe);
    // The module is looked for next to the test executable. The +1 keeps the separator, and with
    // no separator npos + 1 is 0, which leaves just the file name.
    return path.substr(0, path.find_last_of(L"\\/") + 1) + TestModuleFileName;
}

std::wstring ReadString(const RegistryKey& key, const wchar_t* name)
{
    DWORD type = 0;
    std::vector<BYTE> data;
    // A missing value or a type other than REG_SZ gives an empty string, which never equals an
    // expected name.
    if (!key.readAny(name, type, data) || type != REG_SZ)
        return {};
    // The stored text need not end with a terminator.
    std::wstring text(data.size() / sizeof(wchar_t), L'\0');
    std::memcpy(text.data(), data.data(), text.size() * sizeof(wchar_t));
    return text.substr(0, text.find(L'\0'));
}

// Whether the system lists the test module's filter as a video input device.
bool Listed()
{
    for (const ListedDevice& device : ListVideoInputDevices()) {
        // Both the friendly name and the CLSID string must match, so another device with the same
        // name is not counted.
        if (device.friendlyName == TestModuleFilterName && device.clsid == L"{9A890792-7550-4689-8B0F-649A2E0578B5}")
            return true;
    }
    return false;
}

// Loads the test module. Tests of this kind run as separate processes on one
// registry, so each holds a named mutex while it registers.
class Registration : public testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        // The name is shared by every test process. The mutex is created unowned and then waited
        // on.
        m_lock.reset(CreateMutexW(nullptr, FALSE, L"TavloBaseLayerRegistrationTest"));
        ASSERT_TRUE(m_lock.valid());
        const DWORD wait = WaitForSingleObject(m_lock.get(), INFINITE);
        // WAIT_ABANDONED means an earlier holder exited without releasing it; this process owns
        // the mutex anyway, so the test goes ahead.
        ASSERT_TRUE(wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED);
        m_path = ModulePath();
        m_module = LoadLibraryW(m_path.c_str());
        ASSERT_NE(m_module, nullptr);
        m_register = Export<ExportFn>(m_module, "DllRegisterServer");
        m_unregister = Export<ExportFn>(m_module, "DllUnregisterServer");
        m_canUnload = Export<ExportFn>(m_module, "DllCanUnloadNow");
        m_getClassObject = Export<GetClassObjectFn>(m_module, "DllGetClassObject");
        ASSERT_TRUE(m_register && m_unregister && m_canUnload && m_getClassObject);
    }

    void TearDown() override
    {
        // Unregistering here runs even after a failed test, so no entries are left for the next
        // process.
        if (m_unregister)
            m_unregister();
        if (m_module)
            FreeLibrary(m_module);
        if (m_lock)
            ReleaseMutex(m_lock.get());
        CoUninitialize();
    }

    UniqueHandle m_lock;
    std::wstring m_path;
    HMODULE m_module = nullptr;
    ExportFn m_register = nullptr;
    ExportFn m_unregister = nullptr;
    ExportFn m_canUnload = nullptr;
    GetClassObjectFn m_getClassObject = nullptr;
};

TEST_F(Registration, RegisterWritesServerKeysAndListsTheDeviceUnregisterRemovesBoth)
{
    ASSERT_EQ(m_register(), S_OK);

    RegistryKey classKey = RegistryKey::open(HKEY_CLASSES_ROOT, ClsidKey);
    ASSERT_TRUE(classKey);
    EXPECT_EQ(ReadString(classKey, L""), TestModuleFilterName);
    RegistryKey server = RegistryKey::open(classKey.get(), L"InprocServer32");
    ASSERT_TRUE(server);
    // Paths are compared ignoring case; on failure the message shows the registered path.
    EXPECT_EQ(lstrcmpiW(ReadString(server, L"").c_str(), m_path.c_str()), 0) << ReadString(server, L"");
    EXPECT_EQ(ReadString(server, L"ThreadingModel"), L"Both");
    EXPECT_TRUE(Listed());
    EXPECT_TRUE(RegistryKey::open(HKEY_CLASSES_ROOT, LegacyInstanceKey));

    ASSERT_EQ(m_unregister(), S_OK);
    EXPECT_FALSE(RegistryKey::open(HKEY_CLASSES_ROOT, ClsidKey));
    EXPECT_FALSE(RegistryKey::open(HKEY_CLASSES_ROOT, LegacyInstanceKey));
    EXPECT_FALSE(Listed());
}

TEST_F(Registration, ListedDeviceIsCreatedThroughTheModulesClassFactory)
{
    ASSERT_EQ(m_register(), S_OK);
    ComPtr<ICreateDevEnum> devEnum;
    ASSERT_EQ(CoCreateInstance(CLSID_SystemDeviceEnum, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&devEnum)), S_OK);
    ComPtr<IEnumMoniker> monikers;
    ASSERT_EQ(devEnum->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0), S_OK);
    ComPtr<IBaseFilter> filter;
    ComPtr<IMoniker> moniker;
    // ReleaseAndGetAddressOf drops the previous moniker before Next fills the slot, and the loop
    // stops once a filter has been bound.
    while (!filter && monikers->Next(1, moniker.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        ComPtr<IPropertyBag> bag;
        VARIANT name;
        VariantInit(&name);
        // Only the moniker whose FriendlyName matches the test filter is bound to an object.
        if (SUCCEEDED(moniker->BindToStorage(nullptr, nullptr, IID_PPV_ARGS(&bag))) &&
            SUCCEEDED(bag->Read(L"FriendlyName", &name, nullptr)) && name.vt == VT_BSTR &&
            std::wstring(name.bstrVal) == TestModuleFilterName)
            moniker->BindToObject(nullptr, nullptr, IID_PPV_ARGS(&filter));
        VariantClear(&name);
    }
    ASSERT_NE(filter.Get(), nullptr);
    CLSID clsid = {};
    ASSERT_EQ(filter->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, ClsidTestSource);
    // The object lives in the module loaded here: it keeps the module in use.
    EXPECT_EQ(m_canUnload(), S_FALSE);
    // The module is expected to report that it can unload only after the filter, the moniker and
    // the enumerator have all been released.
    filter.Reset();
    moniker.Reset();
    monikers.Reset();
    EXPECT_EQ(m_canUnload(), S_OK);
}

TEST_F(Registration, CanUnloadNowFollowsObjectsFactoriesAndLocks)
{
    ASSERT_EQ(m_canUnload(), S_OK);
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(m_getClassObject(ClsidTestSource, IID_PPV_ARGS(&factory)), S_OK);
    EXPECT_EQ(m_canUnload(), S_FALSE);

    ComPtr<IBaseFilter> filter;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_PPV_ARGS(&filter)), S_OK);
    // The lock keeps the module in use after both the factory and the filter are gone.
    ASSERT_EQ(factory->LockServer(TRUE), S_OK);
    factory.Reset();
    filter.Reset();
    EXPECT_EQ(m_canUnload(), S_FALSE); // locked

    // A fresh factory is needed to undo the lock, because the first one has already been released.
    ASSERT_EQ(m_getClassObject(ClsidTestSource, IID_PPV_ARGS(&factory)), S_OK);
    ASSERT_EQ(factory->LockServer(FALSE), S_OK);
    factory.Reset();
    EXPECT_EQ(m_canUnload(), S_OK);

    // Starts non-null so the test can see the call clear it for a class the module does not serve.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(m_getClassObject(CLSID_FilterGraph, IID_IClassFactory, &none), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(none, nullptr);
    // A known class asked for an interface other than a factory gives E_NOINTERFACE.
    EXPECT_EQ(m_getClassObject(ClsidTestSource, IID_IBaseFilter, &none), E_NOINTERFACE);
}

TEST_F(Registration, FactoryCreatesAggregatedObjectsThatDelegateToTheOuter)
{
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(m_getClassObject(ClsidTestSource, IID_PPV_ARGS(&factory)), S_OK);
    CountedUnknown outer;
    ComPtr<IBaseFilter> wrongAsk;
    // When aggregated, only IUnknown may be asked for; any other interface is refused with
    // CLASS_E_NOAGGREGATION.
    EXPECT_EQ(factory->CreateInstance(&outer, IID_PPV_ARGS(&wrongAsk)), CLASS_E_NOAGGREGATION);

    ComPtr<IUnknown> inner;
    ASSERT_EQ(factory->CreateInstance(&outer, IID_PPV_ARGS(&inner)), S_OK);
    // Creating the inner object takes no reference on the outer one, so the count stays at 1.
    EXPECT_EQ(outer.m_count, 1);
    IBaseFilter* filter = nullptr;
    ASSERT_EQ(inner->QueryInterface(IID_PPV_ARGS(&filter)), S_OK);
    // References on the filter's interfaces belong to the outer object.
    EXPECT_EQ(outer.m_count, 2);
    filter->Release();
    EXPECT_EQ(outer.m_count, 1);
    inner.Reset();
    factory.Reset();
    EXPECT_EQ(m_canUnload(), S_OK);
}

} // namespace
