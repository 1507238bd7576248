/*
 * Tests how the device filter loads, holds and saves its capture configuration under the current
 * user's registry key. Each test creates a filter through the fixture, which clears the key first.
 * It then drives the filter through the pin's promotional-user property, SetConfiguration,
 * OnUpdateConfiguration or destruction. It checks both the snapshot the filter returns (held) and
 * what the registry holds (Stored). Direct writes with store play the part of another instance
 * saving behind this one's back.
 */
#include "device/ResolutionTable.h"
#include "tests/device/filter/DeviceFixture.h"
#include "tests/support/TestWindow.h"

#include <climits>
#include <cstring>
#include <optional>

namespace
{

// Returns nullopt when the key cannot be opened or readRaw gives nothing, so a test can tell a
// value that was never written from one written as zero.
std::optional<DWORD> Stored(const wchar_t* name)
{
    const RegistryKey key = RegistryKey::open(HKEY_CURRENT_USER, DeviceRegistryKeyPath);
    const auto bytes = key ? key.readRaw(name, sizeof(DWORD)) : std::nullopt;
    if (!bytes)
        return std::nullopt;
    DWORD value = 0;
    // Copying the bytes into a DWORD, rather than casting the buffer pointer, makes no alignment
    // or aliasing assumption about the buffer readRaw returns.
    std::memcpy(&value, bytes->data(), sizeof(value));
    return value;
}

class DeviceConfiguration : public DeviceTest
{
  protected:
    // Returns a copy taken at the moment of the call, so each check calls this again rather than
    // keeping an earlier result.
    CaptureConfigurationValues held()
    {
        CaptureConfiguration values;
        EXPECT_EQ(device->GetConfiguration(&values), S_OK);
        return values.values();
    }
    // Sets the flag through the filter's IKsPropertySet instead of SetConfiguration, so the change
    // counts as unsaved.
    HRESULT setPromo(DWORD promo)
    {
        ComPtr<IKsPropertySet> properties;
        EXPECT_EQ(filter.As(&properties), S_OK);
        return properties->Set(AMPROPSETID_Pin, PinPropertyPromoUser, nullptr, 0, &promo, sizeof(promo));
    }
    // The raw pin and device pointers are cleared before the filter reference is released, so
    // neither is left pointing at a destroyed object.
    void destroyDevice()
    {
        pin = nullptr;
        device = nullptr;
        filter.Reset();
    }
};

TEST_F(DeviceConfiguration, NamesNoPropertyPage)
{
    createDevice();
    ComPtr<ISpecifyPropertyPages> pages;
    ASSERT_EQ(filter.As(&pages), S_OK);
    // Both fields are prefilled with nonsense, so the checks below prove GetPages overwrites them
    // with an empty list rather than leaving them as they were.
    CAUUID ids = {5, reinterpret_cast<GUID*>(1)};
    ASSERT_EQ(pages->GetPages(&ids), S_OK);
    EXPECT_EQ(ids.cElems, 0u);
    EXPECT_EQ(ids.pElems, nullptr);
    EXPECT_EQ(pages->GetPages(nullptr), E_POINTER);
}

// Another instance saves 5 frames per second after this one loaded, and
// this one has not reloaded it when it goes.
TEST_F(DeviceConfiguration, DestroyingWritesOnlyWhatThisInstanceChangedAndHasNotSaved)
{
    // storedPromo is the IsPromoUser value the key must hold after destruction. It is 1 only for a
    // flag that differs from the loaded value, whether unsaved or saved, and 0 when nothing
    // changed or the flag was set to what it already held.
    enum Act { Nothing, SetPromo, SetPromoAsHeld, SetAndSave };
    const struct {
        const char* what;
        Act act;
        DWORD storedPromo;
    } cases[] = {
        {"nothing changed", Nothing, 0},
        {"promotional flag set", SetPromo, 1},
        {"flag set to what it held", SetPromoAsHeld, 0},
        {"changes saved through the interface", SetAndSave, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each pass starts from an empty key, because the previous pass's destruction may have
        // written to it.
        RegDeleteTreeW(HKEY_CURRENT_USER, DeviceRegistryKeyPath);
        createDevice();
        if (c.act == SetPromo || c.act == SetPromoAsHeld) {
            EXPECT_EQ(setPromo(c.act == SetPromo ? 1 : 0), S_OK);
        }
        if (c.act == SetAndSave) {
            CaptureConfiguration values;
            values.setValues(held());
            values.setCaptureFPS(20);
            values.setIsPromoUser(TRUE);
            EXPECT_EQ(device->SetConfiguration(&values), S_OK);
        }
        // Written after any change this instance made, including the 20 frames per second it
        // saved. The check below proves destruction does not overwrite it with the instance's own
        // value.
        store(L"CaptureFPS", 5);
        destroyDevice();
        EXPECT_EQ(Stored(L"CaptureFPS"), 5u);
        // An absent flag counts as 0, so the cases that must not save the flag pass whether it was
        // never written or written as 0.
        EXPECT_EQ(Stored(L"IsPromoUser").value_or(0), c.storedPromo);
    }
}

TEST_F(DeviceConfiguration, AReloadKeepsTheFlagSetThroughThePinUntilTheStoredFlagMatchesIt)
{
    createDevice();
    ASSERT_EQ(setPromo(1), S_OK);
    store(L"CaptureFPS", 5);
    // The reload takes the stored 5 frames per second. The flag set through the pin survives,
    // because the key holds no IsPromoUser to replace it.
    device->OnUpdateConfiguration();
    EXPECT_EQ(held().CaptureFPS, 5u);
    EXPECT_TRUE(held().IsPromoUser);

    // Stored as this instance has it, the flag follows later saves again.
    store(L"IsPromoUser", 1);
    // The stored flag now equals the held one, so the next reload follows the stored 0.
    device->OnUpdateConfiguration();
    store(L"IsPromoUser", 0);
    device->OnUpdateConfiguration();
    EXPECT_FALSE(held().IsPromoUser);
}

TEST_F(DeviceConfiguration, SetConfigurationTakesAndStoresTheValuesAsLoadingThemWouldGiveThem)
{
    createDevice();
    // Index of the table's last row, where indices past the end must be clamped.
    const LONG lastRow = static_cast<LONG>(BuildResolutionTable().size()) - 1;
    // The window is created and destroyed inside the block, leaving a handle that no longer names
    // a window.
    HWND closed = nullptr;
    {
        TestWindow window(RECT{10, 10, 110, 110}, [](HDC, int, int) {});
        closed = window.handle();
    }
    ASSERT_FALSE(IsWindow(closed));
    // The desktop window's stored form. Every case expects it: the desktop itself and also the
    // closed handle.
    const DWORD desktop = ConfigurationValueFromWindow(GetDesktopWindow());

    // Negative indices down to LONG_MIN clamp to 0, and indices from 99 up to LONG_MAX clamp to
    // lastRow. A closed window is replaced by the desktop.
    const struct {
        LONG index;
        LONG expectedIndex;
        HWND window;
        DWORD expectedWindow;
    } cases[] = {
        {3, 3, GetDesktopWindow(), desktop},
        {-5, 0, GetDesktopWindow(), desktop},
        {LONG_MIN, 0, GetDesktopWindow(), desktop},
        {99, lastRow, GetDesktopWindow(), desktop},
        {LONG_MAX, lastRow, GetDesktopWindow(), desktop},
        {2, 2, closed, desktop},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "index " << c.index);
        CaptureConfiguration values;
        values.setValues(held());
        values.setCaptureResolutionIndex(c.index);
        values.setWindowShared(c.window);
        values.setCaptureType(CaptureType::Window);
        ASSERT_EQ(device->SetConfiguration(&values), S_OK);
        // The registry holds the clamped index as a DWORD. The held value must match it, just as
        // loading it again would give it.
        EXPECT_EQ(Stored(L"CaptureResolutionIndex"), static_cast<DWORD>(c.expectedIndex));
        EXPECT_EQ(Stored(L"WindowShared"), c.expectedWindow);
        EXPECT_EQ(held().CaptureResolutionIndex, c.expectedIndex);
        EXPECT_EQ(held().WindowShared, c.expectedWindow);
    }
    // A null configuration is refused with E_POINTER.
    EXPECT_EQ(device->SetConfiguration(nullptr), E_POINTER);
}

} // namespace
