#pragma once

#include "device/baseclasses/CBaseFilter.h"

#include <vector>

class CSourceStream;

// A source filter whose pins are CSourceStream output pins. A pin adds itself
// when constructed and removes itself when destroyed; pins still present
// when the filter is destroyed are deleted with it.
class CSource : public CBaseFilter
{
  public:
    CSource(LPCTSTR pName, LPUNKNOWN lpunk, CLSID clsid, HRESULT* phr);
    CSource(LPCTSTR pName, LPUNKNOWN lpunk, CLSID clsid);
    ~CSource() override;

    int GetPinCount() override;
    CBasePin* GetPin(int n) override;

    // The filter state lock, shared by the filter and its pins.
    CCritSec* pStateLock() { return &m_cStateLock; }

    HRESULT AddPin(CSourceStream* pStream);
    HRESULT RemovePin(CSourceStream* pStream);
    // Position of a pin in the filter, or -1.
    int FindPinNumber(IPin* iPin);

  protected:
    CCritSec m_cStateLock;
    std::vector<CSourceStream*> m_paStreams;
};
