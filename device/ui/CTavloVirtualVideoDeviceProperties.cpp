/*
 * The capture device's settings page, which edits a local copy of the device's configuration.
 * OnConnect takes the device interface and copies its configuration. WM_INITDIALOG builds the
 * SharedDesktopArea that runs the capture-type controls, and OnActivate fills the other controls.
 * Edits reach the copy only in ReadControls. OnApplyChanges calls it and then hands the copy to
 * the device, and OnDeactivate calls it too. m_pageReady keeps the filling of controls from
 * marking the page dirty.
 */
#include "device/ui/CTavloVirtualVideoDeviceProperties.h"

#include "device/ComBoundary.h"
#include "device/ResolutionTable.h"
#include "device/baseclasses/ModuleInstance.h"
#include "device/resource.h"
#include "device/ui/SharedDesktopArea.h"

#include <new>
#include <string>

namespace
{

// The text of a resolution row: "640x480 (VGA)", or "480x360" without a name.
std::wstring RowText(const VideoResolution& row)
{
    std::wstring text = std::to_wstring(row.width) + L"x" + std::to_wstring(row.height);
    if (!row.name.empty())
        text += L" (" + row.name + L")";
    return text;
}

// Selects the item whose data is `value`; none when no item has it.
void SelectByData(HWND list, LPARAM value)
{
    // The selection is cleared first, so no item stays selected when no data matches.
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    const LRESULT count = SendMessageW(list, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        if (SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == value) {
            SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
            return;
        }
    }
}

// Returns false when nothing is selected or reading the item data fails; the caller then keeps its
// stored value.
bool SelectedData(HWND list, LRESULT& data)
{
    const LRESULT selection = SendMessageW(list, CB_GETCURSEL, 0, 0);
    if (selection == CB_ERR)
        return false;
    data = SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(selection), 0);
    return data != CB_ERR;
}

// The capture-type radio buttons; their clicks change which area controls are enabled.
bool IsTypeButton(int id)
{
    switch (id) {
    case IDC_ENTIRE_DESKTOP:
    case IDC_PRIMARY_DISPLAY:
    case IDC_RECTANGULAR_AREA:
    case IDC_WINDOW:
    case IDC_CURSOR_TRACKING:
    case IDC_STREAMING_VIDEO:
        return true;
    default:
        return false;
    }
}

} // namespace

CUnknown* WINAPI CTavloVirtualVideoDeviceProperties::CreateInstance(LPUNKNOWN pUnk, HRESULT* phr)
{
    // If the guarded construction fails, page stays null and the failure code goes to phr.
    CTavloVirtualVideoDeviceProperties* page = nullptr;
    const HRESULT hr = GuardComCall([&] {
        page = new CTavloVirtualVideoDeviceProperties(pUnk);
        return S_OK;
    });
    if (phr)
        *phr = FAILED(hr) ? hr : S_OK;
    return page;
}

CTavloVirtualVideoDeviceProperties::CTavloVirtualVideoDeviceProperties(LPUNKNOWN pUnk)
    : CBasePropertyPage(NAME("Tavlo Virtual Video Device Properties Page"), pUnk, IDD_CAPTURE_PAGE,
                        IDS_CAPTURE_PAGE_TITLE)
{
}

CTavloVirtualVideoDeviceProperties::~CTavloVirtualVideoDeviceProperties()
{
    // The area goes first: it destroys its frame window.
    m_area.reset();
}

HRESULT CTavloVirtualVideoDeviceProperties::OnConnect(IUnknown* object)
{
    Microsoft::WRL::ComPtr<ITavloVirtualVideoDevice> device;
    if (object == nullptr ||
        FAILED(object->QueryInterface(IID_ITavloVirtualVideoDevice, reinterpret_cast<void**>(device.GetAddressOf()))) ||
        !device)
        return E_NOINTERFACE;
    m_device = device;
    m_device->GetConfiguration(&m_configuration);
    // The page is not ready until OnActivate has filled the controls.
    m_pageReady = FALSE;
    return S_OK;
}

HRESULT CTavloVirtualVideoDeviceProperties::OnDisconnect()
{
    // Disconnecting is refused when no device is connected.
    if (!m_device)
        return E_UNEXPECTED;
    m_device.Reset();
    return S_OK;
}

void CTavloVirtualVideoDeviceProperties::markChanged()
{
    // Messages caused by filling the controls arrive before the page is ready and must not make it
    // dirty.
    if (m_pageReady)
        MarkDirty();
}

INT_PTR CTavloVirtualVideoDeviceProperties::OnReceiveMessage(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_INITDIALOG:
        // The old area is destroyed first so it puts back the target control's procedure before
        // the new area subclasses it; in the other order the old destructor would undo the new
        // subclass. A null frame makes the area create and own its frame.
        m_area.reset();
        m_area = std::make_unique<SharedDesktopArea>(hwnd, ModuleInstance(), nullptr, m_configuration.values());
        break;
    case WM_COMMAND:
        // Every command counts as an edit, including the one sent to the dialog after a window
        // pick.
        markChanged();
        if (IsTypeButton(LOWORD(wParam)) && m_area)
            m_area->UpdateControls();
        return TRUE;
    case WM_CAPTURECHANGED:
        // The frame of the rectangular area was moved or resized.
        markChanged();
        break;
    default:
        break;
    }
    return CBasePropertyPage::OnReceiveMessage(hwnd, uMsg, wParam, lParam);
}

void CTavloVirtualVideoDeviceProperties::fillResolutions(int selectedRow)
{
    const HWND list = GetDlgItem(m_Dlg, IDC_RESOLUTION);
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    // The item data is the row's index in the table, so a selection maps back to its row even if
    // the list sorts its items.
    const std::vector<VideoResolution> rows = BuildResolutionTable();
    for (size_t i = 0; i < rows.size(); ++i) {
        const LRESULT item = SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(RowText(rows[i]).c_str()));
        if (item >= 0)
            SendMessageW(list, CB_SETITEMDATA, static_cast<WPARAM>(item), static_cast<LPARAM>(i));
    }
    SelectByData(list, selectedRow);
}

void CTavloVirtualVideoDeviceProperties::fillFrameRates()
{
    const HWND list = GetDlgItem(m_Dlg, IDC_FRAME_RATE);
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    // Here the item data is the rate itself.
    for (unsigned rate : BuildFrameRateList()) {
        const LRESULT item =
            SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(std::to_wstring(rate).c_str()));
        if (item >= 0)
            SendMessageW(list, CB_SETITEMDATA, static_cast<WPARAM>(item), static_cast<LPARAM>(rate));
    }
    SelectByData(list, static_cast<LPARAM>(m_configuration.getCaptureFPS()));
}

HRESULT CTavloVirtualVideoDeviceProperties::OnActivate()
{
    const CaptureConfigurationValues& v = m_configuration.values();
    CheckDlgButton(m_Dlg, IDC_SHOW_CURSOR, v.ShowCursor ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(m_Dlg, IDC_HIGHLIGHT_CURSOR, v.HighlightCursor ? BST_CHECKED : BST_UNCHECKED);
    // CaptureOptimization 0 checks best performance and 1 checks best quality; any other value
    // leaves both unchecked.
    CheckDlgButton(m_Dlg, IDC_BEST_PERFORMANCE, v.CaptureOptimization == 0 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(m_Dlg, IDC_BEST_QUALITY, v.CaptureOptimization == 1 ? BST_CHECKED : BST_UNCHECKED);

    int selected = -1;
    if (m_device)
        m_device->GetSelectedFormatIndex(&selected);
    // The device's current format wins. The stored index is used when selected stays -1, either
    // because there is no device or because the device leaves it unchanged. Example: stored 2 and
    // device 5 select the item with data 5.
    fillResolutions(selected != -1 ? selected : v.CaptureResolutionIndex);
    fillFrameRates();
    m_pageReady = TRUE;
    return S_OK;
}

void CTavloVirtualVideoDeviceProperties::ReadControls(bool warn)
{
    m_configuration.setShowCursor(IsDlgButtonChecked(m_Dlg, IDC_SHOW_CURSOR) == BST_CHECKED ? 1 : 0);
    m_configuration.setHighlightCursor(IsDlgButtonChecked(m_Dlg, IDC_HIGHLIGHT_CURSOR) == BST_CHECKED ? 1 : 0);
    // Only best quality is read: unchecked stores 0, so with neither button checked the setting
    // becomes best performance.
    m_configuration.setCaptureOptimization(IsDlgButtonChecked(m_Dlg, IDC_BEST_QUALITY) == BST_CHECKED ? 1 : 0);

    LRESULT data = 0;
    // Without a selection the stored resolution and frame rate stay as they are.
    if (SelectedData(GetDlgItem(m_Dlg, IDC_RESOLUTION), data))
        m_configuration.setCaptureResolutionIndex(static_cast<LONG>(data));
    if (SelectedData(GetDlgItem(m_Dlg, IDC_FRAME_RATE), data))
        m_configuration.setCaptureFPS(static_cast<DWORD>(data));

    if (!m_area)
        return;
    // A refused choice (no window picked) keeps the previous one.
    m_area->Apply(warn);
    const SharedAreaRecord& record = m_area->Record();
    // The shared-area fields are rewritten from the record whether or not Apply accepted.
    CaptureConfigurationValues values = m_configuration.values();
    values.WindowShared = record.window;
    values.CaptureRect = {record.left, record.top, record.right, record.bottom};
    values.CaptureType = record.captureType;
    m_configuration.setValues(values);
}

HRESULT CTavloVirtualVideoDeviceProperties::OnApplyChanges()
{
    // Reads with the warning enabled, so a missing window is reported before the configuration
    // goes to the device.
    ReadControls();
    if (m_device)
        m_device->SetConfiguration(&m_configuration);
    return S_OK;
}

HRESULT CTavloVirtualVideoDeviceProperties::OnDeactivate()
{
    // Unapplied edits are dropped with the dialog.
    if (m_bDirty)
        return E_FAIL;
    // From here on, commands no longer mark the page dirty.
    m_pageReady = FALSE;
    // Closing the page warns of no missing window: apply did when it mattered.
    ReadControls(false);
    return S_OK;
}
