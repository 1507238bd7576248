#pragma once

#include "client/AppSettings.h"
#include "common/UniqueHandle.h"

#include <windows.h>

#include <atomic>
#include <memory>
#include <string>

// Signs the user in to the web service and out again. Each operation runs on
// a worker thread of its own while the calling thread waits and keeps
// dispatching its window messages.
class WebSession
{
  public:
    // Sign-in results.
    static constexpr int kSignedIn = 0;
    static constexpr int kRefused = 1;
    static constexpr int kNetworkError = 2;
    static constexpr int kNotStarted = -1;

    // A request that has not been answered after this long is a network
    // error (a sign-in makes two requests, each with its own limit). Each
    // request's resolve, connect, send and receive steps get the same limit.
    static constexpr DWORD kDefaultTimeoutMilliseconds = 30000;

    using ThreadCreator = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE, LPVOID, DWORD,
                                          LPDWORD);

    // The settings are not owned and must outlive the session.
    explicit WebSession(const AppSettings* settings, DWORD timeoutMilliseconds = kDefaultTimeoutMilliseconds,
                        ThreadCreator createThread = &CreateThread);
    WebSession(const WebSession&) = delete;
    WebSession& operator=(const WebSession&) = delete;
    ~WebSession();

    // Posts the credentials to LoginUrl, then checks the account at
    // LoginCheckScript with the same cookies. Blocks until both are done.
    int signIn(const std::string& userName, const std::string& password);
    // Posts to LogoutUrl on a fresh connection. Blocks until it is done.
    bool signOut();
    // Whether the last successful account check found a promotional account.
    bool isPromoUser() const { return m_promo; }
    // Ends a running sign-in or sign-out at once, as a network error (for a
    // window procedure called while the operation waits, e.g. on exit). A
    // quit message taken while waiting does the same and is posted again.
    void cancel();

    // What one operation's worker reads and writes; shared with the worker,
    // which may outlive a wait that ran out of time.
    struct Job;

  private:
    static DWORD WINAPI workerEntry(LPVOID job);
    std::shared_ptr<Job> makeJob(int kind) const;
    // Runs the job of `requests` requests on a worker and waits for it: its
    // exit code, `failure` when no worker starts, `timedOut` when it does not
    // end in time or the wait is ended early.
    DWORD runOnWorker(const std::shared_ptr<Job>& job, int requests, DWORD failure, DWORD timedOut);

    static constexpr DWORD WaitMarginMs = 1000;

    UniqueHandle m_worker;
    std::string m_userName;
    std::string m_password;
    bool m_promo = false;
    const AppSettings* m_settings;
    DWORD m_timeout;
    ThreadCreator m_createThread;
    std::atomic<bool> m_cancelled{false};
};
