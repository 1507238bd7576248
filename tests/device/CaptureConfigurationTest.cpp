/*
 * Tests that the capture configuration loads and saves its twelve values under a per-user registry
 * key. Each test starts and ends with the key deleted, so Load sees defaults or only what the test
 * stored through the helpers. The cases cover defaults, a DWORD round trip, a stale window handle,
 * values stored with other registry types, clamping of the resolution index, and the value block
 * lying at the start of the object.
 */
#include "common/RegistryKey.h"
#include "device/CaptureConfiguration.h"
#include "device/ResolutionTable.h"
#include "tests/support/TestWindow.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

const std::wstring KeyPath = DeviceRegistryKeyPath;

// All twelve names Save must write; the loop below checks each one is a four-byte DWORD.
const wchar_t* const ValueNames[] = {
    L"ShowCursor",        L"HighlightCursor",     L"CaptureType",  L"CaptureRect.Left",       L"CaptureRect.Top",
    L"CaptureRect.Right", L"CaptureRect.Bottom",  L"WindowShared", L"CaptureResolutionIndex", L"CaptureFPS",
    L"IsPromoUser",       L"CaptureOptimization",
};

class CaptureConfigurationTest : public testing::Test
{
  protected:
    // Deleting the whole tree before and after keeps stored values from leaking between tests.
    void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, KeyPath.c_str()); }
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, KeyPath.c_str()); }

    // ASSERT_TRUE inside a void helper only returns from this helper, not from the test calling
    // it.
    static void store(const wchar_t* name, DWORD type, const void* data, DWORD size)
    {
        const RegistryKey key = RegistryKey::create(HKEY_CURRENT_USER, KeyPath);
        ASSERT_TRUE(key.write(name, type, data, size));
    }
    static void storeDword(const wchar_t* name, DWORD value) { store(name, REG_DWORD, &value, sizeof(value)); }
};

TEST_F(CaptureConfigurationTest, DefaultsWithoutAKeyAndTheKeyIsCreated)
{
    CaptureConfiguration config;
    ASSERT_TRUE(config.Load());

    EXPECT_EQ(config.getCaptureType(), CaptureType::EntireDesktop);
    const RECT rect = config.getCaptureRect();
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 0);
    EXPECT_EQ(rect.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(rect.bottom, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_EQ(config.getWindowShared(), GetDesktopWindow());
    EXPECT_EQ(config.getCaptureResolutionIndex(), 1);
    EXPECT_EQ(config.getCaptureFPS(), 15u);
    EXPECT_FALSE(config.getShowCursor());
    EXPECT_FALSE(config.getHighlightCursor());
    EXPECT_FALSE(config.getIsPromoUser());
    EXPECT_EQ(config.getCaptureOptimization(), 0u);
    // 666666 is one fifteenth of a second in 100-nanosecond units, matching the default 15 frames
    // per second.
    EXPECT_EQ(config.frameDuration(), 666666);

    // Load creates the key when it is missing, so it can be opened afterwards.
    EXPECT_TRUE(RegistryKey::open(HKEY_CURRENT_USER, KeyPath));
    EXPECT_EQ(config.keyPath(), KeyPath);
}

TEST_F(CaptureConfigurationTest, SaveWritesAllTwelveAsDwordsAndLoadReadsThemBack)
{
    TestWindow window(RECT{10, 10, 60, 60}, [](HDC, int, int) {});
    CaptureConfiguration config;
    config.setShowCursor(TRUE);
    config.setHighlightCursor(TRUE);
    config.setCaptureType(CaptureType::Window);
    // A negative left checks that signed LONG values survive being stored as DWORDs.
    config.setCaptureRect(RECT{-5, 7, 400, 300});
    config.setWindowShared(window.handle());
    config.setCaptureResolutionIndex(11);
    config.setCaptureFPS(25);
    config.setIsPromoUser(TRUE);
    config.setCaptureOptimization(1);
    ASSERT_TRUE(config.Save());

    const RegistryKey key = RegistryKey::open(HKEY_CURRENT_USER, KeyPath);
    ASSERT_TRUE(key);
    for (const wchar_t* name : ValueNames) {
        DWORD type = 0;
        std::vector<BYTE> data;
        ASSERT_TRUE(key.readAny(name, type, data)) << name;
        EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD)) << name;
        EXPECT_EQ(data.size(), 4u) << name;
    }
    DWORD type = 0;
    std::vector<BYTE> data;
    ASSERT_TRUE(key.readAny(L"CaptureRect.Left", type, data));
    LONG left = 0;
    std::memcpy(&left, data.data(), 4);
    EXPECT_EQ(left, -5);

    CaptureConfiguration loaded;
    ASSERT_TRUE(loaded.Load());
    // memcmp compares the whole value block byte for byte, so every field must load back exactly.
    EXPECT_EQ(std::memcmp(&loaded.values(), &config.values(), sizeof(CaptureConfigurationValues)), 0);
    EXPECT_EQ(loaded.getWindowShared(), window.handle());
}

TEST_F(CaptureConfigurationTest, AClosedWindowLoadsAsTheDesktopAndTheRestStaysAsStored)
{
    DWORD closed = 0;
    {
        TestWindow window(RECT{10, 10, 60, 60}, [](HDC, int, int) {});
        // The window is destroyed at the end of the block, so this handle, cut to the four bytes
        // it is stored in, names no window.
        closed = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(window.handle()));
    }
    storeDword(L"WindowShared", closed);
    storeDword(L"CaptureType", CaptureType::Window);
    storeDword(L"CaptureRect.Right", 123);

    CaptureConfiguration config;
    config.Load();
    EXPECT_EQ(config.getWindowShared(), GetDesktopWindow());
    EXPECT_EQ(config.getCaptureType(), CaptureType::Window);
    EXPECT_EQ(config.getCaptureRect().right, 123);
}

TEST_F(CaptureConfigurationTest, ValuesOfAnotherTypeAreTakenRawWhenTheyFitInFourBytes)
{
    // 0x1E as four little-endian bytes is 30.
    const BYTE binary[4] = {0x1E, 0x00, 0x00, 0x00};
    store(L"CaptureFPS", REG_BINARY, binary, sizeof(binary));
    const BYTE shortBinary[2] = {0x02, 0x00};
    // Two bytes are fewer than four and still accepted: 0x02 gives capture type 2.
    store(L"CaptureType", REG_BINARY, shortBinary, sizeof(shortBinary));
    // L"1" is two wide characters, four bytes, so its raw bytes become the value: L'1' in the low
    // word and zero above.
    const wchar_t text[] = L"1"; // 4 bytes with its terminator
    store(L"IsPromoUser", REG_SZ, text, sizeof(text));
    const ULONGLONG wide = 5;
    store(L"CaptureResolutionIndex", REG_QWORD, &wide, sizeof(wide));
    const wchar_t longText[] = L"12345";
    store(L"ShowCursor", REG_SZ, longText, sizeof(longText));

    CaptureConfiguration config;
    config.Load();
    EXPECT_EQ(config.getCaptureFPS(), 30u);
    EXPECT_EQ(config.getCaptureType(), 2);
    EXPECT_EQ(config.getIsPromoUser(), static_cast<BOOL>(L'1'));
    // Too long for 4 bytes: the defaults.
    EXPECT_EQ(config.getCaptureResolutionIndex(), 1);
    EXPECT_FALSE(config.getShowCursor());
}

TEST_F(CaptureConfigurationTest, AStoredResolutionIndexOutsideTheTableIsClamped)
{
    const int rows = static_cast<int>(BuildResolutionTable().size());
    const struct {
        LONG stored;
        LONG loaded;
    } cases[] = {{-3, 0}, {rows, rows - 1}, {5000, rows - 1}, {3, 3}};
    for (const auto& c : cases) {
        storeDword(L"CaptureResolutionIndex", static_cast<DWORD>(c.stored));
        CaptureConfiguration config;
        config.Load();
        EXPECT_EQ(config.getCaptureResolutionIndex(), c.loaded) << c.stored;
    }
}

TEST_F(CaptureConfigurationTest, TheRecordStartsWithTheTwelveValueBlock)
{
    CaptureConfiguration config;
    config.setCaptureFPS(7);
    config.setCaptureOptimization(1);
    // Reading the object through a value-block pointer relies on the block being its first member.
    const auto* block = reinterpret_cast<const CaptureConfigurationValues*>(&config);
    EXPECT_EQ(block->CaptureFPS, 7u);
    EXPECT_EQ(block->CaptureOptimization, 1u);

    // Copying the values leaves the key path alone.
    CaptureConfiguration other;
    other.setValues(config.values());
    EXPECT_EQ(other.getCaptureFPS(), 7u);
    EXPECT_EQ(other.keyPath(), KeyPath);
}

} // namespace
