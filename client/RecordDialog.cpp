/*
 * Builds the recording dialog's controls and answers its messages. The constructor binds each
 * message and command to a handler. onInitDialog fills two sorted combo boxes, storing with each
 * row that entry's index in m_profiles or m_audioDevices, and the handlers map the selected row
 * back to that index. m_audioIndex follows the audio list as it changes, so the settings button
 * acts on the current choice; onOk reads both lists once more and closes. The two getters turn the
 * stored indices into pointers, checking them against the vectors' sizes.
 */
#include "client/RecordDialog.h"

#include "client/recording/FilterProperties.h"
#include "client/resource.h"

#include <dshow.h>
#include <wrl/client.h>

using Microsoft::WRL::ComPtr;

namespace
{

constexpr const char* kCaption = "Tavlo Broadcast";

} // namespace

RecordDialog::RecordDialog(std::vector<RecordingProfile> profiles)
    : Dialog(IDD_RECORD), m_profiles(std::move(profiles)), m_brush(CreateSolidBrush(RGB(0xFF, 0xFF, 0xFF)))
{
    auto& map = messages();
    // Returning TRUE from WM_INITDIALOG lets the system give focus to the default control.
    map.onMessage(WM_INITDIALOG, [this](const WindowMessage&) {
        onInitDialog();
        return TRUE;
    });
    // One white brush answers both colour messages, so the dialog and its static controls paint on
    // white; m_brush owns it for the dialog's life.
    const auto white = [this](const WindowMessage&) { return reinterpret_cast<LRESULT>(m_brush.get()); };
    map.onMessage(WM_CTLCOLORDLG, white);
    map.onMessage(WM_CTLCOLORSTATIC, white);
    map.onCommand(IDC_AUDIO_LIST, CBN_SELCHANGE, [this](const WindowMessage&) { onAudioSelectionChange(); });
    map.onCommand(IDC_AUDIO_SETTINGS, BN_CLICKED, [this](const WindowMessage&) { onAudioSettings(); });
    map.onCommand(IDOK, [this](const WindowMessage&) { onOk(); });
    map.onCommand(IDCANCEL, [this](const WindowMessage&) { endDialog(IDCANCEL); });
}

// The icon comes from LoadImageW without LR_SHARED, so the dialog must free it itself.
RecordDialog::~RecordDialog()
{
    if (m_settingsIcon)
        DestroyIcon(m_settingsIcon);
}

void RecordDialog::onInitDialog()
{
    HWND self = window();
    m_settingsIcon = static_cast<HICON>(
        LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDI_AUDIO_SETTINGS), IMAGE_ICON, 16, 16, 0));
    SendDlgItemMessageW(self, IDC_AUDIO_SETTINGS, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(m_settingsIcon));

    // Sorted lists: the item data, not the position, names the entry.
    for (size_t i = 0; i < m_profiles.size(); ++i) {
        const LRESULT at = SendDlgItemMessageA(self, IDC_PROFILE_LIST, CB_ADDSTRING, 0,
                                               reinterpret_cast<LPARAM>(m_profiles[i].name.c_str()));
        // A negative result (CB_ERR or CB_ERRSPACE) means no row was added, so no item data is
        // set.
        if (at >= 0)
            SendDlgItemMessageA(self, IDC_PROFILE_LIST, CB_SETITEMDATA, static_cast<WPARAM>(at),
                                static_cast<LPARAM>(i));
    }

    listAudioDevices(m_audioDevices);
    for (size_t i = 0; i < m_audioDevices.size(); ++i) {
        const LRESULT at = SendDlgItemMessageA(self, IDC_AUDIO_LIST, CB_ADDSTRING, 0,
                                               reinterpret_cast<LPARAM>(m_audioDevices[i].name.c_str()));
        if (at >= 0)
            SendDlgItemMessageA(self, IDC_AUDIO_LIST, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i));
    }
    // The first input in the system's order, wherever sorting put its row.
    const LRESULT rows = SendDlgItemMessageA(self, IDC_AUDIO_LIST, CB_GETCOUNT, 0, 0);
    for (LRESULT row = 0; row < rows; ++row) {
        // Item data 0 marks the first device listed. For example, devices Mic and Aux sort to rows
        // Aux (data 1) and Mic (data 0), so row 1 is selected. With no devices no row matches, and
        // m_audioIndex stays -1.
        if (SendDlgItemMessageA(self, IDC_AUDIO_LIST, CB_GETITEMDATA, static_cast<WPARAM>(row), 0) == 0) {
            SendDlgItemMessageA(self, IDC_AUDIO_LIST, CB_SETCURSEL, static_cast<WPARAM>(row), 0);
            m_audioIndex = 0;
            break;
        }
    }
}

// Returns the index stored with the list's selected row, or -1 when nothing is selected or the
// data cannot be read.
int RecordDialog::selectedItemData(int list) const
{
    const LRESULT row = SendDlgItemMessageA(window(), list, CB_GETCURSEL, 0, 0);
    if (row == CB_ERR)
        return -1;
    const LRESULT data = SendDlgItemMessageA(window(), list, CB_GETITEMDATA, static_cast<WPARAM>(row), 0);
    return data == CB_ERR ? -1 : static_cast<int>(data);
}

void RecordDialog::onAudioSelectionChange()
{
    m_audioIndex = selectedItemData(IDC_AUDIO_LIST);
}

void RecordDialog::onAudioSettings()
{
    // The index is checked against the vector before use; an out-of-range index gives a null
    // moniker and so the second warning.
    IMoniker* moniker = m_audioIndex >= 0 && static_cast<size_t>(m_audioIndex) < m_audioDevices.size()
                            ? m_audioDevices[static_cast<size_t>(m_audioIndex)].moniker.Get()
                            : nullptr;
    if (m_audioIndex < 0) {
        warn("No audio device is selected!");
        return;
    }
    ComPtr<IBaseFilter> filter;
    if (moniker == nullptr || FAILED(moniker->BindToObject(nullptr, nullptr, IID_PPV_ARGS(&filter))) || !filter ||
        !showFilterProperties(window(), filter.Get()))
        warn("Couldn't display audio device configuration!");
}

// Both lists must have a selection before the indices are taken; otherwise a warning is shown and
// the dialog stays open.
void RecordDialog::onOk()
{
    if (SendDlgItemMessageA(window(), IDC_PROFILE_LIST, CB_GETCURSEL, 0, 0) == CB_ERR) {
        warn("You must select a profile!");
        return;
    }
    if (SendDlgItemMessageA(window(), IDC_AUDIO_LIST, CB_GETCURSEL, 0, 0) == CB_ERR) {
        warn("You must select audio device!");
        return;
    }
    m_profileIndex = selectedItemData(IDC_PROFILE_LIST);
    m_audioIndex = selectedItemData(IDC_AUDIO_LIST);
    endDialog(IDOK);
}

void RecordDialog::warn(const char* text)
{
    MessageBoxA(window(), text, kCaption, MB_OK | MB_ICONWARNING);
}

const RecordingProfile* RecordDialog::selectedProfile() const
{
    if (m_profileIndex < 0 || static_cast<size_t>(m_profileIndex) >= m_profiles.size())
        return nullptr;
    return &m_profiles[static_cast<size_t>(m_profileIndex)];
}

IMoniker* RecordDialog::selectedAudioDevice() const
{
    if (m_audioIndex < 0 || static_cast<size_t>(m_audioIndex) >= m_audioDevices.size())
        return nullptr;
    return m_audioDevices[static_cast<size_t>(m_audioIndex)].moniker.Get();
}
