/*
 * Declares the WinHTTP request object's IDispatch-derived interface, its option and policy enums,
 * the proxy setting values, and the class and interface identifiers. With these, code can create
 * the object with CoCreateInstance and call it through its vtable.
 */
#pragma once

// The WinHTTP request object's COM interface (IWinHttpRequest, WinHTTP 5.1),
// declared from its documented identifiers and method order; the MinGW-w64
// headers do not have it.

#include <windows.h>

#include <oaidl.h>

// These are the values for SetProxy's first argument; the session uses
// HTTPREQUEST_PROXYSETTING_PROXY with an explicit server and bypass list.
typedef LONG HTTPREQUEST_PROXY_SETTING;
constexpr HTTPREQUEST_PROXY_SETTING HTTPREQUEST_PROXYSETTING_DEFAULT = 0;
constexpr HTTPREQUEST_PROXY_SETTING HTTPREQUEST_PROXYSETTING_PRECONFIG = 0;
constexpr HTTPREQUEST_PROXY_SETTING HTTPREQUEST_PROXYSETTING_DIRECT = 1;
constexpr HTTPREQUEST_PROXY_SETTING HTTPREQUEST_PROXYSETTING_PROXY = 2;

typedef LONG HTTPREQUEST_SETCREDENTIALS_FLAGS;

// The values come from position alone, counting from 0: WinHttpRequestOption_EnableRedirects is 6
// and WinHttpRequestOption_EnableHttpsToHttpRedirects is 12. Inserting or reordering an entry
// therefore changes what put_Option sets.
enum WinHttpRequestOption {
    WinHttpRequestOption_UserAgentString,
    WinHttpRequestOption_URL,
    WinHttpRequestOption_URLCodePage,
    WinHttpRequestOption_EscapePercentInURL,
    WinHttpRequestOption_SslErrorIgnoreFlags,
    WinHttpRequestOption_SelectCertificate,
    WinHttpRequestOption_EnableRedirects,
    WinHttpRequestOption_UrlEscapeDisable,
    WinHttpRequestOption_UrlEscapeDisableQuery,
    WinHttpRequestOption_SecureProtocols,
    WinHttpRequestOption_EnableTracing,
    WinHttpRequestOption_RevertImpersonationOverSsl,
    WinHttpRequestOption_EnableHttpsToHttpRedirects,
    WinHttpRequestOption_EnablePassportAuthentication,
    WinHttpRequestOption_MaxAutomaticRedirects,
    WinHttpRequestOption_MaxResponseHeaderSize,
    WinHttpRequestOption_MaxResponseDrainSize,
    WinHttpRequestOption_EnableHttp1_1,
    WinHttpRequestOption_EnableCertificateRevocationCheck
};

enum WinHttpRequestAutoLogonPolicy { AutoLogonPolicy_Always, AutoLogonPolicy_OnlyIfBypassProxy, AutoLogonPolicy_Never };

// {2087C2F4-2CEF-4953-A8AB-66779B670495}
inline constexpr CLSID CLSID_WinHttpRequest = {
    0x2087c2f4, 0x2cef, 0x4953, {0xa8, 0xab, 0x66, 0x77, 0x9b, 0x67, 0x04, 0x95}};
// {016FE2EC-B2C8-45F8-B23B-39E53A75396B}
inline constexpr IID IID_IWinHttpRequest = {
    0x016fe2ec, 0xb2c8, 0x45f8, {0xb2, 0x3b, 0x39, 0xe5, 0x3a, 0x75, 0x39, 0x6b}};

// Calls go by vtable slot, so the methods must stay in this order after IDispatch's. Adding,
// removing or moving one makes every later call reach the wrong method.
struct IWinHttpRequest : public IDispatch {
    virtual HRESULT STDMETHODCALLTYPE SetProxy(HTTPREQUEST_PROXY_SETTING proxySetting, VARIANT proxyServer,
                                               VARIANT bypassList) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetCredentials(BSTR userName, BSTR password,
                                                     HTTPREQUEST_SETCREDENTIALS_FLAGS flags) = 0;
    // async is a VARIANT; the session passes VT_BOOL false, which makes Send block until the
    // answer arrives or a time-out ends it.
    virtual HRESULT STDMETHODCALLTYPE Open(BSTR method, BSTR url, VARIANT async) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetRequestHeader(BSTR header, BSTR value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetResponseHeader(BSTR header, BSTR* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetAllResponseHeaders(BSTR* headers) = 0;
    virtual HRESULT STDMETHODCALLTYPE Send(VARIANT body) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Status(LONG* status) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_StatusText(BSTR* status) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ResponseText(BSTR* body) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ResponseBody(VARIANT* body) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ResponseStream(VARIANT* body) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Option(WinHttpRequestOption option, VARIANT* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Option(WinHttpRequestOption option, VARIANT value) = 0;
    virtual HRESULT STDMETHODCALLTYPE WaitForResponse(VARIANT timeout, VARIANT_BOOL* succeeded) = 0;
    virtual HRESULT STDMETHODCALLTYPE Abort() = 0;
    // The four limits are in milliseconds: name resolution, connecting, sending and receiving.
    virtual HRESULT STDMETHODCALLTYPE SetTimeouts(LONG resolveTimeout, LONG connectTimeout, LONG sendTimeout,
                                                  LONG receiveTimeout) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetClientCertificate(BSTR clientCertificate) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetAutoLogonPolicy(WinHttpRequestAutoLogonPolicy autoLogonPolicy) = 0;
};

// Repeats the interface identifier for the type, so that __uuidof(IWinHttpRequest) and
// IID_PPV_ARGS work with it.
__CRT_UUID_DECL(IWinHttpRequest, 0x016fe2ec, 0xb2c8, 0x45f8, 0xb2, 0x3b, 0x39, 0xe5, 0x3a, 0x75, 0x39, 0x6b)
