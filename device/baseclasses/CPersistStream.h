#pragma once

#include <windows.h>
#include <objidl.h>

// IPersistStream for a filter that also derives from CBaseFilter (whose
// IPersist gives the class id). A derived class writes and reads its own data
// in WriteToStream / ReadFromStream; when GetSoftwareVersion is above 0 a
// version number precedes that data. The derived class's DECLARE_IUNKNOWN
// provides IUnknown.
class CPersistStream : public IPersistStream
{
  public:
    CPersistStream(IUnknown* punk, HRESULT* phr);
    virtual ~CPersistStream();

    // IPersist: the class id of the object's IPersist.
    STDMETHODIMP GetClassID(CLSID* pClsid) override;

    // IPersistStream
    STDMETHODIMP IsDirty() override;
    STDMETHODIMP Load(LPSTREAM pStm) override;
    STDMETHODIMP Save(LPSTREAM pStm, BOOL fClearDirty) override;
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER* pcbSize) override;

    HRESULT SetDirty(BOOL fDirty)
    {
        mPS_fDirty = fDirty;
        return S_OK;
    }

    virtual HRESULT WriteToStream(IStream*) { return S_OK; }
    virtual HRESULT ReadFromStream(IStream*) { return S_OK; }
    // Bytes WriteToStream writes at most.
    virtual int SizeMax() { return 0; }
    virtual DWORD GetSoftwareVersion() { return 0; }

  protected:
    // Version of the data last loaded.
    DWORD mPS_dwFileVersion = 0;
    BOOL mPS_fDirty = FALSE;
};
