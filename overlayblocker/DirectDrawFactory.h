#pragma once

#include <windows.h>
#include <ddraw.h>

// The one way the overlay code reaches DirectDraw: a DirectDraw 7 object for
// the primary display driver. The system's factory is the default; tests hand
// in a driver whose capabilities and surface results they choose.
class DirectDrawFactory
{
  public:
    virtual ~DirectDrawFactory() = default;
    // On success *directDraw holds one reference.
    virtual HRESULT create(IDirectDraw7** directDraw) = 0;
};

// DirectDrawCreateEx for the primary display driver, no outer object.
DirectDrawFactory& systemDirectDrawFactory();
