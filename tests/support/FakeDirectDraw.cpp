/*
 * Stands in for a DirectDraw driver during tests: FakeDirectDrawFactory::create hands out a
 * FakeDirectDraw, whose CreateSurface hands out FakeSurface objects, and all of them share the
 * factory's FakeDriverLog through a shared_ptr. Each handled call appends an event name and the
 * arguments it saw to that log, then answers with the HRESULT the test put in FakeDriverSetup. The
 * FakeObject base counts references and, when the last one goes, logs "release <name>" and
 * decrements liveObjects, so a test can check what was released and in which order. All other
 * interface methods return E_NOTIMPL.
 */
#include "tests/support/FakeDirectDraw.h"

#include <algorithm>

namespace
{

// Reference counting and the release record shared by the fake objects.
template <class Interface> class FakeObject : public Interface
{
  public:
    // Counts itself into liveObjects at once; the matching decrement happens only in Release when
    // the count reaches zero, so a test ending with liveObjects at 0 saw every handed-out object
    // released.
    FakeObject(std::shared_ptr<FakeDriverLog> log, std::string name, REFIID iid)
        : m_log(std::move(log)), m_name(std::move(name)), m_iid(iid)
    {
        ++m_log->liveObjects;
    }
    virtual ~FakeObject() = default;

    // Answers only IUnknown and the single interface ID given at construction, both with the same
    // pointer; a hit adds a reference the caller must release, on top of the one each created
    // object already carries.
    STDMETHODIMP QueryInterface(REFIID iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (iid == IID_IUnknown || iid == m_iid) {
            *object = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_references; }
    // The log entry and the liveObjects decrement come before delete this, since m_log and m_name
    // belong to the object being freed. Example: a surface created (count 1), queried once (2) and
    // released twice logs "release overlay 1" on the second Release, which returns 0.
    STDMETHODIMP_(ULONG) Release() override
    {
        ULONG left = --m_references;
        if (left == 0) {
            m_log->events.push_back("release " + m_name);
            --m_log->liveObjects;
            delete this;
        }
        return left;
    }

  protected:
    // Shared with the factory, so the log stays alive for as long as any fake object is, even
    // after the factory is gone.
    std::shared_ptr<FakeDriverLog> m_log;

  private:
    std::string m_name;
    IID m_iid;
    // Starts at 1 for the reference the creating call returns to its caller.
    ULONG m_references = 1;
};

// Only reference counting and QueryInterface do anything; every surface method answers E_NOTIMPL.
class FakeSurface : public FakeObject<IDirectDrawSurface7>
{
  public:
    FakeSurface(std::shared_ptr<FakeDriverLog> log, std::string name)
        : FakeObject(std::move(log), std::move(name), IID_IDirectDrawSurface7)
    {
    }
    STDMETHODIMP AddAttachedSurface(LPDIRECTDRAWSURFACE7) override { return E_NOTIMPL; }
    STDMETHODIMP AddOverlayDirtyRect(LPRECT) override { return E_NOTIMPL; }
    STDMETHODIMP Blt(LPRECT, LPDIRECTDRAWSURFACE7, LPRECT, DWORD, LPDDBLTFX) override { return E_NOTIMPL; }
    STDMETHODIMP BltBatch(LPDDBLTBATCH, DWORD, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP BltFast(DWORD, DWORD, LPDIRECTDRAWSURFACE7, LPRECT, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP DeleteAttachedSurface(DWORD, LPDIRECTDRAWSURFACE7) override { return E_NOTIMPL; }
    STDMETHODIMP EnumAttachedSurfaces(LPVOID, LPDDENUMSURFACESCALLBACK7) override { return E_NOTIMPL; }
    STDMETHODIMP EnumOverlayZOrders(DWORD, LPVOID, LPDDENUMSURFACESCALLBACK7) override { return E_NOTIMPL; }
    STDMETHODIMP Flip(LPDIRECTDRAWSURFACE7, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetAttachedSurface(LPDDSCAPS2, LPDIRECTDRAWSURFACE7*) override { return E_NOTIMPL; }
    STDMETHODIMP GetBltStatus(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetCaps(LPDDSCAPS2) override { return E_NOTIMPL; }
    STDMETHODIMP GetClipper(LPDIRECTDRAWCLIPPER*) override { return E_NOTIMPL; }
    STDMETHODIMP GetColorKey(DWORD, LPDDCOLORKEY) override { return E_NOTIMPL; }
    STDMETHODIMP GetDC(HDC*) override { return E_NOTIMPL; }
    STDMETHODIMP GetFlipStatus(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetOverlayPosition(LPLONG, LPLONG) override { return E_NOTIMPL; }
    STDMETHODIMP GetPalette(LPDIRECTDRAWPALETTE*) override { return E_NOTIMPL; }
    STDMETHODIMP GetPixelFormat(LPDDPIXELFORMAT) override { return E_NOTIMPL; }
    STDMETHODIMP GetSurfaceDesc(LPDDSURFACEDESC2) override { return E_NOTIMPL; }
    STDMETHODIMP Initialize(LPDIRECTDRAW, LPDDSURFACEDESC2) override { return E_NOTIMPL; }
    STDMETHODIMP IsLost() override { return E_NOTIMPL; }
    STDMETHODIMP Lock(LPRECT, LPDDSURFACEDESC2, DWORD, HANDLE) override { return E_NOTIMPL; }
    STDMETHODIMP ReleaseDC(HDC) override { return E_NOTIMPL; }
    STDMETHODIMP Restore() override { return E_NOTIMPL; }
    STDMETHODIMP SetClipper(LPDIRECTDRAWCLIPPER) override { return E_NOTIMPL; }
    STDMETHODIMP SetColorKey(DWORD, LPDDCOLORKEY) override { return E_NOTIMPL; }
    STDMETHODIMP SetOverlayPosition(LONG, LONG) override { return E_NOTIMPL; }
    STDMETHODIMP SetPalette(LPDIRECTDRAWPALETTE) override { return E_NOTIMPL; }
    STDMETHODIMP Unlock(LPRECT) override { return E_NOTIMPL; }
    STDMETHODIMP UpdateOverlay(LPRECT, LPDIRECTDRAWSURFACE7, LPRECT, DWORD, LPDDOVERLAYFX) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP UpdateOverlayDisplay(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP UpdateOverlayZOrder(DWORD, LPDIRECTDRAWSURFACE7) override { return E_NOTIMPL; }
    STDMETHODIMP GetDDInterface(LPVOID*) override { return E_NOTIMPL; }
    STDMETHODIMP PageLock(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP PageUnlock(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP SetSurfaceDesc(LPDDSURFACEDESC2, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP SetPrivateData(REFGUID, LPVOID, DWORD, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetPrivateData(REFGUID, LPVOID, LPDWORD) override { return E_NOTIMPL; }
    STDMETHODIMP FreePrivateData(REFGUID) override { return E_NOTIMPL; }
    STDMETHODIMP GetUniquenessValue(LPDWORD) override { return E_NOTIMPL; }
    STDMETHODIMP ChangeUniquenessValue() override { return E_NOTIMPL; }
    STDMETHODIMP SetPriority(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetPriority(LPDWORD) override { return E_NOTIMPL; }
    STDMETHODIMP SetLOD(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetLOD(LPDWORD) override { return E_NOTIMPL; }
};

class FakeDirectDraw : public FakeObject<IDirectDraw7>
{
  public:
    FakeDirectDraw(std::shared_ptr<FakeDriverLog> log, const FakeDriverSetup& setup)
        : FakeObject(std::move(log), "DirectDraw", IID_IDirectDraw7), m_setup(setup)
    {
    }

    // Records the window and flags for the test to inspect, then answers with the configured
    // result whatever the arguments were.
    STDMETHODIMP SetCooperativeLevel(HWND window, DWORD flags) override
    {
        m_log->events.push_back("cooperative level");
        m_log->cooperativeWindow = window;
        m_log->cooperativeFlags = flags;
        return m_setup.cooperativeLevelResult;
    }
    // Logs the requested dwSize before any check, so a test sees it even when the call fails. A
    // configured failure wins over the size check; otherwise dwSize must equal sizeof(DDCAPS), and
    // only dwCaps and dwMaxVisibleOverlays are filled in, the rest keeping what the caller put
    // there.
    STDMETHODIMP GetCaps(LPDDCAPS driverCaps, LPDDCAPS emulationCaps) override
    {
        m_log->events.push_back("caps");
        m_log->capsSize = driverCaps ? driverCaps->dwSize : 0;
        m_log->emulationCapsAsked = emulationCaps != nullptr;
        if (FAILED(m_setup.capsResult))
            return m_setup.capsResult;
        if (!driverCaps || driverCaps->dwSize != sizeof(DDCAPS))
            return DDERR_INVALIDPARAMS;
        driverCaps->dwCaps = m_setup.caps;
        driverCaps->dwMaxVisibleOverlays = m_setup.maxVisibleOverlays;
        return S_OK;
    }
    // Reports exactly one code, UYVY, when given a buffer with room for at least one; a query with
    // a null buffer or a zero count returns S_OK and leaves *count as the caller set it, e.g. 0
    // in, 0 out.
    STDMETHODIMP GetFourCCCodes(LPDWORD count, LPDWORD codes) override
    {
        m_log->events.push_back("fourcc");
        m_log->fourCCRoom = count ? *count : 0;
        m_log->fourCCBuffer = codes != nullptr;
        if (FAILED(m_setup.fourCCResult))
            return m_setup.fourCCResult;
        if (count && codes && *count >= 1) {
            codes[0] = MAKEFOURCC('U', 'Y', 'V', 'Y');
            *count = 1;
        }
        return S_OK;
    }
    // Invalid arguments are rejected before anything is logged. A description with
    // DDSCAPS_PRIMARYSURFACE takes the primary branch; any other counts as an overlay.
    STDMETHODIMP CreateSurface(LPDDSURFACEDESC2 description, LPDIRECTDRAWSURFACE7* surface, IUnknown*) override
    {
        if (!description || !surface)
            return DDERR_INVALIDPARAMS;
        *surface = nullptr;
        if (description->ddsCaps.dwCaps & DDSCAPS_PRIMARYSURFACE) {
            m_log->events.push_back("primary");
            // Only the last primary description is kept; each call overwrites it, and the event is
            // logged even when the configured result then fails.
            m_log->primaryDescription = *description;
            if (FAILED(m_setup.primaryResult))
                return m_setup.primaryResult;
            *surface = new FakeSurface(m_log, "primary");
            return S_OK;
        }
        // Attempts are numbered by how many overlay descriptions were recorded before, so failed
        // attempts use up a number too. Example: with overlayResults = {E_FAIL, S_OK} the first
        // call logs "overlay 1" and fails, the second logs "overlay 2" and returns a surface named
        // "overlay 2", and a third, past the end of the list, succeeds as "overlay 3".
        const size_t attempt = m_log->overlayDescriptions.size();
        const std::string name = "overlay " + std::to_string(attempt + 1);
        m_log->events.push_back(name);
        m_log->overlayDescriptions.push_back(*description);
        const HRESULT result = attempt < m_setup.overlayResults.size() ? m_setup.overlayResults[attempt] : S_OK;
        if (FAILED(result))
            return result;
        *surface = new FakeSurface(m_log, name);
        return S_OK;
    }

    STDMETHODIMP Compact() override { return E_NOTIMPL; }
    STDMETHODIMP CreateClipper(DWORD, LPDIRECTDRAWCLIPPER*, IUnknown*) override { return E_NOTIMPL; }
    STDMETHODIMP CreatePalette(DWORD, LPPALETTEENTRY, LPDIRECTDRAWPALETTE*, IUnknown*) override { return E_NOTIMPL; }
    STDMETHODIMP DuplicateSurface(LPDIRECTDRAWSURFACE7, LPDIRECTDRAWSURFACE7*) override { return E_NOTIMPL; }
    STDMETHODIMP EnumDisplayModes(DWORD, LPDDSURFACEDESC2, LPVOID, LPDDENUMMODESCALLBACK2) override
    {
        return E_NOTIMPL;
    }
    STDMETHODIMP EnumSurfaces(DWORD, LPDDSURFACEDESC2, LPVOID, LPDDENUMSURFACESCALLBACK7) override { return E_NOTIMPL; }
    STDMETHODIMP FlipToGDISurface() override { return E_NOTIMPL; }
    STDMETHODIMP GetDisplayMode(LPDDSURFACEDESC2) override { return E_NOTIMPL; }
    STDMETHODIMP GetGDISurface(LPDIRECTDRAWSURFACE7*) override { return E_NOTIMPL; }
    STDMETHODIMP GetMonitorFrequency(LPDWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetScanLine(LPDWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetVerticalBlankStatus(WINBOOL*) override { return E_NOTIMPL; }
    STDMETHODIMP Initialize(GUID*) override { return E_NOTIMPL; }
    STDMETHODIMP RestoreDisplayMode() override { return E_NOTIMPL; }
    STDMETHODIMP SetDisplayMode(DWORD, DWORD, DWORD, DWORD, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP WaitForVerticalBlank(DWORD, HANDLE) override { return E_NOTIMPL; }
    STDMETHODIMP GetAvailableVidMem(LPDDSCAPS2, LPDWORD, LPDWORD) override { return E_NOTIMPL; }
    STDMETHODIMP GetSurfaceFromDC(HDC, LPDIRECTDRAWSURFACE7*) override { return E_NOTIMPL; }
    STDMETHODIMP RestoreAllSurfaces() override { return E_NOTIMPL; }
    STDMETHODIMP TestCooperativeLevel() override { return E_NOTIMPL; }
    STDMETHODIMP GetDeviceIdentifier(LPDDDEVICEIDENTIFIER2, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP StartModeTest(LPSIZE, DWORD, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP EvaluateMode(DWORD, DWORD*) override { return E_NOTIMPL; }

  private:
    // A copy taken at creation, so this object answers from the setup the factory held when it
    // made it.
    FakeDriverSetup m_setup;
};

} // namespace

// Counts events that begin with prefix; matching is anchored at the start, so count("overlay")
// counts "overlay 1" and "overlay 2" but not "release overlay 1", and an empty prefix counts every
// event.
int FakeDriverLog::count(const std::string& prefix) const
{
    return static_cast<int>(std::count_if(events.begin(), events.end(), [&](const std::string& event) {
        return event.compare(0, prefix.size(), prefix) == 0;
    }));
}

FakeDirectDrawFactory::FakeDirectDrawFactory(FakeDriverSetup setup)
    : m_setup(std::move(setup)), m_log(std::make_shared<FakeDriverLog>())
{
}

// Logs "create" before checking the out pointer, so even a call with a null pointer shows in the
// log. On success the caller owns the single reference of a new FakeDirectDraw sharing this
// factory's log; on a configured failure *directDraw stays null.
HRESULT FakeDirectDrawFactory::create(IDirectDraw7** directDraw)
{
    m_log->events.push_back("create");
    if (!directDraw)
        return E_POINTER;
    *directDraw = nullptr;
    if (FAILED(m_setup.createResult))
        return m_setup.createResult;
    *directDraw = new FakeDirectDraw(m_log, m_setup);
    return S_OK;
}
