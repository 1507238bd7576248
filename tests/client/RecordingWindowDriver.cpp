/*
 * Drives the client's recording window from the test process: free helpers find a visible dialog
 * owned by a window, post button clicks, read a drop-down list's rows and wait for a window to
 * close. The fixture registers the device once for the suite. Before each test it resets the
 * client's and the device's registry settings, points the client at the reference service and
 * redirects the user's video folder to a temporary folder of its own. TearDown deletes the
 * recordings and restores the earlier folder setting. Tests call startSignedIn before
 * openRecordDialog, and recordings lists the folder that SetUp chose.
 */
#include "RecordingWindowDriver.h"

#include "ClientRegistry.h"
#include "ReferenceWebService.h"
#include "client/resource.h"
#include "common/DeviceContract.h"
#include "common/RegistryKey.h"
#include "device/CaptureConfiguration.h"
#include "tests/device/module/DeviceRegistration.h"

#include <shlobj.h>

// Created in SetUpTestSuite and released in TearDownTestSuite, so the registration spans every
// test of the suite.
std::unique_ptr<DeviceRegistration> RecordingWindowTest::s_registration;

namespace
{

constexpr const wchar_t* kShellFolders = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";

// RRF_NOEXPAND keeps environment variables unexpanded, so a restore writes back the same text; any
// failure, including an absent value, yields nullopt.
std::optional<std::wstring> VideoFolderSetting()
{
    wchar_t value[MAX_PATH] = {};
    DWORD size = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER, kShellFolders, L"My Videos",
                     RRF_RT_REG_SZ | RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, nullptr, value, &size) != ERROR_SUCCESS)
        return std::nullopt;
    return std::wstring(value);
}

// For nullopt the value is deleted. The size counts the terminating null: a 10-character path
// gives (10 + 1) * 2 = 22 bytes.
void SetVideoFolder(const std::optional<std::wstring>& folder)
{
    if (!folder) {
        RegDeleteKeyValueW(HKEY_CURRENT_USER, kShellFolders, L"My Videos");
        return;
    }
    RegSetKeyValueW(HKEY_CURRENT_USER, kShellFolders, L"My Videos", REG_EXPAND_SZ, folder->c_str(),
                    static_cast<DWORD>((folder->size() + 1) * sizeof(wchar_t)));
}

struct OwnedDialogSearch {
    HWND owner;
    HWND found;
};

// EnumWindows callback: returning FALSE stops the enumeration at the first match. The 16-character
// buffer holds "#32770" whole, and a truncated longer class name cannot equal it.
BOOL CALLBACK FindOwnedDialog(HWND window, LPARAM parameter)
{
    auto* search = reinterpret_cast<OwnedDialogSearch*>(parameter);
    wchar_t className[16] = {};
    GetClassNameW(window, className, 16);
    if (window != search->owner && GetWindow(window, GW_OWNER) == search->owner && IsWindowVisible(window) &&
        std::wstring(className) == L"#32770") {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

} // namespace

// found stays null if waitUntil gives up before any enumeration matches.
HWND WaitForOwnedDialog(HWND owner)
{
    OwnedDialogSearch search{owner, nullptr};
    waitUntil([&] {
        EnumWindows(&FindOwnedDialog, reinterpret_cast<LPARAM>(&search));
        return search.found != nullptr;
    });
    return search.found;
}

HWND OwnedDialogNow(HWND owner)
{
    OwnedDialogSearch search{owner, nullptr};
    EnumWindows(&FindOwnedDialog, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

std::wstring MessageBoxText(HWND box)
{
    // 0xFFFF is the control ID of a standard message box's text.
    return controlText(box, 0xFFFF);
}

void Answer(HWND dialog, int button)
{
    // Posted rather than sent, so the test is not blocked while the client's handler shows a modal
    // box; lParam carries the button's handle, as a real click does.
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, button)));
}

void Click(HWND window, int id)
{
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(window, id)));
}

bool WaitUntilClosed(HWND window)
{
    // A destroyed window and a merely hidden one both count as closed.
    return waitUntil([window] { return !IsWindow(window) || !IsWindowVisible(window); });
}

ListContent ReadList(HWND dialog, int id)
{
    ListContent content;
    HWND list = GetDlgItem(dialog, id);
    const LRESULT count = SendMessageW(list, CB_GETCOUNT, 0, 0);
    for (LRESULT row = 0; row < count; ++row) {
        const LRESULT length = SendMessageW(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(row), 0);
        // One extra character leaves room for the null that CB_GETLBTEXT writes, and resize then
        // drops it; a negative length gives an empty text.
        std::wstring text(static_cast<size_t>(length > 0 ? length : 0) + 1, L'\0');
        SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(text.data()));
        text.resize(static_cast<size_t>(length > 0 ? length : 0));
        content.texts.push_back(text);
        content.data.push_back(SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(row), 0));
    }
    // CB_ERR (-1) when no row is selected.
    content.selected = static_cast<int>(SendMessageW(list, CB_GETCURSEL, 0, 0));
    return content;
}

void RecordingWindowTest::SetUpTestSuite()
{
    s_registration = std::make_unique<DeviceRegistration>();
}

void RecordingWindowTest::TearDownTestSuite()
{
    s_registration.reset();
}

void RecordingWindowTest::SetUp()
{
    ASSERT_EQ(s_registration->result(), 0u) << "regsvr32 could not register the device";
    ClientRegistry::deleteKey();
    // The tree is deleted and recreated, so only the resolution row and frame rate written below
    // are set.
    RegDeleteTreeW(HKEY_CURRENT_USER, DeviceRegistryKeyPath);
    RegistryKey device = RegistryKey::create(HKEY_CURRENT_USER, DeviceRegistryKeyPath);
    ASSERT_TRUE(device.writeDword(L"CaptureResolutionIndex", kResolutionRow));
    ASSERT_TRUE(device.writeDword(L"CaptureFPS", kFramesPerSecond));
    const std::string http = ReferenceWebService::http();
    const auto put = [](const wchar_t* name, const std::string& address) {
        ClientRegistry::writeString(name, std::wstring(address.begin(), address.end()));
    };
    put(L"LoginUrl", http + "/login_2.php");
    put(L"LoginCheckScript", http + "/login_check_2.php");
    put(L"LogoutUrl", http + "/logout.php");
    put(L"PromoUrl", http + "/broadcast-ad.html");

    // The client records into the user's video folder: one of the test's own.
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    // The process id keeps the folder apart from other runs.
    m_videoFolder = std::wstring(temp) + L"tavlo-videos-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(m_videoFolder.c_str(), nullptr);
    // Saved before being overwritten so TearDown can restore it.
    m_previousVideoFolder = VideoFolderSetting();
    SetVideoFolder(m_videoFolder);
    wchar_t path[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_MYVIDEO, nullptr, SHGFP_TYPE_CURRENT, path);
    ASSERT_EQ(std::wstring(path), m_videoFolder) << "the shell takes the video folder from the user's settings";
}

void RecordingWindowTest::TearDown()
{
    // Files are deleted first because RemoveDirectoryW removes only an empty folder.
    for (const std::wstring& file : recordings())
        DeleteFileW(file.c_str());
    RemoveDirectoryW(m_videoFolder.c_str());
    SetVideoFolder(m_previousVideoFolder);
    ClientRegistry::deleteKey();
    RegDeleteTreeW(HKEY_CURRENT_USER, DeviceRegistryKeyPath);
}

HWND RecordingWindowTest::startSignedIn()
{
    if (!m_client.start())
        return nullptr;
    HWND main = m_client.waitForWindow();
    if (main == nullptr || !waitUntilVisible(main))
        return nullptr;
    setControlText(main, IDC_USERNAME, L"alice");
    setControlText(main, IDC_PASSWORD, L"wonderland");
    Click(main, IDC_SIGN_IN);
    // Sign-in counts as done once the Record button is visible; on timeout the result is null.
    const bool signedIn = waitUntil([main] { return IsWindowVisible(GetDlgItem(main, IDC_RECORD)) != FALSE; });
    return signedIn ? main : nullptr;
}

HWND RecordingWindowTest::openRecordDialog(HWND main)
{
    Click(main, IDC_RECORD);
    HWND dialog = WaitForOwnedDialog(main);
    if (dialog == nullptr)
        return nullptr;
    // Filled once its initialisation is done: the title is set before.
    waitUntil([dialog] { return GetDlgItem(dialog, IDC_PROFILE_LIST) != nullptr; });
    return dialog;
}

std::vector<std::wstring> RecordingWindowTest::recordings() const
{
    std::vector<std::wstring> files;
    const std::wstring directory = recordingDirectory();
    WIN32_FIND_DATAW entry = {};
    // Only files with the capture prefix are listed; if none match, the list is empty.
    HANDLE search = FindFirstFileW((directory + L"\\Tavlo_capture_*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE)
        return files;
    do
        files.push_back(directory + L"\\" + entry.cFileName);
    while (FindNextFileW(search, &entry));
    FindClose(search);
    return files;
}
