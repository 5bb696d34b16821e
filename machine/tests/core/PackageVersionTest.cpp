// The I/O daemon's version: read from the package tool's captured listings,
// compared by Debian's rules; and the four-number version form.
#include "CoreTestSupport.h"

#include "machine/core/NMachine.h"
#include "machine/core/NPackageVersion.h"
#include "nutils/system/NCommandRunner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using NUtils::NCommandResult;
using NUtils::NFakeCommandRunner;
using NUtils::NScopedCommandRunner;

namespace {

using CoreTest::Captured;

TEST(PackageVersion, FourNumberForm)
{
    struct Case {
        const char* text;
        int numbers[4];
    };
    const Case cases[] = {{"1.4.0-0", {1, 4, 0, 0}},      {"1.6.0~alpha.56", {1, 6, 0, 56}},
                          {"2", {2, 0, 0, 0}},            {"1.3.", {1, 3, 0, 0}},
                          {"v1.x2.3.4.5", {1, 2, 3, 4}},  {"", {0, 0, 0, 0}}};
    for (const Case& c : cases) {
        AppPackageVersionInfo version(c.text);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(version.Get(i), c.numbers[i]) << c.text << " #" << i;
    }
    // Compared as numbers, not as text: 10 is above 9, though "1.10" sorts before "1.9" as a
    // string.
    EXPECT_TRUE(AppPackageVersionInfo("1.10").IsNewerThan(AppPackageVersionInfo("1.9")));
    EXPECT_TRUE(AppPackageVersionInfo("2").IsNewerThan(AppPackageVersionInfo("1.9.9.9")));
    EXPECT_TRUE(AppPackageVersionInfo("1.3").IsSame(AppPackageVersionInfo("1.3.0")));
    // Newer is strict: two equal versions are not newer than each other.
    EXPECT_FALSE(AppPackageVersionInfo("1.3").IsNewerThan(AppPackageVersionInfo("1.3.0")));
}

TEST(PackageVersion, DebianOrder)
{
    struct Case {
        const char* a;
        const char* b;
        int sign;
    };
    // Unlike the four-number form, "1.3.0" is above "1.3" here. A tilde sorts before even the end
    // of the text, so "1.3~rc1" comes before "1.3" and "1.3~~" before "1.3~". Letters sort before
    // other signs ("1.3a" below "1.3+"), leading zeros don't count, and an epoch outweighs all
    // that follows it: "1:0.1" beats "2.0".
    const Case cases[] = {
        {"1.3", "1.3", 0},          {"1.3.0", "1.3", 1},      {"1.10", "1.9", 1},
        {"1.3~rc1", "1.3", -1},     {"1.3-1", "1.3", 1},      {"1.3~~", "1.3~", -1},
        {"1.3a", "1.3", 1},         {"1.3a", "1.3+", -1},     {"1:0.1", "2.0", 1},
        {"1.03", "1.3", 0},         {"1.2.9", "1.3", -1},     {"1.6.0~alpha.56", "1.6.0", -1},
        {"1.3.0-1", "1.3", 1},      {"2", "1.9.9.9", 1},
    };
    for (const Case& c : cases) {
        const int got = NPackageVersion::CompareDebian(c.a, c.b);
        // Just the sign of the result is compared, so its size is free.
        EXPECT_EQ((got > 0) - (got < 0), c.sign) << c.a << " vs " << c.b;
        // Swapping the arguments must flip the sign, and equal versions must stay at 0.
        const int back = NPackageVersion::CompareDebian(c.b, c.a);
        EXPECT_EQ((back > 0) - (back < 0), -c.sign) << c.b << " vs " << c.a;
    }
}

TEST(PackageVersion, InstalledVersionFromTheListing)
{
    EXPECT_EQ(NPackageVersion::InstalledVersionIn(Captured("installed_1.3.0-1.txt")), "1.3.0-1");
    EXPECT_EQ(NPackageVersion::InstalledVersionIn(Captured("installed_1.3_no_line_end.txt")), "1.3");
    EXPECT_EQ(NPackageVersion::InstalledVersionIn(Captured("not_installed.txt")), std::nullopt);
    EXPECT_EQ(NPackageVersion::InstalledVersionIn(""), std::nullopt);
    // A line marked installed gives a value even without a usable version, unlike the nullopt of a
    // package that is not installed.
    EXPECT_EQ(NPackageVersion::InstalledVersionIn("x installed"), "");
    // A version has to start with a digit, and blanks, semicolons and slashes are refused. "-o"
    // would otherwise reach dpkg looking like an option.
    for (const char* bad : {"", "-o", "1.3 ;rm", "a1.3", "1.3/../x"})
        EXPECT_FALSE(NPackageVersion::IsDebianVersion(bad)) << bad;
    EXPECT_TRUE(NPackageVersion::IsDebianVersion("1:1.6.0~alpha.56+b1-2"));
}

// The package tool answers from a captured listing; dpkg is not there, so
// the comparison is worked out in-process.
struct DaemonCheck {
    // An exit code of -1 stands for a program that could not be started. With the default dpkgExit
    // the daemon check therefore falls back on its own comparison.
    explicit DaemonCheck(const std::string& listing, int aptExit = 0, int dpkgExit = -1)
        : runner(std::make_shared<NFakeCommandRunner>([=](const std::vector<std::string>& argv) {
              NCommandResult result;
              if (argv.at(0) == "apt") {
                  result.mExitCode = aptExit;
                  result.mOutput = listing;
              } else {
                  result.mExitCode = dpkgExit;
              }
              return result;
          })),
          scoped(runner)
    {
    }
    // Declared before scoped, which is built from it. Tests read the recorded calls through it.
    std::shared_ptr<NFakeCommandRunner> runner;
    NScopedCommandRunner scoped;
};

TEST(PackageVersion, DaemonVersionDecidesTheDrillFunctions)
{
    struct Case {
        const char* listing;
        bool separate;
    };
    const Case cases[] = {{"installed_1.3.0-1.txt", true},        {"installed_1.3_no_line_end.txt", true},
                          {"installed_1.2.9.txt", false},         {"installed_1.3_rc1.txt", false},
                          {"not_installed.txt", false},           {"installed_bad_version.txt", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.listing);
        // Built anew for each case, so the recorded calls start empty.
        DaemonCheck check(Captured(c.listing));
        EXPECT_EQ(NMachine::CheckDaemonVersion(), c.separate);
        const auto calls = check.runner->Calls();
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls[0], (std::vector<std::string>{"apt", "list", "-a", "morvane-plc"}));
        if (std::string(c.listing) == "installed_1.3.0-1.txt") {
            // dpkg is asked first even though it fails here; the in-process comparison then finds
            // 1.3.0-1 at least 1.3.
            EXPECT_EQ(calls.at(1), (std::vector<std::string>{"dpkg", "--compare-versions", "1.3.0-1", "ge", "1.3"}));
        }
        if (std::string(c.listing) == "installed_bad_version.txt" || std::string(c.listing) == "not_installed.txt") {
            EXPECT_EQ(calls.size(), 1u); // nothing handed to dpkg
        }
    }
}

TEST(PackageVersion, DpkgsAnswerCountsAndAMissingPackageToolGivesCombined)
{
    {
        // The in-process order would put 1.3.0-1 above 1.3, so false can only come from dpkg's
        // exit code. The next block turns this round with 1.2.9.
        DaemonCheck check(Captured("installed_1.3.0-1.txt"), 0, 1); // dpkg says: not at least
        EXPECT_FALSE(NMachine::CheckDaemonVersion());
    }
    {
        DaemonCheck check(Captured("installed_1.2.9.txt"), 0, 0); // dpkg says: at least
        EXPECT_TRUE(NMachine::CheckDaemonVersion());
    }
    {
        DaemonCheck check("", -1); // apt cannot be started
        EXPECT_FALSE(NMachine::CheckDaemonVersion());
    }
    {
        // Output cut at a byte 0xFF.
        DaemonCheck check(std::string("Listing...\n\xFF") + "morvane-plc/now 1.4 amd64 [installed]\n");
        // 1.4 would be enough for separate functions, but its line stands after the 0xFF byte and
        // is not read, so the daemon counts as not installed.
        EXPECT_FALSE(NMachine::CheckDaemonVersion());
    }
}

} // namespace
