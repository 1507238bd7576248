#pragma once

#include <map>
#include <string>
#include <vector>

// The reference web service that the test launcher started for this test
// program (tools/webservice/webservice.py run ... -- wine-run TEST.exe); its
// addresses and files arrive through environment variables.
namespace ReferenceWebService
{

// One logged request: scheme, method, path, header.<name>, body, form.<field>.
struct Request {
    std::map<std::string, std::string> fields;
    std::string get(const std::string& key) const
    {
        auto it = fields.find(key);
        return it == fields.end() ? std::string() : it->second;
    }
    bool has(const std::string& key) const { return fields.count(key) != 0; }
};

bool available();
std::string http();      // http://127.0.0.1:PORT
std::string https();     // https://localhost:PORT, certificate of the trusted test authority
std::string untrusted(); // https://localhost:PORT, certificate of an unknown authority
std::string closed();    // http://127.0.0.1:PORT where nothing listens
// Every request the service received so far, oldest first.
std::vector<Request> requests();
// Adds the run's test authority to the machine's trusted roots (once per prefix).
bool trustTestAuthority();

} // namespace ReferenceWebService
