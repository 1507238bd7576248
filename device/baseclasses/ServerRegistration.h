#pragma once

#include "device/baseclasses/FilterSetupData.h"
#include "device/baseclasses/ModuleInstance.h"

#include <windows.h>
#include <strmif.h>

// Registration of the module's COM classes and filters.


// HKEY_CLASSES_ROOT\CLSID\{clsid} = description, with the server subkey
// (default: InprocServer32) = module file and its ThreadingModel.
HRESULT AMovieSetupRegisterServer(CLSID clsServer, LPCWSTR szDescription, LPCWSTR szFileName,
                                  LPCWSTR szThreadingModel = L"Both", LPCWSTR szServerType = L"InprocServer32");
// Removes HKEY_CLASSES_ROOT\CLSID\{clsid} and everything under it.
HRESULT AMovieSetupUnregisterServer(CLSID clsServer);

// Registers (or unregisters) a filter's setup data with the filter mapper in
// the default DirectShow filter category.
HRESULT AMovieSetupRegisterFilter2(const AMOVIESETUP_FILTER* psetupdata, IFilterMapper2* pIFM2, BOOL bRegister);

// Registers a filter in a category (for example CLSID_VideoInputDeviceCategory)
// under an instance name, with the filter mapper.
HRESULT RegisterFilterInCategory(REFCLSID clsidFilter, LPCWSTR name, REFCLSID category, LPCWSTR instanceName,
                                 const REGFILTER2& filterData);
HRESULT UnregisterFilterFromCategory(REFCLSID clsidFilter, REFCLSID category, LPCWSTR instanceName);

// Registers (TRUE) or unregisters (FALSE) every class of g_Templates: the COM
// server entries with the module's path and threading model "Both", and each
// filter's setup data. Registration stops at the first failure, which is returned.
HRESULT AMovieDllRegisterServer2(BOOL bRegister);
