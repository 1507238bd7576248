#pragma once

#include <windows.h>
#include <strmif.h>

// A media type that owns its format block and its pUnk reference. Copies are
// deep; the destructor frees what the type owns.
class CMediaType : public AM_MEDIA_TYPE
{
  public:
    CMediaType();
    explicit CMediaType(const GUID* majortype);
    CMediaType(const AM_MEDIA_TYPE& type, HRESULT* phr = nullptr);
    CMediaType(const CMediaType& other, HRESULT* phr = nullptr);
    CMediaType(CMediaType&& other) noexcept;
    CMediaType& operator=(const AM_MEDIA_TYPE& type);
    CMediaType& operator=(const CMediaType& other);
    CMediaType& operator=(CMediaType&& other) noexcept;
    ~CMediaType();

    // Same major type, subtype, format type and format block.
    bool operator==(const CMediaType& other) const;
    bool operator!=(const CMediaType& other) const { return !(*this == other); }

    // Deep copy; E_OUTOFMEMORY leaves this type without a format block.
    HRESULT Set(const AM_MEDIA_TYPE& type);
    HRESULT Set(const CMediaType& other) { return Set(static_cast<const AM_MEDIA_TYPE&>(other)); }

    BOOL IsValid() const { return majortype != GUID_NULL; }

    const GUID* Type() const { return &majortype; }
    void SetType(const GUID* type) { majortype = *type; }
    const GUID* Subtype() const { return &subtype; }
    void SetSubtype(const GUID* type) { subtype = *type; }
    const GUID* FormatType() const { return &formattype; }
    void SetFormatType(const GUID* type) { formattype = *type; }

    BOOL IsFixedSize() const { return bFixedSizeSamples; }
    BOOL IsTemporalCompressed() const { return bTemporalCompression; }
    ULONG GetSampleSize() const { return IsFixedSize() ? lSampleSize : 0; }
    void SetSampleSize(ULONG size);
    void SetVariableSize();
    void SetTemporalCompression(BOOL compressed) { bTemporalCompression = compressed; }

    BYTE* Format() const { return pbFormat; }
    ULONG FormatLength() const { return cbFormat; }
    // Copies `length` bytes into a new format block; FALSE when out of memory.
    BOOL SetFormat(const BYTE* format, ULONG length);
    // A new, uninitialised format block of `length` bytes (the old one is
    // freed); null when out of memory.
    BYTE* AllocFormatBuffer(ULONG length);
    // A format block of `length` bytes keeping the leading bytes of the old one.
    BYTE* ReallocFormatBuffer(ULONG length);
    void ResetFormatBuffer();

    // Major type, subtype or format type left as GUID_NULL (a wildcard).
    BOOL IsPartiallySpecified() const;
    // Every field that `partial` specifies matches this type.
    BOOL MatchesPartial(const CMediaType* partial) const;

    // Back to the empty type: no format, fixed-size samples of 1 byte.
    void InitMediaType();

  private:
    void Clear();
};
