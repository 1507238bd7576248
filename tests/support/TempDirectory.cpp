/*
 * Creates a uniquely named directory under the temporary path and deletes its files and itself on
 * destruction, with small helpers to read and write whole files and convert wide text to UTF-8.
 */
#include "tests/support/TempDirectory.h"

#include <windows.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <sstream>

TempDirectory::TempDirectory()
{
    static std::atomic<unsigned> counter{0};
    wchar_t base[MAX_PATH];
    GetTempPathW(MAX_PATH, base);
    for (;;) {
        std::wostringstream name;
        // Process id, tick count and a process-wide counter keep names apart between tests and
        // test programs; an existing name makes CreateDirectoryW fail and the loop tries the next
        // counter value.
        name << base << L"tavlo-test-" << GetCurrentProcessId() << L"-" << GetTickCount() << L"-" << counter++;
        if (CreateDirectoryW(name.str().c_str(), nullptr)) {
            m_path = name.str();
            return;
        }
    }
}

TempDirectory::~TempDirectory()
{
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((m_path + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            // Only plain files are deleted; "." and ".." and any subdirectory are skipped, and
            // RemoveDirectoryW succeeds only if the directory is then empty.
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                DeleteFileW(file(data.cFileName).c_str());
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    RemoveDirectoryW(m_path.c_str());
}

std::wstring TempDirectory::file(const std::wstring& name) const
{
    return m_path + L"\\" + name;
}

std::string ReadFileBytes(const std::wstring& path)
{
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes)
{
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out.flush());
}

std::string Narrow(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    // A first call with no buffer measures the UTF-8 length, a second fills a string of exactly
    // that size; empty input returns before either call.
    const int size =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr, nullptr);
    return out;
}
