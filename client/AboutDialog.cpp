/*
 * Fills and runs the About box. The constructor registers handlers for initialisation, for the
 * white background of the dialog and its static controls, and for closing by OK or Cancel.
 * Initialisation centres the box on its owner, attaches the home-page link and writes the version
 * and build-date lines. versionLine reads the program file's fixed version information and formats
 * it.
 */
#include "client/AboutDialog.h"

#include "client/resource.h"

#include <vector>

std::string versionLine(const std::wstring& file)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (size == 0)
        return {};
    std::vector<BYTE> data(size);
    if (!GetFileVersionInfoW(file.c_str(), 0, size, data.data()))
        return {};
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    // The "\\" root block holds the fixed information. The length check makes sure a whole
    // VS_FIXEDFILEINFO is there before its fields are read.
    if (!VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length) || info == nullptr ||
        length < sizeof(VS_FIXEDFILEINFO))
        return {};
    return "v. " + std::to_string(HIWORD(info->dwFileVersionMS)) + "." + std::to_string(LOWORD(info->dwFileVersionMS)) +
           "." + std::to_string(HIWORD(info->dwFileVersionLS)) + "." + std::to_string(LOWORD(info->dwFileVersionLS));
}

AboutDialog::AboutDialog() : Dialog(IDD_ABOUT)
{
    messages().onMessage(WM_INITDIALOG, [this](const WindowMessage&) {
        onInitDialog();
        return TRUE;
    });
    // Returning the stock white brush paints the dialog and its static controls white; a stock
    // object needs no deletion.
    const auto white = [](const WindowMessage&) { return reinterpret_cast<LRESULT>(GetStockObject(WHITE_BRUSH)); };
    messages().onMessage(WM_CTLCOLORDLG, white);
    messages().onMessage(WM_CTLCOLORSTATIC, white);
    messages().onCommand(IDOK, [this](const WindowMessage&) { endDialog(IDOK); });
    messages().onCommand(IDCANCEL, [this](const WindowMessage&) { endDialog(IDCANCEL); });
}

void AboutDialog::onInitDialog()
{
    // Centred on the owner.
    HWND owner = GetWindow(window(), GW_OWNER);
    RECT ownerRect{};
    RECT own{};
    // Without an owner, or when either rectangle cannot be read, the box stays where its template
    // placed it. For an owner spanning x 100 to 900 and a 400-wide box, left = 100 + (800 - 400) /
    // 2 = 300.
    if (owner && GetWindowRect(owner, &ownerRect) && GetWindowRect(window(), &own)) {
        const int width = own.right - own.left;
        const int height = own.bottom - own.top;
        SetWindowPos(window(), nullptr, ownerRect.left + (ownerRect.right - ownerRect.left - width) / 2,
                     ownerRect.top + (ownerRect.bottom - ownerRect.top - height) / 2, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    m_homeLink.attachAddress(item(IDC_ABOUT_HOME), kHomePage);

    wchar_t program[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
    // GetModuleFileNameW returns MAX_PATH when it truncated the path, so only a shorter result is
    // used; otherwise the version line is empty.
    const std::string version = length > 0 && length < MAX_PATH ? versionLine(program) : std::string();
    SetDlgItemTextA(window(), IDC_ABOUT_VERSION, version.c_str());
    SetDlgItemTextA(window(), IDC_ABOUT_BUILD, (std::string("Build date: ") + kBuildDate).c_str());
}
