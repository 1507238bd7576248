// The library only carries its version resource.
#include <windows.h>

extern "C" __declspec(dllexport) int versionModule()
{
    return 1;
}
