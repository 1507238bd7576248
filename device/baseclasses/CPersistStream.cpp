/*
 * Implements IPersistStream around the derived class's ReadFromStream and WriteToStream, adding an
 * optional leading version DWORD and a dirty flag that successful loads and clearing saves reset.
 */
#include "device/baseclasses/CPersistStream.h"

#include <wrl/client.h>

using Microsoft::WRL::ComPtr;

CPersistStream::CPersistStream(IUnknown*, HRESULT*)
{
}

CPersistStream::~CPersistStream() = default;

STDMETHODIMP CPersistStream::GetClassID(CLSID* pClsid)
{
    if (!pClsid)
        return E_POINTER;
    // The object's own IPersist (its filter) knows the class id.
    ComPtr<IPersist> persist;
    HRESULT hr = QueryInterface(IID_PPV_ARGS(&persist));
    if (FAILED(hr))
        return hr;
    // When the only IPersist is this object's own, calling it would re-enter this method without
    // end.
    if (persist.Get() == static_cast<IPersist*>(this))
        return E_NOTIMPL;
    return persist->GetClassID(pClsid);
}

STDMETHODIMP CPersistStream::IsDirty()
{
    return mPS_fDirty ? S_OK : S_FALSE;
}

STDMETHODIMP CPersistStream::Load(LPSTREAM pStm)
{
    if (!pStm)
        return E_POINTER;
    // Stays 0 when the software has no version, since then no version was written.
    mPS_dwFileVersion = 0;
    if (GetSoftwareVersion() > 0) {
        DWORD version = 0;
        ULONG read = 0;
        HRESULT hr = pStm->Read(&version, sizeof version, &read);
        if (FAILED(hr))
            return hr;
        if (read != sizeof version)
            return STG_E_READFAULT;
        // Data from a newer version of the filter cannot be understood.
        if (version > GetSoftwareVersion())
            return E_FAIL;
        mPS_dwFileVersion = version;
    }
    HRESULT hr = ReadFromStream(pStm);
    // A failed read leaves the dirty flag as it was.
    if (SUCCEEDED(hr))
        mPS_fDirty = FALSE;
    return hr;
}

STDMETHODIMP CPersistStream::Save(LPSTREAM pStm, BOOL fClearDirty)
{
    if (!pStm)
        return E_POINTER;
    const DWORD version = GetSoftwareVersion();
    if (version > 0) {
        ULONG written = 0;
        HRESULT hr = pStm->Write(&version, sizeof version, &written);
        if (FAILED(hr))
            return hr;
        if (written != sizeof version)
            return STG_E_WRITEFAULT;
    }
    HRESULT hr = WriteToStream(pStm);
    if (FAILED(hr))
        return hr;
    // The flag stays set when the caller asks to keep it or when writing fails.
    if (fClearDirty)
        mPS_fDirty = FALSE;
    return S_OK;
}

STDMETHODIMP CPersistStream::GetSizeMax(ULARGE_INTEGER* pcbSize)
{
    if (!pcbSize)
        return E_POINTER;
    const int size = SizeMax();
    if (size < 0)
        return E_UNEXPECTED;
    // The version DWORD adds 4 bytes: SizeMax 100 with a version gives 104.
    pcbSize->QuadPart = static_cast<ULONGLONG>(size) + (GetSoftwareVersion() > 0 ? sizeof(DWORD) : 0);
    return S_OK;
}
