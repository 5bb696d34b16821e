#pragma once
// A fresh binding world per test: an inbound broker on a hand-moved tick
// with its thread running, an outbound broker that records what it would
// send (its passes run by the test), and a user management with fast hashes
// in a temporary setup folder. Widgets made in a test go before it.

#include "machine/users/NUserManagement.h"
#include "nutils/setup/NSetupSystem.h"
#include "nutils/testing/TempFolder.h"
#include "nutils/testing/TestSupport.h"
#include "ui/binding/broker/HmiToParamBroker.h"
#include "ui/binding/broker/ParamToHmiBroker.h"
#include "ui/binding/widgets/NUxBinding.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

using Sent = std::vector<std::pair<std::string, std::string>>;

// Refused HMI writes are told to the link while this lives.
class RefusalsToldTo {
public:
    explicit RefusalsToldTo(NHmiCycleLink* link) : mLink(link) { NUxBinding::ReportRefusalsTo(link); }
    ~RefusalsToldTo() { NUxBinding::StopReportingTo(mLink); }
    RefusalsToldTo(const RefusalsToldTo&) = delete;
    RefusalsToldTo& operator=(const RefusalsToldTo&) = delete;

private:
    NHmiCycleLink* mLink;
};

class BindingFixture : public testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(folder.Path() / "setup");
        NSetupSystem::SetPath(folder / "setup/");
        NUserManagement::Options options;
        options.hashCost = 1;
        options.runLogoutThread = false;
        NUserManagement::ReplaceInstance(std::make_unique<NUserManagement>(options));

        HmiToParamBroker::ReplaceInstance(std::make_unique<HmiToParamBroker>([this] { return tick.load(); }, 1000));
        ParamToHmiBroker::ReplaceInstance(std::make_unique<ParamToHmiBroker>());
        Out()->SetSender([this](const std::string& address, const std::string& value) {
            std::lock_guard<std::mutex> lock(sentMutex);
            sent.emplace_back(address, value);
        });
    }

    void TearDown() override
    {
        HmiToParamBroker::ReplaceInstance(nullptr);
        ParamToHmiBroker::ReplaceInstance(nullptr);
        NUserManagement::ReplaceInstance(nullptr);
    }

    static HmiToParamBroker* In() { return HmiToParamBroker::GetInstance(); }
    static ParamToHmiBroker* Out() { return ParamToHmiBroker::GetInstance(); }
    static NUserManagement* Users() { return NUserManagement::GetInstance(); }

    void StartInbound() { In()->Resume(); }

    // A write from the HMI, well apart from the previous one, applied before
    // it returns (the inbound thread runs).
    void Write(const std::string& address, const std::string& value)
    {
        tick += 1000;
        In()->PublishEvent(address, value);
        ASSERT_TRUE(ArvexTest::WaitUntil([] { return In()->IsIdle(); }, 5000)) << address;
    }

    // What the outbound broker sends from now on, in order, and forgets it.
    Sent Drain()
    {
        while (!Out()->GetEventQueue().empty())
            Out()->Pass();
        std::lock_guard<std::mutex> lock(sentMutex);
        return std::exchange(sent, {});
    }

    TempFolder folder;
    std::atomic<uint64_t> tick{1000000};
    std::mutex sentMutex;
    Sent sent;
};
