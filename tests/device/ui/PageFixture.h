#pragma once

#include "device/ui/CTavloVirtualVideoDeviceProperties.h"
#include "tests/device/filter/DeviceFixture.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

// A page site that records the status changes it is told of.
class RecordingSite : public IPropertyPageSite
{
  public:
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return ++refs; }
    STDMETHODIMP_(ULONG) Release() override { return --refs; }
    STDMETHODIMP OnStatusChange(DWORD flags) override
    {
        statusChanges.push_back(flags);
        return S_OK;
    }
    STDMETHODIMP GetLocaleID(LCID* locale) override;
    STDMETHODIMP GetPageContainer(IUnknown** container) override;
    STDMETHODIMP TranslateAccelerator(MSG*) override { return S_FALSE; }

    ULONG refs = 1;
    std::vector<DWORD> statusChanges;
};

// Closes every message box with a given caption that the process shows,
// counting them, for as long as it lives.
class MessageBoxCloser
{
  public:
    explicit MessageBoxCloser(const wchar_t* caption);
    ~MessageBoxCloser();
    int closed() const { return m_closed; }
    std::wstring lastText() const;

  private:
    std::wstring m_caption;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_closed{0};
    std::wstring m_text;
    std::thread m_thread;
};

// The device's settings page on a device filter of this process, shown in a
// parent window of the test display as a property frame would.
class PageTest : public DeviceTest
{
  protected:
    void TearDown() override;

    // Creates the page, gives it the site and the filter.
    void connectPage();
    // Creates the page's dialog in the parent window.
    void activatePage();
    void openPage()
    {
        connectPage();
        activatePage();
    }
    HWND item(int id) const { return GetDlgItem(dialog(), id); }
    HWND dialog() const { return page ? pageObject->Window() : nullptr; }
    void click(int id);
    std::wstring itemText(int id) const;
    std::wstring listText(int id, int index) const;
    int listSelection(int id) const;
    // The filter's configuration as the device holds it now.
    CaptureConfigurationValues held();

    RecordingSite site;
    HWND parent = nullptr;
    ComPtr<IPropertyPage> page;
    CTavloVirtualVideoDeviceProperties* pageObject = nullptr;
};
