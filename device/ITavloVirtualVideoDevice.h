#pragma once

#include "device/CaptureConfiguration.h"

#include <unknwn.h>

// The device filter's configuration interface. Only the twelve values of the
// configuration cross it.
// {17CB5D40-B0D0-4BD9-9FDB-39BFAF6332A7}
struct ITavloVirtualVideoDevice : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetConfiguration(CaptureConfiguration* configuration) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetConfiguration(CaptureConfiguration* configuration) = 0;
    virtual HRESULT STDMETHODCALLTYPE SaveConfiguration() = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSelectedFormatIndex(int* index) = 0;
};

extern "C" const IID IID_ITavloVirtualVideoDevice;
__CRT_UUID_DECL(ITavloVirtualVideoDevice, 0x17CB5D40, 0xB0D0, 0x4BD9, 0x9F, 0xDB, 0x39, 0xBF, 0xAF, 0x63, 0x32, 0xA7)

// Class ids of the device filter and its property page.
extern "C" const CLSID CLSID_TavloVirtualVideoDevice;
extern "C" const CLSID CLSID_TavloVirtualVideoDeviceProperties;

// Custom properties of the pin in the AMPROPSETID_Pin set (4-byte values, set only).
enum TavloPinProperty : DWORD {
    PinPropertyBannerPermitted = 4096,
    PinPropertyPromoUser = 4097,
};

// The named mutex the client holds while the user broadcasts.
extern const wchar_t* const BroadcastMutexName;
