/*
 * Checks that the local address is the first word of what the hostname command prints, with
 * loopback as the answer when there is none.
 */
#include "nutils/system/NCommandRunner.h"
#include "nutils/system/NNetworkTools.h"

#include <gtest/gtest.h>

#include <memory>

using NUtils::NNetworkTools;

TEST(NNetworkTools, FirstAddressOfCommandOutput) {
    struct Case { const char* output; const char* address; };
    const Case cases[] = {
        {"192.168.1.20 10.0.0.5 \n", "192.168.1.20"},
        {"", "127.0.0.1"},
        {"\n", "127.0.0.1"},
        {"10.1.2.3\r\n", "10.1.2.3"},
        {" 10.1.2.3\n", "127.0.0.1"}, // a leading space leaves nothing before it
        {"172.16.0.9 fe80::1 \n", "172.16.0.9"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NNetworkTools::FirstAddress(c.output), c.address) << '"' << c.output << '"';
    }
}

TEST(NNetworkTools, AsksHostnameThroughTheRunner) {
    auto fake = std::make_shared<NUtils::NFakeCommandRunner>([](const std::vector<std::string>&) {
        return NUtils::NCommandResult{0, "192.168.10.7 10.8.0.1 \n"};
    });
    NUtils::NScopedCommandRunner scope(fake);
    EXPECT_EQ(NNetworkTools::GetLocalIPV4Address(), "192.168.10.7");
    ASSERT_EQ(fake->Calls().size(), 1u);
    // The program and its option are separate entries, as the runner takes an argument vector and
    // not a command line.
    EXPECT_EQ(fake->Calls()[0], (std::vector<std::string>{"hostname", "-I"}));
}

TEST(NNetworkTools, CommandThatCannotStartGivesLoopback) {
    auto fake = std::make_shared<NUtils::NFakeCommandRunner>([](const std::vector<std::string>&) {
        return NUtils::NCommandResult{-1, ""};
    });
    NUtils::NScopedCommandRunner scope(fake);
    EXPECT_EQ(NNetworkTools::GetLocalIPV4Address(), "127.0.0.1");
}
