/*
 * Frees, copies, creates and compares AM_MEDIA_TYPE structures whose format block is
 * CoTaskMemAlloc memory and whose pUnk holds a reference. CreateMediaType allocates the structure
 * and fills it through CopyMediaType, and DeleteMediaType undoes both. GetBitmapSubtype maps a
 * bitmap header's compression and bit depth to a video subtype.
 */
#include "device/baseclasses/MediaTypeHelpers.h"

#include "device/baseclasses/CoTaskMemPtr.h"

#include <uuids.h>

#include <cstring>

void FreeMediaType(AM_MEDIA_TYPE& mt)
{
    if (mt.pbFormat)
        CoTaskMemFree(mt.pbFormat);
    // Pointers are reset so a second call finds nothing to free or release.
    mt.pbFormat = nullptr;
    mt.cbFormat = 0;
    if (mt.pUnk)
        mt.pUnk->Release();
    mt.pUnk = nullptr;
}

void DeleteMediaType(AM_MEDIA_TYPE* pmt)
{
    if (!pmt)
        return;
    FreeMediaType(*pmt);
    CoTaskMemFree(pmt);
}

HRESULT CopyMediaType(AM_MEDIA_TYPE* pmtTarget, const AM_MEDIA_TYPE* pmtSource)
{
    if (!pmtTarget || !pmtSource)
        return E_POINTER;
    if (pmtTarget == pmtSource)
        return S_OK;
    *pmtTarget = *pmtSource;
    // The plain assignment above copied every field, pointers included. This block replaces the
    // format pointer with a new block and then takes a pUnk reference of the target's own. A
    // nonzero length with a null block is copied as no block at all.
    if (pmtSource->cbFormat != 0 && pmtSource->pbFormat) {
        pmtTarget->pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(pmtSource->cbFormat));
        if (!pmtTarget->pbFormat) {
            pmtTarget->cbFormat = 0;
            // No AddRef has happened yet, so keeping pUnk would let a later FreeMediaType release
            // a reference the target never took.
            pmtTarget->pUnk = nullptr;
            return E_OUTOFMEMORY;
        }
        std::memcpy(pmtTarget->pbFormat, pmtSource->pbFormat, pmtSource->cbFormat);
    } else {
        pmtTarget->pbFormat = nullptr;
        pmtTarget->cbFormat = 0;
    }
    if (pmtTarget->pUnk)
        pmtTarget->pUnk->AddRef();
    return S_OK;
}

AM_MEDIA_TYPE* CreateMediaType(const AM_MEDIA_TYPE* pSrc)
{
    if (!pSrc)
        return nullptr;
    auto copy = CoTaskMemPtr<AM_MEDIA_TYPE>::allocate(sizeof(AM_MEDIA_TYPE));
    if (!copy)
        return nullptr;
    // Returning here lets copy free the structure.
    if (FAILED(CopyMediaType(copy.get(), pSrc)))
        return nullptr;
    return copy.release();
}

bool MediaTypesEqual(const AM_MEDIA_TYPE& a, const AM_MEDIA_TYPE& b)
{
    if (a.majortype != b.majortype || a.subtype != b.subtype || a.formattype != b.formattype ||
        a.cbFormat != b.cbFormat)
        return false;
    if (a.cbFormat == 0)
        return true;
    // With equal nonzero lengths, two null blocks count as equal and one null block does not.
    if (!a.pbFormat || !b.pbFormat)
        return a.pbFormat == b.pbFormat;
    return std::memcmp(a.pbFormat, b.pbFormat, a.cbFormat) == 0;
}

namespace
{

struct Masks {
    DWORD red, green, blue;
};

bool HasMasks(const BITMAPINFOHEADER* header, const Masks& wanted)
{
    Masks masks;
    // The masks are read at biSize bytes past the header's start, so a larger header version moves
    // them too.
    std::memcpy(&masks, reinterpret_cast<const BYTE*>(header) + header->biSize, sizeof masks);
    return masks.red == wanted.red && masks.green == wanted.green && masks.blue == wanted.blue;
}

// The subtype of a FOURCC compression: the FOURCC in the first field of the base GUID.
GUID FourccSubtype(DWORD fourcc)
{
    GUID subtype = {0x00000000, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
    subtype.Data1 = fourcc;
    return subtype;
}

} // namespace

GUID GetBitmapSubtype(const BITMAPINFOHEADER* pbmiHeader)
{
    if (!pbmiHeader)
        return GUID_NULL;
    const DWORD compression = pbmiHeader->biCompression;
    const WORD bits = pbmiHeader->biBitCount;
    if (compression == BI_RGB) {
        switch (bits) {
        case 1:
            return MEDIASUBTYPE_RGB1;
        case 4:
            return MEDIASUBTYPE_RGB4;
        case 8:
            return MEDIASUBTYPE_RGB8;
        case 16:
            // Uncompressed 16-bit RGB is laid out 5-5-5.
            return MEDIASUBTYPE_RGB555;
        case 24:
            return MEDIASUBTYPE_RGB24;
        case 32:
            return MEDIASUBTYPE_RGB32;
        default:
            return GUID_NULL;
        }
    }
    if (compression == BI_BITFIELDS) {
        if (bits == 16 && HasMasks(pbmiHeader, {0xF800, 0x07E0, 0x001F}))
            return MEDIASUBTYPE_RGB565;
        if (bits == 16 && HasMasks(pbmiHeader, {0x7C00, 0x03E0, 0x001F}))
            return MEDIASUBTYPE_RGB555;
        if (bits == 32 && HasMasks(pbmiHeader, {0xFF0000, 0x00FF00, 0x0000FF}))
            return MEDIASUBTYPE_RGB32;
        return GUID_NULL;
    }
    if (compression == BI_RLE8 || compression == BI_RLE4)
        return GUID_NULL;
    // Any other value is taken as a FOURCC and placed in the first field of the base GUID.
    return FourccSubtype(compression);
}
