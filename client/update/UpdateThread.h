#pragma once

#include "client/sys/InternetSession.h"
#include "client/update/UpdateInfo.h"
#include "client/update/UpdateNotifier.h"
#include "common/CWinThread.h"
#include "common/UniqueHandle.h"

#include <windows.h>

#include <optional>
#include <string>

// Checks the update description at the description URL, at once and then
// after every interval, and offers a newer version of the module at the
// module path to the user through the notifier. An installer is only
// fetched and started over HTTPS with a certificate the system validated.
class UpdateThread : public CWinThread
{
  public:
    // The longest update description read; a longer one is refused.
    static constexpr DWORD kMaxDescriptionSize = 64 * 1024;
    static constexpr const char* kAgent = "Software Updater";
    static constexpr const char* kFailureText = "Software update failed";

    // The notifier is not owned and may be null; it must outlive the thread.
    UpdateThread(std::string descriptionUrl, std::string modulePath, DWORD interval, UpdateNotifier* notifier);

    // Sets the stop event: a wait between checks, a pending question and a
    // running download end promptly. Returns 1.
    int stop() override;
    int run() override;

    enum class Download { Completed, Cancelled, Refused, Failed, Stopped };
    // Fetches the installer into the temporary folder under the last part of
    // the location's path and hands it to launchInstaller when it arrived whole.
    Download downloadUpdate(const std::string& locationUrl, SYS::Inet::InternetSession& session);

  private:
    enum class Check { Again, End };
    Check check(SYS::Inet::InternetSession& session);
    bool stopRequested() const;

    std::string m_descriptionUrl;
    std::string m_modulePath;
    DWORD m_interval;
    UpdateNotifier* m_notifier;
    UniqueHandle m_stopEvent;
};

// Whether a URL names the https scheme (any letter case).
bool isHttpsUrl(const std::string& url);
// The file name under which an installer at this URL is saved: the last part
// of its path, without query or fragment; nothing when that is not a plain
// file name.
std::optional<std::string> installerFileName(const std::string& url);
// A Content-Length value as an unsigned 32-bit decimal number; nothing for
// any other text.
std::optional<DWORD> parseContentLength(const std::string& text);
