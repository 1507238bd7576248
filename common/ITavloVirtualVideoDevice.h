#pragma once

#include "common/DeviceContract.h"

#include <unknwn.h>
#include <windows.h>

// What the device shares: values of CaptureConfigurationValues::CaptureType.
namespace CaptureType
{
enum : LONG {
    EntireDesktop = 0,
    PrimaryDisplay = 1,
    RectangularArea = 2,
    CursorTracking = 3,
    Window = 4,
    StreamingVideo = 5,
};
}

// Values of CaptureOptimization; any other value behaves like BestPerformance.
namespace CaptureOptimization
{
enum : DWORD {
    BestPerformance = 0,
    BestQuality = 1,
};
}

// The twelve 32-bit values of a device instance's configuration, in their
// fixed order: the block that the filter's configuration interface copies.
struct CaptureConfigurationValues {
    DWORD WindowShared; // window handle as its 32-bit value
    RECT CaptureRect;
    LONG CaptureType;
    BOOL ShowCursor;
    BOOL HighlightCursor;
    LONG CaptureResolutionIndex;
    DWORD CaptureFPS;
    BOOL IsPromoUser;
    DWORD CaptureOptimization;
};
static_assert(sizeof(CaptureConfigurationValues) == 48, "the configuration block is twelve 32-bit values");

// The device's configuration record; it starts with the twelve values.
class CaptureConfiguration;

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
