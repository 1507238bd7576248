/*
 * Runs the InternetSession wrapper against the reference web service over both HTTP and HTTPS. A
 * session opened with a user agent gives a request object through openUrl. The test reads its
 * Content-Length and body, then closes it twice without error. A second test makes each wrapper
 * call fail and checks the thrown SysException: it names the call and gives a nonzero code, a
 * line, the source file, and a what() that starts with that code. The service records the requests
 * it receives, so the test can check the agent and scheme it saw.
 */
#include "ReferenceWebService.h"
#include "client/sys/InternetSession.h"
#include "client/sys/SysException.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{

namespace Service = ReferenceWebService;
using SYS::Inet::InternetSession;

std::string readAll(InternetSession& request)
{
    char length[8192] = {};
    DWORD size = sizeof(length);
    // The header comes back as decimal text, with size set to its length, and stoul turns it into
    // the number of bytes to read.
    request.httpQueryInfo(HTTP_QUERY_CONTENT_LENGTH, length, &size, nullptr);
    const unsigned long expected = std::stoul(std::string(length, size));
    std::string body;
    // Reads 8 KiB pieces until the announced length is reached or a read returns nothing, so a
    // short body ends the loop.
    while (body.size() < expected) {
        char buffer[8192];
        DWORD read = 0;
        request.readFile(buffer, sizeof(buffer), &read);
        if (read == 0)
            break;
        body.append(buffer, read);
    }
    return body;
}

class InternetSessionTest : public ::testing::TestWithParam<const char*>
{
  protected:
    // The test parameter chooses between the service's plain and TLS base addresses.
    std::string base() const { return std::string(GetParam()) == "https" ? Service::https() : Service::http(); }
};

TEST_P(InternetSessionTest, ReadsADocumentAndClosesOnce)
{
    InternetSession session;
    session.open("Software Updater");
    ASSERT_NE(session.handle(), nullptr);
    InternetSession request =
        session.openUrl(base() + "/broadcast/update/update.xml?version=1.0.10.0", INTERNET_FLAG_RELOAD);
    const std::string body = readAll(request);
    EXPECT_NE(body.find("product_version=\"1.0.10.0\""), std::string::npos) << body;

    // close clears the handle, and a second close on the cleared object must not throw.
    request.close();
    EXPECT_EQ(request.handle(), nullptr);
    EXPECT_NO_THROW(request.close());
    session.close();
    EXPECT_NO_THROW(session.close());

    const auto requests = Service::requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].get("header.user-agent"), "Software Updater");
    EXPECT_EQ(requests[0].get("scheme"), GetParam());
}

INSTANTIATE_TEST_SUITE_P(Schemes, InternetSessionTest, ::testing::Values("http", "https"));

TEST(InternetSession, FailuresBecomeExceptionsNamingTheOperation)
{
    const struct {
        const char* operation;
        std::function<void()> call;
        // A code of 0 means any nonzero code is accepted.
        DWORD code; // 0: any
    } cases[] = {
        {"SYS::Inet::InternetSession::openUrl",
         [] {
             InternetSession session;
             session.open("Software Updater");
             // Nothing answers at this address, so the connection fails with
             // ERROR_INTERNET_CANNOT_CONNECT.
             session.openUrl(Service::closed() + "/update.xml", INTERNET_FLAG_RELOAD);
         },
         ERROR_INTERNET_CANNOT_CONNECT},
        {"SYS::Inet::InternetSession::openUrl",
         [] {
             InternetSession session;
             session.open("Software Updater");
             session.openUrl(Service::untrusted() + "/update.xml", INTERNET_FLAG_RELOAD);
         },
         0},
        {"SYS::Inet::InternetSession::httpQueryInfo",
         [] {
             InternetSession session;
             session.open("Software Updater");
             InternetSession request =
                 session.openUrl(Service::http() + "/broadcast/update/update.xml?nolength=1", INTERNET_FLAG_RELOAD);
             char buffer[8192];
             DWORD size = sizeof(buffer);
             request.httpQueryInfo(HTTP_QUERY_CONTENT_LENGTH, buffer, &size, nullptr);
         },
         ERROR_HTTP_HEADER_NOT_FOUND},
        {"SYS::Inet::InternetSession::readFile",
         [] {
             // A default-built session has no handle, so reading from it fails.
             InternetSession nothing;
             char buffer[16];
             DWORD read = 0;
             nothing.readFile(buffer, sizeof(buffer), &read);
         },
         0},
        {"SYS::Inet::InternetSession::close",
         [] {
             // An arbitrary value that isn't an open handle. The catch checks that the handle is
             // kept and rethrows, so the outer loop still sees the exception.
             InternetSession bogus(reinterpret_cast<HINTERNET>(static_cast<ULONG_PTR>(0x7654321)));
             try {
                 bogus.close();
             } catch (...) {
                 // A failed close keeps the handle.
                 EXPECT_NE(bogus.handle(), nullptr);
                 throw;
             }
         },
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        try {
            c.call();
            // Reached only when the call returned instead of throwing.
            ADD_FAILURE() << "no exception";
        } catch (const SYS::SysException& error) {
            EXPECT_EQ(error.operation(), c.operation);
            if (c.code != 0) {
                EXPECT_EQ(error.code(), c.code);
            }
            EXPECT_NE(error.code(), 0u);
            EXPECT_GT(error.line(), 0);
            EXPECT_NE(error.file().find("InternetSession.cpp"), std::string::npos) << error.file();
            const std::string prefix = "Exception: <Code:" + std::to_string(error.code()) + ">";
            EXPECT_EQ(std::string(error.what()).rfind(prefix, 0), 0u) << error.what();
        }
    }
}

} // namespace
