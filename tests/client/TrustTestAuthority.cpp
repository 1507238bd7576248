// Makes the reference web service's test authority trusted in the current
// Wine prefix, for runs outside the tests (the demo):
//   webservice.py run --state-dir DIR -- wine-run tavlo_trust_test_ca.exe
#include "ReferenceWebService.h"

#include <cstdio>

int main()
{
    if (!ReferenceWebService::trustTestAuthority()) {
        std::fprintf(stderr, "could not add the test authority to the trusted roots\n");
        return 1;
    }
    return 0;
}
