#pragma once

#include "common/UniqueHandle.h"

#include <windows.h>

#include <string>
#include <vector>

// A started overlay blocker: its process and main thread as process creation
// reported them.
struct BlockerProcess {
    UniqueHandle process;
    UniqueHandle thread;
    DWORD processId = 0;
    DWORD threadId = 0;
};

// Starts the program at path without a command line, inheriting no handles,
// at normal priority, in the caller's environment and current directory.
// False when it could not be started.
bool startBlocker(const std::wstring& path, BlockerProcess& started);

// The exit code of a blocker that had to be terminated.
constexpr UINT kTerminatedBlockerExitCode = 1;

// Posts WM_QUIT to each blocker's main thread and waits for the processes to
// end. A quit cannot be posted before the thread has a message queue, so it is
// repeated until the post succeeds; a blocker that has not ended when the time
// is up (hung, or never took its quit) is terminated. Returns at the latest a
// little after timeoutMs, with every blocker gone or terminated.
void endBlockers(std::vector<BlockerProcess>& blockers, DWORD timeoutMs);
