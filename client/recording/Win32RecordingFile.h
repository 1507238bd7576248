/*
 * Declares the Win32 recording file, which keeps its one open handle in m_file from create until
 * close.
 */
#pragma once

#include "client/recording/RecordingFile.h"
#include "common/UniqueHandle.h"

// A RecordingFile on the system's file calls.
class Win32RecordingFile : public RecordingFile
{
  public:
    HRESULT create(const std::wstring& path) override;
    HRESULT write(const void* data, DWORD length) override;
    HRESULT seek(ULONGLONG position) override;
    HRESULT truncate() override;
    void close() override;

  private:
    UniqueHandle m_file;
};
