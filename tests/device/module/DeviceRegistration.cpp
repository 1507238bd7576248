/*
 * Registers the built device module for the owner's lifetime by running regsvr32 as a child
 * process. The constructor registers and keeps the exit code, and the destructor runs the same
 * command with /u. The module's path is built from the build tree's Unix path in a form the child
 * can open.
 */
#include "tests/device/module/DeviceRegistration.h"

#include "common/UniqueHandle.h"

#include <algorithm>

DeviceRegistration::DeviceRegistration() : m_result(Regsvr32(false))
{
}

DeviceRegistration::~DeviceRegistration()
{
    Regsvr32(true);
}

std::wstring DeviceRegistration::ModulePath()
{
    // The build tree's Unix path, seen through Wine's drive Z:.
    const std::string unixPath = TAVLO_DEVICE_MODULE_PATH;
    std::wstring path = L"Z:" + std::wstring(unixPath.begin(), unixPath.end());
    // For example, a module path of /b/m.dll becomes Z:\b\m.dll.
    std::replace(path.begin(), path.end(), L'/', L'\\');
    return path;
}

DWORD DeviceRegistration::Regsvr32(bool unregister)
{
    std::wstring commandLine = L"regsvr32.exe /s ";
    if (unregister)
        commandLine += L"/u ";
    // The quotes keep a path that contains spaces as a single argument.
    commandLine += L"\"" + ModulePath() + L"\"";
    STARTUPINFOW startup = {};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info = {};
    // CreateProcessW needs a writable command-line buffer, which is why data() is passed and not a
    // literal.
    if (!CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return static_cast<DWORD>(-1);
    const UniqueHandle process(info.hProcess);
    const UniqueHandle thread(info.hThread);
    // The wait is capped at 60 s. A child still running then is ended, so it cannot outlive the
    // test.
    if (WaitForSingleObject(process.get(), 60000) != WAIT_OBJECT_0) {
        TerminateProcess(process.get(), 1);
        return static_cast<DWORD>(-1);
    }
    // If GetExitCodeProcess fails, the result stays -1.
    DWORD code = static_cast<DWORD>(-1);
    GetExitCodeProcess(process.get(), &code);
    return code;
}
