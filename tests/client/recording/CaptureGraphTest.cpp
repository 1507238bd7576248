/*
 * Exercises the capture graph end to end against the registered virtual device. It builds a
 * preview at a stored resolution row, fails cleanly when the wanted device is absent, walks the
 * video input category in name order, forwards pin properties and saves them, and shows the
 * device's property frame. A last check confirms that profile loading leaves out unreadable files.
 * The fixture gives each test a fresh registry key for the device, a working directory in a
 * temporary folder and a visible host window, and TearDown undoes all three. Helpers copy the
 * screen under a window to count its colours and find top-level windows by owner.
 */
#include "client/recording/CaptureGraph.h"
#include "client/recording/DeviceEnumeration.h"
#include "client/recording/FilterProperties.h"
#include "client/recording/RecordingProfiles.h"
#include "common/GdiHandles.h"
#include "common/RegistryKey.h"
#include "common/UniqueHandle.h"
#include "device/CaptureConfiguration.h"
#include "device/ConfigurationUpdateThread.h"
#include "common/ITavloVirtualVideoDevice.h"
#include "device/ResolutionTable.h"
#include "tests/client/ui/MessagePump.h"
#include "tests/device/module/DeviceRegistration.h"
#include "tests/support/TempDirectory.h"
#include "tests/support/VideoInputDevices.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

using Microsoft::WRL::ComPtr;

namespace
{

const std::string DeviceName = DeviceFriendlyNameA;

// The registered device on a clean stored configuration, a host window for
// the preview on the screen, and the device's log kept out of the build tree.
class CaptureGraphTest : public testing::Test
{
  protected:
    // The stored configuration is deleted before anything is built, so values left by an earlier
    // test cannot change the size or properties the graph sees. The old working directory is saved
    // before the switch so TearDown can put it back.
    void SetUp() override
    {
        ASSERT_EQ(m_registration.result(), 0u) << "regsvr32 could not register the device";
        RegDeleteTreeW(HKEY_CURRENT_USER, DeviceRegistryKeyPath);
        GetCurrentDirectoryW(MAX_PATH, m_previousDirectory);
        SetCurrentDirectoryW(m_logs.path().c_str());
        // A topmost, visible popup at a fixed place, so the preview drawn into it is actually on
        // the screen where ColoursOnScreen copies it from.
        m_host = CreateWindowExW(WS_EX_TOPMOST, L"STATIC", L"", WS_POPUP | WS_VISIBLE | SS_BLACKFRAME, 60, 60, 306, 192,
                                 nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(m_host, nullptr);
    }
    void TearDown() override
    {
        // Undone in reverse order of SetUp; deleting the key again keeps values saved here, such
        // as IsPromoUser, out of the next test.
        DestroyWindow(m_host);
        SetCurrentDirectoryW(m_previousDirectory);
        RegDeleteTreeW(HKEY_CURRENT_USER, DeviceRegistryKeyPath);
    }

    // A failed ASSERT inside a void helper ends only this helper, not the calling test body, which
    // goes on without the value stored.
    static void store(const wchar_t* name, DWORD value)
    {
        ASSERT_TRUE(RegistryKey::create(HKEY_CURRENT_USER, DeviceRegistryKeyPath).writeDword(name, value));
    }
    // Reads at most four bytes of the value and reinterprets them as a DWORD; nullopt when readRaw
    // yields nothing.
    static std::optional<DWORD> stored(const wchar_t* name)
    {
        const auto raw = RegistryKey::open(HKEY_CURRENT_USER, DeviceRegistryKeyPath).readRaw(name, 4);
        if (!raw)
            return std::nullopt;
        return *reinterpret_cast<const DWORD*>(raw->data());
    }

    // Declared first, so it is constructed before and destroyed after every other member.
    const ApartmentScope m_com;
    const DeviceRegistration m_registration;
    TempDirectory m_logs;
    // Receives the working directory SetUp replaces, so TearDown can restore it.
    wchar_t m_previousDirectory[MAX_PATH] = {};
    HWND m_host = nullptr;
};

ComPtr<IPin> OutputPin(IBaseFilter* filter)
{
    // Returns the first output pin the enumerator gives, or null when enumeration fails or there
    // is none; ReleaseAndGetAddressOf drops the previous pin before each Next, so skipped input
    // pins are not kept.
    ComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(&pins)))
        return nullptr;
    ComPtr<IPin> pin;
    while (pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr) == S_OK) {
        PIN_DIRECTION direction;
        if (SUCCEEDED(pin->QueryDirection(&direction)) && direction == PINDIR_OUTPUT)
            return pin;
    }
    return nullptr;
}

// Distinct colours in the window's client area as it is on the screen.
size_t ColoursOnScreen(HWND window)
{
    // Maps the client rectangle to screen coordinates (MapWindowPoints treats the RECT as two
    // POINTs), copies that part of the screen into a bitmap and counts distinct 32-bit pixel
    // values; a uniformly black area counts 1.
    RECT area = {};
    GetClientRect(window, &area);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&area), 2);
    const int width = area.right - area.left, height = area.bottom - area.top;
    const WindowDC screen(nullptr);
    const MemoryDC memory(screen.get());
    const GdiObject<HBITMAP> bitmap(CreateCompatibleBitmap(screen.get(), width, height));
    {
        // The selection is undone when this scope ends, before GetDIBits, which requires its
        // bitmap not to be selected into a device context.
        const SelectedObject selected(memory.get(), bitmap.get());
        BitBlt(memory.get(), 0, 0, width, height, screen.get(), area.left, area.top, SRCCOPY);
    }
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // A negative height asks for top-down rows; at 32 bits a pixel, each pixel fills exactly one
    // DWORD of the vector.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<DWORD> pixels(static_cast<size_t>(width) * height);
    GetDIBits(memory.get(), bitmap.get(), 0, height, pixels.data(), &info, DIB_RGB_COLORS);
    return std::set<DWORD>(pixels.begin(), pixels.end()).size();
}

TEST_F(CaptureGraphTest, PreviewBuildsWithoutAnAudioInputAndRunsAtTheStoredSize)
{
    // Seeded with an entry, so an empty list afterwards shows listAudioDevices cleared it and
    // found no audio input.
    std::vector<AudioDevice> audio = {{"left over", nullptr}};
    ASSERT_TRUE(listAudioDevices(audio));
    ASSERT_TRUE(audio.empty()) << "this case needs a machine without an audio input";

    const std::vector<VideoResolution> table = BuildResolutionTable();
    // Each of the three rows is stored as CaptureResolutionIndex before a fresh graph is built, so
    // the connected size must follow the stored index; ASSERT_LT keeps the index inside the table.
    for (const int row : {1, 3, 7}) {
        ASSERT_LT(static_cast<size_t>(row), table.size());
        store(L"CaptureResolutionIndex", static_cast<DWORD>(row));

        CaptureGraph graph;
        ASSERT_TRUE(graph.build(m_host)) << "row " << row;
        EXPECT_EQ(graph.audioDevice(), nullptr);
        ASSERT_FALSE(graph.videoDeviceNames().empty());
        // The search stops at the wanted device, so it is the last name listed.
        EXPECT_EQ(graph.videoDeviceNames().back(), DeviceName);

        // The device's pin is connected at the user's size.
        ComPtr<IPin> pin = OutputPin(graph.videoDevice());
        ASSERT_TRUE(pin);
        // ConnectionMediaType fills in a format block and possibly an object reference; the header
        // is copied out before both are released.
        AM_MEDIA_TYPE type = {};
        ASSERT_EQ(pin->ConnectionMediaType(&type), S_OK);
        ASSERT_EQ(type.formattype, FORMAT_VideoInfo);
        const BITMAPINFOHEADER header = reinterpret_cast<const VIDEOINFOHEADER*>(type.pbFormat)->bmiHeader;
        CoTaskMemFree(type.pbFormat);
        if (type.pUnk)
            type.pUnk->Release();
        EXPECT_EQ(header.biWidth, table[static_cast<size_t>(row)].width) << "row " << row;
        EXPECT_EQ(header.biHeight, table[static_cast<size_t>(row)].height) << "row " << row;

        // The renderer's window fills the host.
        ComPtr<IVideoWindow> video;
        // The graph answers for the renderer's window; its owner must be the host handed to build.
        ASSERT_EQ(graph.graph()->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(video.GetAddressOf())),
                  S_OK);
        OAHWND owner = 0;
        ASSERT_EQ(video->get_Owner(&owner), S_OK);
        EXPECT_EQ(reinterpret_cast<HWND>(owner), m_host);
        // The renderer is the host's first child; its screen rectangle must equal the host's
        // client area in screen coordinates, so it covers the host exactly.
        const HWND renderer = GetWindow(m_host, GW_CHILD);
        ASSERT_NE(renderer, nullptr);
        RECT hostArea = {}, rendererArea = {};
        GetClientRect(m_host, &hostArea);
        MapWindowPoints(m_host, nullptr, reinterpret_cast<POINT*>(&hostArea), 2);
        GetWindowRect(renderer, &rendererArea);
        EXPECT_TRUE(EqualRect(&hostArea, &rendererArea));
        EXPECT_TRUE(GetWindowLongW(renderer, GWL_STYLE) & WS_CHILD);

        // Running, the host shows the device's fixed picture.
        ASSERT_TRUE(graph.run());
        // Queried after run to wait, with messages pumped, until the graph reports State_Running.
        ComPtr<IMediaControl> control;
        ASSERT_EQ(graph.graph()->QueryInterface(IID_PPV_ARGS(&control)), S_OK);
        OAFilterState state = State_Stopped;
        EXPECT_TRUE(PumpUntil([&] { return control->GetState(0, &state) == S_OK && state == State_Running; }));
        // More than 16 distinct colours tells a drawn picture apart from the host's empty black
        // frame.
        EXPECT_TRUE(PumpUntil([&] { return ColoursOnScreen(m_host) > 16; }))
            << "the preview shows a picture; colours: " << ColoursOnScreen(m_host);
        ASSERT_TRUE(graph.stop());
        // The 5000 ms timeout lets a transition still under way finish before the state is read.
        EXPECT_EQ(control->GetState(5000, &state), S_OK);
        EXPECT_EQ(state, State_Stopped);
    }
}

TEST_F(CaptureGraphTest, WithoutTheWantedDeviceNothingIsBuiltAndTheOperationsDoNothing)
{
    // A name no entry matches makes the search walk the whole category. Build fails and no device
    // is kept, run and stop succeed doing nothing, and the two device operations return
    // E_UNEXPECTED.
    CaptureGraph graph("No Such Camera");
    EXPECT_FALSE(graph.build(m_host));
    EXPECT_EQ(graph.videoDevice(), nullptr);
    const std::vector<std::string>& names = graph.videoDeviceNames();
    EXPECT_NE(std::find(names.begin(), names.end(), DeviceName), names.end()) << "every device was looked at";
    EXPECT_TRUE(graph.run());
    EXPECT_TRUE(graph.stop());
    const DWORD zero = 0;
    EXPECT_EQ(graph.setPinProperty(PinPropertyBannerPermitted, &zero, sizeof(zero)), E_UNEXPECTED);
    EXPECT_EQ(graph.saveDeviceConfiguration(), E_UNEXPECTED);
    EXPECT_FALSE(showFilterProperties(m_host, graph.videoDevice()));
}

// Extra entries of the video input category, removed again at the end.
class ListedEntries
{
  public:
    // If the mapper cannot be created, m_mapper stays null and every add returns false, so the
    // destructor has nothing to unregister.
    ListedEntries() { CoCreateInstance(CLSID_FilterMapper2, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&m_mapper)); }
    ~ListedEntries()
    {
        // Removes each instance name add registered, including ones whose description write failed
        // afterwards.
        for (const std::wstring& instance : m_instances)
            m_mapper->UnregisterFilter(&CLSID_VideoInputDeviceCategory, instance.c_str(), EntryClsid);
    }
    // An entry under the instance name (the enumerator lists them in name
    // order), with a description where one is given.
    bool add(const std::wstring& instance, const std::wstring& friendlyName, const wchar_t* description = nullptr)
    {
        // Registered with MERIT_DO_NOT_USE and no pins, so the entry is listed under the category
        // but not picked when a graph connects filters by merit.
        if (!m_mapper)
            return false;
        REGFILTER2 data = {};
        data.dwVersion = 1;
        data.dwMerit = MERIT_DO_NOT_USE;
        ComPtr<IMoniker> moniker;
        if (FAILED(m_mapper->RegisterFilter(EntryClsid, friendlyName.c_str(), &moniker, &CLSID_VideoInputDeviceCategory,
                                            instance.c_str(), &data)))
            return false;
        // Recorded before the description step so the destructor removes the entry even if the
        // description cannot be written.
        m_instances.push_back(instance);
        if (description == nullptr)
            return true;
        ComPtr<IPropertyBag> bag;
        if (!moniker || FAILED(moniker->BindToStorage(nullptr, nullptr, IID_PPV_ARGS(&bag))))
            return false;
        // Written through the moniker's property bag; VariantClear frees the BSTR allocated just
        // above.
        VARIANT value;
        value.vt = VT_BSTR;
        value.bstrVal = SysAllocString(description);
        const HRESULT hr = bag->Write(L"Description", &value);
        VariantClear(&value);
        return SUCCEEDED(hr);
    }

  private:
    // No such filter exists: entries before the device are only listed.
    static constexpr CLSID EntryClsid = {0x7D0C8E51, 0x1F2A, 0x4B3C, {0x9D, 0x4E, 0x5F, 0x60, 0x71, 0x82, 0x93, 0xA4}};
    ComPtr<IFilterMapper2> m_mapper;
    std::vector<std::wstring> m_instances;
};

TEST_F(CaptureGraphTest, SearchListsDevicesUpToTheWantedOneByDescriptionElseFriendlyName)
{
    // The entries bracket the device by instance name: two before it, one of them with a
    // description that must win over its friendly name, and two after it that the search must not
    // list.
    ListedEntries entries;
    ASSERT_TRUE(entries.add(L"A test camera", L"First Camera"));
    ASSERT_TRUE(entries.add(L"B test camera", L"Second Camera (friendly)", L"Second Camera"));
    ASSERT_TRUE(entries.add(L"Zz test camera", L"Camera After"));
    ASSERT_TRUE(entries.add(L"Tavlo Virtual Video Device 2", L"Tavlo Virtual Video Device Copy"));

    CaptureGraph graph;
    ASSERT_TRUE(graph.build(m_host));
    const std::vector<std::string> expected = {"First Camera", "Second Camera", DeviceName};
    EXPECT_EQ(graph.videoDeviceNames(), expected) << "listed in order, up to the device and no further";

    // The name match is exact: the same search for another name lists past the device.
    CaptureGraph other("Camera After");
    // The same walk for "Camera After" matches the last entry, so all five names come back, but
    // binding fails because the entry's class id has no filter behind it.
    EXPECT_FALSE(other.build(m_host)) << "its filter does not exist";
    const std::vector<std::string> all = {"First Camera", "Second Camera", DeviceName,
                                          "Tavlo Virtual Video Device Copy", "Camera After"};
    EXPECT_EQ(other.videoDeviceNames(), all);
}

TEST_F(CaptureGraphTest, PinPropertiesReachTheDeviceAndTheSavedConfigurationIsAnnounced)
{
    CaptureGraph graph;
    ASSERT_TRUE(graph.build(m_host));

    const DWORD zero = 0, one = 1;
    EXPECT_EQ(graph.setPinProperty(PinPropertyBannerPermitted, &zero, sizeof(zero)), S_OK);
    EXPECT_EQ(graph.setPinProperty(PinPropertyPromoUser, &one, sizeof(one)), S_OK);
    // The device's own answers to what it does not take.
    EXPECT_EQ(graph.setPinProperty(PinPropertyPromoUser, &one, 2), E_INVALIDARG);
    EXPECT_EQ(graph.setPinProperty(4242, &one, sizeof(one)), E_INVALIDARG);
    EXPECT_EQ(graph.setPinProperty(PinPropertyPromoUser, nullptr, sizeof(one)), E_POINTER);
    // SetUp deleted the key, so this only requires the value not to be 1 yet.
    EXPECT_NE(stored(L"IsPromoUser"), std::optional<DWORD>(1)) << "nothing is stored before the save";

    // Every save pulses the change event; a waiter in another thread sees one.
    const UniqueHandle changed(OpenEventW(SYNCHRONIZE, FALSE, ConfigurationChangedEventName));
    // Opened with SYNCHRONIZE only, which is enough for the waiter to wait on it.
    ASSERT_TRUE(changed);
    std::atomic<bool> pulsed{false};
    std::thread waiter([&] { pulsed = WaitForSingleObject(changed.get(), 60000) == WAIT_OBJECT_0; });
    // A pulse releases only a thread already waiting, so the save is repeated, up to 20 times with
    // up to 500 ms of pumping each, until the waiter has caught one; the waiter's 60 s timeout
    // bounds the join if none comes.
    for (int attempt = 0; attempt < 20 && !pulsed; ++attempt) {
        ASSERT_EQ(graph.saveDeviceConfiguration(), S_OK);
        PumpUntil([&] { return pulsed.load(); }, 500);
    }
    waiter.join();
    EXPECT_TRUE(pulsed);
    EXPECT_EQ(stored(L"IsPromoUser"), std::optional<DWORD>(1));

    // Saving again with 0 shows that each save writes the current value, not only the first one.
    EXPECT_EQ(graph.setPinProperty(PinPropertyPromoUser, &zero, sizeof(zero)), S_OK);
    ASSERT_EQ(graph.saveDeviceConfiguration(), S_OK);
    EXPECT_EQ(stored(L"IsPromoUser"), std::optional<DWORD>(0));
}

struct OwnedWindowSearch {
    HWND owner;
    HWND found;
};

BOOL CALLBACK MatchOwnedWindow(HWND window, LPARAM data)
{
    auto* search = reinterpret_cast<OwnedWindowSearch*>(data);
    // Skips windows with another owner or hidden ones; returning FALSE stops EnumWindows at the
    // first match.
    if (GetWindow(window, GW_OWNER) != search->owner || !IsWindowVisible(window))
        return TRUE;
    search->found = window;
    return FALSE;
}

// A visible top-level window with that owner, or null.
HWND VisibleWindowOwnedBy(HWND owner)
{
    // EnumWindows visits only top-level windows, so only an owned frame, not a child of the owner,
    // is found.
    OwnedWindowSearch search = {owner, nullptr};
    EnumWindows(&MatchOwnedWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

TEST_F(CaptureGraphTest, DevicePropertiesShowInAFrameOwnedByTheWindowAndNamedAfterTheFilter)
{
    CaptureGraph graph;
    ASSERT_TRUE(graph.build(m_host));
    ComPtr<ISpecifyPropertyPages> specify;
    ASSERT_EQ(graph.videoDevice()->QueryInterface(IID_PPV_ARGS(&specify)), S_OK);
    CAUUID pages = {0, nullptr};
    // The page list is only read for its count, so its array is freed at once.
    ASSERT_EQ(specify->GetPages(&pages), S_OK);
    CoTaskMemFree(pages.pElems);
    if (pages.cElems == 0) {
        // Nothing to show: no frame at all, rather than an empty one.
        EXPECT_FALSE(showFilterProperties(m_host, graph.videoDevice()));
        EXPECT_EQ(VisibleWindowOwnedBy(m_host), nullptr);
        GTEST_SKIP() << "the device offers no property page yet";
    }

    // Closes the first window the frame shows and tells its caption.
    std::wstring caption;
    // showFilterProperties runs on this thread while its frame is up. A second thread polls every
    // 50 ms, for up to 30 s, for a visible window owned by the host, records its caption and
    // cancels it so the call can return.
    std::atomic<bool> done{false};
    const HWND owner = m_host;
    std::thread closer([&] {
        const ULONGLONG end = GetTickCount64() + 30000;
        while (!done && GetTickCount64() < end) {
            const HWND frame = VisibleWindowOwnedBy(owner);
            if (frame) {
                wchar_t text[256] = {};
                GetWindowTextW(frame, text, 256);
                caption = text;
                PostMessageW(frame, WM_COMMAND, IDCANCEL, 0);
                done = true;
                return;
            }
            Sleep(50);
        }
    });
    const bool shown = showFilterProperties(m_host, graph.videoDevice());
    // Setting done stops the poller if no frame ever appeared; the join comes before caption is
    // read, since the other thread writes it.
    done = true;
    closer.join();
    EXPECT_TRUE(shown);
    // The caption must carry the filter's name; Narrow makes it printable on failure.
    EXPECT_NE(caption.find(L"Video Capture Device"), std::wstring::npos) << Narrow(caption);
}

TEST(RecordingProfiles, FilesThatHoldNoProfileAreLeftOut)
{
    const ApartmentScope com;
    TempDirectory directory;
    // Two .prx files that hold no profile: one of sixteen arbitrary bytes and one empty.
    ASSERT_TRUE(WriteFileBytes(directory.file(L"broken.prx"), std::string("\xFF\xFEnot a profile", 16)));
    ASSERT_TRUE(WriteFileBytes(directory.file(L"empty.prx"), std::string()));
    std::vector<RecordingProfile> profiles = {{"kept", nullptr}};
    // The directory goes in with a trailing backslash; a size of one afterwards proves nothing was
    // appended and the seeded entry was not removed.
    loadProfileFiles(directory.path() + L"\\", profiles);
    ASSERT_EQ(profiles.size(), 1u) << "nothing is listed for them, and the list is only appended to";
    EXPECT_EQ(profiles[0].name, "kept");
}

} // namespace
