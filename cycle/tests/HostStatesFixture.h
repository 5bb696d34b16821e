#pragma once
// Test support of the host-download and machine-setup states: a simulated
// machine in a private working folder (its jobs/ and previousjobs/ folders
// are the test's), the edger status with test states as successors and a
// job tray, a test responder playing the HMI's dialog page, a fake command
// runner, a fresh user management, and job packets with traces.

#include "cycle/states/host/CONNECT_TO_HOST.h"
#include "cycle/states/host/DOWNLOAD_JOB.h"
#include "cycle/tests/EdgerStates.h"
#include "dcs/convert/NDcsOptions.h"
#include "dcs/protocol/NDcsPacket.h"
#include "dcs/tests/JobPacketFixtures.h"
#include "job/tray/NTray.h"
#include "machine/core/NMachine.h"
#include "machine/users/NUserManagement.h"
#include "nutils/setup/NSetupSystem.h"
#include "nutils/system/NCommandRunner.h"
#include "nutils/testing/ErrorKeys.h"
#include "nutils/testing/TempFolder.h"
#include "nutils/text/NWException.h"
#include "nutils/thread/NLog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

namespace HostTest {

using NEdgerCycleStates::CONNECT_TO_HOST;
using NEdgerCycleStates::DOWNLOAD_JOB;

// A job with a trace for each eye named in `traces` ("R", "L" or "RL");
// `records` are its other records, one a line.
inline std::string JobPacketText(const std::string& records, const std::string& traces = "RL",
                                 unsigned tracePoints = 100)
{
    std::string text;
    for (size_t start = 0; start < records.size();) {
        size_t end = records.find('\n', start);
        if (end == std::string::npos)
            end = records.size();
        text += records.substr(start, end - start) + "\r\n";
        start = end + 1;
    }
    NDcsPacket packet(text);
    const std::vector<int> right = dcstest::OvalRadii(tracePoints, 25.0, 17.5);
    const std::vector<int> left = dcstest::OvalRadii(tracePoints, 25.5, 18.0);
    if (traces.find('R') != std::string::npos)
        packet.addShape("R", tracePoints, right.data(), nullptr);
    if (traces.find('L') != std::string::npos)
        packet.addShape("L", tracePoints, left.data(), nullptr);
    return packet.toBinary(true);
}

class HostStates : public ::testing::Test {
protected:
    HostStates() : runner(std::make_shared<NUtils::NFakeCommandRunner>()), scopedRunner(runner)
    {
        previousSetup = NSetupSystem::GetPath();
        folder.WriteFile("setup/machine.xml", "<?xml version=\"1.0\"?>\n<root>\n<hardware>\n"
                                              "<SimulationMode valid=\"yes\" empty=\"no\">true</SimulationMode>\n"
                                              "<SerialNumber valid=\"yes\" empty=\"no\">0000</SerialNumber>\n"
                                              "</hardware>\n</root>\n");
        NSetupSystem::SetPath(folder.Path().string() + "/setup/");
        NUserManagement::Options users;
        users.hashCost = 1; // fast hashes for the tests
        users.runLogoutThread = false;
        previousUsers = NUserManagement::ReplaceInstance(std::make_unique<NUserManagement>(users));
        machine = std::make_unique<NMachine>(false);
        tray = std::make_unique<NJob::NTray>();
        status = std::make_unique<NEdgerCycleStatus>(machine->GetPreferences());
        maker = std::make_shared<EdgerTest::TestStateMaker>(trace);
        status->SetStateMaker(maker);
        status->tray = tray.get();
        DOWNLOAD_JOB::SetErrorDelay(0);
        CONNECT_TO_HOST::SetLinkTimings(CONNECT_TO_HOST::LinkTimings{0, 3000, 3000});
    }
    ~HostStates() override
    {
        responder.StopAnswering();
        responder.Detach();
        CONNECT_TO_HOST::SetLinkTimings(std::nullopt);
        DOWNLOAD_JOB::SetErrorDelay(200);
        // The host connections read the machine's DCS options: they go first.
        status.reset();
        tray.reset();
        machine.reset();
        NUserManagement::ReplaceInstance(std::move(previousUsers));
        NSetupSystem::SetPath(previousSetup);
    }

    // A state as the engine runs it: with the dialog record and a log source.
    void Attach(NCycleState& state)
    {
        state.SetMessagePointer(&shared);
        state.SetLogSourcePointer(&logSource);
    }

    NDcsOptions& Options() { return *machine->GetDcsOptions(); }

    // The link to a host at 127.0.0.1:port, the edger calling it.
    void RemoteHost(unsigned short port, int initialisation)
    {
        Options().ConnectionPortType.GoToID(NDcsOptions::PORT_ETHERNET);
        Options().Connection.GoToID(NDcsOptions::CONNECTION_REMOTE);
        Options().IpAddress.SetValue("127.0.0.1");
        Options().Port.SetValue(port);
        Options().Initialization.GoToID(initialisation);
    }

    void SetSource(int source) { tray->Source.GoToID(source); }

    // Every log file written so far, as one text.
    static std::string AllLogs()
    {
        NLog::GetInstance()->WriteAll();
        const std::filesystem::path cycleLog = NLog::GetInstance()->GetLogFileName(NLog::LOG_CYCLE);
        std::string all;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(cycleLog.parent_path(), error)) {
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            all += text.str();
        }
        return all;
    }

    WorkingFolder folder;
    std::shared_ptr<NUtils::NFakeCommandRunner> runner;
    NUtils::NScopedCommandRunner scopedRunner;
    std::string previousSetup;
    std::unique_ptr<NUserManagement> previousUsers;
    CycleTest::Trace trace;
    std::unique_ptr<NMachine> machine;
    std::unique_ptr<NJob::NTray> tray;
    std::unique_ptr<NEdgerCycleStatus> status;
    std::shared_ptr<EdgerTest::TestStateMaker> maker;
    NLogSource logSource{"HostStatesTest"};
    NCycleMessage shared;
    CycleTest::DialogResponder responder{shared};
};

} // namespace HostTest
