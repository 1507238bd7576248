// Every test program links this listener: a test that runs past its bound
// (a wait on another process or on the network that never ends) is reported
// by name and the program ends with a failure code, well before CTest's own
// limit would end it without a word. A crash is reported with the faulting
// module and the return addresses of the faulting thread, and ends the
// program at once instead of waiting for a debugger. Progress lines go out
// unbuffered, so the last test started is on the log even when the program
// is killed.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

// CTest ends a test after 300 s; the watchdog speaks first.
constexpr DWORD kDefaultLimitSeconds = 240;

DWORD limitSeconds()
{
    char text[32];
    const DWORD length = GetEnvironmentVariableA("TAVLO_TEST_WATCHDOG_SECONDS", text, sizeof(text));
    if (length == 0 || length >= sizeof(text))
        return kDefaultLimitSeconds;
    const long value = std::strtol(text, nullptr, 10);
    return value > 0 ? static_cast<DWORD>(value) : kDefaultLimitSeconds;
}

// "module+0xoffset" of a code address, for addr2line on the build's binaries.
void printAddress(const char* label, DWORD64 address)
{
    HMODULE module = nullptr;
    char name[MAX_PATH] = "?";
    if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                           reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(address)), &module) &&
        GetModuleFileNameA(module, name, sizeof(name)) != 0) {
        const char* base = std::strrchr(name, '\\');
        std::fprintf(stderr, "  %s %s+0x%llx\n", label, base ? base + 1 : name,
                     static_cast<unsigned long long>(address - reinterpret_cast<ULONG_PTR>(module)));
    } else {
        std::fprintf(stderr, "  %s 0x%llx\n", label, static_cast<unsigned long long>(address));
    }
}

LONG WINAPI reportCrash(EXCEPTION_POINTERS* pointers)
{
    static volatile LONG reporting = 0;
    if (InterlockedExchange(&reporting, 1) != 0)
        TerminateProcess(GetCurrentProcess(), pointers->ExceptionRecord->ExceptionCode);
    const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
    const char* test = "";
    if (const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info())
        test = info->name();
    std::fprintf(stderr, "[ CRASH    ] %s: exception 0x%08lx in thread %lu\n", test,
                 static_cast<unsigned long>(record.ExceptionCode), static_cast<unsigned long>(GetCurrentThreadId()));
    printAddress("at", reinterpret_cast<ULONG_PTR>(record.ExceptionAddress));
#if defined(_M_X64) || defined(__x86_64__)
    CONTEXT context = *pointers->ContextRecord;
    for (int frame = 0; frame < 32 && context.Rip != 0; ++frame) {
        DWORD64 imageBase = 0;
        PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(context.Rip, &imageBase, nullptr);
        if (function == nullptr) {
            // A leaf function: its return address is on top of the stack.
            context.Rip = *reinterpret_cast<DWORD64*>(context.Rsp);
            context.Rsp += 8;
        } else {
            void* handlerData = nullptr;
            DWORD64 establisher = 0;
            RtlVirtualUnwind(UNW_FLAG_NHANDLER, imageBase, context.Rip, function, &context, &handlerData, &establisher,
                             nullptr);
        }
        if (context.Rip != 0)
            printAddress("from", context.Rip);
    }
#endif
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), record.ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

class TestWatchdog : public ::testing::EmptyTestEventListener
{
  public:
    TestWatchdog() : m_limitMs(limitSeconds() * 1000)
    {
        InitializeCriticalSection(&m_lock);
        m_changed = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    }

    void OnTestProgramStart(const ::testing::UnitTest&) override
    {
        setvbuf(stdout, nullptr, _IONBF, 0);
        setvbuf(stderr, nullptr, _IONBF, 0);
        if (m_changed)
            m_thread = CreateThread(nullptr, 0, &TestWatchdog::watch, this, 0, nullptr);
    }

    // The watchdog ends before the program does: no thread of ours is left
    // running (or still starting) while the process exits.
    void OnTestProgramEnd(const ::testing::UnitTest&) override
    {
        if (m_thread == nullptr)
            return;
        EnterCriticalSection(&m_lock);
        m_ending = true;
        LeaveCriticalSection(&m_lock);
        SetEvent(m_changed);
        WaitForSingleObject(m_thread, 10000);
        CloseHandle(m_thread);
        m_thread = nullptr;
    }

    void OnTestStart(const ::testing::TestInfo& test) override
    {
        EnterCriticalSection(&m_lock);
        m_running = std::string(test.test_suite_name()) + "." + test.name();
        m_started = GetTickCount64();
        LeaveCriticalSection(&m_lock);
        SetEvent(m_changed);
    }

    void OnTestEnd(const ::testing::TestInfo&) override
    {
        EnterCriticalSection(&m_lock);
        m_running.clear();
        LeaveCriticalSection(&m_lock);
        SetEvent(m_changed);
    }

  private:
    static DWORD WINAPI watch(LPVOID parameter)
    {
        static_cast<TestWatchdog*>(parameter)->watch();
        return 0;
    }

    void watch()
    {
        for (;;) {
            DWORD wait = INFINITE;
            EnterCriticalSection(&m_lock);
            if (m_ending) {
                LeaveCriticalSection(&m_lock);
                return;
            }
            if (!m_running.empty()) {
                const ULONGLONG elapsed = GetTickCount64() - m_started;
                if (elapsed >= m_limitMs) {
                    std::fprintf(stderr,
                                 "[ WATCHDOG ] %s is still running after %lu s: the test program ends here as "
                                 "failed\n",
                                 m_running.c_str(), static_cast<unsigned long>(elapsed / 1000));
                    std::fflush(stderr);
                    // Not ExitProcess: a hung thread may hold a lock that a
                    // module's detach would wait for.
                    TerminateProcess(GetCurrentProcess(), 3);
                }
                wait = static_cast<DWORD>(m_limitMs - elapsed);
            }
            LeaveCriticalSection(&m_lock);
            WaitForSingleObject(m_changed, wait);
        }
    }

    const ULONGLONG m_limitMs;
    CRITICAL_SECTION m_lock;
    HANDLE m_changed = nullptr;
    HANDLE m_thread = nullptr;
    std::string m_running;
    bool m_ending = false;
    ULONGLONG m_started = 0;
};

// Appended before main runs the tests; the listener list owns it.
const bool registered = [] {
    SetErrorMode(GetErrorMode() | SEM_NOGPFAULTERRORBOX);
    SetUnhandledExceptionFilter(&reportCrash);
    ::testing::UnitTest::GetInstance()->listeners().Append(new TestWatchdog);
    return true;
}();

} // namespace
