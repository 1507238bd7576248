#pragma once

#include "device/logger/LogSink.h"

#include <cstdint>
#include <memory>

namespace logger
{

// Appends each line, ended by CR LF, to a file that other processes may share,
// serialising writers. With a size limit other than -1 the file is emptied
// before a line once it has grown past the limit. Failures to open or write
// are never reported: lines are dropped.
class FileLogSink : public LogSink
{
  public:
    FileLogSink(const std::string& fileName, std::uint32_t maxSize);
    ~FileLogSink() override;
    void write(const std::string& line) override;

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace logger
