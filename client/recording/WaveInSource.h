#pragma once

#include "device/baseclasses/CSource.h"

#include <strmif.h>

// An audio capture source over one of the system's wave input devices, for
// platforms whose own audio capture filter offers no output to record from.
// Not registered: the client creates it for the chosen audio input.
class WaveInSource : public CSource
{
  public:
    static constexpr CLSID kClassId = {0x2c7e91d4, 0x6a0b, 0x4f53, {0x8e, 0x2d, 0x91, 0x4a, 0x07, 0xc3, 0x5b, 0x6e}};

    // A new source for the wave input device, handed out with a reference.
    static HRESULT Create(UINT device, IBaseFilter** filter);

  private:
    explicit WaveInSource(HRESULT* phr);
};
