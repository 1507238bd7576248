#pragma once

#include <string>

// A fresh directory under the temporary folder, removed with its files.
class TempDirectory
{
  public:
    TempDirectory();
    ~TempDirectory();
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::wstring& path() const { return m_path; }
    // path + "\\" + name
    std::wstring file(const std::wstring& name) const;

  private:
    std::wstring m_path;
};

// The whole content of a file as bytes; empty when it cannot be read.
std::string ReadFileBytes(const std::wstring& path);
// Writes bytes to a file, replacing it.
bool WriteFileBytes(const std::wstring& path, const std::string& bytes);
// A wide string as UTF-8 / the reverse, for messages and narrow APIs.
std::string Narrow(const std::wstring& text);
