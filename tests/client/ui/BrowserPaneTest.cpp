/*
 * Tests the browser pane, its ActiveX host window and the event sink that turns DWebBrowserEvents2
 * calls into BrowserEvents calls. RecordedEvents gathers what each handler receives. The fixture
 * holds one for the pane tests and also sets up the UI module and a single-threaded COM apartment.
 * One test uses dialogs whose pane control cannot be created, and one uses a real browser control,
 * skipped where the system has none. The last drives the sink directly with argument lists built
 * by Arguments.
 */
#include "client/ui/AxHostWindow.h"
#include "client/ui/BrowserEventSink.h"
#include "client/ui/BrowserPane.h"
#include "client/ui/Dialog.h"
#include "client/ui/UiModule.h"
#include "tests/client/ui/MessagePump.h"
#include "tests/client/ui/UiTestResources.h"

#include <exdispid.h>
#include <gtest/gtest.h>
#include <wrl/client.h>

#include <string>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace
{

// Records the events; optionally cancels navigations.
class RecordedEvents : public BrowserEvents
{
  public:
    void beforeNavigate(const std::wstring& address, bool& cancel) override
    {
        before.push_back(address);
        // The answer comes from cancelNavigations, so a test chooses whether the browser goes on.
        cancel = cancelNavigations;
    }
    void navigateComplete(const std::wstring& address) override { completed.push_back(address); }
    void newWindow(bool& cancel) override
    {
        ++newWindows;
        // Every new window is refused, so no browser window opens during a test.
        cancel = true;
    }

    bool cancelNavigations = false;
    std::vector<std::wstring> before;
    std::vector<std::wstring> completed;
    int newWindows = 0;
};

class BrowserPaneTest : public testing::Test
{
  protected:
    void SetUp() override { ASSERT_TRUE(initializeUiModule(GetModuleHandleW(nullptr))); }

    // Declared before events, so COM is set up first and shut down last.
    const ApartmentScope com;
    RecordedEvents events;
};

TEST_F(BrowserPaneTest, UnavailableControlLeavesAnEmptyPaneAndReportsWhy)
{
    // The unknown class name case has no fixed failure code, so for it only the failure itself is
    // checked.
    const struct {
        const char* name;
        WORD dialog;
        HRESULT expected; // S_OK: any failure
    } cases[] = {
        {"class not registered", IDD_UNREGISTERED_CONTROL, REGDB_E_CLASSNOTREG},
        {"unknown class name", IDD_UNKNOWN_PROGID, S_OK},
        {"creatable object that is no control", IDD_NOT_A_CONTROL, E_NOINTERFACE},
    };
    for (const auto& c : cases) {
        Dialog dialog(c.dialog);
        ASSERT_NE(dialog.create(nullptr), nullptr) << c.name << ": the dialog is made without its control";
        AxHostWindow* host = AxHostWindow::fromWindow(dialog.item(IDC_PANE));
        ASSERT_NE(host, nullptr) << c.name;
        EXPECT_TRUE(FAILED(host->result())) << c.name;
        if (c.expected != S_OK) {
            EXPECT_EQ(host->result(), c.expected) << c.name;
        }
        // Seeded with a non-null value so the check below sees queryControl write null when the
        // control is missing.
        IUnknown* control = reinterpret_cast<IUnknown*>(1);
        EXPECT_EQ(host->queryControl(IID_IUnknown, reinterpret_cast<void**>(&control)), host->result()) << c.name;
        EXPECT_EQ(control, nullptr) << c.name;

        BrowserPane pane(events);
        // attach passes on the host's creation failure and leaves the pane unattached.
        EXPECT_EQ(pane.attach(dialog.item(IDC_PANE)), host->result()) << c.name;
        EXPECT_FALSE(pane.attached()) << c.name;
        // An unattached pane refuses to navigate.
        EXPECT_EQ(pane.navigate(L"about:blank"), E_UNEXPECTED) << c.name;
    }

    // A control of another kind, or none at all, is no browser host.
    Dialog plain(IDD_PLAIN);
    ASSERT_NE(plain.create(nullptr), nullptr);
    EXPECT_EQ(AxHostWindow::fromWindow(plain.item(IDC_BUTTON)), nullptr);
    BrowserPane pane(events);
    // Both a window that hosts nothing and a null window give E_HANDLE.
    EXPECT_EQ(pane.attach(plain.item(IDC_BUTTON)), E_HANDLE);
    EXPECT_EQ(pane.attach(nullptr), E_HANDLE);
    EXPECT_FALSE(pane.attached());
}

TEST_F(BrowserPaneTest, BrowserInThePaneDeliversItsNavigationEvents)
{
    Dialog dialog(IDD_BROWSER);
    ASSERT_NE(dialog.create(nullptr), nullptr);
    ShowWindow(dialog.window(), SW_SHOW);
    AxHostWindow* host = AxHostWindow::fromWindow(dialog.item(IDC_PANE));
    ASSERT_NE(host, nullptr);
    // Where the control cannot be made the test ends here rather than failing, reporting the code
    // in hex.
    if (FAILED(host->result()))
        GTEST_SKIP() << "this system offers no web browser control: 0x" << std::hex << host->result();

    BrowserPane pane(events);
    ASSERT_EQ(pane.attach(dialog.item(IDC_PANE)), S_OK);
    ASSERT_TRUE(pane.attached());
    ASSERT_NE(pane.browser(), nullptr);
    // The browser sits inside the pane.
    HWND browserWindow = nullptr;
    ComPtr<IOleWindow> oleWindow;
    // Checked only when the control gives out its window.
    if (SUCCEEDED(host->queryControl(IID_PPV_ARGS(&oleWindow))) && SUCCEEDED(oleWindow->GetWindow(&browserWindow))) {
        EXPECT_TRUE(IsChild(dialog.item(IDC_PANE), browserWindow));
    }

    events.cancelNavigations = true;
    // With cancelling on, the address is only reported to the handler; the browser does not load
    // it.
    pane.navigate(L"http://127.0.0.1:9/promo.html");
    // Waits at most PumpUntil's default 10 s for the event.
    ASSERT_TRUE(PumpUntil([&] { return !events.before.empty(); })) << "the pane hears of the navigation";
    EXPECT_EQ(events.before.front(), L"http://127.0.0.1:9/promo.html");
    // 300 ms of dispatching gives a completion the chance to arrive if the cancel had been
    // ignored.
    PumpFor(300);
    EXPECT_TRUE(events.completed.empty()) << "a cancelled navigation does not complete";

    // Detached, the pane hears nothing more.
    pane.detach();
    events.before.clear();
    ComPtr<IWebBrowser2> browser;
    // The browser is reached through the host, since the detached pane no longer forwards
    // anything.
    ASSERT_EQ(host->queryControl(IID_PPV_ARGS(&browser)), S_OK);
    BSTR target = SysAllocString(L"http://127.0.0.1:9/other.html");
    VARIANT empty;
    VariantInit(&empty);
    // The empty VARIANTs fill the optional flags, frame, post data and headers.
    browser->Navigate(target, &empty, &empty, &empty, &empty);
    SysFreeString(target);
    PumpFor(300);
    EXPECT_TRUE(events.before.empty());
    // Stops the uncancelled navigation before the dialog goes.
    browser->Stop();
}

// The browser's arguments, last first, as DWebBrowserEvents2 passes them.
class Arguments
{
  public:
    // The vector value-initialises its VARIANTs to zeros before VariantInit, so a pointer member
    // left unset is null, which nullAddress relies on.
    explicit Arguments(size_t count) : m_values(count)
    {
        for (VARIANT& v : m_values)
            VariantInit(&v);
    }
    // Clearing a by-reference VARIANT leaves what it points to, so the address string is freed
    // separately through m_address.
    ~Arguments()
    {
        for (VARIANT& v : m_values)
            VariantClear(&v);
        VariantClear(&m_address);
    }
    // Indexes count from the last argument: for BeforeNavigate2's seven arguments the address is
    // at 5 and the cancel flag at 0; for NavigateComplete2's two the address is at 0. All
    // addresses of one object share m_address.
    void address(size_t index, const wchar_t* text)
    {
        m_address.vt = VT_BSTR;
        m_address.bstrVal = SysAllocString(text);
        m_values[index].vt = VT_BYREF | VT_VARIANT;
        m_values[index].pvarVal = &m_address;
    }
    // The flag points at cancelled, so what the sink writes back is read from there.
    void cancel(size_t index)
    {
        m_values[index].vt = VT_BYREF | VT_BOOL;
        m_values[index].pboolVal = &cancelled;
    }
    VARIANT& operator[](size_t index) { return m_values[index]; }
    // No named arguments; the array pointer stays valid only while this object lives and its
    // vector keeps its size.
    DISPPARAMS params() { return {m_values.data(), nullptr, static_cast<UINT>(m_values.size()), 0}; }

    VARIANT_BOOL cancelled = VARIANT_FALSE;

  private:
    std::vector<VARIANT> m_values;
    VARIANT m_address{};
};

TEST(BrowserEventSink, WellFormedEventsReachTheHandlersAndMalformedOnesNone)
{
    RecordedEvents events;
    ComPtr<BrowserEventSink> sink;
    // Attach takes the pointer without adding a reference.
    sink.Attach(new BrowserEventSink(&events));
    ComPtr<IDispatch> events2;
    ASSERT_EQ(sink->QueryInterface(DIID_DWebBrowserEvents2, &events2), S_OK);

    const auto invoke = [&](DISPID member, Arguments& arguments) {
        DISPPARAMS params = arguments.params();
        return sink->Invoke(member, IID_NULL, 0, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
    };

    Arguments before(7);
    before.address(5, L"http://127.0.0.1/page.html");
    before.cancel(0);
    events.cancelNavigations = true;
    // With cancelNavigations set, the sink must write VARIANT_TRUE through the by-reference flag.
    EXPECT_EQ(invoke(DISPID_BEFORENAVIGATE2, before), S_OK);
    EXPECT_EQ(events.before, std::vector<std::wstring>{L"http://127.0.0.1/page.html"});
    EXPECT_EQ(before.cancelled, VARIANT_TRUE) << "the handler's cancel goes back to the browser";

    Arguments completed(2);
    completed.address(0, L"http://127.0.0.1/page.html");
    EXPECT_EQ(invoke(DISPID_NAVIGATECOMPLETE2, completed), S_OK);
    EXPECT_EQ(events.completed, std::vector<std::wstring>{L"http://127.0.0.1/page.html"});

    Arguments newWindow(2);
    newWindow.cancel(0);
    EXPECT_EQ(invoke(DISPID_NEWWINDOW2, newWindow), S_OK);
    EXPECT_EQ(events.newWindows, 1);
    EXPECT_EQ(newWindow.cancelled, VARIANT_TRUE);

    // Malformed calls: wrong count, an address that is no text, a cancel flag
    // passed by value, no arguments at all.
    events.before.clear();
    events.completed.clear();
    Arguments tooFew(6);
    tooFew.address(4, L"http://127.0.0.1/");
    tooFew.cancel(0);
    // Six arguments where BeforeNavigate2 has seven.
    EXPECT_EQ(invoke(DISPID_BEFORENAVIGATE2, tooFew), DISP_E_BADPARAMCOUNT);
    Arguments numberAddress(7);
    // A plain number where a by-reference VARIANT holding text is expected.
    numberAddress[5].vt = VT_I4;
    numberAddress.cancel(0);
    EXPECT_EQ(invoke(DISPID_BEFORENAVIGATE2, numberAddress), DISP_E_TYPEMISMATCH);
    Arguments nullAddress(7);
    // A by-reference VARIANT whose pointer is null.
    nullAddress[5].vt = VT_BYREF | VT_VARIANT;
    nullAddress.cancel(0);
    EXPECT_EQ(invoke(DISPID_BEFORENAVIGATE2, nullAddress), DISP_E_TYPEMISMATCH);
    Arguments cancelByValue(7);
    cancelByValue.address(5, L"http://127.0.0.1/");
    // A flag passed by value gives the sink nowhere to write the answer.
    cancelByValue[0].vt = VT_BOOL;
    EXPECT_EQ(invoke(DISPID_BEFORENAVIGATE2, cancelByValue), DISP_E_TYPEMISMATCH);
    // Two arguments claimed but no array, then no DISPPARAMS at all; both give E_INVALIDARG.
    DISPPARAMS none = {nullptr, nullptr, 2, 0};
    EXPECT_EQ(sink->Invoke(DISPID_NAVIGATECOMPLETE2, IID_NULL, 0, DISPATCH_METHOD, &none, nullptr, nullptr, nullptr),
              E_INVALIDARG);
    EXPECT_EQ(sink->Invoke(DISPID_NAVIGATECOMPLETE2, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr),
              E_INVALIDARG);
    // None of the malformed calls reached a handler.
    EXPECT_TRUE(events.before.empty());
    EXPECT_TRUE(events.completed.empty());

    // Disconnected, well-formed events reach nobody.
    sink->disconnect();
    // The call still returns S_OK, but the handler is no longer called.
    EXPECT_EQ(invoke(DISPID_NAVIGATECOMPLETE2, completed), S_OK);
    EXPECT_TRUE(events.completed.empty());
}

} // namespace
