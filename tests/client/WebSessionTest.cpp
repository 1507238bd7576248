/*
 * Drives WebSession's sign-in and sign-out against the reference web service over http and https.
 * Each test checks the result code and what the service logged as received. Tests build
 * AppSettings aimed at the service, steer it through query parameters in the URLs (reply, delay,
 * close, hang, redirect), and filter the request log by path. As the tests expect them, signIn
 * returns 0 when signed in, 1 when the service refuses, 2 on a network failure and -1 when the
 * worker thread cannot be created. The last tests pump a window on the calling thread during a
 * sign-in, to show that the wait keeps dispatching messages and passes WM_QUIT on.
 */
#include "ReferenceWebService.h"
#include "client/AppSettings.h"
#include "client/WebSession.h"
#include "common/UniqueHandle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

namespace
{

namespace Service = ReferenceWebService;

// AppName is expected back as the User-Agent header. Tests overwrite single URLs to steer one step
// into a failure.
AppSettings settingsFor(const std::string& base)
{
    AppSettings settings;
    settings.AppName = "Tavlo Broadcast Test Agent";
    settings.LoginUrl = base + "/login_2.php";
    settings.LoginCheckScript = base + "/login_check_2.php";
    settings.LogoutUrl = base + "/logout.php";
    return settings;
}

// rfind(prefix, 0) == 0 is a starts-with test, so a short prefix such as "/l" matches login,
// account check and logout alike.
std::vector<Service::Request> requestsTo(const std::string& pathPrefix)
{
    std::vector<Service::Request> found;
    for (auto& request : Service::requests())
        if (request.get("path").rfind(pathPrefix, 0) == 0)
            found.push_back(request);
    return found;
}

class WebSessionTest : public ::testing::TestWithParam<const char*>
{
  protected:
    // Any parameter other than "https" gives the plain http address.
    std::string base() const { return std::string(GetParam()) == "https" ? Service::https() : Service::http(); }
};

TEST_P(WebSessionTest, SignInResults)
{
    const std::string b = base();
    // result is the code signIn must return, and promo is isPromoUser afterwards. An empty
    // loginUrl or checkUrl keeps settingsFor's default. The check cases show that the account
    // check decides promo: a redirected check still counts, while an unreachable one gives 2 and
    // no promo.
    const struct {
        const char* name;
        std::string user, password, loginUrl, checkUrl;
        int result;
        bool promo;
    } cases[] = {
        {"promotional account", "pat", "promotion", "", "", 0, true},
        {"normal account", "alice", "wonderland", "", "", 0, false},
        {"wrong password", "alice", "wrong", "", "", 1, false},
        {"unknown user", "nobody", "wonderland", "", "", 1, false},
        {"answer with a line end", "pat", "promotion", b + "/login_2.php?reply=login%0D%0A", "", 1, false},
        {"empty answer", "pat", "promotion", b + "/login_2.php?reply=", "", 1, false},
        {"slow answer", "pat", "promotion", b + "/login_2.php?delay=300", "", 0, true},
        {"account check redirected", "pat", "promotion", "", b + "/moved?redirect=" + b + "/login_check_2.php", 0,
         true},
        {"account check unreachable", "pat", "promotion", "", Service::closed() + "/login_check_2.php", 2, false},
        {"sign-in unreachable", "pat", "promotion", Service::closed() + "/login_2.php", "", 2, false},
        {"connection closed without answer", "pat", "promotion", b + "/login_2.php?close=1", "", 2, false},
    };
    // Each case uses a fresh session, so isPromoUser starts false and no case can inherit an
    // earlier case's promo finding.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings settings = settingsFor(b);
        if (!c.loginUrl.empty())
            settings.LoginUrl = c.loginUrl;
        if (!c.checkUrl.empty())
            settings.LoginCheckScript = c.checkUrl;
        WebSession session(&settings);
        EXPECT_FALSE(session.isPromoUser());
        EXPECT_EQ(session.signIn(c.user, c.password), c.result);
        EXPECT_EQ(session.isPromoUser(), c.promo);
    }
}

TEST_P(WebSessionTest, SignInPostsTheFormAndChecksTheAccountWithItsCookie)
{
    AppSettings settings = settingsFor(base());
    WebSession session(&settings);
    ASSERT_EQ(session.signIn("pat", "promotion"), 0);

    const auto logins = requestsTo("/login_2.php");
    const auto checks = requestsTo("/login_check_2.php");
    ASSERT_EQ(logins.size(), 1u);
    ASSERT_EQ(checks.size(), 1u);
    const auto& login = logins[0];
    EXPECT_EQ(login.get("scheme"), GetParam());
    EXPECT_EQ(login.get("method"), "POST");
    EXPECT_EQ(login.get("header.content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(login.get("header.accept"), "text/html, text/htm, */*");
    EXPECT_EQ(login.get("header.user-agent"), "Tavlo Broadcast Test Agent");
    // The space in "Log In" must be sent as %20, not +.
    EXPECT_EQ(login.get("body"), "username=pat&password=promotion&action_login=Log%20In");
    EXPECT_FALSE(login.has("header.cookie"));

    const auto& check = checks[0];
    EXPECT_EQ(check.get("method"), "GET");
    EXPECT_EQ(check.get("header.user-agent"), "Tavlo Broadcast Test Agent");
    // The account check must send back the session cookie set by the sign-in answer. Only the
    // cookie's name prefix is compared.
    EXPECT_EQ(check.get("header.cookie").rfind("TAVLOSESSION=", 0), 0u) << check.get("header.cookie");
    EXPECT_EQ(check.get("body"), "");
}

TEST_P(WebSessionTest, CredentialsWithFormCharactersArriveIntact)
{
    AppSettings settings = settingsFor(base());
    WebSession session(&settings);
    const std::string user = "a b&c=d";
    // The credentials mix &, =, %, + and spaces, plus a second username field. Each must be
    // encoded so the service parses back exactly these strings and the injected field does not
    // replace the user. The credentials are wrong, hence 1.
    const std::string password = "p&ss %41 +x=y&username=evil";
    EXPECT_EQ(session.signIn(user, password), 1);

    const auto logins = requestsTo("/login_2.php");
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0].get("form.username"), user);
    EXPECT_EQ(logins[0].get("form.password"), password);
    EXPECT_EQ(logins[0].get("form.action_login"), "Log In");
}

TEST_P(WebSessionTest, SignOutPostsOnAFreshConnectionWithoutTheSignInsCookies)
{
    AppSettings settings = settingsFor(base());
    WebSession session(&settings);
    ASSERT_EQ(session.signIn("alice", "wonderland"), 0);
    EXPECT_TRUE(session.signOut());

    const auto logouts = requestsTo("/logout.php");
    ASSERT_EQ(logouts.size(), 1u);
    EXPECT_EQ(logouts[0].get("method"), "POST");
    // The logout carries no cookie from the sign-in and has an empty form body.
    EXPECT_FALSE(logouts[0].has("header.cookie")) << logouts[0].get("header.cookie");
    EXPECT_EQ(logouts[0].get("header.content-type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(logouts[0].get("header.accept"), "text/html, text/htm, */*");
    EXPECT_EQ(logouts[0].get("header.user-agent"), "Tavlo Broadcast Test Agent");
    EXPECT_EQ(logouts[0].get("body"), "");

    // A second sign-in on the same session works as the first.
    EXPECT_EQ(session.signIn("pat", "promotion"), 0);
    EXPECT_TRUE(session.isPromoUser());
}

TEST_P(WebSessionTest, FailedSignInKeepsTheEarlierPromoFinding)
{
    AppSettings settings = settingsFor(base());
    WebSession session(&settings);
    ASSERT_EQ(session.signIn("pat", "promotion"), 0);
    ASSERT_TRUE(session.isPromoUser());
    // The session holds a pointer to settings, and this test changes the check URL between
    // sign-ins, expecting the session to use the new one.
    settings.LoginCheckScript = Service::closed() + "/login_check_2.php";
    EXPECT_EQ(session.signIn("alice", "wonderland"), 2);
    // A sign-in that fails on the network leaves the earlier finding in place. Only a completed
    // check, here for alice, replaces it.
    EXPECT_TRUE(session.isPromoUser());
    settings.LoginCheckScript = base() + "/login_check_2.php";
    EXPECT_EQ(session.signIn("alice", "wonderland"), 0);
    EXPECT_FALSE(session.isPromoUser());
}

TEST_P(WebSessionTest, ManySignInsInARowEachEndTheirWorkerCleanly)
{
    // Each sign-in's worker enters and leaves COM around its request object.
    // A request object whose own threads outlived the worker's apartment
    // crashed the program in that apartment's end, rarely and at random: the
    // worker's whole life is repeated here with every kind of ending, so
    // that such a crash has many chances to show.
    const std::string b = base();
    const struct {
        std::string loginUrl, checkUrl;
        int result;
    } cases[] = {
        {b + "/login_2.php", b + "/login_check_2.php", 0},
        {b + "/login_2.php?delay=300", b + "/login_check_2.php", 0},
        {b + "/login_2.php", b + "/moved?redirect=" + b + "/login_check_2.php", 0},
        {b + "/login_2.php?close=1", b + "/login_check_2.php", 2},
        {b + "/login_2.php", Service::closed() + "/login_check_2.php", 2},
    };
    AppSettings settings = settingsFor(b);
    WebSession session(&settings);
    // Six rounds of five endings make 30 sign-ins on one session. ASSERT stops at the first wrong
    // code. The last case of each round fails on the network, so the promo finding from the
    // successful cases is still true at the end.
    for (int round = 0; round < 6; ++round)
        for (const auto& c : cases) {
            SCOPED_TRACE(c.loginUrl + " then " + c.checkUrl);
            settings.LoginUrl = c.loginUrl;
            settings.LoginCheckScript = c.checkUrl;
            ASSERT_EQ(session.signIn("pat", "promotion"), c.result);
        }
    EXPECT_TRUE(session.isPromoUser());
}

// Every TEST_P above runs once per scheme.
INSTANTIATE_TEST_SUITE_P(Schemes, WebSessionTest, ::testing::Values("http", "https"));

TEST(WebSession, UntrustedCertificateIsRefused)
{
    AppSettings settings = settingsFor(Service::untrusted());
    WebSession session(&settings);
    EXPECT_EQ(session.signIn("pat", "promotion"), 2);
    EXPECT_FALSE(session.signOut());
    // The refused certificate means no request reaches the service: none is logged whose path
    // starts with "/l".
    EXPECT_TRUE(requestsTo("/l").empty());
}

TEST(WebSession, SignOutFailsWhenTheServiceCannotBeReached)
{
    AppSettings settings = settingsFor(Service::closed());
    WebSession session(&settings);
    EXPECT_FALSE(session.signOut());
}

// Has CreateThread's signature and fails as an out-of-memory CreateThread would. Passed to the
// session as its thread-creation function, it makes the worker unable to start.
HANDLE WINAPI refuseThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE, LPVOID, DWORD, LPDWORD)
{
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

TEST(WebSession, WorkerThatCannotStartGivesMinusOne)
{
    AppSettings settings = settingsFor(Service::http());
    WebSession session(&settings, WebSession::kDefaultTimeoutMilliseconds, &refuseThread);
    EXPECT_EQ(session.signIn("pat", "promotion"), -1);
    EXPECT_FALSE(session.signOut());
    // Neither the sign-in nor the sign-out sent anything to the service.
    EXPECT_TRUE(Service::requests().empty());
}

// A window on the waiting thread that counts what reaches it.
struct CountingWindow {
    // The counters are static so the window procedure, which gets no object pointer, can count.
    // signInWhilePoked resets them before each use.
    static inline std::atomic<int> timerTicks{0};
    static inline std::atomic<int> sentMessages{0};

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_TIMER)
            ++timerTicks;
        if (message == WM_APP)
            ++sentMessages;
        return DefWindowProcW(window, message, wParam, lParam);
    }

    CountingWindow()
    {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"TavloWebSessionTestWindow";
        // If the class is already registered by an earlier use, this call fails and the fail is
        // ignored. The earlier registration has the same procedure, so CreateWindowW still gets
        // it.
        RegisterClassW(&windowClass);
        window = CreateWindowW(L"TavloWebSessionTestWindow", L"waiting", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr,
                               nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    ~CountingWindow() { DestroyWindow(window); }
    HWND window;
};

// From another thread: sends a message into the waiting thread's window, then
// (when asked) posts a quit message to that thread.
struct Poke {
    HWND window;
    DWORD thread;
    bool quit;
    std::atomic<bool> delivered{false};

    static DWORD WINAPI run(LPVOID parameter)
    {
        auto* poke = static_cast<Poke*>(parameter);
        // The delay lets the sign-in reach its wait first, so the message arrives during the wait.
        Sleep(300);
        DWORD_PTR result = 0;
        // SendMessageTimeoutW succeeds only if the waiting thread handles the message within 10 s.
        // So delivered shows that the wait dispatched sent messages.
        poke->delivered = SendMessageTimeoutW(poke->window, WM_APP, 0, 0, SMTO_NORMAL, 10000, &result) != 0;
        if (poke->quit)
            PostThreadMessageW(poke->thread, WM_QUIT, 7, 0);
        return 0;
    }
};

// Signs in against a service that never answers, while the waiting thread's
// window gets a timer and a sent message (and a quit message when asked);
// the milliseconds the sign-in took.
ULONGLONG signInWhilePoked(WebSession& session, bool quit)
{
    CountingWindow counting;
    EXPECT_NE(counting.window, nullptr);
    CountingWindow::timerTicks = 0;
    CountingWindow::sentMessages = 0;
    // The 20 ms timer's WM_TIMER messages reach the procedure only if the wait dispatches posted
    // messages.
    SetTimer(counting.window, 1, 20, nullptr);
    Poke poke{counting.window, GetCurrentThreadId(), quit};
    UniqueHandle helper(CreateThread(nullptr, 0, &Poke::run, &poke, 0, nullptr));

    const ULONGLONG started = GetTickCount64();
    // The caller's URL never answers, so the sign-in ends on its time-out or on the quit, with 2
    // either way.
    EXPECT_EQ(session.signIn("pat", "promotion"), 2);
    const ULONGLONG elapsed = GetTickCount64() - started;
    KillTimer(counting.window, 1);
    // The helper uses poke and the window, so it is joined before either goes out of scope.
    WaitForSingleObject(helper.get(), INFINITE);
    EXPECT_TRUE(poke.delivered.load());
    EXPECT_EQ(CountingWindow::sentMessages.load(), 1);
    return elapsed;
}

TEST(WebSession, HangingServerGivesNetworkErrorAfterTheTimeOutWhileTheWindowKeepsWorking)
{
    AppSettings settings = settingsFor(Service::http());
    settings.LoginUrl = Service::http() + "/login_2.php?hang=1";
    constexpr DWORD timeout = 1500;
    WebSession session(&settings, timeout);

    const ULONGLONG elapsed = signInWhilePoked(session, false);
    // Not before the time-out; an ignored one would hang on the silent
    // service (until the test's own time limit), so no upper bound is needed.
    EXPECT_GE(elapsed, timeout - 100);
    // About 75 ticks fit in 1500 ms. Asking for 5 only shows that ticks were dispatched during the
    // wait.
    EXPECT_GE(CountingWindow::timerTicks.load(), 5);
    // Exactly one sign-in request was sent, so the time-out did not retry.
    EXPECT_EQ(requestsTo("/login_2.php").size(), 1u);
}

TEST(WebSession, AQuitMessageEndsTheWaitAndIsPassedOn)
{
    AppSettings settings = settingsFor(Service::http());
    settings.LoginUrl = Service::http() + "/login_2.php?hang=1";
    WebSession session(&settings, WebSession::kDefaultTimeoutMilliseconds);

    signInWhilePoked(session, true);
    // The wait ended on the quit and passed it on: a swallowed quit would not
    // be in the queue any more.
    MSG message;
    // PM_REMOVE takes the quit out of this thread's queue, so it cannot end a later message loop
    // in the program.
    ASSERT_TRUE(PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(message.wParam, 7u);
}

TEST(WebSession, EachRequestOfASignInHasItsOwnTimeOut)
{
    // Both answers come after 60 % of the time-out: each in time, together
    // later than one time-out.
    AppSettings settings = settingsFor(Service::http());
    settings.LoginUrl = Service::http() + "/login_2.php?delay=1200";
    settings.LoginCheckScript = Service::http() + "/login_check_2.php?delay=1200";
    // Each 1200 ms answer fits the 2000 ms time-out, but the two together take 2400 ms. Success
    // shows that the time-out restarts for each request.
    WebSession session(&settings, 2000);
    EXPECT_EQ(session.signIn("pat", "promotion"), 0);
    EXPECT_TRUE(session.isPromoUser());
}

TEST(WebSession, ARequestAbandonedAtItsTimeOutIsCancelledNotFinished)
{
    // The sign-in answer comes after the time-out: the session reports a
    // network error, and the worker must not go on to check the account
    // (signing in behind the user's back) once the answer arrives.
    AppSettings settings = settingsFor(Service::http());
    settings.LoginUrl = Service::http() + "/login_2.php?delay=2500";
    WebSession session(&settings, 1000);
    EXPECT_EQ(session.signIn("pat", "promotion"), 2);
    // The 2500 ms answer misses the 1000 ms time-out. Sleeping 3500 ms waits past the late answer,
    // so any account check sent after it would be in the log by now.
    Sleep(3500);
    EXPECT_EQ(requestsTo("/login_2.php").size(), 1u);
    EXPECT_TRUE(requestsTo("/login_check_2.php").empty());
}

} // namespace
