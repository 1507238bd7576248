/*
 * Reads the reference web service's addresses and files from environment variables, parses the
 * service's request log into one field map per request, and adds the run's test certificate
 * authority to the machine's Root store. The anonymous helpers do the raw work: environment
 * lookups, whole-file reads and undoing the log's backslash escapes. requests() and
 * trustTestAuthority() each read a file named by a variable. When that variable is unset, the path
 * is empty, the read yields nothing, and they return an empty list and false.
 */
#include "ReferenceWebService.h"

#include <windows.h>

#include <wincrypt.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace ReferenceWebService
{

namespace
{

std::string environment(const char* name)
{
    char value[4096];
    const DWORD length = GetEnvironmentVariableA(name, value, sizeof(value));
    // GetEnvironmentVariableA returns 0 for a missing or empty variable. When the value and its
    // NUL do not fit, it returns the size it would need, which is at least the buffer size. Both
    // cases give an empty string.
    if (length == 0 || length >= sizeof(value))
        return {};
    return std::string(value, length);
}

std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::string unescape(const std::string& text)
{
    std::string result;
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash that is the last character is kept as it is. The sequences \r and \n become
        // CR and LF, and \xHH becomes that byte. Any other escaped character stands for itself,
        // and so does an \x without two following characters. Example: a\x41b gives "aAb".
        if (text[i] != '\\' || i + 1 == text.size()) {
            result += text[i];
            continue;
        }
        const char next = text[++i];
        if (next == 'r')
            result += '\r';
        else if (next == 'n')
            result += '\n';
        else if (next == 'x' && i + 2 < text.size()) {
            result += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else
            result += next;
    }
    return result;
}

} // namespace

bool available()
{
    return !environment("TAVLO_WEBSERVICE_HTTP").empty();
}
std::string http()
{
    return environment("TAVLO_WEBSERVICE_HTTP");
}
std::string https()
{
    return environment("TAVLO_WEBSERVICE_HTTPS");
}
std::string untrusted()
{
    return environment("TAVLO_WEBSERVICE_UNTRUSTED");
}
std::string closed()
{
    return environment("TAVLO_WEBSERVICE_CLOSED");
}

std::vector<Request> requests()
{
    std::vector<Request> result;
    std::istringstream log(readFile(environment("TAVLO_WEBSERVICE_LOG")));
    std::string line;
    Request current;
    // Requests are blocks of "key: value" lines separated by blank lines. A line ending in a bare
    // colon stores an empty value, and other lines are ignored. A blank line with nothing pending,
    // such as a second blank line in a row, adds no request.
    while (std::getline(log, line)) {
        if (line.empty()) {
            if (!current.fields.empty())
                result.push_back(std::move(current));
            current = Request();
            continue;
        }
        const size_t colon = line.find(": ");
        if (colon != std::string::npos)
            current.fields[line.substr(0, colon)] = unescape(line.substr(colon + 2));
        else if (!line.empty() && line.back() == ':')
            current.fields[line.substr(0, line.size() - 1)] = "";
    }
    // The last block may not be followed by a blank line.
    if (!current.fields.empty())
        result.push_back(std::move(current));
    return result;
}

bool trustTestAuthority()
{
    const std::string certificate = readFile(environment("TAVLO_WEBSERVICE_CA"));
    if (certificate.empty())
        return false;
    // The certificate file is passed as raw X.509 ASN.1 bytes. With CERT_STORE_ADD_USE_EXISTING,
    // adding a certificate already in the store still succeeds, so a repeated call also returns
    // true.
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
    if (store == nullptr)
        return false;
    const BOOL added =
        CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(certificate.data()),
                                         static_cast<DWORD>(certificate.size()), CERT_STORE_ADD_USE_EXISTING, nullptr);
    CertCloseStore(store, 0);
    return added != FALSE;
}

} // namespace ReferenceWebService
