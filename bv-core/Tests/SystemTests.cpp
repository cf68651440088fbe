/*
 * Checks the helpers that ask the system for memory, processor, clock and displays, and those that
 * open web addresses and run work on the message thread. Where it can, a test compares a helper
 * with a second source, such as the framework, the kernel's processor list or the C clock. The
 * browser launcher, the PATH variable, the dispatch mode and the message manager are shared by the
 * whole process, so the tests that change them put them back or remove them at the end.
 */
#include "FilesTestSupport.h"

#include "bv/core/system/Browser.h"
#include "bv/core/system/MessageThread.h"
#include "bv/core/system/SystemInfo.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace juce
{
// The framework's own step of its message loop; the tests run no loop of their own.
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

using namespace bv::core::system;
using bv::core::ui::Point2D;
using bv::core::ui::Rect2D;

namespace
{
// Gives the trimmed text after the first colon of the first line that starts with the field, so
// "vendor_id : Abc" yields "Abc". The result is empty when the file cannot be opened or no line
// matches. The match is by prefix, so "model" would also find "model name".
std::string cpuInfoField(const std::string& field)
{
    std::ifstream cpuInfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuInfo, line))
        if (line.rfind(field, 0) == 0 && line.find(':') != std::string::npos)
            return juce::String(line.substr(line.find(':') + 1)).trim().toStdString();
    return {};
}

// Restores the default launcher whatever a test does.
struct LauncherGuard
{
    // A destructor also runs when a failed ASSERT leaves the test early. Without it the launcher
    // could keep a reference to a local vector that no longer exists.
    ~LauncherGuard() { setBrowserLauncher({}); }
};
} // namespace

TEST(SystemInfo, TotalMemoryInGigabytes)
{
    // The conversion adds one mebibyte before dividing: 16384 + 1 = 16385, and 16385 / 1024 is
    // exactly 16.0009765625. Zero bytes therefore give 1 / 1024.
    EXPECT_EQ(totalMemoryGBFromBytes(std::uint64_t(16) << 30), 16.0009765625);
    EXPECT_EQ(totalMemoryGBFromBytes(0), 1.0 / 1024.0);
    const double frameworkMebibytes = juce::SystemStats::getMemorySizeInMegabytes();
    // Undoes the division and the added mebibyte; the tolerance of 2 absorbs rounding in the two
    // readings.
    EXPECT_NEAR(getTotalMemoryGB() * 1024.0 - 1.0, frameworkMebibytes, 2.0);
}

TEST(SystemInfo, CpuDescriptionIsVendorSpaceBrand)
{
    const auto description = getCpuDescription();
#if defined(__x86_64__) || defined(__i386__)
    // The vendor is the same wherever it is read; the brand text of a virtual machine may differ
    // between the processor's own answer and the kernel's, so only its form is checked.
    const auto vendor = cpuInfoField("vendor_id");
    if (vendor.empty())
        GTEST_SKIP() << "no /proc/cpuinfo";
    // ASSERT, not EXPECT: with a description shorter than the vendor and its space, the next
    // substr would throw.
    ASSERT_EQ(description.substr(0, vendor.size() + 1), vendor + " ");
    const auto brand = description.substr(vendor.size() + 1);
    EXPECT_EQ(brand, juce::String(brand).trim().toStdString());
    // A std::string can carry a NUL inside, which would cut the text short for code that reads it
    // as a C string.
    EXPECT_EQ(brand.find('\0'), std::string::npos);
#else
    EXPECT_FALSE(description.empty());
#endif
    EXPECT_GE(getNumLogicalCpus(), 1);
}

TEST(SystemInfo, OperatingSystemNames)
{
    struct Case
    {
        // An int rather than the framework's enum, so that 12345, which names no system, can be
        // passed as well.
        int type;
        const char* name;
    };
    const Case cases[] = {
        {juce::SystemStats::Win2000, "Windows 2000"},   {juce::SystemStats::WinXP, "Windows XP"},
        {juce::SystemStats::WinVista, "Windows Vista"}, {juce::SystemStats::Windows7, "Windows 7"},
        {juce::SystemStats::Windows8_0, "Windows 8.0"}, {juce::SystemStats::Windows8_1, "Windows 8.1"},
        {juce::SystemStats::Windows10, "Windows 10"},   {juce::SystemStats::Linux, "Linux"},
        {juce::SystemStats::Windows11, "Unknown OS"},   {juce::SystemStats::MacOSX_10_15, "Unknown OS"},
        {juce::SystemStats::UnknownOS, "Unknown OS"},   {12345, "Unknown OS"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(operatingSystemNameFor(c.type), c.name) << c.type;
    // This expectation ties the test to a Linux host.
    EXPECT_EQ(getOperatingSystemName(), "Linux");
}

TEST(SystemInfo, CurrentTimeInMilliseconds)
{
    // std::time drops the fraction of the second, so this is at most the current time but may lag
    // by up to 999 ms. The upper bound of 2000 ms leaves about a second for the call itself.
    const auto before = static_cast<std::int64_t>(std::time(nullptr)) * 1000;
    const auto now = currentTimeMillis();
    EXPECT_GE(now, before);
    EXPECT_LT(now, before + 2000);
}

TEST(SystemInfo, DisplayContainingAPoint)
{
    // Each entry holds the whole area, the usable area and the main flag. The usable areas are
    // smaller, so returning the whole area would be noticed, and the main display is second, so
    // falling back to the first entry would be noticed too.
    const std::vector<detail::DisplayArea> displays = {
        {Rect2D(0, 0, 1920, 1080), Rect2D(0, 0, 1920, 1040), false},
        {Rect2D(1920, 0, 1280, 1024), Rect2D(1920, 30, 1280, 994), true},
    };
    EXPECT_EQ(detail::userAreaContaining(displays, Point2D(100.7, 50.2)), Rect2D(0, 0, 1920, 1040));
    // 1919.9 truncates to 1919, still on the first display; 1920 is the second's first column.
    EXPECT_EQ(detail::userAreaContaining(displays, Point2D(1919.9, 10)), Rect2D(0, 0, 1920, 1040));
    EXPECT_EQ(detail::userAreaContaining(displays, Point2D(1920, 10)), Rect2D(1920, 30, 1280, 994));
    // Off every display, or no usable point at all: the main display.
    EXPECT_EQ(detail::userAreaContaining(displays, Point2D(-5000, 0)), Rect2D(1920, 30, 1280, 994));
    // Neither NaN nor 1e300 has an int value to truncate to, so both take the fallback.
    EXPECT_EQ(detail::userAreaContaining(displays, Point2D(std::nan(""), 0)), Rect2D(1920, 30, 1280, 994));
    EXPECT_EQ(detail::userAreaContaining(displays, Point2D(1e300, 0)), Rect2D(1920, 30, 1280, 994));
    EXPECT_EQ(detail::mainUserArea({}), Rect2D());
    EXPECT_EQ(detail::userAreaContaining({}, Point2D(1, 1)), Rect2D());
}

TEST(Browser, AcceptsOnlyWellFormedWebAddresses)
{
    const char* accepted[] = {
        "https://www.brevant.com/",
        "http://brevant.com",
        "HTTPS://BREVANT.COM/velmora/manual-1.0.0.pdf",
        "https://www.brevant.com/support/request?info=T1M6IExpbnV4Ck+/w==&subject=",
        "https://user@brevant.com:8443/a%20b#top",
        "https://[::1]:8080/x",
    };
    for (const auto* address : accepted)
        EXPECT_TRUE(isWebAddress(address)) << address;

    // The groups are wrong or absent schemes, absent hosts, characters outside the accepted set
    // and broken percent escapes. The elements are std::string because one holds a NUL: its length
    // of 21 keeps the NUL after 20 ordinary characters, where a C string would end before it.
    const std::string refused[] = {
        "",
        "brevant.com",
        "file:///etc/passwd",
        "/home/user/manual.pdf",
        "javascript:alert(1)",
        "ftp://brevant.com/",
        "https://",
        "https:///path",
        "https://:80/",
        "https://user@/",
        "https://[]/",
        "https://brevant.com/a b",
        "https://brevant.com/\nsecond line",
        "https://brevant.com/\x7f",
        std::string("https://brevant.com/\0x", 21),
        "https://brevant.com/\xC3\xB1",
        "https://brevant.com/%zz",
        "https://brevant.com/%4",
        "https://brevant.com/$(reboot)",
        "https://brevant.com/';reboot;'",
        "https://brevant.com/`reboot`",
        "-https://brevant.com/",
    };
    for (const auto& text : refused)
        EXPECT_FALSE(isWebAddress(text)) << text;
}

TEST(Browser, RefusedTextNeverReachesTheLauncher)
{
    LauncherGuard guard;
    std::vector<std::string> launched;
    setBrowserLauncher(
        [&launched](const std::string& address)
        {
            launched.push_back(address);
            return true;
        });
    EXPECT_FALSE(openUrlInBrowser("file:///etc/passwd"));
    EXPECT_FALSE(openUrlInBrowser("rm -rf ~"));
    EXPECT_FALSE(openUrlInBrowser("https://brevant.com/ --new-window"));
    EXPECT_TRUE(launched.empty());

    EXPECT_TRUE(openUrlInBrowser("https://www.brevant.com/velmora?x=1&y=2"));
    EXPECT_EQ(launched, (std::vector<std::string>{"https://www.brevant.com/velmora?x=1&y=2"}));

    // A valid address still gives false when the launcher itself reports failure.
    setBrowserLauncher([](const std::string&) { return false; });
    EXPECT_FALSE(openUrlInBrowser("https://www.brevant.com/"));
}

TEST(Browser, XdgOpenGetsTheAddressAsItsOneArgumentWithoutAShell)
{
    bv::core::testing::TemporaryFolder folder;
    const auto record = folder / "arguments";
    const auto script = folder / "xdg-open";
    bv::core::testing::writeWholeFile(script, "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$1\" > '" + record + ".part'\nmv '" +
                                                  record + ".part' '" + record + "'\n");
    ASSERT_EQ(::chmod(script.c_str(), 0755), 0);

    const char* previousPath = std::getenv("PATH");
    // Copied before setenv, which may invalidate the pointer that getenv returned.
    const std::string savedPath = previousPath != nullptr ? previousPath : "";
    ::setenv("PATH", (folder.path() + ":/usr/bin:/bin").c_str(), 1);
    // Straight to the launcher: even text a shell would act on arrives untouched.
    const std::string address = "https://x/?a=1&b=$(touch " + folder.path() + "/pwned);c";
    const bool started = launchWithXdgOpen(address);
    ::setenv("PATH", savedPath.c_str(), 1);
    // Checked after PATH is restored, since a failed ASSERT would leave the test with the changed
    // PATH.
    ASSERT_TRUE(started);

    std::string recorded;
    // The script runs in its own process and may finish after the launch call returns, so its
    // record is awaited for up to 500 * 10 ms = 5 seconds.
    for (int attempt = 0; attempt < 500 && recorded.empty(); ++attempt)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        recorded = bv::core::testing::readWholeFile(record);
    }
    EXPECT_EQ(recorded, "1\n" + address + "\n");
    // The file would exist if a shell had carried out the $(touch ...) part of the address.
    EXPECT_FALSE(std::filesystem::exists(folder / "pwned"));
}

TEST(MessageThread, RunsAtOnceOnTheMessageThreadAndPostsFromOthers)
{
    EXPECT_THROW(callOnMessageThread({}), std::bad_function_call);

    // Creating the manager here makes this thread the message thread, so the next call runs its
    // function before returning.
    juce::MessageManager::getInstance();
    int calls = 0;
    callOnMessageThread([&calls] { ++calls; });
    EXPECT_EQ(calls, 1);

    std::atomic<int> posted{0};
    std::thread other([&posted] { callOnMessageThread([&posted] { ++posted; }); });
    other.join();
    // The other thread has ended, yet its function is still queued because nothing has dispatched
    // messages so far.
    EXPECT_EQ(posted.load(), 0);
    // With true the call returns false on an empty queue instead of waiting, so the loop drains
    // the queue and ends.
    while (juce::dispatchNextMessageOnSystemQueue(true))
    {
    }
    EXPECT_EQ(posted.load(), 1);

    // Mode 2 runs the function directly on the calling thread. No message is dispatched after this
    // point, so a count of 2 proves it.
    messageThreadDispatchMode() = 2;
    std::thread immediate([&posted] { callOnMessageThread([&posted] { ++posted; }); });
    immediate.join();
    messageThreadDispatchMode() = 0;
    EXPECT_EQ(posted.load(), 2);
    juce::MessageManager::deleteInstance();
}
