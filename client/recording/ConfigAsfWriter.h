/*
 * Declares the COM interface of the Windows Media ASF writer filter by hand, with its IID, so code
 * can query that filter for it. Through it the filter's output profile can be set or read by ID,
 * GUID or IWMProfile, and file indexing can be switched on or off.
 */
#pragma once

// The Windows Media writer filter's configuration interface, which the
// MinGW-w64 headers do not declare.

#include <windows.h>

#include <unknwn.h>
#include <wmsdkidl.h>

// {45086030-F7E4-486a-B504-826BB5792A3B}
MIDL_INTERFACE("45086030-F7E4-486a-B504-826BB5792A3B")
IConfigAsfWriter : public IUnknown
{
  public:
    virtual HRESULT STDMETHODCALLTYPE ConfigureFilterUsingProfileId(DWORD dwProfileId) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurrentProfileId(DWORD * pdwProfileId) = 0;
    virtual HRESULT STDMETHODCALLTYPE ConfigureFilterUsingProfileGuid(REFGUID guidProfile) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurrentProfileGuid(GUID * pProfileGuid) = 0;
    virtual HRESULT STDMETHODCALLTYPE ConfigureFilterUsingProfile(IWMProfile * pProfile) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCurrentProfile(IWMProfile * *ppProfile) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetIndexMode(BOOL bIndexFile) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetIndexMode(BOOL * pbIndexFile) = 0;
};
// Binds the GUID to the type so that __uuidof and IID_PPV_ARGS work for it under MinGW-w64; its
// numbers must match the MIDL_INTERFACE string above.
__CRT_UUID_DECL(IConfigAsfWriter, 0x45086030, 0xf7e4, 0x486a, 0xb5, 0x04, 0x82, 0x6b, 0xb5, 0x79, 0x2a, 0x3b)
