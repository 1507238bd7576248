/*
 * shell() returns one function-local ShellOpenVerb, created on the first call, which passes
 * targets to ShellExecuteW with the "open" verb.
 */
#include "client/ui/ShellOpener.h"

#include <windows.h>

#include <shellapi.h>

namespace
{

class ShellOpenVerb final : public ShellOpener
{
  public:
    bool open(const std::wstring& target) override
    {
        // An empty target is refused without asking the shell.
        if (target.empty())
            return false;
        // Results above 32 mean success.
        const auto result =
            reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
        return result > 32;
    }
};

} // namespace

ShellOpener& ShellOpener::shell()
{
    static ShellOpenVerb verb;
    return verb;
}
