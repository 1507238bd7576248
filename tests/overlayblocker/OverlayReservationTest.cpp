/*
 * Tests of the overlay reservation against a fake DirectDraw factory that logs each call as an
 * event and counts live objects. reserveOverlays creates DirectDraw, sets the cooperative level,
 * reads the caps, asks for FourCC codes and then requests overlays one by one. The parameterised
 * cases fix the result, what is kept and the exact event sequence for each failure point. Other
 * tests check the arguments passed, the release order, and runOverlayBlocker, which reserves,
 * waits for WM_QUIT on the thread queue, then releases and returns 0.
 */
#include "overlayblocker/OverlayReservation.h"
#include "overlayblocker/OverlaySurfaceDescription.h"
#include "tests/support/FakeDirectDraw.h"

#include <gtest/gtest.h>

#include <cstring>

using Events = std::vector<std::string>;

#ifndef _WIN64
// Checked only in 32-bit builds, where the layout has a single fixed size.
static_assert(sizeof(DDSURFACEDESC2) == 124, "the 32-bit surface description has its documented size");
#endif
// The same 380 the reservation is expected to pass as the caps size.
static_assert(sizeof(DDCAPS) == 380, "the driver capabilities have their documented size");

TEST(OverlaySurfaceDescription, IsAFlippingUyvyChainOfTheScreenSizeWithEveryOtherFieldZero)
{
    // Any screen size works here; 1366 x 768 shows that width and height are used as given.
    const DDSURFACEDESC2 description = overlaySurfaceDescription(1366, 768);

    DDSURFACEDESC2 expected;
    // Zeroing the whole struct also zeroes any padding, since memcmp compares every byte and not
    // just the fields.
    std::memset(&expected, 0, sizeof(expected));
    expected.dwSize = sizeof(DDSURFACEDESC2);
    expected.dwFlags = 0x1027;
    expected.dwHeight = 768;
    expected.dwWidth = 1366;
    expected.dwBackBufferCount = 1;
    expected.ddpfPixelFormat.dwSize = 32;
    expected.ddpfPixelFormat.dwFlags = 4;
    expected.ddpfPixelFormat.dwFourCC = 0x59565955;
    expected.ddpfPixelFormat.dwYUVBitCount = 16;
    expected.ddsCaps.dwCaps = 0x18084098;
    EXPECT_EQ(0, std::memcmp(&expected, &description, sizeof(expected)));
}

TEST(OverlaySurfaceDescription, ScreenSizeComesFromTheDesktop)
{
    const SIZE size = desktopScreenSize();
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), size.cx);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), size.cy);
}

// result is what reserveOverlays returns, holdsDirectDraw whether the interface is kept
// afterwards, surfaces how many overlays are held, and events the exact log.
struct ReserveCase {
    const char* name;
    FakeDriverSetup setup;
    bool result;
    bool holdsDirectDraw;
    size_t surfaces;
    Events events;
};

// Test listings show the case by name.
void PrintTo(const ReserveCase& c, std::ostream* os)
{
    *os << c.name;
}

class OverlayReservationCases : public testing::TestWithParam<ReserveCase>
{
};

TEST_P(OverlayReservationCases, ReservesWhatTheDriverGrantsAndStopsAtTheFirstRefusal)
{
    const ReserveCase& c = GetParam();
    // The driver outlives the inner scope, so its log can be read after the reservation is
    // destroyed.
    FakeDirectDrawFactory driver(c.setup);
    {
        OverlayReservation reservation;
        EXPECT_EQ(c.result, reservation.reserveOverlays(driver));
        EXPECT_EQ(c.holdsDirectDraw, reservation.directDraw() != nullptr);
        EXPECT_EQ(c.surfaces, reservation.surfaceCount());
        EXPECT_EQ(c.events, driver.log().events);
    }
    // The reservation's destructor must have released every object the fake handed out.
    EXPECT_EQ(0, driver.log().liveObjects);
}

const HRESULT kFailed = DDERR_GENERIC;

// Failures before the overlay step release DirectDraw and return false. A missing overlay cap or
// zero visible overlays returns true and keeps DirectDraw: caps 0 skips the FourCC query even with
// 4 allowed. A refused overlay stops further requests and returns false, but keeps DirectDraw and
// the surfaces already granted: with refusal at overlay 2 of 4, one surface is held and overlay 3
// is never asked for.
INSTANTIATE_TEST_SUITE_P(
    Driver, OverlayReservationCases,
    testing::Values(ReserveCase{"NoDirectDraw", {.createResult = kFailed}, false, false, 0, {"create"}},
                    ReserveCase{"CooperativeLevelRefused",
                                {.cooperativeLevelResult = kFailed},
                                false,
                                false,
                                0,
                                {"create", "cooperative level", "release DirectDraw"}},
                    ReserveCase{"CapsRefused",
                                {.capsResult = kFailed},
                                false,
                                false,
                                0,
                                {"create", "cooperative level", "caps", "release DirectDraw"}},
                    ReserveCase{"NoOverlaySupportKeepsDirectDraw",
                                {.caps = 0, .maxVisibleOverlays = 4},
                                true,
                                true,
                                0,
                                {"create", "cooperative level", "caps"}},
                    ReserveCase{"FourCCCodesRefused",
                                {.fourCCResult = kFailed, .maxVisibleOverlays = 2},
                                false,
                                false,
                                0,
                                {"create", "cooperative level", "caps", "fourcc", "release DirectDraw"}},
                    ReserveCase{"NoVisibleOverlays",
                                {.maxVisibleOverlays = 0},
                                true,
                                true,
                                0,
                                {"create", "cooperative level", "caps", "fourcc"}},
                    ReserveCase{"EveryOverlayGranted",
                                {.maxVisibleOverlays = 2},
                                true,
                                true,
                                2,
                                {"create", "cooperative level", "caps", "fourcc", "overlay 1", "overlay 2"}},
                    ReserveCase{"OnlyOneOfFourGranted",
                                {.maxVisibleOverlays = 4, .overlayResults = {S_OK, DDERR_OUTOFCAPS, S_OK, S_OK}},
                                false,
                                true,
                                1,
                                {"create", "cooperative level", "caps", "fourcc", "overlay 1", "overlay 2"}},
                    ReserveCase{"FirstRefused",
                                {.maxVisibleOverlays = 3, .overlayResults = {DDERR_NOOVERLAYHW}},
                                false,
                                true,
                                0,
                                {"create", "cooperative level", "caps", "fourcc", "overlay 1"}}),
    [](const testing::TestParamInfo<ReserveCase>& info) { return std::string(info.param.name); });

TEST(OverlayReservation, AsksTheDriverAsDocumented)
{
    FakeDirectDrawFactory driver({.maxVisibleOverlays = 2});
    OverlayReservation reservation;
    ASSERT_TRUE(reservation.reserveOverlays(driver));

    const FakeDriverLog& log = driver.log();
    // Cooperative level is set on the desktop window with the normal flag.
    EXPECT_EQ(GetDesktopWindow(), log.cooperativeWindow);
    EXPECT_EQ(static_cast<DWORD>(DDSCL_NORMAL), log.cooperativeFlags);
    EXPECT_EQ(380u, log.capsSize);
    // The caps size is 380, and only the driver caps are asked for, not the emulation caps.
    EXPECT_FALSE(log.emulationCapsAsked);
    // The FourCC query gets a real buffer with room for 256 codes.
    EXPECT_EQ(256u, log.fourCCRoom);
    EXPECT_TRUE(log.fourCCBuffer);
    const DDSURFACEDESC2 expected =
        overlaySurfaceDescription(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    // Every overlay request uses the same description, sized to the current screen.
    ASSERT_EQ(2u, log.overlayDescriptions.size());
    for (const DDSURFACEDESC2& description : log.overlayDescriptions)
        EXPECT_EQ(0, std::memcmp(&expected, &description, sizeof(expected)));
}

TEST(OverlayReservation, ReleasesSurfacesInListOrderThenDirectDraw)
{
    FakeDirectDrawFactory driver({.maxVisibleOverlays = 3});
    OverlayReservation reservation;
    ASSERT_TRUE(reservation.reserveOverlays(driver));
    const size_t before = driver.log().events.size();

    // Surfaces are released in the order they were granted, and DirectDraw last.
    reservation.release();

    const Events& events = driver.log().events;
    EXPECT_EQ((Events{"release overlay 1", "release overlay 2", "release overlay 3", "release DirectDraw"}),
              Events(events.begin() + before, events.end()));
    EXPECT_EQ(0u, reservation.surfaceCount());
    EXPECT_EQ(nullptr, reservation.directDraw());
}

TEST(OverlayBlockerRun, QuitPostedBeforeTheLoopStillReleasesEverythingInOrderAndReturnsZero)
{
    FakeDirectDrawFactory driver({.maxVisibleOverlays = 2});
    // The quit is queued before the run starts, and its exit code 7 is not what the run returns.
    PostQuitMessage(7);

    EXPECT_EQ(0, runOverlayBlocker(driver));

    EXPECT_EQ((Events{"create", "cooperative level", "caps", "fourcc", "overlay 1", "overlay 2", "release overlay 1",
                      "release overlay 2", "release DirectDraw"}),
              driver.log().events);
    EXPECT_EQ(0, driver.log().liveObjects);
}

TEST(OverlayBlockerRun, HoldsUntilQuitEvenWhenTheDriverRefusesEverything)
{
    // Creating DirectDraw fails, yet the run still waits for the quit rather than returning at
    // once.
    FakeDirectDrawFactory driver({.createResult = kFailed});
    // Thread messages before the quit are taken and do not end the run.
    PostThreadMessageW(GetCurrentThreadId(), WM_APP, 0, 0);
    // The loop stops here; the message after the quit must still be in the queue.
    PostThreadMessageW(GetCurrentThreadId(), WM_QUIT, 0, 0);
    PostThreadMessageW(GetCurrentThreadId(), WM_APP + 1, 0, 0);

    EXPECT_EQ(0, runOverlayBlocker(driver));

    MSG left;
    ASSERT_TRUE(PeekMessageW(&left, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(static_cast<UINT>(WM_APP + 1), left.message);
}
