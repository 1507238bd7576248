// The update thread against the reference web service, with a notifier that
// records what the thread reports: what is offered over which transport,
// the download into the temporary folder, the failure table, and how
// stopping ends a pending question and a running download.
#include "RecordingNotifier.h"
#include "UpdateTestSupport.h"
#include "client/update/ModuleVersion.h"
#include "client/update/SoftwareUpdater.h"
#include "client/update/UpdateThread.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace UpdateTestSupport;

namespace
{

// The module's product version is 1.0.9.0 (its file version 7.7.7.7).
const std::string kModule = winePath(TAVLO_VERSION_MODULE);
const std::string kNewer = "version=1.0.10.0";

// An update thread started on the description, stopped at the end of the test.
class RunningUpdater
{
  public:
    // The 200 ms default interval lets a test observe several checks within a few seconds.
    RunningUpdater(const std::string& description, UpdateNotifier* notifier, DWORD interval = 200,
                   const std::string& module = kModule)
        : m_thread(description, module, interval, notifier)
    {
        // started is true only when both start and resume succeed; resume is not called after a
        // failed start.
        m_started = m_thread.start() && m_thread.resume();
    }
    // The wait has no time limit, so when the updater leaves scope its thread has ended and no
    // longer reports to the notifier declared before it.
    ~RunningUpdater() { stop(); }
    RunningUpdater(const RunningUpdater&) = delete;
    RunningUpdater& operator=(const RunningUpdater&) = delete;

    bool started() const { return m_started; }
    // Whether the thread ended without being asked to.
    bool endsByItself() { return m_thread.wait(30000) == WAIT_OBJECT_0; }
    // A zero timeout only probes whether the thread is still alive.
    bool stillRunning() { return m_thread.wait(0) == WAIT_TIMEOUT; }
    void stop()
    {
        m_thread.stop();
        m_thread.wait(INFINITE);
    }

  private:
    UpdateThread m_thread;
    bool m_started = false;
};

class UpdateThreadTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_tag = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        m_installerName = "Setup" + m_tag + ".exe";
        DeleteFileA(installerPath().c_str());
    }
    void TearDown() override { DeleteFileA(installerPath().c_str()); }

    std::string installerPath() const { return tempFolder() + m_installerName; }
    // The location parameter follows the given query, so a query such as kNewer plus extra options
    // and the installer address reach the service together.
    std::string description(const std::string& query, const std::string& location)
    {
        return descriptionUrl(ReferenceWebService::https(), m_tag, query + "&location=" + urlEncode(location));
    }
    std::string installer(const std::string& query = "") const
    {
        return installerUrl(ReferenceWebService::https(), m_installerName, query);
    }
    // Both counts come from the service's whole log: description requests by this test's tag,
    // downloads by its installer name.
    size_t descriptionRequests() const { return requestCount("tag=" + m_tag); }
    size_t downloadRequests() const { return requestCount("/download/" + m_installerName); }

    std::string m_tag;
    std::string m_installerName;
};

TEST_F(UpdateThreadTest, NewerVersionOverHttpsIsAskedForDownloadedAndLaunched)
{
    RecordingNotifier notifier(RecordingNotifier::Answer::Yes);
    // An interval of an hour allows only the first check during the test, so exactly one question
    // is expected.
    RunningUpdater updater(description(kNewer + "&name=Tavlo%20Broadcast", installer()), &notifier, 3600000);
    ASSERT_TRUE(updater.started());
    ASSERT_TRUE(waitFor([&] { return !notifier.launched().empty(); }));

    const auto questions = notifier.questions();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].first, "1.0.10.0");
    EXPECT_EQ(questions[0].second, "Tavlo Broadcast");
    // The installer is launched from the temporary folder under the last part of its address,
    // which is m_installerName.
    EXPECT_EQ(notifier.launched(), std::vector<std::string>{installerPath()});
    EXPECT_EQ(notifier.started(), 1);
    EXPECT_EQ(notifier.finished(), 1);

    // The installer landed whole under the address's last part.
    const auto published = readFile(winePath(TAVLO_FAKE_INSTALLER));
    ASSERT_TRUE(published.has_value());
    EXPECT_EQ(readFile(installerPath()), published);
    const auto progress = notifier.progress();
    // Each progress entry pairs the bytes received with the total; the total always equals the
    // file size and the received count rises strictly until it reaches that size.
    ASSERT_GE(progress.size(), 2u) << "an installer larger than one read arrives in steps";
    for (size_t i = 0; i < progress.size(); ++i) {
        EXPECT_EQ(progress[i].second, published->size());
        if (i > 0) {
            EXPECT_GT(progress[i].first, progress[i - 1].first);
        }
    }
    EXPECT_EQ(progress.back().first, published->size());

    // Every request carrying this test's tag, description and download alike, must send this user
    // agent.
    for (const auto& request : ReferenceWebService::requests())
        if (request.get("path").find(m_tag) != std::string::npos) {
            EXPECT_EQ(request.get("header.user-agent"), "Software Updater");
        }
}

TEST_F(UpdateThreadTest, AnswerNoAsksAgainAtTheNextCheck)
{
    RecordingNotifier notifier(RecordingNotifier::Answer::No);
    RunningUpdater updater(description(kNewer, installer()), &notifier, 200);
    // With a 200 ms interval, three questions show that a No is asked again at each later check
    // and never leads to a download.
    ASSERT_TRUE(waitFor([&] { return notifier.questions().size() >= 3; }));
    EXPECT_EQ(downloadRequests(), 0u);
    EXPECT_EQ(notifier.started(), 0);
    EXPECT_TRUE(notifier.launched().empty());
}

TEST_F(UpdateThreadTest, VersionNotNewerOrNotAVersionOffersNothing)
{
    // Equal, older in the last, third or first part, too few parts, not a number, and too many
    // parts: none of these is offered against 1.0.9.0.
    for (const char* version : {"1.0.9.0", "1.0.8.99", "1.0.3.12", "0.9.99.99", "1.0", "abc", "1.0.10.0.0"}) {
        SCOPED_TRACE(version);
        // A tag per version keeps each version's request count separate in the log.
        m_tag = "Published" + std::string(version);
        RecordingNotifier notifier(RecordingNotifier::Answer::Yes);
        RunningUpdater updater(description(std::string("version=") + version, installer()), &notifier, 100);
        // Checks go on at every interval; none offers anything.
        ASSERT_TRUE(waitFor([&] { return descriptionRequests() >= 3; }));
        updater.stop();
        EXPECT_TRUE(notifier.questions().empty());
    }
    // No installer was requested for any of the versions.
    EXPECT_EQ(downloadRequests(), 0u);
}

TEST_F(UpdateThreadTest, ModuleVersionIsTheProductVersion)
{
    EXPECT_EQ(installedProductVersion(kModule).value_or("none"), "1.0.9.0");
    EXPECT_TRUE(isNewerVersionAvailable({"1.0.10.0", "", ""}, kModule));
    EXPECT_TRUE(isNewerVersionAvailable({"7.7.7.6", "", ""}, kModule)) << "read the file version";
    EXPECT_FALSE(isNewerVersionAvailable({"1.0.9.0", "", ""}, kModule));

    // A module without a version resource offers nothing, and checking goes on.
    const std::string plain = tempFolder() + "tavlo-no-version.txt";
    {
        // A plain text file has no version resource to read.
        std::ofstream file(plain);
        file << "no version here";
    }
    EXPECT_FALSE(installedProductVersion(plain).has_value());
    RecordingNotifier notifier(RecordingNotifier::Answer::Yes);
    {
        RunningUpdater updater(description("version=99.0.0.0", installer()), &notifier, 100, plain);
        EXPECT_TRUE(waitFor([&] { return descriptionRequests() >= 3; }));
    }
    EXPECT_TRUE(notifier.questions().empty());
    DeleteFileA(plain.c_str());
}

TEST_F(UpdateThreadTest, NothingIsOfferedOrDownloadedWithoutValidatedHttps)
{
    const std::string http = ReferenceWebService::http();
    struct Case {
        const char* name;
        std::string description;
        bool descriptionFetched;
        bool failureReported;
    };
    // descriptionFetched says whether the service should log the description request;
    // failureReported says whether the notifier should receive failure texts.
    const Case cases[] = {
        // A description over plain HTTP is not even fetched.
        {"PlainDescription", descriptionUrl(http, "PlainDescription", kNewer + "&location=" + urlEncode(installer())),
         false, false},
        // A trustworthy description naming an installer over plain HTTP.
        {"PlainInstaller",
         descriptionUrl(ReferenceWebService::https(), "PlainInstaller",
                        kNewer + "&location=" + urlEncode(installerUrl(http, m_installerName))),
         true, false},
        // A certificate no authority of the system vouches for.
        {"Untrusted",
         descriptionUrl(ReferenceWebService::untrusted(), "Untrusted", kNewer + "&location=" + urlEncode(installer())),
         false, true},
        // An installer address that redirects to plain HTTP.
        {"Redirected",
         descriptionUrl(ReferenceWebService::https(), "Redirected",
                        kNewer + "&location=" +
                            urlEncode(installer("redirect=" + urlEncode(installerUrl(http, "Redirected.exe"))))),
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_tag = c.name;
        RecordingNotifier notifier(RecordingNotifier::Answer::Yes);
        RunningUpdater updater(c.description, &notifier, 100);
        // The wait chosen per case: two failure reports, three description requests, or a fixed
        // 1.5 s when nothing reaches the service to wait on.
        if (c.failureReported) {
            EXPECT_TRUE(waitFor([&] { return notifier.failures().size() >= 2; }));
        } else if (c.descriptionFetched)
            EXPECT_TRUE(waitFor([&] { return descriptionRequests() >= 3; }));
        else
            Sleep(1500);
        updater.stop();
        // A description that must not be fetched leaves no request carrying the case's tag.
        if (!c.descriptionFetched) {
            EXPECT_EQ(descriptionRequests(), 0u);
        }
        EXPECT_TRUE(notifier.launched().empty());
        EXPECT_EQ(notifier.started(), 0);
        EXPECT_FALSE(fileExists(installerPath()));
        // Redirected.exe is the name of the plain-HTTP redirect target; its absence shows that no
        // file was written under that name either.
        EXPECT_FALSE(fileExists(tempFolder() + "Redirected.exe"));
        for (const auto& text : notifier.failures()) {
            EXPECT_EQ(text, "Software update failed");
        }
    }
    // No installer was ever fetched over plain HTTP.
    for (const auto& request : ReferenceWebService::requests())
        if (request.get("path").find("/download/" + m_installerName) != std::string::npos) {
            // Every logged download of this test's installer name went over HTTPS.
            EXPECT_EQ(request.get("scheme"), "https") << request.get("path");
        }
}

TEST_F(UpdateThreadTest, ServiceDownReportsFailureAndChecksAgain)
{
    RecordingNotifier notifier(RecordingNotifier::Answer::Yes);
    // The closed port speaks no HTTPS either: the address only needs the scheme.
    std::string closed = ReferenceWebService::closed();
    // The "https" scheme makes the updater attempt the connection, which then fails at the closed
    // port.
    closed.replace(0, 4, "https");
    RunningUpdater updater(closed + "/broadcast/update/update.xml", &notifier, 200);
    ASSERT_TRUE(waitFor([&] { return notifier.failures().size() >= 3; }));
    // Failures are reported without ending the thread, which keeps checking at its interval.
    EXPECT_TRUE(updater.stillRunning());
    for (const auto& text : notifier.failures()) {
        EXPECT_EQ(text, "Software update failed");
    }
    EXPECT_TRUE(notifier.questions().empty());
}

TEST_F(UpdateThreadTest, FailureTable)
{
    struct Case {
        const char* name;
        const char* descriptionQuery;
        const char* installerQuery;
        bool asked;
    };
    // Description faults (missing attribute, length not a number or not matching the body, a cut
    // body, padding beyond the limit, text that is not XML) end before any question; installer
    // faults come only after the Yes answer.
    const Case cases[] = {
        {"NoLocation", "omit=product_location_url", "", false},
        {"NoVersion", "omit=product_version", "", false},
        {"DescriptionLengthNotANumber", "length=abc", "", false},
        {"DescriptionShorterThanAnnounced", "length=5000", "", false},
        {"DescriptionLongerThanAnnounced", "length=40", "", false},
        {"DescriptionCutShort", "truncate=60", "", false},
        {"DescriptionBeyondLimit", "pad=70000", "", false},
        {"NotXml", "reply=hello", "", false},
        {"InstallerLengthNotANumber", "", "length=abc", true},
        {"InstallerShorterThanAnnounced", "", "length=99999999", true},
        {"InstallerCutShort", "", "truncate=10000", true},
        {"InstallerNotFound", "", "status=404", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_tag = c.name;
        RecordingNotifier notifier(RecordingNotifier::Answer::Yes);
        RunningUpdater updater(description(kNewer + "&" + c.descriptionQuery, installer(c.installerQuery)), &notifier,
                               100);
        // The thread gives up checking for the rest of the run, without a message.
        EXPECT_TRUE(updater.endsByItself());
        // Exactly one description request shows that no further check follows the fault.
        EXPECT_EQ(descriptionRequests(), 1u);
        EXPECT_EQ(notifier.questions().size(), c.asked ? 1u : 0u);
        EXPECT_TRUE(notifier.launched().empty());
        EXPECT_TRUE(notifier.failures().empty());
        EXPECT_EQ(notifier.started(), notifier.finished()) << "the update window is hidden again";
        EXPECT_FALSE(fileExists(installerPath())) << "no partial installer is left behind";
    }
}

TEST_F(UpdateThreadTest, LongDescriptionIsReadWholeUpToTheLimit)
{
    RecordingNotifier notifier(RecordingNotifier::Answer::No);
    // Padding of 60000 is still read whole, while the table's 70000 exceeds the limit, so the
    // limit lies between the two.
    RunningUpdater updater(description(kNewer + "&pad=60000", installer()), &notifier, 3600000);
    ASSERT_TRUE(waitFor([&] { return !notifier.questions().empty(); }));
    EXPECT_EQ(notifier.questions()[0].first, "1.0.10.0");
}

TEST_F(UpdateThreadTest, EmptyInstallerIsCreatedAndLaunched)
{
    RecordingNotifier notifier(RecordingNotifier::Answer::Yes);
    // size=0 publishes an installer with no bytes at all.
    RunningUpdater updater(description(kNewer, installer("size=0")), &notifier, 3600000);
    ASSERT_TRUE(waitFor([&] { return !notifier.launched().empty(); }))
        << "questions " << notifier.questions().size() << ", downloads " << notifier.started() << ", failures "
        << notifier.failures().size() << ", thread ended " << !updater.stillRunning();
    EXPECT_EQ(notifier.launched(), std::vector<std::string>{installerPath()});
    EXPECT_EQ(readFile(installerPath()).value_or("missing"), "");
    // No bytes arrive, so no progress is reported, yet the empty file is still created and
    // launched.
    EXPECT_TRUE(notifier.progress().empty());
}

TEST_F(UpdateThreadTest, CancelledDownloadIsRemovedAndAskedForAgain)
{
    RecordingNotifier notifier(RecordingNotifier::Answer::Yes);
    // The notifier cancels every download it is told about.
    notifier.cancelDownloads();
    // 4096-byte chunks every 100 ms keep the download running long enough to be cancelled; the 300
    // ms interval brings the next question soon after.
    RunningUpdater updater(description(kNewer, installer("chunk=4096&pause=100")), &notifier, 300);
    // A second question shows that the check after a cancel asks again.
    ASSERT_TRUE(waitFor([&] { return notifier.questions().size() >= 2; }));
    EXPECT_GE(notifier.started(), 1);
    EXPECT_TRUE(notifier.launched().empty());
    EXPECT_TRUE(notifier.failures().empty());
    EXPECT_TRUE(updater.stillRunning());
    updater.stop();
    // After the stop, every download start has a matching finish, so the window would be hidden
    // again.
    EXPECT_EQ(notifier.started(), notifier.finished());
    EXPECT_FALSE(fileExists(installerPath()));
}

TEST_F(UpdateThreadTest, StopEndsAPendingQuestionAndARunningDownloadPromptly)
{
    struct Case {
        const char* name;
        RecordingNotifier::Answer answer;
        const char* installerQuery;
    };
    const Case cases[] = {
        {"Question", RecordingNotifier::Answer::Never, ""},
        // About a minute's worth of installer.
        {"Download", RecordingNotifier::Answer::Yes, "chunk=1024&pause=500"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_tag = std::string("Stop") + c.name;
        RecordingNotifier notifier(c.answer);
        SoftwareUpdater updater;
        // SoftwareUpdater is used directly so the result of stop can be checked.
        ASSERT_TRUE(updater.start(description(kNewer, installer(c.installerQuery)), kModule, 3600000, &notifier));
        const bool question = c.answer == RecordingNotifier::Answer::Never;
        // The stop comes either while the question waits or after the first progress report of the
        // download.
        ASSERT_TRUE(waitFor([&] { return question ? !notifier.questions().empty() : !notifier.progress().empty(); }));

        // The download alone would take about a minute: a stop that did not
        // end it would leave the thread behind.
        EXPECT_TRUE(updater.stop());
        EXPECT_FALSE(updater.running());
        EXPECT_TRUE(notifier.launched().empty());
        EXPECT_EQ(notifier.started(), notifier.finished());
        EXPECT_FALSE(fileExists(installerPath()));
        if (c.answer == RecordingNotifier::Answer::Never) {
            // The question left without an answer is reported as abandoned exactly once.
            EXPECT_EQ(notifier.abandonedQuestions(), 1);
        }
    }
}

} // namespace
