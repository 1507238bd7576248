// The device's settings page on a real filter of this process: its lists,
// its dirty flag and what applying it hands to the filter and the registry.
#include "device/ResolutionTable.h"
#include "device/resource.h"
#include "tests/device/ui/PageFixture.h"
#include "tests/support/TestWindow.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{

// Reads a DWORD straight from the device's key under HKEY_CURRENT_USER, so the check is on what
// was actually written and not on the filter. Returns nullopt when the key cannot be opened or
// readRaw returns nothing.
std::optional<DWORD> Stored(const wchar_t* name)
{
    const RegistryKey key = RegistryKey::open(HKEY_CURRENT_USER, DeviceRegistryKeyPath);
    const auto bytes = key ? key.readRaw(name, sizeof(DWORD)) : std::nullopt;
    if (!bytes)
        return std::nullopt;
    DWORD value = 0;
    memcpy(&value, bytes->data(), sizeof(value));
    return value;
}

using CapturePage = PageTest;

TEST_F(CapturePage, TitleAndPageInfoComeFromTheDialog)
{
    connectPage();
    PROPPAGEINFO info = {};
    ASSERT_EQ(page->GetPageInfo(&info), S_OK);
    EXPECT_STREQ(info.pszTitle, L"Capturing configuration");
    CoTaskMemFree(info.pszTitle);
    // These are only lower bounds, so any dialog larger than them passes.
    EXPECT_GT(info.size.cx, 213);
    EXPECT_GT(info.size.cy, 230);
}

TEST_F(CapturePage, ListsHoldTheResolutionTableAndTheFrameRates)
{
    // The values are stored before the page opens, so the opened page shows them.
    store(L"CaptureResolutionIndex", 5);
    store(L"CaptureFPS", 15);
    openPage();
    const auto rows = BuildResolutionTable();
    ASSERT_EQ(SendMessageW(item(IDC_RESOLUTION), CB_GETCOUNT, 0, 0), static_cast<LRESULT>(rows.size()));
    // The table may have 22 or 23 rows. The indices checked below (2, 3 and 21) exist in both.
    EXPECT_TRUE(rows.size() == 22 || rows.size() == 23);
    EXPECT_EQ(listText(IDC_RESOLUTION, 3), L"640x480 (VGA)");
    EXPECT_EQ(listText(IDC_RESOLUTION, 2), L"480x360");
    EXPECT_EQ(listText(IDC_RESOLUTION, 21), L"1920x1080 (Full HD)");
    EXPECT_EQ(listSelection(IDC_RESOLUTION), 5);

    const auto rates = BuildFrameRateList();
    ASSERT_EQ(SendMessageW(item(IDC_FRAME_RATE), CB_GETCOUNT, 0, 0), static_cast<LRESULT>(rates.size()));
    for (size_t i = 0; i < rates.size(); ++i) {
        EXPECT_EQ(listText(IDC_FRAME_RATE, static_cast<int>(i)), std::to_wstring(rates[i]));
        if (rates[i] == 15) {
            EXPECT_EQ(listSelection(IDC_FRAME_RATE), static_cast<int>(i));
        }
    }
}

TEST_F(CapturePage, FormatChosenThroughStreamConfigIsPreselected)
{
    store(L"CaptureResolutionIndex", 3);
    createDevice();
    ComPtr<IAMStreamConfig> config;
    ASSERT_EQ(filter.As(&config), S_OK);
    AM_MEDIA_TYPE* type = nullptr;
    VIDEO_STREAM_CONFIG_CAPS caps = {};
    // The filter is set to capability 11 while the registry still says 3. The page must preselect
    // the filter's current format, not the stored index.
    ASSERT_EQ(config->GetStreamCaps(11, &type, reinterpret_cast<BYTE*>(&caps)), S_OK);
    ASSERT_EQ(config->SetFormat(type), S_OK);
    // The format block is freed before the structure that points to it.
    CoTaskMemFree(type->pbFormat);
    CoTaskMemFree(type);

    openPage();
    EXPECT_EQ(listSelection(IDC_RESOLUTION), 11);
    EXPECT_EQ(listText(IDC_RESOLUTION, 11), L"1280x720 (HD Ready)");
}

TEST_F(CapturePage, FrameRateOutsideTheListIsNotSelectedAndApplyKeepsIt)
{
    // 7 is not in the frame-rate list, so nothing is selected (CB_ERR). Applying another change
    // must keep 7 rather than overwrite it.
    store(L"CaptureFPS", 7);
    store(L"ShowCursor", 0);
    openPage();
    EXPECT_EQ(listSelection(IDC_FRAME_RATE), CB_ERR);
    click(IDC_SHOW_CURSOR);
    ASSERT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(held().CaptureFPS, 7u);
    EXPECT_EQ(held().ShowCursor, TRUE);
    EXPECT_EQ(Stored(L"CaptureFPS"), 7u);
}

TEST_F(CapturePage, OnlyCommandsAfterActivationMarkThePageDirty)
{
    connectPage();
    // A command before the dialog is up (the page is not ready).
    pageObject->OnReceiveMessage(parent, WM_COMMAND, MAKEWPARAM(IDC_ENTIRE_DESKTOP, BN_CLICKED), 0);
    activatePage();
    // Filling the controls sends notifications of its own.
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    EXPECT_TRUE(site.statusChanges.empty());

    click(IDC_CURSOR_TRACKING);
    EXPECT_EQ(page->IsPageDirty(), S_OK);
    ASSERT_FALSE(site.statusChanges.empty());
    EXPECT_EQ(site.statusChanges.back(), static_cast<DWORD>(PROPPAGESTATUS_DIRTY));
    EXPECT_EQ(itemText(IDC_SELECTION_LABEL), L"* cursor tracking selected*");
}

TEST_F(CapturePage, OptimizationAndCursorOptionsAreApplied)
{
    // Each case gives the stored value, the radio button to click (0 clears both) and the value
    // Apply must hand on.
    const struct {
        const char* what;
        DWORD stored;
        int click; // 0: clear both radio buttons
        DWORD expected;
    } cases[] = {
        {"best quality chosen", 0, IDC_BEST_QUALITY, 1},
        {"best performance chosen", 1, IDC_BEST_PERFORMANCE, 0},
        {"neither checked", 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store(L"CaptureOptimization", c.stored);
        store(L"HighlightCursor", 0);
        openPage();
        // A nonzero stored value shows best quality; zero shows best performance.
        EXPECT_EQ(IsDlgButtonChecked(dialog(), c.stored ? IDC_BEST_QUALITY : IDC_BEST_PERFORMANCE), BST_CHECKED);
        if (c.click) {
            click(c.click);
        } else {
            CheckDlgButton(dialog(), IDC_BEST_QUALITY, BST_UNCHECKED);
            CheckDlgButton(dialog(), IDC_BEST_PERFORMANCE, BST_UNCHECKED);
        }
        // This click gives Apply a change in every case, including the "neither checked" one.
        click(IDC_HIGHLIGHT_CURSOR);
        ASSERT_EQ(page->Apply(), S_OK);
        EXPECT_EQ(page->IsPageDirty(), S_FALSE);
        EXPECT_EQ(held().CaptureOptimization, c.expected);
        EXPECT_EQ(Stored(L"CaptureOptimization"), c.expected);
        EXPECT_EQ(Stored(L"HighlightCursor"), 1u);
        // Closes this case's page and parent window, so that openPage in the next case starts
        // over.
        TearDown();
    }
}

// A second instance, already listening, takes the values the page applied
// to the first one.
TEST_F(CapturePage, ApplySavesAndAnnouncesTheConfiguration)
{
    store(L"CaptureFPS", 30);
    store(L"CaptureResolutionIndex", 3);
    HRESULT hr = S_OK;
    ComPtr<IUnknown> other;
    // The second instance is created directly and kept alive by other for the whole test.
    CUnknown* otherObject = CTavloVirtualVideoDevice::CreateInstance(nullptr, &hr);
    ASSERT_EQ(otherObject->NonDelegatingQueryInterface(IID_IUnknown, reinterpret_cast<void**>(other.GetAddressOf())),
              S_OK);
    auto* otherDevice = static_cast<CTavloVirtualVideoDevice*>(otherObject);
    openPage();
    Sleep(300); // past the start-up in which a new instance ignores saves
    // The change count shows whether Apply announced the new configuration.
    const DWORD countBefore = ReadConfigurationChangeCount();

    const auto rates = BuildFrameRateList();
    int index10 = -1;
    for (size_t i = 0; i < rates.size(); ++i)
        if (rates[i] == 10)
            index10 = static_cast<int>(i);
    ASSERT_GE(index10, 0);
    SendMessageW(item(IDC_FRAME_RATE), CB_SETCURSEL, static_cast<WPARAM>(index10), 0);
    SendMessageW(item(IDC_RESOLUTION), CB_SETCURSEL, 4, 0);
    click(IDC_SHOW_CURSOR);
    ASSERT_EQ(page->Apply(), S_OK);

    EXPECT_EQ(held().CaptureFPS, 10u);
    EXPECT_EQ(held().CaptureResolutionIndex, 4);
    EXPECT_EQ(Stored(L"CaptureFPS"), 10u);
    EXPECT_EQ(Stored(L"CaptureResolutionIndex"), 4u);
    EXPECT_NE(ReadConfigurationChangeCount(), countBefore);

    CaptureConfiguration seen;
    // Polls for up to 500 × 10 ms = 5 s while the other instance takes up the change.
    for (int i = 0; i < 500 && seen.getCaptureFPS() != 10; ++i) {
        Sleep(10);
        otherDevice->GetConfiguration(&seen);
    }
    EXPECT_EQ(seen.getCaptureFPS(), 10u);
    EXPECT_EQ(seen.getCaptureResolutionIndex(), 4);
}

TEST_F(CapturePage, DeactivatingADirtyPageRefusesAndDropsTheEdits)
{
    store(L"ShowCursor", 1);
    openPage();
    click(IDC_SHOW_CURSOR);
    // A dirty page refuses OnDeactivate. Deactivate still succeeds, and the filter keeps
    // ShowCursor TRUE, so the edit is dropped.
    ASSERT_EQ(pageObject->OnDeactivate(), E_FAIL);
    EXPECT_EQ(page->Deactivate(), S_OK);
    EXPECT_EQ(held().ShowCursor, TRUE);
    EXPECT_EQ(page->SetObjects(0, nullptr), S_OK);
    // The first call disconnected the filter, so there is nothing left to release.
    EXPECT_EQ(page->SetObjects(0, nullptr), E_UNEXPECTED); // nothing connected
}

TEST_F(CapturePage, AnObjectThatIsNoDeviceIsRefused)
{
    createDevice();
    HRESULT hr = E_FAIL;
    CUnknown* object = CTavloVirtualVideoDeviceProperties::CreateInstance(nullptr, &hr);
    ComPtr<IPropertyPage> other;
    ASSERT_EQ(object->NonDelegatingQueryInterface(IID_IPropertyPage, reinterpret_cast<void**>(other.GetAddressOf())),
              S_OK);
    IUnknown* objects[] = {other.Get()};
    // A second page object is offered in place of a device filter.
    EXPECT_EQ(other->SetObjects(1, objects), E_NOINTERFACE);
}

} // namespace
