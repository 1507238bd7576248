#include "device/logger/FileLogSink.h"

#include <boost/thread/mutex.hpp>

#include <fstream>

namespace logger
{

namespace
{
constexpr std::uint32_t NoLimit = static_cast<std::uint32_t>(-1);
}

struct FileLogSink::Impl {
    std::ofstream stream;
    std::string fileName;
    std::uint32_t maxSize;
    boost::mutex mutex;
};

FileLogSink::FileLogSink(const std::string& fileName, std::uint32_t maxSize) : m_impl(std::make_unique<Impl>())
{
    m_impl->fileName = fileName;
    m_impl->maxSize = maxSize;
    // Text mode, shared for reading and writing: the C runtime opens files
    // without denying other processes.
    m_impl->stream.open(fileName, std::ios::out | std::ios::app);
}

FileLogSink::~FileLogSink() = default;

void FileLogSink::write(const std::string& line)
{
    boost::mutex::scoped_lock lock(m_impl->mutex);
    std::ofstream& stream = m_impl->stream;
    if (m_impl->maxSize != NoLimit) {
        const std::ofstream::pos_type position = stream.tellp();
        stream.seekp(0, std::ios::end);
        const std::ofstream::pos_type size = stream.tellp();
        stream.seekp(position);
        if (static_cast<std::uint32_t>(static_cast<std::streamoff>(size)) > m_impl->maxSize) {
            stream.close();
            if (stream.fail())
                stream.setstate(std::ios::failbit);
            stream.open(m_impl->fileName, std::ios::out | std::ios::trunc);
            if (!stream.is_open())
                stream.setstate(std::ios::failbit);
        }
    }
    stream << line << '\n';
    stream.flush();
}

} // namespace logger
