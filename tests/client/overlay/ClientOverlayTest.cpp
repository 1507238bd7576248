// The overlay reservation as the client program holds it: a client on a fake
// card starts the real overlay blockers with its window, and they end with it.
#include "ClientProcess.h"
#include "ClientRegistry.h"
#include "common/UniqueHandle.h"
#include "tests/support/TempDirectory.h"

#include <gtest/gtest.h>

#include <tlhelp32.h>

#include <string>
#include <vector>

namespace
{

// The build passes host paths; Wine sees the host's root as Z:.
std::wstring blockerDirectory()
{
    // Each char is widened on its own. Everything after the last slash or backslash is dropped,
    // leaving the folder.
    const std::string text = TAVLO_OVERLAY_BLOCKER_EXE;
    const std::wstring path = L"Z:" + std::wstring(text.begin(), text.end());
    return path.substr(0, path.find_last_of(L"\\/"));
}

// Handles on the blockers the process started.
std::vector<UniqueHandle> blockersOf(DWORD parent)
{
    std::vector<UniqueHandle> blockers;
    // Walks a snapshot of all processes and keeps those whose parent is the given id and whose
    // image name matches without regard to case. An OpenProcess failure still adds an entry, with
    // an empty handle, which the test asserts against.
    UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        if (entry.th32ParentProcessID == parent && _wcsicmp(entry.szExeFile, L"TavloOverlayBlocker.exe") == 0)
            blockers.emplace_back(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                              entry.th32ProcessID));
    }
    return blockers;
}

// card is the value the client on the fake card reads from its environment. blockerInstalled picks
// the real blocker's folder or an empty temporary one. blockers is how many children the client
// must have started.
struct CardCase {
    const char* name;
    const char* card;
    bool blockerInstalled;
    size_t blockers;
};

// gtest prints the parameter by its name instead of its bytes.
void PrintTo(const CardCase& c, std::ostream* os)
{
    *os << c.name;
}

class ClientOverlays : public testing::TestWithParam<CardCase>
{
  protected:
    // The client's registry key is deleted before and after each case, so what one case leaves
    // cannot affect another.
    void SetUp() override { ClientRegistry::deleteKey(); }
    void TearDown() override
    {
        ClientRegistry::deleteKey();
        // Both variables are set in this process for the client, so they are cleared to keep them
        // out of later tests.
        SetEnvironmentVariableA("TAVLO_TEST_CARD", nullptr);
        SetEnvironmentVariableA("TAVLO_TEST_BLOCKER_DIRECTORY", nullptr);
    }
};

} // namespace

TEST_P(ClientOverlays, BlockersRunWhileTheClientRunsAndEndWithIt)
{
    const CardCase& c = GetParam();
    TempDirectory empty;
    SetEnvironmentVariableA("TAVLO_TEST_CARD", c.card);
    SetEnvironmentVariableW(L"TAVLO_TEST_BLOCKER_DIRECTORY",
                            c.blockerInstalled ? blockerDirectory().c_str() : empty.path().c_str());

    ClientProcess client;
    ASSERT_TRUE(client.start());
    HWND window = client.waitForWindow();
    ASSERT_NE(nullptr, window);

    // The reservation is made before the window exists.
    std::vector<UniqueHandle> blockers = blockersOf(client.id());
    ASSERT_EQ(c.blockers, blockers.size());
    // The pause gives a blocker that would quit early the time to do so before it is checked.
    Sleep(300);
    for (const UniqueHandle& blocker : blockers) {
        ASSERT_TRUE(blocker);
        EXPECT_EQ(WAIT_TIMEOUT, WaitForSingleObject(blocker.get(), 0)) << "blockers hold on while the client runs";
    }

    quit(window);
    // The client must exit normally. Then every blocker must already be signalled at a zero wait
    // and have exit code 0.
    ASSERT_TRUE(endedNormally(client.waitForExit()));
    for (const UniqueHandle& blocker : blockers) {
        EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(blocker.get(), 0)) << "gone when the client has exited";
        DWORD code = STILL_ACTIVE;
        GetExitCodeProcess(blocker.get(), &code);
        EXPECT_EQ(0u, code) << "the blocker took its quit";
    }
}

// The third case has the same refusing card but an empty folder. There is no blocker file, so no
// child process is expected.
INSTANTIATE_TEST_SUITE_P(Cards, ClientOverlays,
                         testing::Values(CardCase{"NoOverlays", "none", true, 0},
                                         CardCase{"TwoRefused", "refuses 2", true, 2},
                                         CardCase{"TwoRefusedWithoutBlocker", "refuses 2", false, 0}),
                         [](const testing::TestParamInfo<CardCase>& info) { return std::string(info.param.name); });
