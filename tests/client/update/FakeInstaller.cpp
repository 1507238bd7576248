// Stands in for an installer in the tests: records that it ran by writing its
// own path into the file that TAVLO_FAKE_INSTALLER_MARKER names.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    char marker[MAX_PATH] = {};
    const DWORD length = GetEnvironmentVariableA("TAVLO_FAKE_INSTALLER_MARKER", marker, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return 2;
    char self[MAX_PATH] = {};
    const DWORD selfLength = GetModuleFileNameA(nullptr, self, MAX_PATH);
    HANDLE file = CreateFileA(marker, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return 1;
    DWORD written = 0;
    WriteFile(file, self, selfLength, &written, nullptr);
    CloseHandle(file);
    return 0;
}
