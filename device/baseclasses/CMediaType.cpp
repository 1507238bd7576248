/*
 * Wraps an AM_MEDIA_TYPE so that its format block and pUnk reference are owned by the object and
 * freed with it. Each constructor starts from InitMediaType. Copies go through Set, which clears
 * the old contents before CopyMediaType makes a deep copy. The destructor frees through
 * FreeMediaType, so the format block is CoTaskMemAlloc memory shared in kind with the plain
 * helpers.
 */
#include "device/baseclasses/CMediaType.h"

#include "device/baseclasses/MediaTypeHelpers.h"

#include <cstring>
#include <utility>

CMediaType::CMediaType()
{
    InitMediaType();
}

CMediaType::CMediaType(const GUID* type)
{
    InitMediaType();
    majortype = *type;
}

CMediaType::CMediaType(const AM_MEDIA_TYPE& type, HRESULT* phr)
{
    InitMediaType();
    HRESULT hr = Set(type);
    // *phr is written only on failure, so a success leaves whatever the caller put there.
    if (phr && FAILED(hr))
        *phr = hr;
}

CMediaType::CMediaType(const CMediaType& other, HRESULT* phr)
    : CMediaType(static_cast<const AM_MEDIA_TYPE&>(other), phr)
{
}

CMediaType::CMediaType(CMediaType&& other) noexcept : AM_MEDIA_TYPE(other)
{
    // The format block and the reference move with the fields.
    other.pbFormat = nullptr;
    other.cbFormat = 0;
    other.pUnk = nullptr;
}

CMediaType& CMediaType::operator=(const AM_MEDIA_TYPE& type)
{
    Set(type);
    return *this;
}

CMediaType& CMediaType::operator=(const CMediaType& other)
{
    Set(other);
    return *this;
}

CMediaType& CMediaType::operator=(CMediaType&& other) noexcept
{
    // Without this check Clear would free the format block this object is about to take over,
    // leaving it empty.
    if (this != &other) {
        Clear();
        static_cast<AM_MEDIA_TYPE&>(*this) = other;
        // other's pointers now belong to this object; clearing them keeps other's destructor from
        // freeing or releasing them a second time.
        other.pbFormat = nullptr;
        other.cbFormat = 0;
        other.pUnk = nullptr;
    }
    return *this;
}

CMediaType::~CMediaType()
{
    Clear();
}

bool CMediaType::operator==(const CMediaType& other) const
{
    return MediaTypesEqual(*this, other);
}

HRESULT CMediaType::Set(const AM_MEDIA_TYPE& type)
{
    // Clear would otherwise free the very block CopyMediaType is about to read.
    if (&type == this)
        return S_OK;
    Clear();
    return CopyMediaType(this, &type);
}

void CMediaType::SetSampleSize(ULONG size)
{
    if (size == 0) {
        // Zero means variable-size samples; lSampleSize keeps its old value but GetSampleSize
        // reports 0.
        SetVariableSize();
        return;
    }
    bFixedSizeSamples = TRUE;
    lSampleSize = size;
}

void CMediaType::SetVariableSize()
{
    bFixedSizeSamples = FALSE;
}

BOOL CMediaType::SetFormat(const BYTE* format, ULONG length)
{
    BYTE* block = AllocFormatBuffer(length);
    // A zero length frees the block and still succeeds; a same-length block is reused and
    // overwritten.
    if (!block && length != 0)
        return FALSE;
    if (length != 0)
        std::memcpy(block, format, length);
    return TRUE;
}

BYTE* CMediaType::AllocFormatBuffer(ULONG length)
{
    // The block is reused as it is, so its old bytes remain until the caller writes them.
    if (cbFormat == length && pbFormat)
        return pbFormat;
    ResetFormatBuffer();
    if (length == 0)
        return nullptr;
    pbFormat = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (pbFormat)
        cbFormat = length;
    return pbFormat;
}

BYTE* CMediaType::ReallocFormatBuffer(ULONG length)
{
    if (cbFormat == length && pbFormat)
        return pbFormat;
    BYTE* block = static_cast<BYTE*>(CoTaskMemAlloc(length));
    if (!block)
        return nullptr;
    if (pbFormat) {
        // Only the shorter length is copied: growing from 88 to 120 bytes keeps 88 bytes and
        // leaves 32 uninitialised. On allocation failure the old block stays.
        std::memcpy(block, pbFormat, cbFormat < length ? cbFormat : length);
        CoTaskMemFree(pbFormat);
    }
    pbFormat = block;
    cbFormat = length;
    return pbFormat;
}

void CMediaType::ResetFormatBuffer()
{
    if (pbFormat)
        CoTaskMemFree(pbFormat);
    pbFormat = nullptr;
    cbFormat = 0;
}

BOOL CMediaType::IsPartiallySpecified() const
{
    return majortype == GUID_NULL || subtype == GUID_NULL || formattype == GUID_NULL;
}

BOOL CMediaType::MatchesPartial(const CMediaType* partial) const
{
    if (partial->majortype != GUID_NULL && partial->majortype != majortype)
        return FALSE;
    if (partial->subtype != GUID_NULL && partial->subtype != subtype)
        return FALSE;
    // Format blocks are compared only when partial names a format type, and then their lengths
    // must match exactly.
    if (partial->formattype != GUID_NULL) {
        if (partial->formattype != formattype || partial->cbFormat != cbFormat)
            return FALSE;
        if (cbFormat != 0 && std::memcmp(partial->pbFormat, pbFormat, cbFormat) != 0)
            return FALSE;
    }
    return TRUE;
}

void CMediaType::InitMediaType()
{
    std::memset(static_cast<AM_MEDIA_TYPE*>(this), 0, sizeof(AM_MEDIA_TYPE));
    lSampleSize = 1;
    bFixedSizeSamples = TRUE;
}

void CMediaType::Clear()
{
    FreeMediaType(*this);
}
