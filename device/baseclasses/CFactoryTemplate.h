#pragma once

#include "device/baseclasses/FilterSetupData.h"

#include <windows.h>

class CUnknown;

typedef CUnknown*(CALLBACK* LPFNNewCOMObject)(LPUNKNOWN pUnkOuter, HRESULT* phr);
typedef void(CALLBACK* LPFNInitRoutine)(BOOL bLoading, const CLSID* rclsid);

// One COM class of the module: its name, class id, create function, an
// optional routine called once before the module's first object is created,
// and the filter's registration data (null for classes that are not filters).
// The module defines the table:
//   CFactoryTemplate g_Templates[] = {{L"Name", &CLSID_X, CX::CreateInstance, nullptr, &sudX}};
//   int g_cTemplates = sizeof(g_Templates) / sizeof(g_Templates[0]);
class CFactoryTemplate
{
  public:
    const WCHAR* m_Name;
    const CLSID* m_ClsID;
    LPFNNewCOMObject m_lpfnNew;
    LPFNInitRoutine m_lpfnInit;
    const AMOVIESETUP_FILTER* m_pAMovieSetup_Filter;

    BOOL IsClassID(REFCLSID rclsid) const { return m_ClsID && *m_ClsID == rclsid; }
    CUnknown* CreateInstance(LPUNKNOWN pUnk, HRESULT* phr) const { return m_lpfnNew(pUnk, phr); }
};

extern CFactoryTemplate g_Templates[];
extern int g_cTemplates;
