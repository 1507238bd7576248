// The property page base: the calls a property frame makes, against a page
// with a small dialog of this program's resources, on a real parent window.
#include "device/baseclasses/CBasePropertyPage.h"
#include "tests/support/ComScope.h"
#include "tests/support/PropertyFrameDriver.h"

#include <gtest/gtest.h>

#include <wrl/client.h>

#include <olectl.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace
{

// Resource IDs the page is built from: the dialog template (120 x 60 dialog units, per the
// page-info test), the title string "Test page title", and a button in that dialog that the page
// treats as an edit.
constexpr int DialogId = 900;
constexpr int TitleId = 901;
constexpr int CheckId = 910;

// What the page's overridable steps saw, in order.
struct Journal {
    std::vector<std::string> calls;
    IUnknown* connected = nullptr;
    HRESULT applyResult = S_OK;
    bool windowAtActivate = false;
};

class TestPage : public CBasePropertyPage
{
  public:
    explicit TestPage(Journal& journal) : CBasePropertyPage(NAME("Test page"), nullptr, DialogId, TitleId), m_j(journal)
    {
    }
    // Records the final release, so a test can see when the last reference went away.
    ~TestPage() override { m_j.calls.push_back("destroyed"); }
    HRESULT OnConnect(IUnknown* object) override
    {
        m_j.calls.push_back("connect");
        m_j.connected = object;
        return S_OK;
    }
    HRESULT OnDisconnect() override
    {
        m_j.calls.push_back("disconnect");
        return S_OK;
    }
    HRESULT OnActivate() override
    {
        m_j.calls.push_back("activate");
        // The test expects this to be true, meaning the dialog window already exists when
        // OnActivate runs.
        m_j.windowAtActivate = IsWindow(m_Dlg) != FALSE;
        return S_OK;
    }
    HRESULT OnDeactivate() override
    {
        m_j.calls.push_back("deactivate");
        return S_OK;
    }
    HRESULT OnApplyChanges() override
    {
        m_j.calls.push_back("apply");
        return m_j.applyResult;
    }
    INT_PTR OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam) override
    {
        if (uMsg == WM_INITDIALOG)
            m_j.calls.push_back("initdialog");
        // A command from the check box marks the page dirty and is reported as handled. Every
        // other message goes to the base, so it still does its own handling, including of
        // WM_INITDIALOG.
        if (uMsg == WM_COMMAND && LOWORD(wParam) == CheckId) {
            MarkDirty();
            return TRUE;
        }
        return CBasePropertyPage::OnReceiveMessage(hwnd, uMsg, wParam, lParam);
    }

  private:
    Journal& m_j;
};

// A page site that counts status changes.
class CountingSite : public IPropertyPageSite
{
  public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IPropertyPageSite) {
            *ppv = static_cast<IPropertyPageSite*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    STDMETHODIMP OnStatusChange(DWORD flags) override
    {
        statusChanges.push_back(flags);
        return S_OK;
    }
    STDMETHODIMP GetLocaleID(LCID* locale) override
    {
        *locale = LOCALE_USER_DEFAULT;
        return S_OK;
    }
    STDMETHODIMP GetPageContainer(IUnknown** container) override
    {
        *container = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP TranslateAccelerator(MSG*) override { return S_FALSE; }

    ULONG refs = 1;
    std::vector<DWORD> statusChanges;
};

class PropertyPageBase : public testing::Test
{
  protected:
    void SetUp() override
    {
        // A visible popup serves as the parent, so the page's dialog becomes its child and can be
        // found as such.
        parent = CreateWindowExW(0, L"STATIC", L"page parent", WS_POPUP | WS_VISIBLE, 10, 10, 400, 300, nullptr,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_TRUE(parent != nullptr);
        // The page's reference comes from this query, and TearDown's page.Reset() drops it, which
        // ends the object's life.
        auto* object = new TestPage(journal);
        ASSERT_EQ(object->NonDelegatingQueryInterface(IID_IPropertyPage, reinterpret_cast<void**>(page.GetAddressOf())),
                  S_OK);
        // The page takes a reference on the site here, raising site.refs from 1 to 2.
        ASSERT_EQ(page->SetPageSite(&site), S_OK);
    }
    void TearDown() override
    {
        // The page is released first so it takes down its own dialog while the parent still
        // exists.
        page.Reset();
        DestroyWindow(parent);
    }
    // The parent has no other child, so its first child window is the page's dialog.
    HWND dialog() const { return FindWindowExW(parent, nullptr, nullptr, nullptr); }
    void activate()
    {
        // A rectangle 200 x 150 at (3, 4) in the parent's client coordinates, which the activate
        // test reads back.
        const RECT rect = {3, 4, 203, 154};
        ASSERT_EQ(page->Activate(parent, &rect, TRUE), S_OK);
    }
    // BM_CLICK makes the button send WM_COMMAND with CheckId to the dialog, which TestPage turns
    // into MarkDirty.
    void clickCheck() { SendMessageW(GetDlgItem(dialog(), CheckId), BM_CLICK, 0, 0); }

    // Declared first so it is destroyed last, after page has released the object.
    ComScope com;
    Journal journal;
    CountingSite site;
    HWND parent = nullptr;
    ComPtr<IPropertyPage> page;
};

TEST_F(PropertyPageBase, SetObjectsConnectsOneObjectAndDisconnectsOnNone)
{
    CountingSite object;
    IUnknown* objects[] = {&object, &object};
    // Two objects are refused with E_UNEXPECTED and a null array with E_POINTER, and neither
    // reaches OnConnect.
    EXPECT_EQ(page->SetObjects(2, objects), E_UNEXPECTED);
    EXPECT_EQ(page->SetObjects(1, nullptr), E_POINTER);
    EXPECT_TRUE(journal.calls.empty());
    EXPECT_EQ(page->SetObjects(1, objects), S_OK);
    EXPECT_EQ(journal.connected, &object);
    // A count of zero disconnects the connected object.
    EXPECT_EQ(page->SetObjects(0, nullptr), S_OK);
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"connect", "disconnect"}));
}

TEST_F(PropertyPageBase, ActivateCreatesTheDialogInTheParentAndDeactivateDestroysIt)
{
    activate();
    const HWND created = dialog();
    ASSERT_TRUE(created != nullptr);
    EXPECT_TRUE(journal.windowAtActivate);
    // WM_INITDIALOG arrives before OnActivate, so the controls are set up before the page is told
    // it is active.
    EXPECT_EQ(journal.calls, (std::vector<std::string>{"initdialog", "activate"}));
    EXPECT_TRUE(IsWindowVisible(created));
    RECT rect = {};
    GetWindowRect(created, &rect);
    // Converts the two corners of the dialog's screen rectangle into the parent's client
    // coordinates.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&rect), 2);
    EXPECT_EQ(rect.left, 3);
    EXPECT_EQ(rect.top, 4);
    EXPECT_EQ(rect.right - rect.left, 200);
    EXPECT_EQ(rect.bottom - rect.top, 150);

    const RECT again = {0, 0, 10, 10};
    // A second Activate while the page is active is refused. After Deactivate, Deactivate and Show
    // are refused too, and a null rectangle gives E_POINTER.
    EXPECT_EQ(page->Activate(parent, &again, TRUE), E_UNEXPECTED);
    EXPECT_EQ(page->Show(SW_HIDE), S_OK);
    EXPECT_FALSE(IsWindowVisible(created));

    EXPECT_EQ(page->Deactivate(), S_OK);
    EXPECT_FALSE(IsWindow(created));
    EXPECT_EQ(journal.calls.back(), "deactivate");
    EXPECT_EQ(page->Deactivate(), E_UNEXPECTED);
    EXPECT_EQ(page->Show(SW_SHOW), E_UNEXPECTED);
    EXPECT_EQ(page->Activate(parent, nullptr, TRUE), E_POINTER);
}

TEST_F(PropertyPageBase, PageInfoCarriesTheTitleAndTheDialogSize)
{
    PROPPAGEINFO info = {};
    ASSERT_EQ(page->GetPageInfo(&info), S_OK);
    ASSERT_TRUE(info.pszTitle != nullptr);
    EXPECT_EQ(std::wstring(info.pszTitle), L"Test page title");
    // The caller owns the title string and frees it with the COM task allocator.
    CoTaskMemFree(info.pszTitle);
    // 120 x 60 dialog units in pixels of the dialog font.
    RECT units = {0, 0, 120, 60};
    activate();
    // MapDialogRect needs the dialog window to know its font, so the page is activated first.
    MapDialogRect(dialog(), &units);
    EXPECT_EQ(info.size.cx, units.right);
    EXPECT_EQ(info.size.cy, units.bottom);
    EXPECT_EQ(page->GetPageInfo(nullptr), E_POINTER);
}

TEST_F(PropertyPageBase, ApplyWritesBackOnlyADirtyPageAndCleansIt)
{
    CountingSite object;
    IUnknown* objects[] = {&object};
    // Without a connected object, Apply has nothing to write to and is refused.
    EXPECT_EQ(page->Apply(), E_UNEXPECTED); // nothing to write to
    ASSERT_EQ(page->SetObjects(1, objects), S_OK);
    activate();

    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    // A clean page reports success without calling OnApplyChanges.
    EXPECT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(std::count(journal.calls.begin(), journal.calls.end(), "apply"), 0);

    clickCheck();
    EXPECT_EQ(page->IsPageDirty(), S_OK);
    // Marking the page dirty notifies the site once, with PROPPAGESTATUS_DIRTY.
    EXPECT_EQ(site.statusChanges, std::vector<DWORD>{PROPPAGESTATUS_DIRTY});

    journal.applyResult = E_FAIL;
    // A failed OnApplyChanges is returned as it is and the page stays dirty; only a successful
    // apply cleans it.
    EXPECT_EQ(page->Apply(), E_FAIL);
    EXPECT_EQ(page->IsPageDirty(), S_OK);
    journal.applyResult = S_OK;
    EXPECT_EQ(page->Apply(), S_OK);
    EXPECT_EQ(page->IsPageDirty(), S_FALSE);
    EXPECT_EQ(std::count(journal.calls.begin(), journal.calls.end(), "apply"), 2);

    // With the site removed, a click no longer reaches the site (the count stays at 1), and Apply
    // is refused.
    ASSERT_EQ(page->SetPageSite(nullptr), S_OK);
    clickCheck();
    EXPECT_EQ(page->Apply(), E_UNEXPECTED); // nobody asked
    EXPECT_EQ(site.statusChanges.size(), 1u);
}

TEST_F(PropertyPageBase, SiteIsHeldOnceAndReleased)
{
    CountingSite other;
    // A second site is refused while one is set, and it is not AddRef'd. The first site holds 2:
    // its own reference and the page's.
    EXPECT_EQ(page->SetPageSite(&other), E_UNEXPECTED);
    EXPECT_EQ(other.refs, 1u);
    EXPECT_EQ(site.refs, 2u);
    EXPECT_EQ(page->SetPageSite(nullptr), S_OK);
    EXPECT_EQ(site.refs, 1u);
    EXPECT_EQ(page->SetPageSite(nullptr), E_UNEXPECTED);
}

TEST_F(PropertyPageBase, ReleasingAnActivePageDestroysItsDialog)
{
    activate();
    const HWND created = dialog();
    ASSERT_TRUE(IsWindow(created));
    // Releasing a page that is still active destroys its dialog and returns its reference on the
    // site.
    page.Reset();
    EXPECT_FALSE(IsWindow(created));
    EXPECT_EQ(site.refs, 1u);
}

// Serves the test page to the platform's property frame of this process.
class TestPageFactory : public IClassFactory
{
  public:
    explicit TestPageFactory(Journal& journal) : m_j(journal) {}
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *ppv = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // Constant counts: the factory lives on the test's stack and is never deleted through Release.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        if (outer)
            return CLASS_E_NOAGGREGATION;
        auto* object = new TestPage(m_j);
        // The reference taken before the query means a failed query frees the object when it is
        // released, while a successful one leaves only the caller's reference.
        object->NonDelegatingAddRef();
        const HRESULT hr = object->NonDelegatingQueryInterface(riid, ppv);
        object->NonDelegatingRelease();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }

  private:
    Journal& m_j;
};

// {3C7E1B0A-5D2F-4E8B-9A61-2F0D4C8B7E15}
const CLSID CLSID_TestPage = {0x3c7e1b0a, 0x5d2f, 0x4e8b, {0x9a, 0x61, 0x2f, 0x0d, 0x4c, 0x8b, 0x7e, 0x15}};

// The page in the platform's frame, opened on its own thread as a program's
// settings button does: the page's controls show, and each way of ending the
// frame ends it, OK with the edit applied and the others without.
TEST(PropertyPageInPlatformFrame, ShowsThePageAndEndsWithOkApplyingAndCancelOrCloseDropping)
{
    enum Ending { Ok, Cancel, Close };
    const struct {
        const char* what;
        Ending ending;
        bool applies;
    } cases[] = {
        {"OK", Ok, true},
        {"Cancel", Cancel, false},
        {"closing the window", Close, false},
    };
    for (const auto& c : cases) {
        // Each pass gets its own journal, factory and edited object, so counts from one ending do
        // not carry into the next.
        SCOPED_TRACE(c.what);
        Journal journal;
        TestPageFactory factory(journal);
        CountingSite edited;
        std::atomic<bool> ended{false};
        // Written by the frame thread and read only after join.
        HRESULT shown = E_PENDING;
        std::thread frameThread([&] {
            // The frame thread gets its own apartment, and the factory is registered there so the
            // frame creates the page in-process without touching the registry.
            CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
            DWORD cookie = 0;
            if (SUCCEEDED(CoRegisterClassObject(CLSID_TestPage, &factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                                &cookie))) {
                IUnknown* objects[] = {&edited};
                CLSID pages[] = {CLSID_TestPage};
                // The frame is modal, so this call returns only when the frame ends; revoking the
                // factory and setting ended come after it.
                shown = OleCreatePropertyFrame(nullptr, 0, 0, L"Edited", 1, objects, 1, pages, 0, 0, nullptr);
                CoRevokeClassObject(cookie);
            }
            CoUninitialize();
            ended = true;
        });

        PropertyFrameDriver frame;
        const bool found = frame.waitForFrame(CheckId);
        EXPECT_TRUE(found) << "no frame showed the page";
        if (found) {
            EXPECT_TRUE(frame.showsControl(CheckId));
            // The click makes the page dirty, so OK has an edit to apply and Cancel or closing has
            // one to drop.
            frame.click(CheckId);
            switch (c.ending) {
            case Ok:
                frame.pressOk();
                break;
            case Cancel:
                frame.pressCancel();
                break;
            case Close:
                frame.close();
                break;
            }
            EXPECT_TRUE(frame.waitUntilGone()) << "the frame did not end";
        }
        // Joined before journal and shown are read, since the frame thread and the page write
        // them.
        frameThread.join();
        EXPECT_TRUE(ended);
        EXPECT_EQ(shown, S_OK);
        EXPECT_EQ(journal.connected, &edited);
        EXPECT_EQ(std::count(journal.calls.begin(), journal.calls.end(), "apply"), c.applies ? 1 : 0);
        EXPECT_EQ(std::count(journal.calls.begin(), journal.calls.end(), "deactivate"), 1);
        ASSERT_FALSE(journal.calls.empty());
        // "destroyed" as the last entry shows that the frame released the page before
        // OleCreatePropertyFrame returned.
        EXPECT_EQ(journal.calls.back(), "destroyed") << "the frame released the page";
    }
}

} // namespace
