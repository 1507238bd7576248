// Makes the run's test certificate authority trusted before any test of the
// program talks HTTPS to the reference web service.
#include "ReferenceWebService.h"

#include <gtest/gtest.h>

namespace
{

class WebServiceEnvironment : public ::testing::Environment
{
  public:
    void SetUp() override
    {
        ASSERT_TRUE(ReferenceWebService::available())
            << "start this program through tools/webservice/webservice.py run (CTest does)";
        ASSERT_TRUE(ReferenceWebService::trustTestAuthority());
    }
};

const auto* const environment = ::testing::AddGlobalTestEnvironment(new WebServiceEnvironment);

} // namespace
