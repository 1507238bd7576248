// The client program on a graphics card of the test's choosing.
//   TAVLO_TEST_CARD               "none": the card has no overlays;
//                                 "refuses N": N visible overlays, each refused
//                                 with DDERR_OUTOFCAPS.
//   TAVLO_TEST_BLOCKER_DIRECTORY  the folder the overlay blockers start from.
#include "client/ClientEntry.h"
#include "tests/support/FakeDirectDraw.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

FakeDriverSetup cardFromEnvironment()
{
    char text[64] = {};
    GetEnvironmentVariableA("TAVLO_TEST_CARD", text, sizeof(text));
    FakeDriverSetup card;
    if (std::strncmp(text, "refuses ", 8) == 0) {
        card.maxVisibleOverlays = static_cast<DWORD>(std::atoi(text + 8));
        card.overlayResults.assign(card.maxVisibleOverlays, DDERR_OUTOFCAPS);
    } else {
        card.caps = 0;
    }
    return card;
}

std::wstring blockerDirectoryFromEnvironment()
{
    wchar_t text[MAX_PATH] = {};
    GetEnvironmentVariableW(L"TAVLO_TEST_BLOCKER_DIRECTORY", text, MAX_PATH);
    return text;
}

} // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    FakeDirectDrawFactory card(cardFromEnvironment());
    return runProgram(instance, card, blockerDirectoryFromEnvironment());
}
