#pragma once

#include "device/baseclasses/CUnknown.h"

#include <strmif.h>
#include <wrl/client.h>

class CBasePin;

// IEnumMediaTypes over a pin's GetMediaType positions. It keeps the pin (and
// so its filter) alive and fails with VFW_E_ENUM_OUT_OF_SYNC once the pin's
// offered types have changed.
class CEnumMediaTypes : public CUnknown, public IEnumMediaTypes
{
  public:
    // `pEnumMediaTypes`: an enumerator to copy the position from (Clone), or null.
    CEnumMediaTypes(CBasePin* pPin, const CEnumMediaTypes* pEnumMediaTypes);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    // Each type handed out is the caller's, to free with DeleteMediaType.
    STDMETHODIMP Next(ULONG cMediaTypes, AM_MEDIA_TYPE** ppMediaTypes, ULONG* pcFetched) override;
    STDMETHODIMP Skip(ULONG cMediaTypes) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumMediaTypes** ppEnum) override;

  private:
    bool OutOfSync() const;

    CBasePin* m_pPin;
    Microsoft::WRL::ComPtr<IPin> m_pinRef;
    int m_Position = 0;
    LONG m_Version;
};
