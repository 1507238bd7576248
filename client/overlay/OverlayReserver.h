#pragma once

#include "client/overlay/BlockerProcess.h"
#include "overlayblocker/DirectDrawFactory.h"

#include <wrl/client.h>

#include <string>
#include <vector>

// Keeps video players out of the card's hardware overlays, which a screen
// capture cannot see, while the client runs: it takes the primary surface and
// every overlay it can show, and starts one TavloOverlayBlocker for each
// overlay the card refuses it. Everything is held until destruction, which
// ends the blockers and releases the surfaces. Every failure is silent.
class OverlayReserver
{
  public:
    static constexpr const wchar_t* kBlockerFileName = L"TavloOverlayBlocker.exe";
    // How long the exit waits for the blockers before it terminates them.
    static constexpr DWORD kBlockerEndTimeoutMs = 5000;

    // Reserves at once; construction always succeeds. blockerDirectory: the
    // folder that holds the blocker, the client's own by default.
    explicit OverlayReserver(DirectDrawFactory& directDraw = systemDirectDrawFactory(),
                             const std::wstring& blockerDirectory = programDirectory(),
                             DWORD blockerEndTimeoutMs = kBlockerEndTimeoutMs);
    ~OverlayReserver();
    OverlayReserver(const OverlayReserver&) = delete;
    OverlayReserver& operator=(const OverlayReserver&) = delete;

    bool holdsPrimarySurface() const { return m_primary != nullptr; }
    size_t reservedOverlayCount() const { return m_overlays.size(); }
    // The started blockers, in order of start.
    std::vector<DWORD> blockerProcessIds() const;

    // The folder of the client's program file.
    static std::wstring programDirectory();

  private:
    void reserve(DirectDrawFactory& factory);
    void startBlocker();

    Microsoft::WRL::ComPtr<IDirectDraw7> m_directDraw;
    Microsoft::WRL::ComPtr<IDirectDrawSurface7> m_primary;
    std::vector<Microsoft::WRL::ComPtr<IDirectDrawSurface7>> m_overlays;
    std::vector<BlockerProcess> m_blockers;
    std::wstring m_blockerPath;
    DWORD m_blockerEndTimeoutMs;
};
