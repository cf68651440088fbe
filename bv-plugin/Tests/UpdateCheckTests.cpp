/*
 * Tests the update check from its text rules up to its thread. A version file served by a local
 * HTTP server is fetched and parsed, its version is compared with the installed one, and its
 * download address is checked against the host the file came from. The delegate then receives one
 * report: status 1 for a newer version, 0 for none and 2 for a failed check. The thread tests run
 * the same check in the background and also abandon it in the middle of a request.
 */
#include "bv/plugin/update/CheckUpdatesDelegate.h"
#include "bv/plugin/update/UpdateAddress.h"
#include "bv/plugin/update/UpdateCheckTask.h"
#include "bv/plugin/update/UpdateCheckThread.h"
#include "bv/plugin/update/VersionNumber.h"

#include "LoopbackHttpServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>

namespace update_check_tests
{

using namespace bv::plugin;
using bv::test::LoopbackHttpServer;
using namespace std::chrono_literals;

namespace
{
// Records the one report of a check and lets the test wait for it.
class RecordingDelegate : public CheckUpdatesDelegate
{
public:
    void updateCheckFinished(int status_, const std::optional<std::string>& address_) override
    {
        // The report can arrive on the check's thread while the test waits on its own.
        const std::lock_guard<std::mutex> lock(mutex);
        ++calls;
        status = status_;
        address = address_;
        changed.notify_all();
    }

    bool waitForReport(std::chrono::milliseconds timeout = 10s)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate covers a report that came before the wait began, as well as spurious
        // wake-ups. The result is false when the time runs out without a report.
        return changed.wait_for(lock, timeout, [this] { return calls > 0; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    int calls = 0;
    // None of the statuses 0, 1 and 2 that a check reports, so a missing report cannot pass for a
    // result.
    int status = -1;
    std::optional<std::string> address;
};

// An address and whether the check takes it.
struct AddressCase
{
    const char* address;
    bool taken;
};

// Both texts go in without escaping, so they must not hold characters such as & or < unless the
// test wants broken XML.
std::string versionFile(const std::string& version, const std::string& address)
{
    return "<?xml version=\"1.0\"?><velmora><version>" + version + "</version><download_url>" + address +
           "</download_url></velmora>";
}
} // namespace

TEST(VersionNumber, ParsesThreeLeadingIntegers)
{
    struct Case
    {
        const char* text;
        VersionNumber expected;
    };
    // Each part gives its leading digits, or 0 when it has none, so "2.x.0" is 2, 0, 0 and "1..3"
    // is 1, 0, 3. Fewer than three parts give -1 throughout, a fourth part is ignored, and a
    // number too large for 64 bits stops at INT64_MAX.
    const Case cases[] = {
        {"1.2.0", {1, 2, 0}},       {"2.x.0", {2, 0, 0}},  {"1.1", {-1, -1, -1}},
        {"", {-1, -1, -1}},         {"1..3", {1, 0, 3}},   {"1.2.3.4", {1, 2, 3}},
        {"10.0.1beta", {10, 0, 1}}, {" 3.4.5", {3, 4, 5}}, {"99999999999999999999.0.0", {INT64_MAX, 0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseVersion(c.text), c.expected) << c.text;
}

TEST(VersionNumber, OlderComparesMajorThenMinorThenPatch)
{
    EXPECT_TRUE(isVersionOlder("1.0.0", "1.0.1"));
    // The major number decides first: 2.0.0 is newer although its minor and patch numbers are
    // smaller.
    EXPECT_TRUE(isVersionOlder("1.9.9", "2.0.0"));
    EXPECT_FALSE(isVersionOlder("1.0.0", "1.0.0"));
    EXPECT_FALSE(isVersionOlder("1.0.0", "0.9.9"));
    // A version of two parts is no version and never announces an update.
    EXPECT_FALSE(isVersionOlder("1.0.0", "1.1"));
}

TEST(UpdateAddress, RequestsGoOverHttpsOrToThisMachine)
{
    // The scheme is compared without regard to case, and plain http passes just for the loopback
    // names and addresses. A user part, an empty host or a space anywhere refuses the address.
    const AddressCase cases[] = {
        {"https://www.example.com/version/velmora.xml", true},
        {"HTTPS://www.example.com/version/velmora.xml", true},
        {"http://www.example.com/version/velmora.xml", false},
        {"http://127.0.0.1:8080/version/velmora.xml", true},
        {"http://localhost/version/velmora.xml", true},
        {"http://[::1]:81/version/velmora.xml", true},
        {"https://user@www.example.com/", false},
        {"ftp://www.example.com/version.xml", false},
        {"https:///version.xml", false},
        {"", false},
        {"https://www.example.com/a b", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isAllowedRequestAddress(c.address), c.taken) << c.address;
    // The letters alone fill the permitted length, so the text in front of them takes the address
    // over it.
    EXPECT_FALSE(isAllowedRequestAddress("https://www.example.com/" + std::string(maxUpdateAddressLength, 'a')));
}

TEST(UpdateAddress, DownloadsOnlyFromTheVersionFilesHostOverHttps)
{
    const std::string origin = "https://www.example.com/version/velmora.xml";
    // The whole host must match, not just its beginning, and text before an @ is user information
    // and not the host. Letter case and an explicit port 443 make no difference, because both
    // still name the same https host.
    const AddressCase cases[] = {
        {"https://www.example.com/download/velmora", true},
        {"https://WWW.EXAMPLE.COM:443/download?v=2#top", true},
        {"http://www.example.com/download/velmora", false},
        {"https://www.example.com.evil.test/download", false},
        {"https://www.example.com@evil.test/download", false},
        {"https://evil.test/?https://www.example.com/", false},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"https://www.example.com/\ndownload", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isAcceptedDownloadAddress(c.address, origin), c.taken) << c.address;
}

TEST(UpdateAddress, NoConfiguredWebSiteGivesNoAddress)
{
    // The expectation holds just for builds without a web site, so other builds skip the test
    // instead of failing it.
    if (!getConfiguredWebSite().empty())
        GTEST_SKIP() << "this build names a web site for the update check";
    EXPECT_EQ(getUpdateCheckUrl("velmora"), "");
}

TEST(UpdateCheckTask, FetchReadsTheProductElementOrReportsWhatIsMissing)
{
    struct Case
    {
        const char* name;
        int status;
        std::string body;
        int expected;
    };
    // The product element is found as the root or as a direct child of the root, but not deeper.
    // The 404 case carries a valid body to show that the HTTP status decides first. In the last
    // case the spaces alone reach the size limit and the tags exceed it; within the limit the
    // missing version element would be reported instead.
    const Case cases[] = {
        {"root element", 200, versionFile("1.0.1", "https://127.0.0.1/get"), fetchSucceeded},
        {"child of the root", 200,
         "<site><other/><velmora><version>2.0.0</version><download_url>https://127.0.0.1/d</download_url></velmora>"
         "</site>",
         fetchSucceeded},
        {"deeper than a child", 200, "<site><group><velmora><version>2.0.0</version></velmora></group></site>",
         fetchNoProductElement},
        {"not xml", 200, "this is no document", fetchNotXml},
        {"empty reply", 200, "", fetchNotXml},
        {"no version", 200, "<velmora><download_url>https://127.0.0.1/d</download_url></velmora>",
         fetchNoVersionElement},
        {"no download address", 200, "<velmora><version>1.0.1</version></velmora>", fetchNoDownloadElement},
        {"http error", 404, versionFile("1.0.1", "https://127.0.0.1/get"), fetchNoConnection},
        {"too large", 200, "<velmora>" + std::string(maxUpdateReplyBytes, ' ') + "</velmora>", fetchNotXml},
    };
    for (const auto& c : cases)
    {
        LoopbackHttpServer server({c.status, c.body, false, false});
        // Preset text shows whether a failed fetch wrote to its outputs; both must stay as the
        // caller left them.
        std::string version = "kept";
        std::string address = "kept";
        EXPECT_EQ(fetchUpdateInfo(server.url(), "velmora", version, address), c.expected) << c.name;
        if (c.expected != fetchSucceeded)
        {
            EXPECT_EQ(version, "kept") << c.name;
            EXPECT_EQ(address, "kept") << c.name;
        }
    }
}

TEST(UpdateCheckTask, FetchCopiesAllTextInsideTheElements)
{
    // The version is joined from three pieces, "1.", the nested "2" and ".3", and the address
    // comes from a CDATA section.
    LoopbackHttpServer server({200,
                               "<velmora><version>1.<b>2</b>.3</version><download_url><![CDATA[https://127.0.0.1/x]]></"
                               "download_url></velmora>",
                               false, false});
    std::string version;
    std::string address;
    ASSERT_EQ(fetchUpdateInfo(server.url(), "velmora", version, address), fetchSucceeded);
    EXPECT_EQ(version, "1.2.3");
    EXPECT_EQ(address, "https://127.0.0.1/x");
}

TEST(UpdateCheckTask, RefusedAddressSendsNoRequest)
{
    // The server runs just to count requests, because fetchNoConnection alone would not tell a
    // refused address from a failed connection.
    LoopbackHttpServer server({200, versionFile("1.0.1", "https://127.0.0.1/get"), false, false});
    std::string version;
    std::string address;
    // Plain http to another host than this machine is never requested; neither is an empty address.
    EXPECT_EQ(fetchUpdateInfo("http://example.invalid/version/velmora.xml", "velmora", version, address),
              fetchNoConnection);
    EXPECT_EQ(fetchUpdateInfo("", "velmora", version, address), fetchNoConnection);
    EXPECT_EQ(server.requestCount(), 0);
}

TEST(UpdateCheckTask, ReportsStatusAndAddressOfTheFetchedVersion)
{
    struct Case
    {
        const char* fetched;
        const char* address;
        int status;
        bool hasAddress;
    };
    // Everything is compared with the installed 1.0.0. "2.x.0" reads as 2.0.0 and is newer, while
    // "1.1" is no version and counts as no update. White space around an address is trimmed, and a
    // refused address gives status 2 even when the version is newer.
    const Case cases[] = {
        {"1.0.1", "https://127.0.0.1/download", 1, true},
        {"1.0.0", "https://127.0.0.1/download", 0, true},
        {"0.9.9", "https://127.0.0.1/download", 0, true},
        {"1.1", "https://127.0.0.1/download", 0, true},
        {"2.x.0", "  https://127.0.0.1/download\n", 1, true},
        // An address the user must not be sent to turns the answer into a failed check.
        {"1.0.1", "http://127.0.0.1/download", 2, false},
        {"1.0.1", "https://elsewhere.test/download", 2, false},
    };
    for (const auto& c : cases)
    {
        LoopbackHttpServer server({200, versionFile(c.fetched, c.address), false, false});
        RecordingDelegate delegate;
        UpdateCheckTask task{server.url(), "velmora", "1.0.0", &delegate};
        // Runs on the calling thread, so the report is complete when it returns and no wait is
        // needed.
        task.run();
        EXPECT_EQ(delegate.calls, 1) << c.fetched << " " << c.address;
        EXPECT_EQ(delegate.status, c.status) << c.fetched << " " << c.address;
        EXPECT_EQ(delegate.address.has_value(), c.hasAddress) << c.fetched << " " << c.address;
        // The optional is read just when the case expects a value, since dereferencing an empty
        // one is undefined.
        if (c.hasAddress)
        {
            EXPECT_EQ(*delegate.address, "https://127.0.0.1/download");
        }
    }
}

TEST(UpdateCheckTask, NoServerIsAFailedCheck)
{
    int unusedPort = 0;
    {
        // The server lives just long enough to supply a port number; after this block nothing
        // listens there and the connection fails.
        LoopbackHttpServer server({});
        unusedPort = server.port();
    }
    RecordingDelegate delegate;
    UpdateCheckTask task{"http://127.0.0.1:" + std::to_string(unusedPort) + "/version/velmora.xml", "velmora", "1.0.0",
                         &delegate};
    task.run();
    EXPECT_EQ(delegate.status, 2);
    EXPECT_FALSE(delegate.address.has_value());
}

TEST(UpdateCheckThread, ReportsOnItsOwnThread)
{
    LoopbackHttpServer server({200, versionFile("1.0.1", "https://127.0.0.1/download"), false, false});
    // Declared before the thread object and therefore destroyed after it, so the pointer given to
    // the check stays valid for as long as the thread can use it.
    RecordingDelegate delegate;
    auto thread = startUpdateCheckThread(server.url(), "velmora", "1.0.0", &delegate);
    ASSERT_TRUE(delegate.waitForReport());
    // Joining first makes isFinished() certain and lets the status be read without the lock.
    thread->join();
    EXPECT_TRUE(thread->isFinished());
    EXPECT_EQ(delegate.status, 1);
}

TEST(UpdateCheckThread, AbandonedCheckNeitherWaitsForTheNetworkNorReports)
{
    LoopbackHttpServer server({200, {}, true, false});
    RecordingDelegate delegate;
    auto thread = startUpdateCheckThread(server.url(), "velmora", "1.0.0", &delegate);
    // The check has to be inside its request before it is abandoned; dropping it earlier would not
    // test the stalled case.
    while (server.requestCount() == 0)
        std::this_thread::sleep_for(1ms);

    const auto start = std::chrono::steady_clock::now();
    // Destroying the thread object is what abandons the check, so the time measured here is that
    // of the destructor.
    thread.reset();
    // Far below the connection time-out of 5 s that a stalled request would otherwise take.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    // Gives a late report 300 ms to show up; false means that none came.
    EXPECT_FALSE(delegate.waitForReport(300ms));
    EXPECT_EQ(delegate.calls, 0);
}
} // namespace update_check_tests
