#pragma once

#include <windows.h>
#include <strmif.h>

// Registration data of a filter, as a class template of the module describes
// it: the pins and their media types are the filter mapper's REGFILTERPINS
// and REGPINTYPES.
typedef REGPINTYPES AMOVIESETUP_MEDIATYPE;
typedef REGFILTERPINS AMOVIESETUP_PIN;

struct AMOVIESETUP_FILTER {
    const CLSID* clsID;
    const WCHAR* strName;
    DWORD dwMerit;
    UINT nPins;
    const AMOVIESETUP_PIN* lpPin;
};
