/*
 * Runs the update checks on a worker thread: run opens one internet session, then calls check at
 * once and after each interval until check returns End, the stop event is set, or an exception of
 * unknown type arrives. check fetches the description over HTTPS, reads exactly its
 * Content-Length, parses it with loadUpdateInfo, compares versions and asks the user through the
 * notifier; on Yes, downloadUpdate streams the installer into the temporary folder and launches
 * it. The scope classes tie each side effect to a block: closing a request, showing and hiding the
 * update window, deleting an incomplete file, and entering and leaving a COM apartment. Another
 * thread stops the work through stop, which only sets the stop event and abandons questions.
 */
#include "client/update/UpdateThread.h"

#include "client/sys/SysException.h"
#include "client/update/ModuleVersion.h"
#include "client/update/UpdateDescription.h"

#include <objbase.h>
#include <shlwapi.h>

#include <utility>
#include <vector>

namespace
{

// The size of each body read and of the header buffer.
constexpr DWORD kReadSize = 8192;

// The request's answer came over HTTPS, after any redirection, with a
// certificate the system validated: an HTTPS request only succeeds after the
// validation, unless a check was switched off. (The secure flag itself is not
// required: a connection already released after an empty body reports none.)
bool servedSecurely(SYS::Inet::InternetSession& request)
{
    // INTERNET_OPTION_URL gives the URL after any redirection, so a redirect from https to http
    // fails here; the byte held back keeps the text terminated.
    char url[INTERNET_MAX_URL_LENGTH + 1] = {};
    DWORD size = sizeof(url) - 1;
    if (!InternetQueryOptionA(request.handle(), INTERNET_OPTION_URL, url, &size) || !isHttpsUrl(url))
        return false;
    DWORD flags = 0;
    size = sizeof(flags);
    if (!InternetQueryOptionA(request.handle(), INTERNET_OPTION_SECURITY_FLAGS, &flags, &size))
        return false;
    // Any of these flags means a certificate check was skipped for this request.
    const DWORD ignored = SECURITY_FLAG_IGNORE_UNKNOWN_CA | SECURITY_FLAG_IGNORE_REVOCATION |
                          SECURITY_FLAG_IGNORE_WRONG_USAGE | SECURITY_FLAG_IGNORE_CERT_CN_INVALID |
                          SECURITY_FLAG_IGNORE_CERT_DATE_INVALID;
    return (flags & ignored) == 0;
}

std::optional<DWORD> contentLength(SYS::Inet::InternetSession& request)
{
    char text[kReadSize] = {};
    DWORD length = sizeof(text);
    request.httpQueryInfo(HTTP_QUERY_CONTENT_LENGTH, text, &length, nullptr);
    // A length that fills the whole buffer is passed on as empty text, which parseContentLength
    // refuses.
    return parseContentLength(std::string(text, length < sizeof(text) ? length : 0));
}

// Closes a request on every way out; a failing close on the way out of a
// failure must not replace the failure.
class RequestScope
{
  public:
    explicit RequestScope(SYS::Inet::InternetSession& request) : m_request(request) {}
    RequestScope(const RequestScope&) = delete;
    RequestScope& operator=(const RequestScope&) = delete;
    // An exception leaving a destructor during unwinding would end the process through
    // std::terminate.
    ~RequestScope()
    {
        try {
            m_request.close();
        } catch (...) {
        }
    }

  private:
    SYS::Inet::InternetSession& m_request;
};

// The update window shows from onDownloadStarted until onDownloadFinished,
// whichever way the download ends.
class DownloadWindowScope
{
  public:
    // A null notifier makes both ends of the scope do nothing.
    explicit DownloadWindowScope(UpdateNotifier* notifier) : m_notifier(notifier)
    {
        if (m_notifier)
            m_notifier->onDownloadStarted();
    }
    DownloadWindowScope(const DownloadWindowScope&) = delete;
    DownloadWindowScope& operator=(const DownloadWindowScope&) = delete;
    ~DownloadWindowScope()
    {
        if (m_notifier)
            m_notifier->onDownloadFinished();
    }

  private:
    UpdateNotifier* m_notifier;
};

// The file being downloaded: removed again unless the download completed.
class PartialFile
{
  public:
    // CREATE_ALWAYS truncates an existing file of the same name; the sharing flags let other
    // processes read, write or delete it meanwhile.
    explicit PartialFile(std::string path) : m_path(std::move(path))
    {
        m_file.reset(CreateFileA(m_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    }
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;
    // The handle is closed before DeleteFileA; a file that never opened is left alone, so an
    // existing one that could not be opened stays.
    ~PartialFile()
    {
        const bool opened = m_file.valid();
        m_file.reset();
        if (opened && !m_kept)
            DeleteFileA(m_path.c_str());
    }

    bool opened() const { return m_file.valid(); }
    bool write(const char* data, DWORD size)
    {
        DWORD written = 0;
        return WriteFile(m_file.get(), data, size, &written, nullptr) && written == size;
    }
    // Closing the handle lets the installer open the finished file; m_kept stops the destructor
    // from deleting it.
    void keep()
    {
        m_file.reset();
        m_kept = true;
    }

  private:
    std::string m_path;
    UniqueHandle m_file;
    bool m_kept = false;
};

// A single-threaded apartment for the update thread's own COM objects.
class ApartmentScope
{
  public:
    // A failed CoInitializeEx, for example on a thread already in another apartment model, must
    // not be balanced by CoUninitialize; S_FALSE counts as success and is balanced.
    ApartmentScope() : m_result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ApartmentScope(const ApartmentScope&) = delete;
    ApartmentScope& operator=(const ApartmentScope&) = delete;
    ~ApartmentScope()
    {
        if (SUCCEEDED(m_result))
            CoUninitialize();
    }

  private:
    HRESULT m_result;
};

} // namespace

bool isHttpsUrl(const std::string& url)
{
    return url.size() > 8 &&
           CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, url.c_str(), 8, "https://", 8) == CSTR_EQUAL;
}

std::optional<std::string> installerFileName(const std::string& url)
{
    std::string path = url.substr(0, url.find_first_of("?#"));
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || name.size() >= MAX_PATH ||
        name.find_first_of(":*\"<>|") != std::string::npos)
        return std::nullopt;
    return name;
}

// At most ten digits fit in 64 bits without overflow, and the range check then refuses values such
// as "4294967296"; signs and spaces are refused.
std::optional<DWORD> parseContentLength(const std::string& text)
{
    if (text.empty() || text.size() > 10)
        return std::nullopt;
    unsigned long long value = 0;
    for (const char ch : text) {
        if (ch < '0' || ch > '9')
            return std::nullopt;
        value = value * 10 + static_cast<unsigned>(ch - '0');
    }
    if (value > 0xFFFFFFFFull)
        return std::nullopt;
    return static_cast<DWORD>(value);
}

// A manual-reset stop event stays set, so every later wait and poll sees it.
UpdateThread::UpdateThread(std::string descriptionUrl, std::string modulePath, DWORD interval, UpdateNotifier* notifier)
    : m_descriptionUrl(std::move(descriptionUrl)), m_modulePath(std::move(modulePath)), m_interval(interval),
      m_notifier(notifier), m_stopEvent(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
}

int UpdateThread::stop()
{
    SetEvent(m_stopEvent.get());
    if (m_notifier)
        m_notifier->abandonQuestions();
    return 1;
}

bool UpdateThread::stopRequested() const
{
    // A failed wait also counts as a stop.
    return WaitForSingleObject(m_stopEvent.get(), 0) != WAIT_TIMEOUT;
}

int UpdateThread::run()
{
    // Before the stop event is looked at: a stop from now on abandons the
    // questions of this run.
    if (m_notifier)
        m_notifier->acceptQuestions();
    // Declared before the session, so the session is destroyed first; loadUpdateInfo needs COM on
    // this thread.
    const ApartmentScope apartment;
    SYS::Inet::InternetSession session;
    // A session that cannot open ends the run with exit code 0 and no failure report.
    try {
        session.open(kAgent);
    } catch (...) {
        return 0;
    }

    for (;;) {
        try {
            // A SysException reports kFailureText and retries after the interval, any other
            // std::exception retries silently, and anything else ends the thread.
            if (check(session) == Check::End)
                break;
        } catch (const SYS::SysException&) {
            if (m_notifier)
                m_notifier->onUpdateFailed(kFailureText);
        } catch (const std::exception&) {
        } catch (...) {
            return 0;
        }
        // The interval wait is also the stop check: a stop during it ends the loop at once.
        if (WaitForSingleObject(m_stopEvent.get(), m_interval) != WAIT_TIMEOUT)
            break;
    }
    try {
        session.close();
    } catch (...) {
    }
    return 0;
}

UpdateThread::Check UpdateThread::check(SYS::Inet::InternetSession& session)
{
    // A description or an installer that anyone on the way could replace is
    // not worth fetching: nothing is offered.
    if (!isHttpsUrl(m_descriptionUrl))
        return Check::Again;

    UpdateInfo info;
    {
        // INTERNET_FLAG_RELOAD fetches from the server, not the cache, so a new description is
        // seen.
        SYS::Inet::InternetSession request = session.openUrl(m_descriptionUrl, INTERNET_FLAG_RELOAD);
        const RequestScope closing(request);
        if (!servedSecurely(request))
            return Check::Again;
        // A missing, malformed or oversized length ends the checks of this run rather than
        // retrying.
        const std::optional<DWORD> length = contentLength(request);
        if (!length || *length > kMaxDescriptionSize)
            return Check::End;

        std::string text;
        std::vector<char> buffer(kReadSize);
        // For example, a length of 10,000 takes reads of 8,192 and 1,808 bytes; a last read past
        // the length overshoots, and the size check below refuses that.
        while (text.size() < *length) {
            DWORD read = 0;
            request.readFile(buffer.data(), kReadSize, &read);
            // No data before the announced length: the answer is cut short.
            if (read == 0)
                break;
            text.append(buffer.data(), read);
        }
        if (text.size() != *length || !loadUpdateInfo(text, info))
            return Check::End;
    }

    // Nothing is asked when there is no one to ask, no newer version, no HTTPS location, or a stop
    // already requested.
    if (!m_notifier || !isNewerVersionAvailable(info, m_modulePath) || !isHttpsUrl(info.locationUrl) || stopRequested())
        return Check::Again;
    if (!m_notifier->askForUpdate(info.version, info.productName))
        return Check::Again;

    // Completed, Cancelled and Refused keep the checks going; Failed and Stopped end the run.
    switch (downloadUpdate(info.locationUrl, session)) {
    case Download::Completed:
    case Download::Cancelled:
    case Download::Refused:
        return Check::Again;
    case Download::Failed:
    case Download::Stopped:
        break;
    }
    return Check::End;
}

UpdateThread::Download UpdateThread::downloadUpdate(const std::string& locationUrl, SYS::Inet::InternetSession& session)
{
    if (!isHttpsUrl(locationUrl))
        return Download::Refused;
    SYS::Inet::InternetSession request = session.openUrl(locationUrl, INTERNET_FLAG_RELOAD);
    const RequestScope closing(request);
    if (!servedSecurely(request))
        return Download::Refused;
    // An error page is no installer.
    DWORD status = 0;
    DWORD statusSize = sizeof(status);
    // status starts at 0, so unless the query stores 200 the download counts as failed.
    request.httpQueryInfo(HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &statusSize, nullptr);
    if (status != HTTP_STATUS_OK)
        return Download::Failed;
    const std::optional<DWORD> length = contentLength(request);
    const std::optional<std::string> name = installerFileName(locationUrl);
    if (!length || !name)
        return Download::Failed;

    char destination[MAX_PATH + 1] = {};
    // GetTempPathA returns 0 on failure and the needed size when the buffer is too small; both are
    // refused.
    const DWORD tempLength = GetTempPathA(MAX_PATH, destination);
    if (tempLength == 0 || tempLength >= MAX_PATH || !PathAppendA(destination, name->c_str()))
        return Download::Failed;

    // A file that cannot be written is never started: an older one may lie there.
    PartialFile file(destination);
    if (!file.opened())
        return Download::Failed;

    DWORD received = 0;
    {
        // The scope ends before the length check, so the window hides before the installer
        // launches.
        const DownloadWindowScope window(m_notifier);
        std::vector<char> buffer(kReadSize);
        // Stop and cancel are polled before every read, so either takes effect within one read of
        // at most kReadSize bytes; each early return deletes the partial file and hides the
        // window.
        while (received < *length) {
            if (stopRequested())
                return Download::Stopped;
            if (m_notifier && m_notifier->isDownloadCancelled())
                return Download::Cancelled;
            DWORD read = 0;
            request.readFile(buffer.data(), kReadSize, &read);
            if (read == 0)
                break;
            if (!file.write(buffer.data(), read))
                return Download::Failed;
            received += read;
            if (m_notifier)
                m_notifier->onDownloadProgress(received, *length);
        }
    }
    // Covers both a body that ended early and one that ran past the announced length.
    if (received != *length)
        return Download::Failed;
    file.keep();
    if (m_notifier)
        m_notifier->launchInstaller(destination);
    return Download::Completed;
}
