// Stands in for TavloOverlayBlocker where a test needs one that misbehaves.
// TAVLO_FAKE_BLOCKER chooses how:
//   late-queue  makes its message queue only after a second, then ends on WM_QUIT with 0;
//   hang        has a queue but never takes its messages;
//   no-queue    never makes a queue.
#include <windows.h>

#include <cstring>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    char mode[32] = {};
    GetEnvironmentVariableA("TAVLO_FAKE_BLOCKER", mode, sizeof(mode));
    if (std::strcmp(mode, "late-queue") == 0) {
        Sleep(1000);
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0)
            DispatchMessageW(&message);
        return 0;
    }
    if (std::strcmp(mode, "hang") == 0) {
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
    }
    Sleep(INFINITE);
    return 2;
}
