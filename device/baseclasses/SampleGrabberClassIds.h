#pragma once

#include <guiddef.h>

// Class ids of the sample grabber and null renderer filters, which the
// MinGW-w64 qedit.h leaves out; libstrmiids defines them.
extern "C" const CLSID CLSID_SampleGrabber;
extern "C" const CLSID CLSID_NullRenderer;
