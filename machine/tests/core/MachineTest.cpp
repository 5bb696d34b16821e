// The machine object: built in simulation and on a real machine from a
// temporary working folder, with its parts, libraries, threads and tables.
#include "CoreTestSupport.h"

#include "data/sync/mqtt/MqttClient.h"
#include "machine/axis/NAxisPart.h"
#include "machine/drill/NAuxSpindle.h"
#include "machine/tester/NPartTester.h"
#include "machine/axis/NXzcAxes.h"
#include "machine/core/NMachine.h"
#include "nutils/system/NApplicationExit.h"
#include "machine/core/NMachineEventManager.h"
#include "machine/core/NMachineParts.h"
#include "machine/io/common/NControllerPresence.h"
#include "machine/io/common/NIoDaemonWatch.h"
#include "machine/core/NScheduler.h"
#include "machine/counters/NCounters.h"
#include "machine/io/clamp/NLensClamp.h"
#include "machine/io/door/NOperatorDoor.h"
#include "machine/io/safety/NSafety.h"
#include "machine/io/vacuum/NVacuum.h"
#include "machine/part/NPartCommand.h"
#include "machine/probe/NProbe.h"
#include "machine/spindle/NSpindle.h"
#include "machine/prefs/NPreferences.h"
#include "machine/prefs/NUIPreferences.h"
#include "nutils/text/NWTranslator.h"
#include "nutils/testing/TestSupport.h"
#include "sim/drives/NTmlSimulation.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <sstream>
#include <thread>

using CoreTest::MachineFolder;
using NUtils::NCommandResult;

namespace {

using CoreTest::Captured;

std::vector<std::string> GroupNames(const DataGroup& group)
{
    std::vector<std::string> names;
    for (auto it = group.GetDataGroupBegin(); it != group.GetDataGroupEnd(); ++it)
        names.push_back(it->first);
    return names;
}

class Machine : public ::testing::Test {
protected:
    void TearDown() override { NUtils::NWTranslator::SetDefaultLanguage(NUtils::NWTranslator::ENGLISH); }
    void AnswerApt(const std::string& listing)
    {
        folder.Runner().SetHandler([listing](const std::vector<std::string>& argv) {
            NCommandResult result;
            result.mExitCode = argv.at(0) == "apt" ? 0 : -1;
            if (argv.at(0) == "apt")
                result.mOutput = listing;
            return result;
        });
    }
    void CopyDefaults()
    {
        std::filesystem::copy(std::string(ARVEX_SOURCE_DIR) + "/defaults", folder.Path() / "defaults",
                              std::filesystem::copy_options::recursive);
    }

    MachineFolder folder;
};

TEST_F(Machine, BuildsInSimulation)
{
    folder.WriteMachineXml({{"SimulationMode", "true"}, {"SerialNumber", "A123"}});
    NMachine machine(false);

    EXPECT_TRUE(machine.InSimulation());
    EXPECT_EQ(machine.GetMqttClient(), nullptr);
    EXPECT_TRUE(GroupNames(machine.GetLogicGroup()).empty());
    EXPECT_TRUE(GroupNames(machine.GetDataRoot()).empty());
    EXPECT_TRUE(machine.GetMachineParts()->IsSuspended()); // no update thread
    EXPECT_FALSE(machine.GetScheduler()->IsSuspended());
    const auto calls = folder.Runner().Calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), std::vector<std::string>{"apt", "list", "-a", "morvane-plc"}),
              calls.end());
    EXPECT_FALSE(machine.UsesSeparateDrillFunctions());

    // Parts, and the null of parts this build has not got.
    EXPECT_EQ(machine.GetParts().size(), 15u);
    ASSERT_NE(machine.GetPartTester(), nullptr);
    EXPECT_EQ(machine.GetPartTester()->GetSpindle(), machine.GetSpindle());
    EXPECT_TRUE(machine.GetSafety()->IsInSimulation());
    EXPECT_NE(machine.GetBarcodeReader(), nullptr);
    ASSERT_NE(machine.GetProbe(), nullptr);
    EXPECT_TRUE(machine.GetProbe()->IsInSimulation());
    ASSERT_NE(machine.GetSpindle(), nullptr);
    EXPECT_TRUE(machine.GetSpindle()->IsInSimulation());
    ASSERT_NE(machine.GetAuxSpindle(), nullptr);
    EXPECT_TRUE(machine.GetAuxSpindle()->IsInSimulation());
    ASSERT_NE(machine.GetAxis_X(), nullptr);
    EXPECT_TRUE(machine.GetAxis_X()->IsInSimulation());
    EXPECT_NE(machine.GetXzcAxes(), nullptr);
    EXPECT_EQ(machine.GetSerialNumber()->GetValue(), "A123");
    EXPECT_EQ(machine.GetDcsOptions()->SerialNumber.GetValue(), "A123");
    machine.GetSerialNumber()->SetValue("B456"); // linked both ways
    EXPECT_EQ(machine.GetDcsOptions()->SerialNumber.GetValue(), "B456");

    EXPECT_NE(machine.GetCounters(), nullptr);

    // The preference page's tabs.
    std::vector<std::string> tabs;
    for (unsigned i = 0; i < machine.GetPreferencesRoot()->GetNumberOfGroup(); ++i)
        tabs.push_back(machine.GetPreferencesRoot()->GetGroup(i).GetDescription());
    ASSERT_EQ(tabs.size(), 5u);
    EXPECT_EQ(tabs.front(), "Cycle");
    EXPECT_EQ(tabs.back(), "UIPreferences");
    EXPECT_TRUE(folder.Exists("setup/language.xml"));
    EXPECT_TRUE(folder.Exists("setup/vacuumpreferences.xml"));

    // Door-free commands: vacuum, mister, clamp and door commands and the barcode force-init.
    const auto& doorFree = machine.GetDoorFreeCommands();
    ASSERT_EQ(doorFree.size(), 13u);
    EXPECT_EQ(doorFree[9], machine.GetOperatorDoor()->mCommandReset);
    EXPECT_EQ(doorFree[12]->GetPartUID(), "BARCODE_READER");
    // The axes' repeated homing, the drill's engage and park and the probe's
    // linear test run as the cycle's diagnostic sequences.
    const auto& overrides = machine.GetDiagnosticOverrides();
    ASSERT_EQ(overrides.size(), 6u);
    EXPECT_EQ(overrides.at(machine.GetAuxSpindle()->mCommandEngage), 6005);
    EXPECT_EQ(overrides.at(machine.GetAuxSpindle()->mCommandPark), 6006);
    EXPECT_EQ(overrides.at(machine.GetProbe()->mCommandLinearTest), 6007);
    EXPECT_EQ(overrides.at(machine.GetAxis_C()->GetHomeRepeatCommand()), 6002);
    EXPECT_EQ(overrides.at(machine.GetAxis_Z()->GetHomeRepeatCommand()), 6003);
    EXPECT_EQ(overrides.at(machine.GetAxis_X()->GetHomeRepeatCommand()), 6004);

    // State, stop and the override switch.
    EXPECT_FALSE(machine.IsExitRequested());
    EXPECT_TRUE(machine.IsMachineRunning());
    EXPECT_TRUE(machine.Stop());
    EXPECT_TRUE(machine.IsMachineStopped());
    machine.ClearStopRequest();
    EXPECT_TRUE(machine.IsMachineRunning());
    machine.OverrideSwitch.SetValue(true);
    EXPECT_TRUE(machine.GetVacuum()->mCommandTurnOn->IsOverride());
    EXPECT_FALSE(machine.IsMachineOnError());
    EXPECT_FALSE(machine.IsExitRequested());
    EXPECT_TRUE(machine.IsHostSimulated());
    // The application's end, asked for from anywhere, is the machine's exit request.
    NUtils::NApplicationExit::Request("test");
    EXPECT_TRUE(machine.IsExitRequested());
    NUtils::NApplicationExit::Reset();
}

TEST_F(Machine, ProcessDataMakesTheSetupValidAndFillsTheLists)
{
    CopyDefaults();
    folder.WriteMachineXml({{"SimulationMode", "true"}});
    NMachine machine(false);
    EXPECT_TRUE(machine.IsMachineSetupValid());
    NPreferences* prefs = machine.GetPreferences();
    ASSERT_GT(prefs->DefaultGrooveTool.GetItemCount(), 1u);
    EXPECT_EQ(prefs->DefaultGrooveTool.GetListItem(0)->GetId(), -1);
    for (unsigned i = 1; i < prefs->DefaultGrooveTool.GetItemCount(); ++i) {
        NUtils::NListItem* item = prefs->DefaultGrooveTool.GetListItem(static_cast<int>(i));
        EXPECT_NE(item->GetItem(), nullptr);
        EXPECT_EQ(item->GetLabel().find("Groover"), std::string::npos) << item->GetLabel();
    }
    EXPECT_GT(prefs->InstalledChuck.GetItemCount(), 1u);
    EXPECT_FALSE(prefs->InstalledChuck.GetListItem(0)->IsEnabled());
}

TEST_F(Machine, ProcessDataThatFailsToLoadLeavesTheSetupInvalid)
{
    CopyDefaults();
    folder.WriteFile("setup/process", "not a folder"); // the process files cannot be copied
    folder.WriteMachineXml({{"SimulationMode", "true"}});
    NMachine machine(false);
    EXPECT_FALSE(machine.IsMachineSetupValid());
    EXPECT_NE(machine.GetCounters(), nullptr);
    EXPECT_EQ(machine.GetPreferences()->DefaultGrooveTool.GetItemCount(), 1u);
    EXPECT_EQ(machine.GetPreferences()->InstalledChuck.GetItemCount(), 1u);
    EXPECT_EQ(machine.GetPreferences()->InstalledClamp.GetItemCount(), 0u);
}

TEST_F(Machine, ForcedSimulationOverridesMachineXml)
{
    folder.WriteMachineXml({{"SimulationMode", "false"}, {"LensClamp_Rev", "B"}});
    NMachine machine(true);
    EXPECT_TRUE(machine.InSimulation());
    EXPECT_TRUE(machine.GetLensClamp()->IsInSimulation());
    EXPECT_TRUE(machine.GetMachineParts()->IsSuspended());
}

TEST_F(Machine, RealMachineHangsTheHardwarePartsUnderLogic)
{
    AnswerApt(Captured("installed_1.3.0-1.txt"));
    // A broker address where nothing listens: the link keeps trying in the background.
    folder.WriteRealMachine({{"Safety_Rev", "A"}, {"LensClamp_Rev", "Sim"}, {"OperatorDoor_Rev", "A"},
                             {"Mister_Rev", "A"}, {"Vacuum_Rev", "A"}, {"DrillRevision", "A"}});
    {
        std::string xml = folder.ReadFile("setup/machine.xml");
        xml.replace(xml.find("</hardware>"), 0,
                    "<MqttAddr valid=\"yes\" empty=\"no\">tcp://127.0.0.1:9</MqttAddr>\n");
        folder.WriteFile("setup/machine.xml", xml);
    }
    NMachine machine(false);
    EXPECT_FALSE(machine.InSimulation());
    // Its drives are this build's simulated ones: it never powers off its host.
    EXPECT_TRUE(machine.IsHostSimulated());
    EXPECT_TRUE(machine.UsesSeparateDrillFunctions());
    ASSERT_NE(machine.GetMqttClient(), nullptr);
    EXPECT_TRUE(machine.GetMqttClient()->IsRunning());
    // The simulated clamp has no group there; the drill of daemon 1.3 has its
    // slide and its motor apart; the daemon's application watch is heard.
    EXPECT_EQ(GroupNames(machine.GetLogicGroup()),
              (std::vector<std::string>{"applicationWatch", "drill-position", "drill-spindle", "operatorDoor",
                                        "safety", "vacuum", "waterSponge"}));
    EXPECT_EQ(GroupNames(machine.GetDataRoot()), (std::vector<std::string>{"logic", "runners"}));
    EXPECT_FALSE(machine.GetMachineParts()->IsSuspended()); // the update thread runs
    EXPECT_FALSE(machine.GetMachineParts()->AreIoUpdatesAllowed());
    EXPECT_TRUE(machine.GetOperatorDoor()->UseSafetyRelay());
}

TEST_F(Machine, AMissingDoorLeavesTheConstructor)
{
    // A real machine: its update thread and MQTT link are running when the
    // error leaves, and must end with it.
    folder.WriteRealMachine({{"Safety_Rev", "A"}, {"MqttAddr", "tcp://127.0.0.1:9"}});
    try {
        NMachine machine(false);
        FAIL() << "built without a door";
    } catch (const NUtils::NWException& e) {
        EXPECT_EQ(e.GetErrorID().GetID().GetKey(), "NO_OPERATOR_DOOR");
    }
}

// A loopback port nothing listens on (bound once, then let go).
int UnusedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// A second start on a daemon that another process on this host controls is
// refused before it reaches the drives: the motion library hears nothing of
// it, not even a channel opened, however machine.xml spells the daemon's
// address. Once the other has ended, the start goes ahead and opens the
// drives' channel.
TEST_F(Machine, ASecondControllerIsRefusedBeforeItTouchesTheDrives)
{
    AnswerApt(Captured("installed_1.3.0-1.txt"));
    const std::string port = std::to_string(UnusedPort());
    folder.WriteRealMachine({{"Safety_Rev", "A"}, {"LensClamp_Rev", "Sim"}, {"OperatorDoor_Rev", "A"},
                             {"Mister_Rev", "A"}, {"Vacuum_Rev", "A"}, {"DrillRevision", "A"},
                             {"MqttAddr", "tcp://localhost.:0" + port}});
    // The running controller, in a process of its own.
    int toHolder[2];
    int fromHolder[2];
    ASSERT_EQ(::pipe(toHolder), 0);
    ASSERT_EQ(::pipe(fromHolder), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        ::close(toHolder[1]);
        ::close(fromHolder[0]);
        const char answer = NControllerPresence::ClaimOnThisHost("tcp://127.0.0.1:" + port) ? 's' : 'r';
        (void)!::write(fromHolder[1], &answer, 1);
        char byte = 0;
        (void)!::read(toHolder[0], &byte, 1);
        ::_exit(0);
    }
    ::close(toHolder[0]);
    ::close(fromHolder[1]);
    char started = 0;
    ASSERT_EQ(::read(fromHolder[0], &started, 1), 1);
    ASSERT_EQ(started, 's');

    NTmlSimulation& drives = NTmlSimulation::Instance();
    drives.ClearCalls();
    try {
        NMachine machine(false);
        ADD_FAILURE() << "a second controller started";
    } catch (const NUtils::NWException& e) {
        EXPECT_EQ(e.GetErrorID().GetID().GetKey(), "ANOTHER_CONTROLLER") << e.ToString();
    }
    std::string heard;
    for (const NTmlSimulation::Call& call : drives.GetCalls())
        heard += call.mFunction + "(" + call.mArgument + ") ";
    EXPECT_EQ(heard, "");

    ASSERT_EQ(::write(toHolder[1], "x", 1), 1);
    int status = 0;
    ::waitpid(holder, &status, 0);
    ::close(toHolder[1]);
    ::close(fromHolder[0]);
    NMachine machine(false);
    EXPECT_TRUE(ArvexTest::WaitUntil([&] { return drives.CountCalls("TS_OpenChannel") > 0; }, 10000));
}


// As the machine goes, the daemon watch's teller is telling an observer
// that takes its time: the machine ends the teller before its event
// manager (which observes the views the teller tells) goes.
TEST_F(Machine, TheTellerEndsBeforeTheEventManagerGoes)
{
    AnswerApt(Captured("installed_1.3.0-1.txt"));
    folder.WriteRealMachine({{"Safety_Rev", "A"}, {"LensClamp_Rev", "A"}, {"OperatorDoor_Rev", "A"}});
    {
        std::string xml = folder.ReadFile("setup/machine.xml");
        xml.replace(xml.find("</hardware>"), 0,
                    "<MqttAddr valid=\"yes\" empty=\"no\">tcp://127.0.0.1:9</MqttAddr>\n");
        folder.WriteFile("setup/machine.xml", xml);
    }
    std::promise<void> letGo;
    std::shared_future<void> go = letGo.get_future().share();
    std::atomic<bool> armed{false};
    std::atomic<bool> holding{false};
    struct Held : NUtils::NObserver {
        std::function<void()> onChange;
        void UpdateObserver(NUtils::NObservable*, void*) override { onChange(); }
    } held;
    held.onChange = [&] {
        if (!armed.exchange(false))
            return;
        holding = true;
        go.wait();
    };
    auto machine = std::make_unique<NMachine>(false);
    const NUtils::NObserver* events = machine->GetEventManager();
    ASSERT_NE(events, nullptr);
    NUtils::NBoolParam& supply = machine->GetSafety()->m24vOk;
    ASSERT_TRUE(supply.IsObserver(events));
    NIoDaemonWatch& watch = machine->GetMachineParts()->GetDaemonWatch();
    watch.GetGoneFlag().AddObserver(&held);
    watch.WaitTold();
    armed = true;
    watch.GetGroup("kv4")->GetValue("currentState")->ReceiveFromRemote("RUNNING", DataReceipt{});
    EXPECT_TRUE(ArvexTest::WaitUntil([&] { return holding.load(); }, 10000)) << "the gone flag was not told";

    std::thread going([&] { machine.reset(); });
    // An event manager that went beside the teller would be gone by now (a
    // sound teardown waits however long this is); the parts stay while the
    // teller tells.
    const bool eventsWent = ArvexTest::WaitUntil([&] { return !supply.IsObserver(events); }, 500);
    letGo.set_value();
    going.join();
    EXPECT_FALSE(eventsWent) << "the event manager went while the teller still told";
}

} // namespace
