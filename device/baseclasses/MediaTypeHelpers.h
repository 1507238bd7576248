#pragma once

#include <windows.h>
#include <strmif.h>

// Functions over plain AM_MEDIA_TYPE structures, whose format block and pUnk
// belong to the structure.

// Frees the format block and releases pUnk; the structure itself stays.
void FreeMediaType(AM_MEDIA_TYPE& mt);
// Frees a structure from CreateMediaType (or any CoTaskMemAlloc'd one) and what it owns.
void DeleteMediaType(AM_MEDIA_TYPE* pmt);
// Deep copy into an uninitialised (or freed) target: a new format block and a
// reference on pUnk. E_OUTOFMEMORY leaves the target without a format block.
HRESULT CopyMediaType(AM_MEDIA_TYPE* pmtTarget, const AM_MEDIA_TYPE* pmtSource);
// A CoTaskMemAlloc'd deep copy, for handing out (for example from IEnumMediaTypes::Next); null on failure.
AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* pSrc);
// Major type, subtype, format type and format block equal.
bool MediaTypesEqual(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b);

// The video subtype of an uncompressed or FOURCC bitmap header. For BI_BITFIELDS
// the three colour masks must follow the header in memory. GUID_NULL when the
// layout has no subtype.
GUID GetBitmapSubtype(const BITMAPINFOHEADER* pbmiHeader);
