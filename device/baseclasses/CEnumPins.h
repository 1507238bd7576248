#pragma once

#include "device/baseclasses/CUnknown.h"

#include <strmif.h>
#include <wrl/client.h>

class CBaseFilter;

// IEnumPins over a CBaseFilter's pins. It keeps the filter alive and fails
// with VFW_E_ENUM_OUT_OF_SYNC once the filter's set of pins has changed.
class CEnumPins : public CUnknown, public IEnumPins
{
  public:
    // `pEnumPins`: an enumerator to copy the position from (Clone), or null.
    CEnumPins(CBaseFilter* pFilter, const CEnumPins* pEnumPins);

    DECLARE_IUNKNOWN
    STDMETHODIMP NonDelegatingQueryInterface(REFIID riid, void** ppv) override;

    STDMETHODIMP Next(ULONG cPins, IPin** ppPins, ULONG* pcFetched) override;
    STDMETHODIMP Skip(ULONG cPins) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumPins** ppEnum) override;

  private:
    bool OutOfSync() const;

    CBaseFilter* m_pFilter;
    // Holds the reference that keeps m_pFilter alive.
    Microsoft::WRL::ComPtr<IBaseFilter> m_filterRef;
    int m_Position = 0;
    LONG m_Version;
};
