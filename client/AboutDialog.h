#pragma once

#include "client/ui/Dialog.h"
#include "client/ui/Link.h"

#include <windows.h>

#include <string>

// The About box: the program's name, a link to the service's home page, the
// version of the program file and the build date.
class AboutDialog : public Dialog
{
  public:
    static constexpr const wchar_t* kHomePage = L"https://broadcast.tavlo.example/";
    static constexpr const char* kBuildDate = "Oct 12 2009";

    AboutDialog();

  private:
    void onInitDialog();

    Link m_homeLink;
};

// "v. " and the file's version as major.minor.build.revision from its fixed
// version information; empty when the file has none.
std::string versionLine(const std::wstring& file);
