#include "common/RegistryKey.h"
#include "device/ConfigurationParts.h"
#include "device/GuardedConfiguration.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>

namespace
{

class GuardedConfigurationTest : public testing::Test
{
  protected:
    void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, DeviceRegistryKeyPath); }
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, DeviceRegistryKeyPath); }

    // What another instance's save leaves stored.
    static void store(const wchar_t* name, DWORD value)
    {
        ASSERT_TRUE(RegistryKey::create(HKEY_CURRENT_USER, DeviceRegistryKeyPath).writeDword(name, value));
    }
    static std::optional<DWORD> stored(const wchar_t* name)
    {
        const RegistryKey key = RegistryKey::open(HKEY_CURRENT_USER, DeviceRegistryKeyPath);
        const auto bytes = key ? key.readRaw(name, sizeof(DWORD)) : std::nullopt;
        if (!bytes)
            return std::nullopt;
        DWORD value = 0;
        std::memcpy(&value, bytes->data(), sizeof(value));
        return value;
    }
    static CaptureConfigurationValues storedValues()
    {
        CaptureConfiguration loaded;
        loaded.Load();
        return loaded.values();
    }
};

TEST_F(GuardedConfigurationTest, OwnChangesStayUnsavedThroughReloadsUntilStoredOrSaved)
{
    GuardedConfiguration config;
    config.load();
    EXPECT_EQ(config.unsavedParts(), 0u);

    // Setting what it holds already changes nothing.
    config.change(config.snapshot());
    config.setIsPromoUser(FALSE);
    EXPECT_EQ(config.unsavedParts(), 0u);

    CaptureConfigurationValues own = config.snapshot();
    own.CaptureFPS = 30;
    own.CaptureRect.right = 100;
    config.change(own);
    config.setIsPromoUser(TRUE);
    EXPECT_EQ(config.unsavedParts(),
              ConfigurationPart::CaptureFPS | ConfigurationPart::SharedArea | ConfigurationPart::IsPromoUser);

    // Another instance saves another rate, a cursor and the same rectangle:
    // the reload takes the cursor, keeps this instance's rate and flag, and
    // counts the rectangle as saved.
    store(L"CaptureFPS", 5);
    store(L"ShowCursor", 1);
    store(L"CaptureRect.Right", 100);
    config.takeStored(storedValues());
    CaptureConfigurationValues now = config.snapshot();
    EXPECT_EQ(now.CaptureFPS, 30u);
    EXPECT_TRUE(now.IsPromoUser);
    EXPECT_TRUE(now.ShowCursor);
    EXPECT_EQ(now.CaptureRect.right, 100);
    EXPECT_EQ(config.unsavedParts(), ConfigurationPart::CaptureFPS | ConfigurationPart::IsPromoUser);

    // Once the flag is stored it is no longer this instance's own: a later
    // save of the other value reaches it.
    store(L"IsPromoUser", 1);
    config.takeStored(storedValues());
    store(L"IsPromoUser", 0);
    config.takeStored(storedValues());
    EXPECT_FALSE(config.snapshot().IsPromoUser);
    EXPECT_EQ(config.unsavedParts(), static_cast<unsigned>(ConfigurationPart::CaptureFPS));

    // An announced save writes everything; then every reload is taken whole.
    config.save();
    EXPECT_EQ(config.unsavedParts(), 0u);
    EXPECT_EQ(stored(L"CaptureFPS"), 30u);
    store(L"CaptureFPS", 10);
    config.takeStored(storedValues());
    EXPECT_EQ(config.snapshot().CaptureFPS, 10u);
}

TEST_F(GuardedConfigurationTest, SaveUnsavedWritesOnlyTheOwnPartsOverWhatIsStoredNow)
{
    GuardedConfiguration config;
    config.load();
    // Saved elsewhere after this instance loaded, not reloaded here.
    store(L"CaptureFPS", 5);
    store(L"CaptureType", CaptureType::CursorTracking);
    EXPECT_FALSE(config.saveUnsaved());
    EXPECT_EQ(stored(L"CaptureFPS"), 5u);
    EXPECT_EQ(stored(L"CaptureType"), static_cast<DWORD>(CaptureType::CursorTracking));

    config.setIsPromoUser(TRUE);
    EXPECT_TRUE(config.saveUnsaved());
    EXPECT_EQ(stored(L"IsPromoUser"), 1u);
    EXPECT_EQ(stored(L"CaptureFPS"), 5u);
    EXPECT_EQ(stored(L"CaptureType"), static_cast<DWORD>(CaptureType::CursorTracking));
    EXPECT_EQ(config.unsavedParts(), 0u);
}

} // namespace
