#pragma once

#include <windows.h>

#include <string>

// The file calls the AVI writer makes, so that a test can stand in for a
// disk that fills up or a file that goes away. Results are HRESULTs; a write
// that stores fewer bytes than asked fails.
class RecordingFile
{
  public:
    virtual ~RecordingFile() = default;
    // Creates (or empties) the file for writing.
    virtual HRESULT create(const std::wstring& path) = 0;
    virtual HRESULT write(const void* data, DWORD length) = 0;
    virtual HRESULT seek(ULONGLONG position) = 0;
    // Ends the file at the current position.
    virtual HRESULT truncate() = 0;
    virtual void close() = 0;
};
