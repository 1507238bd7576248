/*
 * Reserves the display's hardware overlays through DirectDraw and starts a blocker process for
 * each overlay the card refuses. The constructor builds the blocker's path and calls reserve.
 * reserve creates a DirectDraw object, checks for overlay support, takes the primary surface, then
 * asks for one screen-sized overlay surface per visible overlay the caps report. The DirectDraw
 * object, the surfaces and the blockers stay in members until the destructor, which ends the
 * blockers before releasing the surfaces.
 */
#include "client/overlay/OverlayReserver.h"

#include "overlayblocker/OverlaySurfaceDescription.h"

#include <new>

OverlayReserver::OverlayReserver(DirectDrawFactory& directDraw, const std::wstring& blockerDirectory,
                                 DWORD blockerEndTimeoutMs)
    : m_blockerEndTimeoutMs(blockerEndTimeoutMs)
{
    // An allocation failure from building the path or growing a vector stops reservation partway;
    // what was set so far stays in the members for the destructor.
    try {
        m_blockerPath = blockerDirectory + L"\\" + kBlockerFileName;
        reserve(directDraw);
    } catch (const std::bad_alloc&) {
        // Whatever was reserved stays held; the client runs on without the rest.
    }
}

OverlayReserver::~OverlayReserver()
{
    // The blockers are ended first, within the configured timeout; the COM pointers are then
    // released explicitly, the overlays before the DirectDraw object and the primary surface.
    endBlockers(m_blockers, m_blockerEndTimeoutMs);
    m_blockers.clear();
    for (auto& overlay : m_overlays)
        overlay.Reset();
    m_overlays.clear();
    m_directDraw.Reset();
    m_primary.Reset();
}

void OverlayReserver::reserve(DirectDrawFactory& factory)
{
    Microsoft::WRL::ComPtr<IDirectDraw7> directDraw;
    if (FAILED(factory.create(directDraw.GetAddressOf())) || !directDraw)
        return;
    if (FAILED(directDraw->SetCooperativeLevel(nullptr, DDSCL_NORMAL)))
        return;
    DDCAPS caps = {};
    caps.dwSize = sizeof(caps);
    if (FAILED(directDraw->GetCaps(&caps, nullptr)) || !(caps.dwCaps & DDCAPS_OVERLAY))
        return;
    // The codes are not used; asking for them is part of talking to the driver.
    DWORD codes[256] = {};
    DWORD codeCount = 256;
    if (FAILED(directDraw->GetFourCCCodes(&codeCount, codes)))
        return;

    DDSURFACEDESC2 primaryDescription = {};
    primaryDescription.dwSize = sizeof(primaryDescription);
    primaryDescription.dwFlags = DDSD_CAPS;
    primaryDescription.ddsCaps.dwCaps = DDSCAPS_PRIMARYSURFACE;
    // Without the primary surface reserve stops before any overlay, and m_directDraw stays empty
    // because it is assigned only after this succeeds.
    if (FAILED(directDraw->CreateSurface(&primaryDescription, m_primary.GetAddressOf(), nullptr)) || !m_primary) {
        m_primary.Reset();
        return;
    }
    m_directDraw = directDraw;

    const SIZE screen = desktopScreenSize();
    DDSURFACEDESC2 description =
        overlaySurfaceDescription(static_cast<DWORD>(screen.cx), static_cast<DWORD>(screen.cy));
    m_overlays.reserve(caps.dwMaxVisibleOverlays);
    for (DWORD i = 0; i < caps.dwMaxVisibleOverlays; ++i) {
        Microsoft::WRL::ComPtr<IDirectDrawSurface7> overlay;
        const HRESULT result = m_directDraw->CreateSurface(&description, overlay.GetAddressOf(), nullptr);
        // Only a refusal for lack of overlay hardware or capacity starts a blocker; any other
        // failure leaves that overlay neither reserved nor blocked.
        if (SUCCEEDED(result) && overlay)
            m_overlays.push_back(overlay);
        else if (result == DDERR_NOOVERLAYHW || result == DDERR_OUTOFCAPS)
            startBlocker();
    }
}

void OverlayReserver::startBlocker()
{
    BlockerProcess blocker;
    if (::startBlocker(m_blockerPath, blocker))
        m_blockers.push_back(std::move(blocker));
}

std::vector<DWORD> OverlayReserver::blockerProcessIds() const
{
    std::vector<DWORD> ids;
    for (const BlockerProcess& blocker : m_blockers)
        ids.push_back(blocker.processId);
    return ids;
}

std::wstring OverlayReserver::programDirectory()
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        // GetModuleFileNameW returns the full buffer size when it truncates, so the buffer doubles
        // (260, 520, ...) until the length is strictly smaller than it; 0 means failure and gives
        // an empty folder.
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0)
            return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    // Either separator is accepted, and a path with none gives an empty folder.
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
}
