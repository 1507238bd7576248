// A filter module built on the base layer's class factory and registration
// helpers, as the device module is: the test source as a video input device.
#include "SolidColourSource.h"
#include "TestModuleNames.h"
#include "device/baseclasses/CClassFactory.h"
#include "device/baseclasses/ServerRegistration.h"

#include <uuids.h>

namespace
{

// GUID_NULL as the subtype registers the pin for video of any subtype.
const AMOVIESETUP_MEDIATYPE PinTypes[] = {{&MEDIATYPE_Video, &GUID_NULL}};
WCHAR PinName[] = L"Output";
// One output pin: not rendered, not zero, not many, and no connects-to filter or pin.
const AMOVIESETUP_PIN Pins[] = {{PinName, FALSE, TRUE, FALSE, FALSE, &GUID_NULL, nullptr, 1, PinTypes}};
// The plain server registration carries do-not-use merit; DllRegisterServer gives the category
// entry normal merit.
const AMOVIESETUP_FILTER FilterSetup = {&CLSID_SolidColourSource, TestModuleFilterName, MERIT_DO_NOT_USE, 1, Pins};

} // namespace

CFactoryTemplate g_Templates[] = {
    {TestModuleFilterName, &CLSID_SolidColourSource, SolidColourSource::CreateInstance, nullptr, &FilterSetup},
};
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

STDAPI DllRegisterServer()
{
    // Registers the server entries first and stops there on failure, then adds the filter to the
    // video input device category with the same pin table.
    HRESULT hr = AMovieDllRegisterServer2(TRUE);
    if (FAILED(hr))
        return hr;
    REGFILTER2 filter = {};
    filter.dwVersion = 1;
    filter.dwMerit = MERIT_NORMAL;
    filter.cPins = 1;
    filter.rgPins = Pins;
    return RegisterFilterInCategory(CLSID_SolidColourSource, TestModuleFilterName, CLSID_VideoInputDeviceCategory,
                                    TestModuleFilterName, filter);
}

STDAPI DllUnregisterServer()
{
    // Removes the category entry before the server entries. A server failure is reported in
    // preference to a category failure.
    HRESULT category =
        UnregisterFilterFromCategory(CLSID_SolidColourSource, CLSID_VideoInputDeviceCategory, TestModuleFilterName);
    HRESULT servers = AMovieDllRegisterServer2(FALSE);
    return FAILED(servers) ? servers : category;
}
