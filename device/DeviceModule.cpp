// The device module's class factory table and self-registration as a video
// input device.

#include "common/DeviceContract.h"
#include "device/CTavloVirtualVideoDevice.h"
#include "device/baseclasses/CClassFactory.h"
#include "device/baseclasses/ServerRegistration.h"
#include "device/ui/CTavloVirtualVideoDeviceProperties.h"

#include <uuids.h>

namespace
{

// The setup structures take the pin name through a non-const wide string pointer, so the name is
// kept in a writable array.
WCHAR OutputPinName[] = L"Output";
const WCHAR PropertyPageName[] = L"Tavlo Virtual Video Device Properties Page";

const AMOVIESETUP_MEDIATYPE OutputTypes[] = {{&MEDIATYPE_Video, &GUID_NULL}};
// The pin is a single output pin that is not rendered, has no zero or many instances, has no
// required peer, and offers one media type: video with any subtype.
const AMOVIESETUP_PIN OutputPins[] = {{OutputPinName, FALSE, TRUE, FALSE, FALSE, &GUID_NULL, nullptr, 1, OutputTypes}};
// MERIT_DO_NOT_USE keeps automatic graph building from picking the filter through its general
// registration. The video input category entry below carries MERIT_NORMAL instead.
const AMOVIESETUP_FILTER DeviceSetup = {&CLSID_TavloVirtualVideoDevice, DeviceFriendlyName, MERIT_DO_NOT_USE, 1, OutputPins};

// Version 1 of REGFILTER2 lists its pins as REGFILTERPINS, the same layout as AMOVIESETUP_PIN, so
// the setup pin table can be reused here.
REGFILTER2 videoInputRegistration()
{
    REGFILTER2 filter = {};
    filter.dwVersion = 1;
    filter.dwMerit = MERIT_NORMAL;
    filter.cPins = 1;
    filter.rgPins = OutputPins;
    return filter;
}

} // namespace

// The DirectShow base classes' DLL entry points look up these two names to create each CLSID's
// object. Entry 1 is the filter and entry 2 is its property page.
CFactoryTemplate g_Templates[] = {
    {DeviceFriendlyName, &CLSID_TavloVirtualVideoDevice, CTavloVirtualVideoDevice::CreateInstance, nullptr, &DeviceSetup},
    {PropertyPageName, &CLSID_TavloVirtualVideoDeviceProperties, CTavloVirtualVideoDeviceProperties::CreateInstance,
     nullptr, nullptr},
};
// The count is taken from the array, here 2, so adding an entry keeps it right.
int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);

STDAPI DllRegisterServer()
{
    const HRESULT hr = AMovieDllRegisterServer2(TRUE);
    if (FAILED(hr))
        return hr;
    // The general registration must succeed first. Only then is the filter also listed among video
    // input devices, which is where capture applications enumerate cameras.
    return RegisterFilterInCategory(CLSID_TavloVirtualVideoDevice, DeviceFriendlyName, CLSID_VideoInputDeviceCategory,
                                    DeviceFriendlyName, videoInputRegistration());
}

STDAPI DllUnregisterServer()
{
    const HRESULT hr = AMovieDllRegisterServer2(FALSE);
    if (FAILED(hr))
        return hr;
    // Unregistration mirrors registration: if the general unregistration fails, the category entry
    // is left in place.
    return UnregisterFilterFromCategory(CLSID_TavloVirtualVideoDevice, CLSID_VideoInputDeviceCategory, DeviceFriendlyName);
}
