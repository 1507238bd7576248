#pragma once

#include <windows.h>

#include <string>

// The client's settings, kept under HKEY_CURRENT_USER\Software\Tavlo\Tavlo
// Broadcast, one value per field under the field's name. Strings are narrow
// in the system code page. Read once at start, written once at exit.
class AppSettings
{
  public:
    // Every field starts with its default.
    AppSettings();

    // Reads every value; a value that is missing or malformed keeps its
    // default. Always succeeds.
    bool load();
    // Writes every value; a failed write does not stop the others. Always
    // reports success.
    bool save() const;

    static const wchar_t* const kKeyPath;
    // Host of the default web-service addresses.
    static const char* const kDefaultHost;

    std::string CompanyName;
    std::string AppName;
    std::string UpdateUrl;
    std::string PromoUrl;
    std::string LoginUrl;
    std::string LogoutUrl;
    std::string LoginCheckScript;
    std::string RecoverPassUrl;
    std::string SignupUrl;
    std::string ProfileUrl;
    std::string AppGuardMutexName;
    DWORD RememberPassword;
    std::string Username;
    // Stored protected for the current user (REG_BINARY); a plain REG_SZ
    // value of an earlier installation is still read. A stored value that
    // cannot be unprotected here (a profile moved to another machine) loads
    // as empty and is kept at save unless a new password was set or the
    // password is no longer to be remembered.
    std::string Password;
    DWORD IsCuriousInConfirmations;

  private:
    bool m_storedPasswordUnreadable = false;
};
