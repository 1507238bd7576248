#pragma once

#include "overlayblocker/DirectDrawFactory.h"

#include <memory>
#include <string>
#include <vector>

// A display driver for the overlay code: the test chooses what each call
// answers and reads back what was asked and in which order objects went.
struct FakeDriverSetup {
    HRESULT createResult = S_OK;
    HRESULT cooperativeLevelResult = S_OK;
    HRESULT capsResult = S_OK;
    HRESULT fourCCResult = S_OK;
    DWORD caps = DDCAPS_OVERLAY;
    DWORD maxVisibleOverlays = 0;
    HRESULT primaryResult = S_OK;
    // Results of the overlay creations in order; S_OK past the end.
    std::vector<HRESULT> overlayResults;
};

struct FakeDriverLog {
    // "create", "cooperative level", "caps", "fourcc", "primary", "overlay N"
    // (each creation attempt, numbered from 1), "release primary",
    // "release overlay N", "release DirectDraw" (the last reference went).
    std::vector<std::string> events;
    HWND cooperativeWindow = reinterpret_cast<HWND>(-1);
    DWORD cooperativeFlags = 0;
    DWORD capsSize = 0;
    bool emulationCapsAsked = false;
    DWORD fourCCRoom = 0;
    bool fourCCBuffer = false;
    std::vector<DDSURFACEDESC2> overlayDescriptions;
    DDSURFACEDESC2 primaryDescription = {};
    int liveObjects = 0;

    int count(const std::string& prefix) const;
};

class FakeDirectDrawFactory : public DirectDrawFactory
{
  public:
    explicit FakeDirectDrawFactory(FakeDriverSetup setup);
    HRESULT create(IDirectDraw7** directDraw) override;

    const FakeDriverLog& log() const { return *m_log; }

  private:
    FakeDriverSetup m_setup;
    std::shared_ptr<FakeDriverLog> m_log;
};
