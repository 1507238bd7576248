/*
 * Tests OverlayReserver against a fake DirectDraw driver that is scripted per call and logs each
 * call, and in the last test against the system's DirectDraw. Parameterised cases check, for each
 * driver failure, how far the reservation gets, the exact call log, which surfaces are held, and
 * that every fake object is released at the end. Other tests make refused overlays start blocker
 * processes from a given folder. The folder holds either the real blocker or the fake one, copied
 * under the blocker's file name and steered by an environment variable. Destroying the reserver
 * must end every blocker, either by a quit it takes (exit 0) or by termination after the end
 * time-out.
 */
#include "client/overlay/OverlayReserver.h"
#include "common/UniqueHandle.h"
#include "overlayblocker/OverlaySurfaceDescription.h"
#include "tests/support/FakeDirectDraw.h"
#include "tests/support/TempDirectory.h"

#include <gtest/gtest.h>

#include <cstring>

using Events = std::vector<std::string>;

namespace
{

// Used where the test is about the quit being taken, so a slow machine does not turn it into a
// termination.
constexpr DWORD kGenerousEndTimeoutMs = 60000;

// The build passes host paths; Wine sees the host's root as Z:.
std::wstring hostPath(const char* path)
{
    // Each byte becomes one wchar_t, with no code page conversion.
    const std::string text = path;
    return L"Z:" + std::wstring(text.begin(), text.end());
}

std::wstring realBlockerDirectory()
{
    const std::wstring path = hostPath(TAVLO_OVERLAY_BLOCKER_EXE);
    return path.substr(0, path.find_last_of(L"\\/"));
}

// A handle of our own on each blocker, to watch it after the reserver is gone.
std::vector<UniqueHandle> openProcesses(const std::vector<DWORD>& ids)
{
    // The order follows ids. An id that cannot be opened still takes a slot, with an empty handle.
    std::vector<UniqueHandle> processes;
    for (DWORD id : ids)
        processes.emplace_back(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id));
    return processes;
}

bool running(const UniqueHandle& process)
{
    // A zero-time wait: WAIT_TIMEOUT means the process has not ended. A failed wait, for example
    // on an empty handle, counts as not running.
    return WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT;
}

DWORD exitCode(const UniqueHandle& process)
{
    // If the query fails, STILL_ACTIVE is kept, so a failure never reads as exit 0.
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(process.get(), &code);
    return code;
}

// The fake blocker, copied next to a client as TavloOverlayBlocker.exe and
// told how to behave through the environment the client passes on.
class FakeBlockerDirectory
{
  public:
    explicit FakeBlockerDirectory(const char* mode)
    {
        SetEnvironmentVariableA("TAVLO_FAKE_BLOCKER", mode);
        // m_directory is built before the constructor body runs, so its folder exists for the
        // copy. FALSE lets the copy overwrite a file already there. Tests assert ready() before
        // relying on the copy.
        m_copied = CopyFileW(hostPath(TAVLO_FAKE_OVERLAY_BLOCKER_EXE).c_str(),
                             m_directory.file(OverlayReserver::kBlockerFileName).c_str(), FALSE);
    }
    // The mode is set in this process for the blocker started while this object lives, and cleared
    // at its end.
    ~FakeBlockerDirectory() { SetEnvironmentVariableA("TAVLO_FAKE_BLOCKER", nullptr); }
    bool ready() const { return m_copied; }
    const std::wstring& path() const { return m_directory.path(); }

  private:
    TempDirectory m_directory;
    bool m_copied = false;
};

} // namespace

// setup scripts the fake driver. primary, overlays and events are what the reserver must report
// and the driver's exact call log while the reserver lives.
struct ReservationCase {
    const char* name;
    FakeDriverSetup setup;
    bool primary;
    size_t overlays;
    Events events;
};

// Test listings show the case by name.
void PrintTo(const ReservationCase& c, std::ostream* os)
{
    *os << c.name;
}

class OverlayReserverCases : public testing::TestWithParam<ReservationCase>
{
};

// No blocker is wanted in these cases: the folder holds none.
TEST_P(OverlayReserverCases, HoldsWhatTheDriverGrantsAndReleasesItAllAtExit)
{
    const ReservationCase& c = GetParam();
    FakeDirectDrawFactory driver(c.setup);
    TempDirectory empty;
    {
        // The reserver lives in this block, so its destructor runs before liveObjects is read. A 0
        // then means every driver object it obtained was released.
        OverlayReserver reserver(driver, empty.path());
        EXPECT_EQ(c.primary, reserver.holdsPrimarySurface());
        EXPECT_EQ(c.overlays, reserver.reservedOverlayCount());
        EXPECT_TRUE(reserver.blockerProcessIds().empty());
        EXPECT_EQ(c.events, driver.log().events);
    }
    EXPECT_EQ(0, driver.log().liveObjects);
}

// A generic failure. In overlayResults it refuses an overlay without asking for a blocker.
const HRESULT kFailed = DDERR_GENERIC;
const Events kUpToFourCC = {"create", "cooperative level", "caps", "fourcc"};

// kUpToFourCC followed by the given events, for cases that get past the FourCC query.
Events upToFourCC(std::initializer_list<std::string> more)
{
    Events events = kUpToFourCC;
    events.insert(events.end(), more);
    return events;
}

// Each case fails one step. The log shows the reserver stops there and releases DirectDraw, except
// when creation itself failed and there is nothing to release. NoOverlaySupport stops after caps,
// with no FourCC query. RefusalsInBetween tries all 4 overlays and keeps the 2 that S_OK grants.
INSTANTIATE_TEST_SUITE_P(
    Driver, OverlayReserverCases,
    testing::Values(ReservationCase{"NoDirectDraw", {.createResult = kFailed}, false, 0, {"create"}},
                    ReservationCase{"CooperativeLevelRefused",
                                    {.cooperativeLevelResult = kFailed},
                                    false,
                                    0,
                                    {"create", "cooperative level", "release DirectDraw"}},
                    ReservationCase{"CapsRefused",
                                    {.capsResult = kFailed},
                                    false,
                                    0,
                                    {"create", "cooperative level", "caps", "release DirectDraw"}},
                    ReservationCase{"NoOverlaySupport",
                                    {.caps = 0, .maxVisibleOverlays = 2},
                                    false,
                                    0,
                                    {"create", "cooperative level", "caps", "release DirectDraw"}},
                    ReservationCase{"FourCCCodesRefused",
                                    {.fourCCResult = kFailed, .maxVisibleOverlays = 2},
                                    false,
                                    0,
                                    upToFourCC({"release DirectDraw"})},
                    ReservationCase{"PrimarySurfaceRefused",
                                    {.maxVisibleOverlays = 2, .primaryResult = kFailed},
                                    false,
                                    0,
                                    upToFourCC({"primary", "release DirectDraw"})},
                    ReservationCase{"EveryOverlayGranted",
                                    {.maxVisibleOverlays = 2},
                                    true,
                                    2,
                                    upToFourCC({"primary", "overlay 1", "overlay 2"})},
                    // Unlike the blocker, the client goes on after a refusal.
                    ReservationCase{"RefusalsInBetween",
                                    {.maxVisibleOverlays = 4, .overlayResults = {DDERR_OUTOFCAPS, S_OK, kFailed, S_OK}},
                                    true,
                                    2,
                                    upToFourCC({"primary", "overlay 1", "overlay 2", "overlay 3", "overlay 4"})},
                    // A refusal that asks for a blocker, with no blocker next to the client.
                    ReservationCase{"MissingBlocker",
                                    {.maxVisibleOverlays = 2, .overlayResults = {DDERR_OUTOFCAPS, DDERR_NOOVERLAYHW}},
                                    true,
                                    0,
                                    upToFourCC({"primary", "overlay 1", "overlay 2"})}),
    [](const testing::TestParamInfo<ReservationCase>& info) { return std::string(info.param.name); });

// The fake logs the arguments it received: the cooperative window and flags, the caps structure
// size, whether emulation caps were asked, the FourCC buffer room and the surface descriptions.
TEST(OverlayReserver, AsksTheDriverAsDocumented)
{
    FakeDirectDrawFactory driver({.maxVisibleOverlays = 1});
    TempDirectory empty;
    OverlayReserver reserver(driver, empty.path());

    const FakeDriverLog& log = driver.log();
    EXPECT_EQ(nullptr, log.cooperativeWindow);
    EXPECT_EQ(static_cast<DWORD>(DDSCL_NORMAL), log.cooperativeFlags);
    EXPECT_EQ(380u, log.capsSize);
    EXPECT_FALSE(log.emulationCapsAsked);
    EXPECT_EQ(256u, log.fourCCRoom);
    EXPECT_TRUE(log.fourCCBuffer);

    DDSURFACEDESC2 primary;
    // memset zeroes the padding too, so the byte-wise comparison below matches only an identically
    // built description.
    std::memset(&primary, 0, sizeof(primary));
    primary.dwSize = sizeof(DDSURFACEDESC2);
    primary.dwFlags = DDSD_CAPS;
    primary.ddsCaps.dwCaps = 0x200;
    EXPECT_EQ(0, std::memcmp(&primary, &log.primaryDescription, sizeof(primary)));

    // The single overlay asked for must equal overlaySurfaceDescription at the full screen size,
    // byte for byte.
    const DDSURFACEDESC2 overlay =
        overlaySurfaceDescription(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    ASSERT_EQ(1u, log.overlayDescriptions.size());
    EXPECT_EQ(0, std::memcmp(&overlay, &log.overlayDescriptions[0], sizeof(overlay)));
}

TEST(OverlayReserver, ReleasesOverlaysInOrderThenDirectDrawThenThePrimarySurface)
{
    FakeDirectDrawFactory driver({.maxVisibleOverlays = 3});
    TempDirectory empty;
    size_t before = 0;
    {
        OverlayReserver reserver(driver, empty.path());
        // before marks where the reservation's calls end, so only the destructor's releases are
        // compared. Overlays go first, in creation order, then DirectDraw, with the primary
        // surface last.
        before = driver.log().events.size();
    }
    const Events& events = driver.log().events;
    EXPECT_EQ((Events{"release overlay 1", "release overlay 2", "release overlay 3", "release DirectDraw",
                      "release primary"}),
              Events(events.begin() + before, events.end()));
}

TEST(OverlayReserver, StartsOneBlockerPerRefusedOverlayAndEndsThemAtExit)
{
    // Two OUTOFCAPS refusals: nothing is reserved and one blocker starts per refusal.
    FakeDirectDrawFactory driver({.maxVisibleOverlays = 2, .overlayResults = {DDERR_OUTOFCAPS, DDERR_OUTOFCAPS}});
    std::vector<UniqueHandle> blockers;
    {
        // Time enough for a blocker on a busy machine: this is about the quit
        // being taken, not about the bound.
        OverlayReserver reserver(driver, realBlockerDirectory(), kGenerousEndTimeoutMs);
        EXPECT_EQ(0u, reserver.reservedOverlayCount());
        ASSERT_EQ(2u, reserver.blockerProcessIds().size());
        // Own handles are opened while the reserver still lists the ids, so the processes can be
        // checked after it is destroyed.
        blockers = openProcesses(reserver.blockerProcessIds());

        // They hold on while the client runs.
        Sleep(300);
        for (const UniqueHandle& blocker : blockers) {
            ASSERT_TRUE(blocker);
            EXPECT_TRUE(running(blocker));
        }
    }
    // The reserver's destructor has run. Each blocker must have ended, and exit code 0 means it
    // took the quit rather than being terminated.
    for (const UniqueHandle& blocker : blockers) {
        EXPECT_FALSE(running(blocker));
        EXPECT_EQ(0u, exitCode(blocker)) << "the blocker took its quit";
    }
}

TEST(OverlayReserver, OnlyTheRefusalsThatAskForABlockerStartOne)
{
    // NOOVERLAYHW and OUTOFCAPS each start a blocker, S_OK reserves one overlay, and the generic
    // failure does neither. That gives 1 reserved overlay and 2 blockers.
    FakeDirectDrawFactory driver(
        {.maxVisibleOverlays = 4, .overlayResults = {DDERR_NOOVERLAYHW, S_OK, kFailed, DDERR_OUTOFCAPS}});
    std::vector<UniqueHandle> blockers;
    {
        OverlayReserver reserver(driver, realBlockerDirectory());
        EXPECT_EQ(1u, reserver.reservedOverlayCount());
        ASSERT_EQ(2u, reserver.blockerProcessIds().size());
        blockers = openProcesses(reserver.blockerProcessIds());
    }
    // No end time-out is passed here, so the reserver's default applies. Both blockers must still
    // be gone after destruction.
    for (const UniqueHandle& blocker : blockers)
        EXPECT_FALSE(running(blocker));
}

TEST(OverlayReserver, ABlockerWhoseQueueComesLateStillTakesItsQuit)
{
    FakeBlockerDirectory directory("late-queue");
    ASSERT_TRUE(directory.ready());
    FakeDirectDrawFactory driver({.maxVisibleOverlays = 1, .overlayResults = {DDERR_OUTOFCAPS}});
    std::vector<UniqueHandle> blockers;
    {
        // Ended at once: the blocker's thread has no queue yet.
        OverlayReserver reserver(driver, directory.path(), kGenerousEndTimeoutMs);
        ASSERT_EQ(1u, reserver.blockerProcessIds().size());
        blockers = openProcesses(reserver.blockerProcessIds());
    }
    ASSERT_FALSE(running(blockers[0]));
    EXPECT_EQ(0u, exitCode(blockers[0]));
}

class OverlayReserverStuckBlocker : public testing::TestWithParam<const char*>
{
};

TEST_P(OverlayReserverStuckBlocker, IsTerminatedAfterABoundedWait)
{
    // In "hang" mode the blocker has a queue but never reads it, and in "no-queue" mode it never
    // makes one. Neither takes the quit, so the reserver must terminate it once timeoutMs runs
    // out.
    FakeBlockerDirectory directory(GetParam());
    ASSERT_TRUE(directory.ready());
    FakeDirectDrawFactory driver({.maxVisibleOverlays = 1, .overlayResults = {DDERR_NOOVERLAYHW}});
    std::vector<UniqueHandle> blockers;
    const DWORD timeoutMs = 1000;
    ULONGLONG started = 0;
    {
        OverlayReserver reserver(driver, directory.path(), timeoutMs);
        ASSERT_EQ(1u, reserver.blockerProcessIds().size());
        blockers = openProcesses(reserver.blockerProcessIds());
        // started is taken just before destruction, so waited covers only the destructor's wait.
        // The 50 ms allows for tick granularity.
        started = GetTickCount64();
    }
    const ULONGLONG waited = GetTickCount64() - started;
    ASSERT_FALSE(running(blockers[0]));
    EXPECT_EQ(kTerminatedBlockerExitCode, exitCode(blockers[0]));
    // It was given its time before it was ended.
    EXPECT_GE(waited + 50, timeoutMs);
}

INSTANTIATE_TEST_SUITE_P(Blockers, OverlayReserverStuckBlocker, testing::Values("hang", "no-queue"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             // The two modes differ in their first letter, which picks the listing
                             // name.
                             return std::string(info.param[0] == 'h' ? "Hung" : "WithoutQueue");
                         });

TEST(OverlayReserver, WithTheSystemsDirectDrawHoldsThePrimarySurfaceOnlyWhereTheCardHasOverlays)
{
    Microsoft::WRL::ComPtr<IDirectDraw7> directDraw;
    ASSERT_EQ(S_OK, DirectDrawCreateEx(nullptr, reinterpret_cast<void**>(directDraw.GetAddressOf()), IID_IDirectDraw7,
                                       nullptr));
    DDCAPS caps = {};
    caps.dwSize = sizeof(caps);
    ASSERT_EQ(S_OK, directDraw->GetCaps(&caps, nullptr));
    // The system's own caps decide what to expect. The primary surface is held only when the card
    // reports overlays, and the reserved count is at most the card's visible overlay limit, or 0
    // without overlays.
    const bool overlays = (caps.dwCaps & DDCAPS_OVERLAY) != 0;

    TempDirectory empty;
    OverlayReserver reserver(systemDirectDrawFactory(), empty.path());
    EXPECT_EQ(overlays, reserver.holdsPrimarySurface());
    EXPECT_LE(reserver.reservedOverlayCount(), overlays ? caps.dwMaxVisibleOverlays : 0u);
}
