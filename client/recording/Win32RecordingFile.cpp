/*
 * Writes a recording through one Win32 handle: create opens it, write, seek and truncate act on
 * it, and close releases it. Each failure comes back as an HRESULT.
 */
#include "client/recording/Win32RecordingFile.h"

namespace
{

// HRESULT_FROM_WIN32(ERROR_SUCCESS) is S_OK, so a failure with no recorded error becomes E_FAIL
// instead of reading as success.
HRESULT lastError()
{
    const DWORD error = GetLastError();
    return error == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(error);
}

} // namespace

HRESULT Win32RecordingFile::create(const std::wstring& path)
{
    // CREATE_ALWAYS empties an existing file; other processes may read it meanwhile but not write
    // it.
    m_file.reset(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr));
    return m_file ? S_OK : lastError();
}

HRESULT Win32RecordingFile::write(const void* data, DWORD length)
{
    if (!m_file)
        return E_HANDLE;
    DWORD done = 0;
    if (!WriteFile(m_file.get(), data, length, &done, nullptr))
        return lastError();
    // A short write without an error is a full disk.
    return done == length ? S_OK : HRESULT_FROM_WIN32(ERROR_DISK_FULL);
}

HRESULT Win32RecordingFile::seek(ULONGLONG position)
{
    LARGE_INTEGER target = {};
    target.QuadPart = static_cast<LONGLONG>(position);
    return m_file && SetFilePointerEx(m_file.get(), target, nullptr, FILE_BEGIN) ? S_OK : lastError();
}

HRESULT Win32RecordingFile::truncate()
{
    // Ends the file at the current file pointer, so seek to the wanted length first.
    return m_file && SetEndOfFile(m_file.get()) ? S_OK : lastError();
}

void Win32RecordingFile::close()
{
    m_file.reset();
}
