#include "client/WebSession.h"

#include "client/Bstr.h"
#include "client/FormEncoding.h"
#include "client/TextConversion.h"
#include "client/WinHttpRequest.h"

#include <windows.h>

#include <winhttp.h>
#include <wrl/client.h>

#include <atomic>

struct WebSession::Job {
    enum class Kind { SignIn, SignOut };
    Kind kind;
    std::wstring agent;
    std::string loginUrl;
    std::string checkUrl;
    std::string logoutUrl;
    std::string userName;
    std::string password;
    // Each request's own limit, from its sending to its answer.
    DWORD timeout = 0;
    // In: the earlier finding; out: the account check's finding.
    bool promo = false;
    // Set by the session when it stops waiting: the worker sends nothing more
    // (a request under way ends at its own time-out).
    std::atomic<bool> abandoned{false};
};

namespace
{

using Microsoft::WRL::ComPtr;

// COM for the worker's own thread.
class ComApartment
{
  public:
    ComApartment() : m_result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComApartment()
    {
        if (SUCCEEDED(m_result))
            CoUninitialize();
    }

  private:
    HRESULT m_result;
};

VARIANT boolVariant(bool value)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BOOL;
    v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

// The BSTR stays owned by the caller.
VARIANT textVariant(const Bstr& text)
{
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = text.get();
    return v;
}

VARIANT emptyVariant()
{
    VARIANT v;
    VariantInit(&v);
    return v;
}

// Frees the strings of the user's browser proxy configuration.
struct UserProxyConfig {
    WINHTTP_CURRENT_USER_IE_PROXY_CONFIG config{};
    ~UserProxyConfig()
    {
        for (LPWSTR text : {config.lpszAutoConfigUrl, config.lpszProxy, config.lpszProxyBypass})
            if (text)
                GlobalFree(text);
    }
};

// One system HTTP request object with the options every request of the
// session uses. It lives and dies on the worker's thread.
class Request
{
  public:
    Request(const WebSession::Job& job) : m_job(job) {}

    HRESULT create()
    {
        return CoCreateInstance(CLSID_WinHttpRequest, nullptr, CLSCTX_INPROC_SERVER, IID_IWinHttpRequest,
                                reinterpret_cast<void**>(m_request.GetAddressOf()));
    }

    HRESULT setOptions()
    {
        // Redirects are followed, also from https to http. Server
        // certificates are checked against the system's trusted authorities.
        HRESULT hr = m_request->put_Option(WinHttpRequestOption_EnableRedirects, boolVariant(true));
        if (FAILED(hr))
            return hr;
        // Request objects that lack an option (E_NOTIMPL) still follow
        // redirects; they only lack the finer control.
        hr = m_request->put_Option(WinHttpRequestOption_EnableHttpsToHttpRedirects, boolVariant(true));
        if (FAILED(hr) && hr != E_NOTIMPL)
            return hr;
        const Bstr agent(m_job.agent);
        hr = m_request->put_Option(WinHttpRequestOption_UserAgentString, textVariant(agent));
        // Without the option the agent goes as a request header after each open.
        m_agentAsHeader = hr == E_NOTIMPL;
        if (FAILED(hr) && !m_agentAsHeader)
            return hr;
        const LONG timeout = static_cast<LONG>(m_job.timeout);
        return m_request->SetTimeouts(timeout, timeout, timeout, timeout);
    }

    HRESULT open(const wchar_t* method, const std::string& url)
    {
        if (m_job.abandoned)
            return E_ABORT;
        const Bstr verb(method);
        const Bstr address(widenFromSystemCodePage(url));
        // Synchronous: the request object keeps its steps to the time-outs
        // set above, and the answer is checked against the whole request's
        // time-out. (An asynchronous request leaves the object's own threads
        // working after the call; the system's request object has been seen
        // to crash in the apartment's end when the worker left COM while they
        // still ran.)
        HRESULT hr = m_request->Open(verb.get(), address.get(), boolVariant(false));
        if (SUCCEEDED(hr) && m_agentAsHeader)
            hr = setHeader(L"User-Agent", m_job.agent);
        return hr;
    }

    HRESULT setFormHeaders()
    {
        HRESULT hr = setHeader(L"Content-Type", L"application/x-www-form-urlencoded");
        if (SUCCEEDED(hr))
            hr = setHeader(L"Accept", L"text/html, text/htm, */*");
        return hr;
    }

    HRESULT send(const std::string& body)
    {
        const Bstr text(widenFromSystemCodePage(body));
        const ULONGLONG started = GetTickCount64();
        return answered(m_request->Send(textVariant(text)), started);
    }

    HRESULT sendWithoutBody()
    {
        const ULONGLONG started = GetTickCount64();
        return answered(m_request->Send(emptyVariant()), started);
    }

    HRESULT answer(Bstr& text) { return m_request->get_ResponseText(text.put()); }

    // Only a browser proxy with a bypass list is used; automatic detection
    // and configuration scripts are not.
    HRESULT applyUserProxy()
    {
        UserProxyConfig proxy;
        if (!WinHttpGetIEProxyConfigForCurrentUser(&proxy.config))
            return S_OK;
        if (proxy.config.lpszProxy == nullptr || proxy.config.lpszProxyBypass == nullptr)
            return S_OK;
        const Bstr server(proxy.config.lpszProxy);
        const Bstr bypass(proxy.config.lpszProxyBypass);
        return m_request->SetProxy(HTTPREQUEST_PROXYSETTING_PROXY, textVariant(server), textVariant(bypass));
    }

  private:
    // An answer counts only when it came within the request's time-out and
    // the session still waits for it: not every request object keeps a
    // synchronous request to its time-outs, and a late answer must not lead
    // to a further request behind the session's back.
    HRESULT answered(HRESULT sent, ULONGLONG started) const
    {
        if (FAILED(sent))
            return sent;
        if (m_job.abandoned)
            return E_ABORT;
        return GetTickCount64() - started > m_job.timeout ? HRESULT_FROM_WIN32(ERROR_WINHTTP_TIMEOUT) : S_OK;
    }

    HRESULT setHeader(std::wstring_view name, std::wstring_view value)
    {
        const Bstr header(name);
        const Bstr text(value);
        return m_request->SetRequestHeader(header.get(), text.get());
    }

    const WebSession::Job& m_job;
    ComPtr<IWinHttpRequest> m_request;
    bool m_agentAsHeader = false;
};

int signInOnWorker(WebSession::Job& job)
{
    Request request(job);
    if (FAILED(request.create()) || FAILED(request.setOptions()))
        return WebSession::kNetworkError;
    if (FAILED(request.open(L"POST", job.loginUrl)) || FAILED(request.setFormHeaders()))
        return WebSession::kNetworkError;
    if (FAILED(request.send(loginFormBody(systemCodePageToUtf8(job.userName), systemCodePageToUtf8(job.password)))))
        return WebSession::kNetworkError;
    Bstr answer;
    if (FAILED(request.answer(answer)))
        return WebSession::kNetworkError;
    const bool accepted = answer.view() == L"login";

    // The account check goes on the same object, so it carries the sign-in's
    // cookies; it is made also when the credentials were refused.
    if (FAILED(request.applyUserProxy()))
        return WebSession::kNetworkError;
    if (FAILED(request.open(L"GET", job.checkUrl)) || FAILED(request.sendWithoutBody()))
        return WebSession::kNetworkError;
    Bstr check;
    if (FAILED(request.answer(check)))
        return WebSession::kNetworkError;
    job.promo = check.view().find(L"promo") != std::wstring_view::npos;
    return accepted ? WebSession::kSignedIn : WebSession::kRefused;
}

bool signOutOnWorker(const WebSession::Job& job)
{
    // A new object: nothing of the sign-in, cookies included, is carried over.
    Request request(job);
    if (FAILED(request.create()) || FAILED(request.setOptions()))
        return false;
    if (FAILED(request.open(L"POST", job.logoutUrl)) || FAILED(request.setFormHeaders()))
        return false;
    return SUCCEEDED(request.sendWithoutBody());
}

} // namespace

WebSession::WebSession(const AppSettings* settings, DWORD timeoutMilliseconds, ThreadCreator createThread)
    : m_settings(settings), m_timeout(timeoutMilliseconds), m_createThread(createThread)
{
}

WebSession::~WebSession() = default;

std::shared_ptr<WebSession::Job> WebSession::makeJob(int kind) const
{
    auto job = std::make_shared<Job>();
    job->kind = static_cast<Job::Kind>(kind);
    job->agent = widenFromSystemCodePage(m_settings->AppName);
    job->loginUrl = m_settings->LoginUrl;
    job->checkUrl = m_settings->LoginCheckScript;
    job->logoutUrl = m_settings->LogoutUrl;
    job->timeout = m_timeout;
    job->promo = m_promo;
    return job;
}

int WebSession::signIn(const std::string& userName, const std::string& password)
{
    m_userName = userName;
    m_password = password;
    const std::shared_ptr<Job> job = makeJob(static_cast<int>(Job::Kind::SignIn));
    job->userName = m_userName;
    job->password = m_password;
    // Two requests, each with its own time-out.
    const int result = static_cast<int>(
        runOnWorker(job, 2, static_cast<DWORD>(kNotStarted), static_cast<DWORD>(kNetworkError)));
    if (result == kSignedIn || result == kRefused)
        m_promo = job->promo;
    return result;
}

bool WebSession::signOut()
{
    return runOnWorker(makeJob(static_cast<int>(Job::Kind::SignOut)), 1, FALSE, FALSE) != FALSE;
}

void WebSession::cancel()
{
    m_cancelled = true;
}

DWORD WINAPI WebSession::workerEntry(LPVOID parameter)
{
    // The worker holds its own reference to the job.
    std::unique_ptr<std::shared_ptr<Job>> reference(static_cast<std::shared_ptr<Job>*>(parameter));
    Job& job = **reference;
    ComApartment apartment;
    if (job.kind == Job::Kind::SignIn)
        return static_cast<DWORD>(signInOnWorker(job));
    return signOutOnWorker(job) ? TRUE : FALSE;
}

DWORD WebSession::runOnWorker(const std::shared_ptr<Job>& job, int requests, DWORD failure, DWORD timedOut)
{
    m_cancelled = false;
    auto reference = std::make_unique<std::shared_ptr<Job>>(job);
    DWORD id = 0;
    m_worker.reset(m_createThread(nullptr, 0, &workerEntry, reference.get(), CREATE_SUSPENDED, &id));
    if (!m_worker)
        return failure;
    if (ResumeThread(m_worker.get()) == static_cast<DWORD>(-1)) {
        // The worker never ran a line of ours.
        TerminateThread(m_worker.get(), failure);
        m_worker.reset();
        return failure;
    }
    reference.release();

    // The worker keeps each request to its time-out; the wait has a deadline
    // of its own as well (the requests' time-outs and a little more), in case
    // a request object does not. When the wait ends early (the deadline, a
    // quit message, a cancel), the job is abandoned: the worker sends nothing
    // more. It shares nothing with the session but the job, so it ends on its
    // own after the wait, at the latest at its request's time-out.
    HANDLE worker = m_worker.get();
    const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(m_timeout) * requests + WaitMarginMs;
    bool ended = false;
    bool quit = false;
    WPARAM quitCode = 0;
    for (;;) {
        if (m_cancelled)
            break;
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline)
            break;
        // MWMO_INPUTAVAILABLE: messages already in the queue also end the
        // wait, so none of them waits for the next one to arrive.
        const DWORD woke = MsgWaitForMultipleObjectsEx(1, &worker, static_cast<DWORD>(deadline - now), QS_ALLINPUT,
                                                       MWMO_INPUTAVAILABLE);
        if (woke == WAIT_OBJECT_0) {
            ended = true;
            break;
        }
        if (woke == WAIT_TIMEOUT)
            break;
        if (woke != WAIT_OBJECT_0 + 1) {
            ended = WaitForSingleObject(worker, static_cast<DWORD>(deadline - now)) == WAIT_OBJECT_0;
            break;
        }
        MSG message;
        if (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                // The program is ending: stop waiting, and leave the quit
                // for the loop that owns this thread.
                quit = true;
                quitCode = message.wParam;
                break;
            }
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }

    DWORD exitCode = timedOut;
    if (ended) {
        if (!GetExitCodeThread(worker, &exitCode))
            exitCode = failure;
    } else {
        job->abandoned = true;
    }
    if (quit)
        PostQuitMessage(static_cast<int>(quitCode));
    m_worker.reset();
    return exitCode;
}
