/*
 * Checks that the real runner passes arguments untouched and reports how a program ended, and that
 * a scoped fake stands in for the shared instance only while its scope lives.
 */
#include "nutils/system/NCommandRunner.h"

#include <gtest/gtest.h>

using namespace NUtils;

TEST(NCommandRunner, RunsArgumentVectorWithoutShell)
{
    NSystemCommandRunner runner;
    // The argument reaches the program as one word: no shell expands it.
    auto r = runner.Run({"printf", "%s", "a b; echo $HOME `id`"});
    EXPECT_EQ(r.mExitCode, 0);
    EXPECT_EQ(r.mOutput, "a b; echo $HOME `id`");
}

TEST(NCommandRunner, ReportsExitStatusAndMissingProgram)
{
    NSystemCommandRunner runner;
    EXPECT_EQ(runner.Run({"false"}).mExitCode, 1);
    // A program that cannot be started and an empty argument vector both give -1, which keeps them
    // apart from a program that ran and failed with 1.
    EXPECT_EQ(runner.Run({"/nonexistent/program"}).mExitCode, -1);
    EXPECT_EQ(runner.Run({}).mExitCode, -1);
}

TEST(NCommandRunner, ScopedFakeRecordsAndRestores)
{
    auto fake = std::make_shared<NFakeCommandRunner>([](const std::vector<std::string>& argv) {
        NCommandResult r;
        r.mExitCode = argv[0] == "shutdown" ? 0 : 3;
        r.mOutput = "fake";
        return r;
    });
    // The address is kept, not a copy, to show afterwards that the very same runner is back.
    NCommandRunner* before = &NCommandRunner::Instance();
    {
        NScopedCommandRunner scope(fake);
        auto r = NCommandRunner::Instance().Run({"shutdown", "-h", "now"});
        EXPECT_TRUE(r.Succeeded());
        EXPECT_EQ(r.mOutput, "fake");
        EXPECT_EQ(NCommandRunner::Instance().Run({"reboot"}).mExitCode, 3);
    }
    ASSERT_EQ(fake->Calls().size(), 2u);
    EXPECT_EQ(fake->Calls()[0], (std::vector<std::string>{"shutdown", "-h", "now"}));
    EXPECT_EQ(&NCommandRunner::Instance(), before);
}
