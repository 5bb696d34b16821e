#pragma once
// Shared helpers of the test binaries: waiting for a condition, and the ports
// of the private test brokers that ./test.sh starts.
//
// ./test.sh exports ARVEX_TEST_BROKERS=required with the broker ports: a test
// that needs a broker then fails when its port is missing, instead of
// skipping silently. Run by hand without the variable, such tests skip.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace ArvexTest {

// Polls the condition until it holds or the time-out passes (monotonic clock).
inline bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
                      std::chrono::milliseconds poll = std::chrono::milliseconds(5))
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(poll);
    }
    return true;
}

inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000)
{
    return WaitUntil(condition, std::chrono::milliseconds(timeoutMs));
}

// The port in the environment variable, or nothing when it is unset or not a port.
inline std::optional<int> BrokerPortFromEnv(const char* name)
{
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') {
        return std::nullopt;
    }
    char* end = nullptr;
    const long port = std::strtol(text, &end, 10);
    if (*end != '\0' || port <= 0 || port > 65535) {
        return std::nullopt;
    }
    return static_cast<int>(port);
}

// True when the test script promised the brokers (ARVEX_TEST_BROKERS=required).
inline bool BrokersRequired()
{
    const char* text = std::getenv("ARVEX_TEST_BROKERS");
    return text != nullptr && std::string(text) == "required";
}

} // namespace ArvexTest

// Declares `const int portVar` from the environment variable; without it the
// test fails when the brokers were promised, and is skipped otherwise.
#define ARVEX_REQUIRE_BROKER(portVar, envName)                                                          \
    const std::optional<int> portVar##Opt = ::ArvexTest::BrokerPortFromEnv(envName);                   \
    if (!portVar##Opt) {                                                                                \
        if (::ArvexTest::BrokersRequired()) {                                                           \
            FAIL() << envName << " is not set, but the test script should have started that broker";   \
        }                                                                                               \
        GTEST_SKIP() << envName << " is not set";                                                       \
    }                                                                                                   \
    const int portVar = *portVar##Opt
