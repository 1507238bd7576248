#pragma once

#include "device/logger/LogDetails.h"

namespace logger
{

// The source position: file base name, a blank, the function name, ":" and the line.
class FileInfoLogDetails : public LogDetails
{
  public:
    FileInfoLogDetails(const std::string& file, const std::string& function, int line)
        : m_file(file), m_function(function), m_line(line)
    {
    }
    std::string format() const override;

  private:
    const std::string& m_file;
    const std::string& m_function;
    int m_line;
};

// The part of a path after its last backslash; the whole path when it has none.
std::string baseName(const std::string& path);

} // namespace logger
