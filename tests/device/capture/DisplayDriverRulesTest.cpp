/*
 * Table tests of the pure rules behind mirror-driver capture. They cover the OS class derived from
 * version, product type and architecture; the registry subkey and system key derived from a driver
 * key path; the choice between two frame files by size; and where the cursor highlight lands in
 * the scaled, upside-down output. Every case passes plain values straight to the functions, with
 * no display or registry involved.
 */
#include "device/CaptureGeometry.h"
#include "device/capture/DisplayDriverRules.h"

#include <gtest/gtest.h>

namespace
{

// Per the table, NT 5.0 to 5.2 give 5 and NT 6.0 gives 6. The exception is 5.2 workstation on
// AMD64, which gives 7. Everything else gives 4: the Windows platform, NT 4, 5.3, 6.1 and later.
TEST(OsClass, OnlyNt5AndVista6AttachTheDriver)
{
    const struct {
        DWORD platform, major, minor;
        BYTE product;
        WORD architecture;
        int expected;
    } cases[] = {
        {VER_PLATFORM_WIN32_WINDOWS, 4, 10, 0, PROCESSOR_ARCHITECTURE_INTEL, 4},
        {VER_PLATFORM_WIN32_NT, 4, 0, VER_NT_WORKSTATION, PROCESSOR_ARCHITECTURE_INTEL, 4},
        {VER_PLATFORM_WIN32_NT, 5, 0, VER_NT_WORKSTATION, PROCESSOR_ARCHITECTURE_INTEL, 5},
        {VER_PLATFORM_WIN32_NT, 5, 1, VER_NT_WORKSTATION, PROCESSOR_ARCHITECTURE_INTEL, 5},
        {VER_PLATFORM_WIN32_NT, 5, 2, VER_NT_SERVER, PROCESSOR_ARCHITECTURE_AMD64, 5},
        {VER_PLATFORM_WIN32_NT, 5, 2, VER_NT_WORKSTATION, PROCESSOR_ARCHITECTURE_INTEL, 5},
        {VER_PLATFORM_WIN32_NT, 5, 2, VER_NT_WORKSTATION, PROCESSOR_ARCHITECTURE_AMD64, 7},
        {VER_PLATFORM_WIN32_NT, 5, 3, VER_NT_WORKSTATION, PROCESSOR_ARCHITECTURE_INTEL, 4},
        {VER_PLATFORM_WIN32_NT, 6, 0, VER_NT_WORKSTATION, PROCESSOR_ARCHITECTURE_AMD64, 6},
        {VER_PLATFORM_WIN32_NT, 6, 1, VER_NT_WORKSTATION, PROCESSOR_ARCHITECTURE_AMD64, 4},
        {VER_PLATFORM_WIN32_NT, 6, 2, VER_NT_WORKSTATION, PROCESSOR_ARCHITECTURE_INTEL, 4},
        {VER_PLATFORM_WIN32_NT, 10, 0, VER_NT_WORKSTATION, PROCESSOR_ARCHITECTURE_AMD64, 4},
    };
    for (const auto& c : cases) {
        // Prints each row's inputs so a failure names the case that failed.
        SCOPED_TRACE(testing::Message() << c.platform << " " << c.major << "." << c.minor << " product "
                                        << int(c.product) << " architecture " << c.architecture);
        EXPECT_EQ(OsClassOf(c.platform, c.major, c.minor, c.product, c.architecture), c.expected);
    }
}

TEST(MirrorDeviceKeys, SubkeyFollowsTheFirstDeviceOfTheUpperCasedKey)
{
    // The subkey runs from the first DEVICE in the upper-cased path to its end, so later
    // components come along. A path with no DEVICE, including the empty one, gives DEVICE0.
    EXPECT_EQ(MirrorDeviceSubkey("\\Registry\\Machine\\System\\CurrentControlSet\\Services\\tvmd\\Device0"), "DEVICE0");
    EXPECT_EQ(MirrorDeviceSubkey("\\Registry\\Machine\\System\\CurrentControlSet\\Services\\tvmd\\device3\\Extra"),
              "DEVICE3\\EXTRA");
    EXPECT_EQ(MirrorDeviceSubkey("\\Registry\\Machine\\System\\Video\\{1234}\\0000"), "DEVICE0");
    EXPECT_EQ(MirrorDeviceSubkey(""), "DEVICE0");
    // DEVICE followed by 400 characters is 406 characters, which is cut to 260.
    EXPECT_EQ(MirrorDeviceSubkey(("\\DEVICE" + std::string(400, 'x')).c_str()).size(), 260u);

    // Keeps the path from SYSTEM onward, upper-cased; a key that is not under System gives an
    // empty string.
    EXPECT_EQ(DeviceKeyFromSystem("\\Registry\\Machine\\System\\CurrentControlSet\\Services\\tvmd\\Device0"),
              "SYSTEM\\CURRENTCONTROLSET\\SERVICES\\TVMD\\DEVICE0");
    EXPECT_EQ(DeviceKeyFromSystem("\\Registry\\Machine\\Software"), "");
}

TEST(FrameFiles, OneIsTakenWhateverItsSizeOfTwoTheOneOfTheExpectedSizeTheSecondFirst)
{
    // The expected size is the pixel bytes plus a fixed 56004 bytes: 5242880 + 56004 = 5298884
    // here, and 614400 + 56004 for 640x480 at 16 bits.
    const DWORD expected = ExpectedFrameFileSize(32, 1280, 1024);
    EXPECT_EQ(expected, 1280u * 1024u * 4u + 56004u);
    EXPECT_EQ(ExpectedFrameFileSize(16, 640, 480), 640u * 480u * 2u + 56004u);
    // A lone file is taken whatever its size. With both files present, the second wins if it has
    // the expected size, otherwise the first if it does, otherwise neither.
    const struct {
        bool first;
        ULONGLONG firstSize;
        bool second;
        ULONGLONG secondSize;
        FrameFileChoice choice;
    } cases[] = {
        {false, 0, false, 0, FrameFileChoice::None},         {true, 10, false, 0, FrameFileChoice::First},
        {false, 0, true, 10, FrameFileChoice::Second},       {true, expected, true, 10, FrameFileChoice::First},
        {true, 10, true, expected, FrameFileChoice::Second}, {true, expected, true, expected, FrameFileChoice::Second},
        {true, 10, true, 20, FrameFileChoice::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << "/" << c.firstSize << " " << c.second << "/" << c.secondSize);
        EXPECT_EQ(ChooseFrameFile(c.first, c.firstSize, c.second, c.secondSize, expected), c.choice);
    }
}

TEST(MirrorHighlight, CentredOnTheCursorImageAndMirroredForTheUpsideDownPicture)
{
    // 1280 x 1024 into 320 x 240: dstH 256, yOff -8.
    const FitGeometry fit = FitSourceIntoOutput(1280, 1024, 320, 240);
    // 1280x1024 scaled to a width of 320 is 256 high, so it is centred at (240 - 256) / 2 = -8.
    ASSERT_EQ(fit.dstH, 256);
    ASSERT_EQ(fit.yOff, -8);
    // The cursor centre is (640 + 16) * 320 / 1280 = 164 across. Down it is 248 - 528 * 256 / 1024
    // = 116, counted from the bottom because the output is bottom-up.
    const POINT centre = MirrorHighlightCentre({640, 512}, {0, 0}, {32, 32}, {0, 0}, 1280, 1024, 240, fit);
    EXPECT_EQ(centre.x, (640 + 16) * 320 / 1280);
    EXPECT_EQ(centre.y, 240 + 8 - (512 + 16) * 256 / 1024);
    // The hotspot and the source origin move it; left of the source it wraps far away.
    const POINT moved = MirrorHighlightCentre({700, 600}, {10, 20}, {32, 32}, {100, 50}, 1280, 1024, 240, fit);
    // The hotspot and the source origin are subtracted: (700 - 10 + 16 - 100) / 4 = 151, and 248 -
    // (600 - 20 + 16 - 50) / 4 = 112, with integer division.
    EXPECT_EQ(moved.x, (700 - 10 + 16 - 100) * 320 / 1280);
    EXPECT_EQ(moved.y, 248 - (600 - 20 + 16 - 50) * 256 / 1024);
    const POINT outside = MirrorHighlightCentre({0, 0}, {0, 0}, {32, 32}, {100, 0}, 1280, 1024, 240, fit);
    // Here x is (16 - 100) / 4 = -21; taken as unsigned it is far above 320, which is what this
    // check relies on.
    EXPECT_GT(static_cast<unsigned>(outside.x), 320u);
}

} // namespace
