/*
 * Support code for the settings-page tests. RecordingSite stands in for a property frame's site,
 * and PageTest builds the page on the fixture's filter inside a popup parent and reads its
 * controls. MessageBoxCloser dismisses message boxes from a background thread, so calls that show
 * one can return. connectPage has to come before activatePage, and TearDown undoes both, last step
 * first, before the device fixture tears down.
 */
#include "tests/device/ui/PageFixture.h"

#include "tests/support/TestWindow.h"

#include <gtest/gtest.h>

STDMETHODIMP RecordingSite::QueryInterface(REFIID riid, void** ppv)
{
    // Only IUnknown and IPropertyPageSite are answered; every other interface gets E_NOINTERFACE
    // and a null pointer.
    if (riid == IID_IUnknown || riid == IID_IPropertyPageSite) {
        *ppv = static_cast<IPropertyPageSite*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP RecordingSite::GetLocaleID(LCID* locale)
{
    *locale = LOCALE_USER_DEFAULT;
    return S_OK;
}

STDMETHODIMP RecordingSite::GetPageContainer(IUnknown** container)
{
    *container = nullptr;
    // There is no container; the pointer is cleared so that a caller that ignores the result still
    // sees null.
    return E_NOTIMPL;
}

namespace
{

struct FoundText {
    std::wstring text;
};

BOOL CALLBACK CollectStatic(HWND child, LPARAM lParam)
{
    wchar_t className[32] = {};
    GetClassNameW(child, className, 32);
    // Of all Static children, the text of the last one with non-empty text is kept.
    if (lstrcmpiW(className, L"Static") == 0) {
        wchar_t text[512] = {};
        GetWindowTextW(child, text, 512);
        if (text[0])
            reinterpret_cast<FoundText*>(lParam)->text = text;
    }
    return TRUE;
}

} // namespace

MessageBoxCloser::MessageBoxCloser(const wchar_t* caption) : m_caption(caption)
{
    m_thread = std::thread([this] {
        while (!m_stop) {
            // "#32770" is the window class used by dialog boxes, message boxes among them.
            const HWND box = FindWindowW(L"#32770", m_caption.c_str());
            if (box && IsWindowVisible(box)) {
                FoundText found;
                EnumChildWindows(box, CollectStatic, reinterpret_cast<LPARAM>(&found));
                m_text = found.text;
                ++m_closed;
                // IDOK as a command closes the box. The loop then waits until the box is gone, so
                // the same box is not counted twice.
                SendMessageW(box, WM_COMMAND, IDOK, 0);
                while (IsWindow(box) && !m_stop)
                    Sleep(10);
            }
            Sleep(10);
        }
    });
}

MessageBoxCloser::~MessageBoxCloser()
{
    // The thread checks m_stop every 10 ms, so join returns shortly after this.
    m_stop = true;
    m_thread.join();
}

std::wstring MessageBoxCloser::lastText() const
{
    return m_text;
}

void PageTest::TearDown()
{
    if (page) {
        // Deactivate is called only when the dialog exists.
        if (dialog())
            page->Deactivate();
        page->SetObjects(0, nullptr);
        page->SetPageSite(nullptr);
    }
    page.Reset();
    pageObject = nullptr;
    if (parent)
        DestroyWindow(parent);
    parent = nullptr;
    // Pumping lets the destroyed windows finish their messages before the device fixture tears
    // down.
    PumpMessages();
    DeviceTest::TearDown();
}

void PageTest::connectPage()
{
    // A filter a test created earlier, for example to set its format, is reused.
    if (!filter)
        createDevice();
    parent = CreateWindowExW(0, L"STATIC", L"Property frame", WS_POPUP | WS_VISIBLE, 600, 40, 420, 420, nullptr,
                             nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_TRUE(parent != nullptr);
    HRESULT hr = E_FAIL;
    CUnknown* object = CTavloVirtualVideoDeviceProperties::CreateInstance(nullptr, &hr);
    ASSERT_EQ(hr, S_OK);
    ASSERT_EQ(object->NonDelegatingQueryInterface(IID_IPropertyPage, reinterpret_cast<void**>(page.GetAddressOf())),
              S_OK);
    pageObject = static_cast<CTavloVirtualVideoDeviceProperties*>(object);
    ASSERT_EQ(page->SetPageSite(&site), S_OK);
    IUnknown* objects[] = {filter.Get()};
    ASSERT_EQ(page->SetObjects(1, objects), S_OK);
}

void PageTest::activatePage()
{
    const RECT rect = {0, 0, 400, 400};
    ASSERT_EQ(page->Activate(parent, &rect, TRUE), S_OK);
    PumpMessages();
}

void PageTest::click(int id)
{
    SendMessageW(item(id), BM_CLICK, 0, 0);
    PumpMessages();
}

std::wstring PageTest::itemText(int id) const
{
    wchar_t text[512] = {};
    GetDlgItemTextW(dialog(), id, text, 512);
    return text;
}

std::wstring PageTest::listText(int id, int index) const
{
    wchar_t text[256] = {};
    // An entry as long as the buffer or longer yields an empty string and is not read.
    if (SendMessageW(item(id), CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0) >= 256)
        return {};
    SendMessageW(item(id), CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text));
    return text;
}

int PageTest::listSelection(int id) const
{
    return static_cast<int>(SendMessageW(item(id), CB_GETCURSEL, 0, 0));
}

CaptureConfigurationValues PageTest::held()
{
    CaptureConfiguration values;
    // EXPECT and not ASSERT, because a gtest ASSERT cannot be used in a function that returns a
    // value.
    EXPECT_EQ(device->GetConfiguration(&values), S_OK);
    return values.values();
}
