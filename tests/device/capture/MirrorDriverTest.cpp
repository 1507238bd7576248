// The mirror driver's control and capture against a fake set of display
// devices: real frame files on the prefix's C: drive, the real registry, the
// real screen for the display mode, and a second process for the usage count.
#include "common/RegistryKey.h"
#include "common/UniqueHandle.h"
#include "device/CaptureConfiguration.h"
#include "device/capture/DisplayDriverRules.h"
#include "device/capture/MirrorDriverCapturer.h"
#include "device/capture/VIDEODRIVER.h"
#include "tests/device/capture/FakeDisplayDevices.h"
#include "tests/device/module/ChildProcess.h"
#include "tests/support/Frame.h"
#include "tests/support/TestWindow.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace
{

// Index 0 and 1 are the first and second frame files that ChooseFrameFile picks between.
const char* const FrameFiles[2] = {"c:/video0.dat", "c:/video1.dat"};
// clean deletes this whole tree, so each test starts without attach values.
const wchar_t* const ServicesKey =
    L"SYSTEM\\CurrentControlSet\\Hardware Profiles\\Current\\System\\CurrentControlSet\\Services\\tvmd";
// The NT 5 path writes Attach.ToDesktop here; the Vista path leaves it absent.
const wchar_t* const AttachKey =
    L"SYSTEM\\CurrentControlSet\\Hardware Profiles\\Current\\System\\CurrentControlSet\\Services\\tvmd\\DEVICE0";
// Created by the parent test and opened by the child process in HoldMirrorCapturer.
const wchar_t* const ReadyEvent = L"TavloMirrorTestChildReady";
const wchar_t* const ReleaseEvent = L"TavloMirrorTestChildRelease";

// Screen rows of the frame file fall into 8 bands of 128 rows: red tells the
// band, blue the half of the screen; nothing in it is green.
COLORREF BandColour(int x, int y)
{
    // For y = 300 and x = 700, the band is 2, red is 16 + 56 = 72 and blue is 224. The last band,
    // 7, gives red 212.
    return RGB(16 + (y / 128) * 28, 0, x < 640 ? 96 : 224);
}

bool WriteFile(const char* path, const std::vector<BYTE>& bytes)
{
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Succeeds only when every byte was written and the file closed without error.
    return std::fclose(file) == 0 && written;
}

// A frame file of a 1280 x 1024 x 32 desktop, top screen row first.
bool WriteDesktopFrameFile(int index)
{
    // The header bytes stay 0 and the pixels follow them.
    std::vector<BYTE> bytes(FrameFileHeaderBytes + 1280u * 1024u * 4u);
    auto* pixels = reinterpret_cast<DWORD*>(bytes.data() + FrameFileHeaderBytes);
    for (int y = 0; y < 1024; ++y)
        for (int x = 0; x < 1280; ++x) {
            const COLORREF c = BandColour(x, y);
            // Packs 0x00RRGGBB, which lands in memory as blue, green, red, 0.
            pixels[y * 1280 + x] = (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c);
        }
    return WriteFile(FrameFiles[index], bytes);
}

std::optional<DWORD> AttachValue(const std::wstring& key)
{
    // Reads exactly four bytes; it gives nullopt when readRaw finds nothing.
    const auto raw = RegistryKey::open(HKEY_LOCAL_MACHINE, key).readRaw(L"Attach.ToDesktop", 4);
    if (!raw)
        return std::nullopt;
    return *reinterpret_cast<const DWORD*>(raw->data());
}

bool ScreenIs1280x1024x32()
{
    // Measures the real screen, since the driver's mode follows it; tests that need this mode skip
    // otherwise.
    const HDC screen = GetDC(nullptr);
    const bool is = GetDeviceCaps(screen, HORZRES) == 1280 && GetDeviceCaps(screen, VERTRES) == 1024 &&
                    GetDeviceCaps(screen, BITSPIXEL) == 32;
    ReleaseDC(nullptr, screen);
    return is;
}

class MirrorDriver : public testing::Test
{
  protected:
    // Cleans both before and after, so files and keys left by a failed run do not reach the next
    // test.
    void SetUp() override { clean(); }
    void TearDown() override { clean(); }
    static void clean()
    {
        for (const char* file : FrameFiles)
            DeleteFileA(file);
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, ServicesKey);
    }

    // A fresh fake machine for each test, reporting NT 5.1 unless a test changes it.
    FakeDisplayDevices devices;
};

TEST_F(MirrorDriver, OsClassReadsTheExtendedVersionThenThePlainOne)
{
    devices.setVersion(VER_PLATFORM_WIN32_NT, 5, 2, VER_NT_WORKSTATION, PROCESSOR_ARCHITECTURE_AMD64);
    // Per the rules table, 5.2 workstation on AMD64 is class 7.
    EXPECT_EQ(GetOsClass(devices), 7);
    devices.extendedVersionFails = true; // the plain structure has no product type
    // Without product type and architecture, 5.2 falls back to class 5.
    EXPECT_EQ(GetOsClass(devices), 5);
    devices.versionFails = true;
    // With both queries failing the class is 0.
    EXPECT_EQ(GetOsClass(devices), 0);
    // This system is later than Windows 7.
    EXPECT_EQ(GetOsClass(), 4);
}

TEST_F(MirrorDriver, OnWindows7AndLaterNothingIsAttachedAndTheCapturerIsUnusable)
{
    ASSERT_TRUE(WriteDesktopFrameFile(0));
    devices.setVersion(VER_PLATFORM_WIN32_NT, 6, 1);
    {
        // NT 6.1 is class 4, so Initialize returns 0 and nothing gets mapped.
        MirrorDriverCapturer capturer(devices);
        EXPECT_EQ(capturer.Initialize(), 0);
        EXPECT_EQ(capturer.Driver().ViewBase(), nullptr);
        // Opened while the capturer is alive, to show that even an unusable capturer holds the
        // usage mutex.
        const UniqueHandle usage(OpenMutexW(SYNCHRONIZE, FALSE, MirrorDriverCapturer::UsageMutexName));
        EXPECT_TRUE(usage) << "an unusable capturer counts itself all the same";
    }
    // No display settings were changed and no attach value was written.
    EXPECT_TRUE(devices.changes.empty());
    EXPECT_EQ(AttachValue(AttachKey), std::nullopt);
    // The default constructor asks the real system, which is class 4 here, so it too returns 0.
    MirrorDriverCapturer platform;
    EXPECT_EQ(platform.Initialize(), 0);
}

TEST_F(MirrorDriver, Nt5AttachesThroughTheRegistryAndTheLastCapturerDetaches)
{
    if (!ScreenIs1280x1024x32())
        GTEST_SKIP() << "needs a 1280 x 1024 display of 32 bits per pixel";
    ASSERT_TRUE(WriteDesktopFrameFile(0));
    {
        MirrorDriverCapturer capturer(devices);
        // Returns 1 because frame file 0 exists and the display is 1280x1024x32.
        EXPECT_EQ(capturer.Initialize(), 1);
        EXPECT_EQ(capturer.Driver().ExpectedFileSize(), ExpectedFrameFileSize(32, 1280, 1024));
        // The pixels start right after the header in the mapped view.
        EXPECT_EQ(capturer.Driver().FrameBuffer(), capturer.Driver().ViewBase() + FrameFileHeaderBytes);
        EXPECT_EQ(AttachValue(AttachKey), std::optional<DWORD>(1));
        // Attaching sends two changes to the mirror device with the driver's mode name and the
        // screen's mode. The first also updates the registry; the second applies it.
        ASSERT_EQ(devices.changes.size(), 2u);
        for (const auto& change : devices.changes) {
            EXPECT_EQ(change.device, FakeDisplayDevices::MirrorName);
            EXPECT_EQ(change.modeName, "tvmd");
            EXPECT_EQ(change.fields, 0x1C0020u);
            EXPECT_EQ(change.width, 1280u);
            EXPECT_EQ(change.height, 1024u);
            EXPECT_EQ(change.bitsPerPixel, 32u);
        }
        EXPECT_EQ(devices.changes[0].flags, static_cast<DWORD>(CDS_UPDATEREGISTRY));
        EXPECT_EQ(devices.changes[1].flags, 0u);
        // Escapes are recorded in the order the capturer sent them.
        EXPECT_EQ(devices.escapes, (std::vector<int>{1030, 1060}));
        // Cleared so the detach changes made by the destructor are counted on their own.
        devices.changes.clear();
    }
    // Destroying the last capturer writes 0 to the attach value and sends two more changes with a
    // different field mask.
    EXPECT_EQ(AttachValue(AttachKey), std::optional<DWORD>(0));
    ASSERT_EQ(devices.changes.size(), 2u);
    EXPECT_EQ(devices.changes[0].fields, 0x1C0000u);
    EXPECT_EQ(devices.changes[0].bitsPerPixel, 32u);
    EXPECT_EQ(devices.changes[0].flags, static_cast<DWORD>(CDS_UPDATEREGISTRY));
    EXPECT_EQ(devices.changes[1].flags, 0u);

    devices.changes.clear();
    // With no mirror device, Initialize returns 0 and nothing is sent.
    devices.mirrorInstalled = false;
    MirrorDriverCapturer without(devices);
    EXPECT_EQ(without.Initialize(), 0);
    EXPECT_TRUE(devices.changes.empty());
}

TEST_F(MirrorDriver, VistaAttachesByResettingTheSettingsAndDetachesWithAnEmptyArea)
{
    if (!ScreenIs1280x1024x32())
        GTEST_SKIP() << "needs a 1280 x 1024 display of 32 bits per pixel";
    ASSERT_TRUE(WriteDesktopFrameFile(1));
    devices.setVersion(VER_PLATFORM_WIN32_NT, 6, 0);
    {
        MirrorDriverCapturer capturer(devices);
        EXPECT_EQ(capturer.Initialize(), 1);
        ASSERT_EQ(devices.changes.size(), 2u);
        EXPECT_EQ(devices.changes[0].device, FakeDisplayDevices::MirrorName);
        // The first change names the mirror device with the screen's width but a bit depth of 0.
        // The second carries no device and no mode.
        EXPECT_EQ(devices.changes[0].flags, 0x40000009u);
        EXPECT_EQ(devices.changes[0].width, 1280u);
        EXPECT_EQ(devices.changes[0].bitsPerPixel, 0u);
        EXPECT_FALSE(devices.changes[1].withMode);
        EXPECT_EQ(devices.changes[1].device, "");
        devices.changes.clear();
    }
    ASSERT_EQ(devices.changes.size(), 2u);
    EXPECT_EQ(devices.changes[0].flags, 0x40000009u);
    // Detaching sends the same flags with an empty 0 by 0 area.
    EXPECT_EQ(devices.changes[0].width, 0u);
    EXPECT_EQ(devices.changes[0].height, 0u);
    EXPECT_EQ(AttachValue(AttachKey), std::nullopt) << "this path writes no registry value";
}

// The sizes follow ChooseFrameFile's rules: a lone file is mapped whatever its size; with both
// present, the one of the expected size wins, the second first; with neither of that size, nothing
// is mapped.
TEST_F(MirrorDriver, FrameFileIsChosenBySize)
{
    // A 64 x 32 x 32 desktop: expected size 64 * 32 * 4 + 56004.
    const size_t expected = 64 * 32 * 4 + FrameFileHeaderBytes;
    const struct {
        const char* what;
        size_t sizes[2]; // 0: no file
        int mapped;      // -1: none
    } cases[] = {
        {"only the first, short", {100, 0}, 0},
        {"only the second, long", {0, expected + 50}, 1},
        {"the first of the expected size", {expected, 100}, 0},
        {"both of the expected size", {expected, expected}, 1},
        {"neither of the expected size", {100, 200}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clean();
        for (int i = 0; i < 2; ++i)
            if (c.sizes[i]) {
                // Each file is filled with 0xA0 plus its index, so the first byte of the view
                // tells which file was mapped.
                ASSERT_TRUE(WriteFile(FrameFiles[i], std::vector<BYTE>(c.sizes[i], static_cast<BYTE>(0xA0 + i))));
            }
        VIDEODRIVER driver(devices);
        driver.Activate(0, 0, 64, 32, 32);
        if (c.mapped < 0) {
            EXPECT_EQ(driver.ViewBase(), nullptr);
            EXPECT_EQ(driver.FrameBuffer(), nullptr);
        } else {
            ASSERT_NE(driver.ViewBase(), nullptr);
            EXPECT_EQ(driver.ViewBase()[0], 0xA0 + c.mapped);
            // The whole file is mapped at its own size, even when that is not the expected size.
            EXPECT_EQ(driver.MappedBytes(), c.sizes[c.mapped]);
        }
        driver.Deactivate();
        // Deactivate unmaps the view.
        EXPECT_EQ(driver.ViewBase(), nullptr);
    }
}

class MirrorCapture : public MirrorDriver
{
  protected:
    void SetUp() override
    {
        MirrorDriver::SetUp();
        // A skip in SetUp still runs TearDown, which releases nothing here but cleans up.
        if (!ScreenIs1280x1024x32())
            GTEST_SKIP() << "needs a 1280 x 1024 display of 32 bits per pixel";
        ASSERT_TRUE(WriteDesktopFrameFile(0));
        capturer = std::make_unique<MirrorDriverCapturer>(devices);
        ASSERT_EQ(capturer->Initialize(), 1);
        // Cleared so each test sees only the escapes of its own captures.
        devices.escapes.clear();
    }
    void TearDown() override
    {
        capturer.reset();
        MirrorDriver::TearDown();
    }
    bool capture(Frame& frame, bool showCursor, bool highlight, int type = CaptureType::EntireDesktop)
    {
        // The whole 1280x1024 desktop, scaled into the frame.
        const RECT desktop = {0, 0, 1280, 1024};
        return capturer->Capture(GetDesktopWindow(), &desktop, frame.pixels(), frame.format(), showCursor, highlight,
                                 type, CaptureOptimization::BestPerformance);
    }

    std::unique_ptr<MirrorDriverCapturer> capturer;
};

TEST_F(MirrorCapture, TheTopDownFrameBufferArrivesUprightInTheGeometryOfTheGdiCapture)
{
    // 1280 x 1024 into 320 x 240: dstH 256, yOff -8, so output row t shows screen row 4t + 32.
    Frame frame(320, 240, 32, 0x55);
    ASSERT_TRUE(capture(frame, true, false));
    // Row 60 shows screen row 272, band 2. Column 310 shows screen column 1240, the right half.
    for (const int t : {0, 60, 140, 230}) {
        for (const int x : {10, 310}) {
            SCOPED_TRACE(testing::Message() << "row " << t << " column " << x);
            const COLORREF want = BandColour(x * 4, 4 * t + 32);
            // The band colours have no green, so each expected pixel is 0x00RR00BB.
            EXPECT_EQ(frame.at(x, t), static_cast<std::uint32_t>((GetRValue(want) << 16) | GetBValue(want)));
        }
    }
    // Only the first capture with the pointer shown sends these two escapes. A later capture with
    // the pointer off sends one different escape.
    EXPECT_EQ(devices.escapes, (std::vector<int>{1030, 1060})) << "the driver draws the pointer from now on";
    devices.escapes.clear();
    ASSERT_TRUE(capture(frame, false, false));
    EXPECT_EQ(devices.escapes, std::vector<int>{1061});
}

TEST_F(MirrorCapture, TheHighlightIsDrawnEvenWithThePointerOff)
{
    // The cursor shown is the one of the foreground window's thread.
    TestWindow window({600, 480, 700, 560}, [](HDC, int, int) {});
    SetForegroundWindow(window.handle());
    // Puts the cursor at the screen's centre, inside the foreground test window.
    ASSERT_TRUE(SetCursorPos(640, 512));
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
    // Lets the window handle its messages so the arrow cursor is in place before capturing.
    PumpMessages();
    Frame plain(320, 240, 32), highlighted(320, 240, 32);
    ASSERT_TRUE(capture(plain, false, false));
    ASSERT_TRUE(capture(highlighted, false, true));
    // Both captures have the pointer off, so each sends the same one escape; the highlight adds
    // none.
    EXPECT_EQ(devices.escapes, (std::vector<int>{1061, 1061}));
    // Centred on the middle of the cursor image, upright: near (164, 124) for a 32-pixel cursor.
    CURSORINFO cursor = {};
    cursor.cbSize = sizeof(cursor);
    ICONINFO icon = {};
    // Reads the real hotspot so the expected spot follows the system's cursor.
    ASSERT_TRUE(GetCursorInfo(&cursor) && GetIconInfo(cursor.hCursor, &icon));
    // GetIconInfo creates both bitmaps, and the caller deletes them.
    DeleteObject(icon.hbmColor);
    DeleteObject(icon.hbmMask);
    // With a hotspot of 0 and a 32-pixel cursor: (640 + 16) / 4 = 164, and -8 + (512 + 16) / 4 =
    // 124, counted from the top.
    const int x = (640 - static_cast<int>(icon.xHotspot) + GetSystemMetrics(SM_CXCURSOR) / 2) / 4;
    const int y = -8 + (512 - static_cast<int>(icon.yHotspot) + GetSystemMetrics(SM_CYCURSOR) / 2) / 4;
    int r = 0, g = 0, b = 0;
    plain.components(plain.at(x, y), r, g, b);
    EXPECT_EQ(g, 0);
    highlighted.components(highlighted.at(x, y), r, g, b);
    EXPECT_GT(g, 100) << "yellow over the picture";
    // Twelve rows lower lies outside the circle, so there is no green.
    highlighted.components(highlighted.at(x, y + 12), r, g, b);
    EXPECT_EQ(g, 0) << "a circle of 12 pixels";
}

TEST_F(MirrorCapture, StreamingVideoComesThroughGdiAndLeavesThePointerAlone)
{
    const RECT where = {200, 200, 520, 440};
    TestWindow window(where, [](HDC dc, int w, int h) {
        const RECT all = {0, 0, w, h};
        HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
        FillRect(dc, &all, green);
        DeleteObject(green);
    });
    // The window's client area at the frame's own size, so pixel (160, 120) is the window's
    // centre.
    const RECT whole = {0, 0, where.right - where.left, where.bottom - where.top};
    Frame frame(320, 240, 32);
    ASSERT_TRUE(capturer->Capture(window.handle(), &whole, frame.pixels(), frame.format(), false, false,
                                  CaptureType::StreamingVideo, CaptureOptimization::BestPerformance));
    EXPECT_EQ(frame.at(160, 120), 0x00FF00u) << "the window on the screen, not the frame file";
    // This path sends no escapes.
    EXPECT_TRUE(devices.escapes.empty());
}

// Plays one capturer of another program: holds it until told to go.
int HoldMirrorCapturer()
{
    const UniqueHandle ready(OpenEventW(EVENT_MODIFY_STATE, FALSE, ReadyEvent));
    const UniqueHandle release(OpenEventW(SYNCHRONIZE, FALSE, ReleaseEvent));
    // Exit code 2 means the parent's events were not found; 3 means the release did not come
    // within 60 seconds.
    if (!ready || !release)
        return 2;
    FakeDisplayDevices devices;
    {
        // The capturer is held until the parent releases it. Its destruction at the end of this
        // scope is what the parent checks.
        MirrorDriverCapturer capturer(devices);
        capturer.Initialize();
        SetEvent(ready.get());
        if (WaitForSingleObject(release.get(), 60000) != WAIT_OBJECT_0)
            return 3;
    }
    return 0;
}

TEST_F(MirrorDriver, OnlyTheLastCapturerOfAllProcessesDetachesTheDriver)
{
    // Manual-reset and initially unset, and created before the child starts, so the child's
    // OpenEventW finds them.
    const UniqueHandle ready(CreateEventW(nullptr, TRUE, FALSE, ReadyEvent));
    const UniqueHandle release(CreateEventW(nullptr, TRUE, FALSE, ReleaseEvent));
    auto first = std::make_unique<MirrorDriverCapturer>(devices);
    first->Initialize();
    ASSERT_EQ(AttachValue(AttachKey), std::optional<DWORD>(1));

    wchar_t directory[MAX_PATH] = {};
    GetCurrentDirectoryW(MAX_PATH, directory);
    // The child runs this program in the hold-mirror role; main sends it to HoldMirrorCapturer.
    ChildProcess other("hold-mirror", {}, directory);
    ASSERT_TRUE(other.started());
    ASSERT_EQ(WaitForSingleObject(ready.get(), 60000), WAIT_OBJECT_0);

    devices.changes.clear();
    // Destroyed while the child still holds a capturer, so it must not detach.
    first.reset();
    EXPECT_TRUE(devices.changes.empty()) << "another program still captures";
    EXPECT_EQ(AttachValue(AttachKey), std::optional<DWORD>(1));

    SetEvent(release.get());
    EXPECT_EQ(other.wait(), 0u);
    // The child's capturer was the last one, so its destruction wrote 0.
    EXPECT_EQ(AttachValue(AttachKey), std::optional<DWORD>(0)) << "the last one detached it";
}

} // namespace

int main(int argc, char** argv)
{
    // Checked before InitGoogleTest, so the child role never runs the tests and its arguments
    // never reach the test framework.
    if (argc >= 3 && std::string(argv[1]) == ChildProcess::ScenarioSwitch && std::string(argv[2]) == "hold-mirror")
        return HoldMirrorCapturer();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
