#include "overlayblocker/OverlayReservation.h"

#include "overlayblocker/OverlaySurfaceDescription.h"

bool OverlayReservation::reserveOverlays(DirectDrawFactory& factory)
{
    HWND desktop = GetDesktopWindow();
    Microsoft::WRL::ComPtr<IDirectDraw7> directDraw;
    if (FAILED(factory.create(directDraw.GetAddressOf())) || !directDraw)
        return false;
    if (FAILED(directDraw->SetCooperativeLevel(desktop, DDSCL_NORMAL)))
        return false;
    DDCAPS caps = {};
    caps.dwSize = sizeof(caps);
    if (FAILED(directDraw->GetCaps(&caps, nullptr)))
        return false;
    m_directDraw = directDraw;
    if (!(caps.dwCaps & DDCAPS_OVERLAY))
        return true;

    // The codes are not used; asking for them is part of talking to the driver.
    DWORD codes[256] = {};
    DWORD codeCount = 256;
    if (FAILED(m_directDraw->GetFourCCCodes(&codeCount, codes))) {
        m_directDraw.Reset();
        return false;
    }

    SIZE screen = desktopScreenSize();
    DDSURFACEDESC2 description =
        overlaySurfaceDescription(static_cast<DWORD>(screen.cx), static_cast<DWORD>(screen.cy));
    for (DWORD i = 0; i < caps.dwMaxVisibleOverlays; ++i) {
        Microsoft::WRL::ComPtr<IDirectDrawSurface7> surface;
        if (FAILED(m_directDraw->CreateSurface(&description, surface.GetAddressOf(), nullptr)) || !surface)
            return false;
        m_surfaces.push_back(surface);
    }
    return true;
}

void OverlayReservation::release()
{
    for (auto& surface : m_surfaces)
        surface.Reset();
    m_surfaces.clear();
    m_directDraw.Reset();
}

int runOverlayBlocker(DirectDrawFactory& factory)
{
    // The thread's queue exists from the start, so a quit posted while the
    // overlays are being reserved is not lost.
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);

    OverlayReservation reservation;
    reservation.reserveOverlays(factory);
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    reservation.release();
    return 0;
}
