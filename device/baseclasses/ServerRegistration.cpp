/*
 * Registers and unregisters this module's COM servers and filters. Server entries go under
 * HKEY_CLASSES_ROOT\CLSID as the module path with an optional threading model. Filter data goes
 * through an IFilterMapper2, either for each entry of g_Templates in AMovieDllRegisterServer2 or
 * for one filter in a given category. Each entry point that creates a filter mapper keeps COM
 * initialised with a ComScope for its own duration.
 */
#include "device/baseclasses/ServerRegistration.h"

#include "common/RegistryKey.h"
#include "device/baseclasses/CFactoryTemplate.h"

#include <uuids.h>
#include <wrl/client.h>

#include <string>

using Microsoft::WRL::ComPtr;

namespace
{

// COM for the duration of a registration call (regsvr32 does not start it).
class ComScope
{
  public:
    ComScope() : m_hr(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;
    ~ComScope()
    {
        // S_FALSE, when COM is already initialised on this thread, also succeeds and needs its own
        // CoUninitialize. A failure such as RPC_E_CHANGED_MODE must not be balanced.
        if (SUCCEEDED(m_hr))
            CoUninitialize();
    }

  private:
    HRESULT m_hr;
};

std::wstring ClsidKeyPath(REFCLSID clsid)
{
    // A braced GUID is 38 characters, which with its terminator fits in 40.
    WCHAR text[40] = {};
    StringFromGUID2(clsid, text, 40);
    return std::wstring(L"CLSID\\") + text;
}

HRESULT WriteString(const RegistryKey& key, LPCWSTR name, LPCWSTR value)
{
    // The size is in bytes and includes the terminator: "Both" gives (4 + 1) * 2 = 10.
    const DWORD bytes = static_cast<DWORD>((wcslen(value) + 1) * sizeof(WCHAR));
    return key.write(name, REG_SZ, value, bytes) ? S_OK : E_FAIL;
}

HRESULT CreateMapper(ComPtr<IFilterMapper2>& mapper)
{
    return CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&mapper));
}

} // namespace

HRESULT AMovieSetupRegisterServer(CLSID clsServer, LPCWSTR szDescription, LPCWSTR szFileName, LPCWSTR szThreadingModel,
                                  LPCWSTR szServerType)
{
    if (!szDescription || !szFileName || !szServerType)
        return E_POINTER;
    // Building the std::wstring path can throw; any exception is turned into E_OUTOFMEMORY rather
    // than leaving the function.
    try {
        const std::wstring path = ClsidKeyPath(clsServer);
        RegistryKey classKey = RegistryKey::create(HKEY_CLASSES_ROOT, path);
        if (!classKey)
            return E_ACCESSDENIED;
        // The empty name sets the key's default value.
        HRESULT hr = WriteString(classKey, L"", szDescription);
        if (FAILED(hr))
            return hr;
        RegistryKey serverKey = RegistryKey::create(classKey.get(), szServerType);
        if (!serverKey)
            return E_ACCESSDENIED;
        hr = WriteString(serverKey, L"", szFileName);
        // Without a threading model no ThreadingModel value is written.
        if (SUCCEEDED(hr) && szThreadingModel)
            hr = WriteString(serverKey, L"ThreadingModel", szThreadingModel);
        return hr;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT AMovieSetupUnregisterServer(CLSID clsServer)
{
    try {
        // The class key and all its subkeys are deleted. Success maps to S_OK, and a key already
        // missing maps to S_FALSE.
        LSTATUS status = RegDeleteTreeW(HKEY_CLASSES_ROOT, ClsidKeyPath(clsServer).c_str());
        if (status == ERROR_FILE_NOT_FOUND)
            return S_FALSE;
        return HRESULT_FROM_WIN32(status);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

HRESULT AMovieSetupRegisterFilter2(const AMOVIESETUP_FILTER* psetupdata, IFilterMapper2* pIFM2, BOOL bRegister)
{
    // A template without setup data has nothing to register; S_FALSE still counts as success in
    // the loops below.
    if (!psetupdata)
        return S_FALSE;
    if (!pIFM2)
        return E_POINTER;
    // A null category means the default DirectShow filter category.
    if (!bRegister) {
        HRESULT hr = pIFM2->UnregisterFilter(nullptr, nullptr, *psetupdata->clsID);
        return hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) ? S_FALSE : hr;
    }
    REGFILTER2 rf2 = {};
    // Version 1 of REGFILTER2 takes its pins as REGFILTERPINS, which AMOVIESETUP_PIN is.
    rf2.dwVersion = 1;
    rf2.dwMerit = psetupdata->dwMerit;
    rf2.cPins = psetupdata->nPins;
    rf2.rgPins = psetupdata->lpPin;
    return pIFM2->RegisterFilter(*psetupdata->clsID, psetupdata->strName, nullptr, nullptr, nullptr, &rf2);
}

HRESULT RegisterFilterInCategory(REFCLSID clsidFilter, LPCWSTR name, REFCLSID category, LPCWSTR instanceName,
                                 const REGFILTER2& filterData)
{
    ComScope com;
    ComPtr<IFilterMapper2> mapper;
    HRESULT hr = CreateMapper(mapper);
    if (FAILED(hr))
        return hr;
    return mapper->RegisterFilter(clsidFilter, name, nullptr, &category, instanceName, &filterData);
}

HRESULT UnregisterFilterFromCategory(REFCLSID clsidFilter, REFCLSID category, LPCWSTR instanceName)
{
    ComScope com;
    ComPtr<IFilterMapper2> mapper;
    HRESULT hr = CreateMapper(mapper);
    if (FAILED(hr))
        return hr;
    return mapper->UnregisterFilter(&category, instanceName, clsidFilter);
}

HRESULT AMovieDllRegisterServer2(BOOL bRegister)
{
    WCHAR file[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(ModuleInstance(), file, MAX_PATH);
    // A length of MAX_PATH means the path was cut short.
    if (length == 0 || length >= MAX_PATH)
        return HRESULT_FROM_WIN32(GetLastError());

    ComScope com;
    ComPtr<IFilterMapper2> mapper;
    HRESULT hr = CreateMapper(mapper);
    if (FAILED(hr))
        return hr;

    if (bRegister) {
        // Server entries first: the filter mapper's data refers to the class.
        for (int i = 0; i < g_cTemplates; ++i) {
            const CFactoryTemplate& t = g_Templates[i];
            hr = AMovieSetupRegisterServer(*t.m_ClsID, t.m_Name, file);
            // The first failure stops registration, leaving earlier templates registered.
            if (FAILED(hr))
                return hr;
            hr = AMovieSetupRegisterFilter2(t.m_pAMovieSetup_Filter, mapper.Get(), TRUE);
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    }

    // Unregistration goes on past failures so that every template is tried, and the first failure
    // is returned.
    HRESULT result = S_OK;
    for (int i = 0; i < g_cTemplates; ++i) {
        const CFactoryTemplate& t = g_Templates[i];
        hr = AMovieSetupRegisterFilter2(t.m_pAMovieSetup_Filter, mapper.Get(), FALSE);
        if (FAILED(hr) && SUCCEEDED(result))
            result = hr;
        hr = AMovieSetupUnregisterServer(*t.m_ClsID);
        if (FAILED(hr) && SUCCEEDED(result))
            result = hr;
    }
    return result;
}
