// The whole application in simulation against a private message broker, with
// the Python stand-in of the HMI server on the other side: the first
// publications, the page "connectionlost", the heartbeat and its pulses, a
// value written on the HMI reaching the application, and the loop mode.
// The queues of the service "ux" have fixed names, so these tests run alone
// (see app/CMakeLists.txt).
#include "AppTestSupport.h"

#include "app/system/SystemKv4.h"
#include "cycle/engine/NCycleMessage.h"
#include "cycle/engine/NEdgerCycle.h"
#include "machine/core/NMachine.h"
#include "machine/counters/NCounters.h"
#include "machine/prefs/NPreferences.h"
#include "machine/users/NUserManagement.h"
#include "nutils/setup/NDynamicSetupFile.h"
#include "nutils/setup/NSetupSystem.h"
#include "nutils/system/NApplicationExit.h"
#include "nutils/system/NCommandRunner.h"
#include "nutils/testing/TestSupport.h"
#include "ui/binding/broker/HmiToParamBroker.h"
#include "ui/binding/broker/ParamToHmiBroker.h"
#include "ui/pages/common/NHmiCycleLink.h"

#include <gtest/gtest.h>

#include <future>
#include <sstream>
#include <thread>

namespace {

const std::string kQueues = "quintrel.services.ux.";

// The stand-in, run to its end; its JSON lines.
std::vector<std::string> Peer(int port, std::vector<std::string> args)
{
    args.insert(args.begin(), {"/usr/bin/python3", ARVEX_SOURCE_DIR "/hmi/connector/tests/hmi_peer.py"});
    args.insert(args.end(), {"--port", std::to_string(port), "--gen-py", ARVEX_HMI_GEN_PY});
    const NUtils::NCommandResult r = NUtils::NSystemCommandRunner().Run(args);
    std::vector<std::string> lines;
    std::istringstream in(r.mOutput);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line.front() == '{')
            lines.push_back(line);
    return lines;
}

std::string Field(const std::string& line, const std::string& key)
{
    for (const std::string quote : {"\"", ""}) {
        const std::string k = "\"" + key + "\": " + quote;
        const size_t at = line.find(k);
        if (at == std::string::npos)
            continue;
        const size_t start = at + k.size();
        return line.substr(start, line.find_first_of(quote.empty() ? ",}" : "\"", start) - start);
    }
    return "(none)";
}

class AppAssembly : public ::testing::Test {
protected:
    void SetUp() override
    {
        ARVEX_REQUIRE_BROKER(amqpPort, "ARVEX_TEST_AMQP_PORT");
        port = amqpPort;
        std::vector<std::string> purge{"purge"};
        for (const char* queue : {"publishPage", "publishString", "setValue", "newHeartbeat", "pulseHeartbeat",
                                  "dataChanged"})
            purge.insert(purge.end(), {"--queue", kQueues + queue});
        Peer(port, purge);

        NUserManagement::Options users;
        users.hashCost = 1;
        users.runLogoutThread = false;
        NUserManagement::ReplaceInstance(std::make_unique<NUserManagement>(users));
        HmiToParamBroker::ReplaceInstance(std::make_unique<HmiToParamBroker>());
        ParamToHmiBroker::ReplaceInstance(std::make_unique<ParamToHmiBroker>());
        options.makeStateMaker = [this] { return maker; };
        options.hmiSettings.brokerUrl = "amqp://guest:guest@127.0.0.1:" + std::to_string(port) + "/";
        options.loopPeriodMs = 20;
        options.heartbeatEvery = 5;
        options.keepRunning = [this](const SystemKv4& system) {
            std::lock_guard<std::mutex> lock(seenMutex);
            if (NHmiCycleLink* link = system.GetCycleLink())
                currentPage = link->GetCurrentPage();
            NPreferences* preferences = system.GetMachine()->GetPreferences();
            simulateProbing = preferences->SimulateProbing.GetValue();
            cycleLoop = preferences->CycleLoop.GetValue();
            ulMode = system.GetCycle()->GetEdgerStatus()->ulMode.load();
            ++passes;
            return !stop.load();
        };
    }
    void TearDown() override
    {
        Stop();
        HmiToParamBroker::ReplaceInstance(nullptr);
        ParamToHmiBroker::ReplaceInstance(nullptr);
        NUserManagement::ReplaceInstance(nullptr);
    }

    void Start(std::vector<std::string> words)
    {
        args = std::move(words);
        for (auto& word : args)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        runner = std::thread([this] {
            int argc = static_cast<int>(args.size());
            SystemKv4 system(argc, argv.data(), options);
            exitCode = system.GetExitCode();
            pageIds = system.GetPageIds();
            // The main loop has returned; the system is not torn down yet.
            if (afterMainLoop)
                afterMainLoop();
        });
    }
    void Stop()
    {
        stop = true;
        if (runner.joinable())
            runner.join();
    }
    std::vector<std::string> Consume(const std::string& queue, int count, const char* type)
    {
        return Peer(port, {"consume", "--queue", kQueues + queue, "--count", std::to_string(count), "--decode", type,
                           "--timeout", "60"});
    }
    std::string Seen(const std::string& what)
    {
        std::lock_guard<std::mutex> lock(seenMutex);
        return what == "page" ? currentPage : "";
    }

    int port = 0;
    AppTest::MachineFolder folder;
    std::shared_ptr<AppTest::IdleStateMaker> maker = std::make_shared<AppTest::IdleStateMaker>();
    SystemKv4Options options;
    std::vector<std::string> args;
    std::vector<char*> argv;
    std::thread runner;
    std::atomic<bool> stop{false};
    std::atomic<int> exitCode{-1};
    std::vector<std::string> pageIds;
    std::function<void()> afterMainLoop;
    std::mutex seenMutex;
    std::string currentPage;
    std::atomic<bool> simulateProbing{false}, cycleLoop{false}, ulMode{false};
    std::atomic<int> passes{0};
};

TEST_F(AppAssembly, PublishesThePagesAndPulsesTheHeartbeatUntilStopped)
{
    Start({"arvex-app"});
    // The stand-in reads the four queues at once.
    // Two system strings, then the pages' start-up strings in their fixed order.
    const std::vector<std::string> startStrings = {
        "amqp://system_CurrentPage_Value", "amqp://system_Command_Value", "amqp://page_cyclemessage_",
        "amqp://pagetool_calibrate_Command_Value", "amqp://pagebackuprestore_",
        "amqp://pagemateriallibrary_Command_Value", "amqp://page_toollibrary_", "amqp://pagecleaning_Command_Value",
        "amqp://", "amqp://page_cycle_preferences", "amqp://page_production_Command_Value"};
    // Every page the application has, in the publication order, then
    // "connectionlost", then the process-settings pages and the process page.
    const std::vector<std::string> pageOrder = {
        "home",       "diagnostic", "cyclemessage",    "maintenance",     "pid",
        "counters",   "backup",     "calibration",     "cleaning",        "logs",
        "preferences", "cyclepreferences", "toolmaterialprocess", "tool", "toollibrary",
        "material",   "materiallibrary", "production", "exit",            "birdview",
        "support",    "update",     "connectionlost"};
    auto stringsRead = std::async(std::launch::async,
                                  [&] { return Consume("publishString", static_cast<int>(startStrings.size()), "UxString"); });
    auto pagesRead =
        std::async(std::launch::async, [&] { return Consume("publishPage", static_cast<int>(pageOrder.size()), "UxPage"); });
    auto registeredRead = std::async(std::launch::async, [&] { return Consume("newHeartbeat", 1, "UxHeartbeat"); });
    auto pulsesRead = std::async(std::launch::async, [&] { return Consume("pulseHeartbeat", 2, "UxHeartbeat"); });

    const auto strings = stringsRead.get();
    ASSERT_EQ(strings.size(), startStrings.size());
    for (size_t i = 0; i < strings.size(); ++i)
        EXPECT_EQ(Field(strings[i], "d_value_URI").rfind(startStrings[i], 0), 0u) << i << ": " << strings[i];
    EXPECT_EQ(Field(strings[0], "d_value"), "cyclemessage");
    EXPECT_EQ(Field(strings[1], "d_value"), "");

    const auto pages = pagesRead.get();
    ASSERT_EQ(pages.size(), pageOrder.size());
    for (size_t i = 0; i < pages.size(); ++i)
        EXPECT_EQ(Field(pages[i], "d_id"), pageOrder[i]) << i;
    EXPECT_NE(pages.back().find("No/Lost Connection to main application"), std::string::npos) << pages.back();

    const auto registered = registeredRead.get();
    ASSERT_EQ(registered.size(), 1u);
    EXPECT_EQ(Field(registered[0], "d_appId"), "Arvex");
    EXPECT_EQ(Field(registered[0], "d_value"), "0");
    const auto pulses = pulsesRead.get();
    ASSERT_EQ(pulses.size(), 2u);
    EXPECT_EQ(Field(pulses[0], "d_value"), "1");
    EXPECT_EQ(Field(pulses[1], "d_value"), "2");

    // The cycle runs, and what the HMI writes reaches the application.
    EXPECT_TRUE(ArvexTest::WaitUntil([&] { return maker->startupRuns.load() > 0; }, 20000));
    Peer(port, {"publish", "--queue", kQueues + "dataChanged", "--value", "amqp://system_CurrentPage_Value", "home"});
    EXPECT_TRUE(ArvexTest::WaitUntil([&] { return Seen("page") == "home"; }, 20000)) << Seen("page");
    EXPECT_FALSE(simulateProbing.load() && cycleLoop.load()) << "not in loop mode";
    EXPECT_TRUE(folder.Exists("setup/uipreferences.xml")) << "the setup was saved";

    Stop();
    EXPECT_EQ(exitCode.load(), 0);
    const std::vector<std::string> created = {"cyclemessage", "home", "diagnostic", "maintenance", "pid",
                                              "counters", "backup", "calibration", "cleaning", "logs",
                                              "preferences", "cyclepreferences", "toolmaterialprocess", "tool",
                                              "toollibrary", "material", "materiallibrary", "process",
                                              "production", "exit", "birdview", "support", "update"};
    ASSERT_GT(pageIds.size(), created.size()) << "one process-settings page per process tool type follows";
    EXPECT_EQ(std::vector<std::string>(pageIds.begin(), pageIds.begin() + created.size()), created);
}

TEST_F(AppAssembly, LoopModeSimulatesProbingAndLoopsTheCycle)
{
    Start({"arvex-app", "--ULMode"});
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return passes.load() > 0; }, 60000));
    EXPECT_TRUE(simulateProbing.load());
    EXPECT_TRUE(cycleLoop.load());
    EXPECT_TRUE(ulMode.load());
    Stop();
    EXPECT_EQ(exitCode.load(), 0);
}

TEST_F(AppAssembly, TheOperatorStandInAnswersTheCyclesDialog)
{
    std::atomic<int> answer{-1};
    std::atomic<bool> offered{false};
    maker->onStartup = [&](NEdgerCycleState& state) {
        NCycleMessage dialog;
        dialog.type.SetValue(NCycleMessage::MSG_TYPE_INPUT);
        dialog.buttons.SetValue(NCycleMessage::MSG_BUTTONS_OK_CANCEL);
        dialog.text.SetValue("Close the door");
        offered = true;
        state.SendCycleMessage(dialog);
        answer = dialog.responseId.GetValue();
    };
    Start({"arvex-app"});

    const std::vector<std::string> args = {"/usr/bin/python3", ARVEX_SOURCE_DIR "/app/tools/hmi_operator.py",
                                           "--port", std::to_string(port), "--gen-py", ARVEX_HMI_GEN_PY,
                                           "--dialogs", "1", "--timeout", "60"};
    const NUtils::NCommandResult r = NUtils::NSystemCommandRunner().Run(args);
    EXPECT_TRUE(r.Succeeded()) << r.mOutput;
    EXPECT_NE(r.mOutput.find("page connectionlost published"), std::string::npos) << r.mOutput;
    EXPECT_NE(r.mOutput.find("heartbeat Arvex registered"), std::string::npos);
    EXPECT_NE(r.mOutput.find("dialog 'Close the door' answered OK"), std::string::npos) << r.mOutput;
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return answer.load() >= 0; }, 20000)) << "offered " << offered.load();
    EXPECT_EQ(answer.load(), NCycleMessage::RES_OK);
    Stop();
    EXPECT_EQ(exitCode.load(), 0);
}

TEST_F(AppAssembly, AnEndAskedForEndsTheApplicationInOrderWithItsCountersOnTheDisk)
{
    std::atomic<NMachine*> machine{nullptr};
    auto keepRunning = options.keepRunning;
    options.keepRunning = [&](const SystemKv4& system) {
        machine = system.GetMachine();
        return keepRunning(system);
    };
    Start({"arvex-app"});
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return passes.load() > 0; }, 60000));
    NCounters* counters = machine.load()->GetCounters();
    // A count of each kind of counter file since the last autosave pass.
    counters->GetVacuumCounter()->Increment();
    NMaterialCounter* material = counters->GetMaterialCounters().GetCounter(0);
    material->GetFullCountParam()->SetValue(4321);

    NUtils::NApplicationExit::Request("a test");
    // The main loop ends on its own, as it does for a termination signal.
    EXPECT_TRUE(ArvexTest::WaitUntil([&] { return exitCode.load() != -1; }, 30000));
    Stop();
    NUtils::NApplicationExit::Reset();
    EXPECT_EQ(exitCode.load(), 0);
    const std::string machineCounters = folder.ReadFile("setup/machine.counters.xml");
    const size_t vacuum = machineCounters.find("<vacuum_bag>");
    ASSERT_NE(vacuum, std::string::npos) << machineCounters;
    EXPECT_NE(machineCounters.find(">1</counter>", vacuum), std::string::npos) << machineCounters;
    EXPECT_NE(folder.ReadFile("setup/materials.counters.xml").find(">4321<"), std::string::npos);
}

TEST_F(AppAssembly, TheCountersAreOnTheDiskOnceTheMainLoopReturnsOnSigterm)
{
    // The autosaves stop first, so that only the end of the main loop can
    // write the counts made after it.
    std::atomic<int> quietFrom{-1};
    options.keepRunning = [&](const SystemKv4& system) {
        const int pass = passes++;
        if (quietFrom.load() < 0) {
            NSetupSystem::EnableAutoSave(0);
            NDynamicSetupSystem::DisableAutoSave();
            quietFrom = pass;
        } else if (pass == quietFrom.load() + 10) {
            NCounters* counters = system.GetMachine()->GetCounters();
            counters->GetVacuumCounter()->Increment();
            counters->GetMaterialCounters().GetCounter(0)->GetFullCountParam()->SetValue(4321);
            NUtils::NApplicationExit::Request("SIGTERM");
        }
        return !stop.load();
    };
    std::string machineCounters;
    std::string materialCounters;
    afterMainLoop = [&] {
        machineCounters = folder.ReadFile("setup/machine.counters.xml");
        materialCounters = folder.ReadFile("setup/materials.counters.xml");
    };
    Start({"arvex-app"});
    EXPECT_TRUE(ArvexTest::WaitUntil([&] { return exitCode.load() != -1; }, 60000));
    Stop();
    NUtils::NApplicationExit::Reset();
    NDynamicSetupSystem::EnableAutoSave();
    const size_t vacuum = machineCounters.find("<vacuum_bag>");
    ASSERT_NE(vacuum, std::string::npos) << machineCounters;
    EXPECT_NE(machineCounters.find(">1</counter>", vacuum), std::string::npos) << machineCounters;
    EXPECT_NE(materialCounters.find(">4321<"), std::string::npos) << materialCounters;
}

} // namespace
