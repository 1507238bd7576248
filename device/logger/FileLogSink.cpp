#include "device/logger/FileLogSink.h"

#include "common/UniqueHandle.h"

#include <boost/thread/mutex.hpp>

#include <windows.h>

namespace logger
{

namespace
{

constexpr std::uint32_t NoLimit = static_cast<std::uint32_t>(-1);

// Opens the log for appending, shared for reading and writing by other
// processes that log into the same file.
HANDLE openLog(const std::string& fileName)
{
    return CreateFileA(fileName.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Holds an exclusive lock on one byte far past any real log size while a
// line goes into the file: processes sharing the file take turns, so a line
// always lands at the current end and is never overwritten by another's.
class AppendTurn
{
  public:
    explicit AppendTurn(HANDLE file) : m_file(file)
    {
        m_locked = LockFileEx(m_file, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, overlapped()) != FALSE;
    }
    ~AppendTurn()
    {
        if (m_locked)
            UnlockFileEx(m_file, 0, 1, 0, overlapped());
    }
    AppendTurn(const AppendTurn&) = delete;
    AppendTurn& operator=(const AppendTurn&) = delete;

  private:
    OVERLAPPED* overlapped()
    {
        m_overlapped = {};
        m_overlapped.Offset = 0xFFFFFFFE;
        m_overlapped.OffsetHigh = 0x7FFFFFFF;
        return &m_overlapped;
    }

    HANDLE m_file;
    OVERLAPPED m_overlapped{};
    bool m_locked = false;
};

// Line breaks written the way a text-mode stream writes them.
std::string asText(const std::string& line)
{
    std::string text;
    text.reserve(line.size() + 2);
    for (char c : line) {
        if (c == '\n')
            text += '\r';
        text += c;
    }
    text += "\r\n";
    return text;
}

} // namespace

struct FileLogSink::Impl {
    UniqueHandle file;
    std::string fileName;
    std::uint32_t maxSize;
    boost::mutex mutex;
};

FileLogSink::FileLogSink(const std::string& fileName, std::uint32_t maxSize) : m_impl(std::make_unique<Impl>())
{
    m_impl->fileName = fileName;
    m_impl->maxSize = maxSize;
    m_impl->file.reset(openLog(fileName));
}

FileLogSink::~FileLogSink() = default;

void FileLogSink::write(const std::string& line)
{
    boost::mutex::scoped_lock lock(m_impl->mutex);
    HANDLE file = m_impl->file.get();
    if (!m_impl->file)
        return;
    const AppendTurn turn(file);
    LARGE_INTEGER size;
    if (m_impl->maxSize != NoLimit && GetFileSizeEx(file, &size) &&
        static_cast<ULONGLONG>(size.QuadPart) > m_impl->maxSize) {
        // Start the file afresh.
        const LARGE_INTEGER start = {};
        if (!SetFilePointerEx(file, start, nullptr, FILE_BEGIN) || !SetEndOfFile(file))
            return;
    }
    // One write per line, at the end of the file.
    const std::string text = asText(line);
    const LARGE_INTEGER none = {};
    DWORD written = 0;
    if (SetFilePointerEx(file, none, nullptr, FILE_END))
        WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

} // namespace logger
