#pragma once

#include <string>

// Opens an address, a file or a folder the way the shell's "open" verb does.
// The one seam of the links: tests put a recorder in its place.
class ShellOpener
{
  public:
    virtual ~ShellOpener() = default;
    // True when the shell took the target.
    virtual bool open(const std::wstring& target) = 0;

    // The shell's "open" verb, in a normal window.
    static ShellOpener& shell();
};
