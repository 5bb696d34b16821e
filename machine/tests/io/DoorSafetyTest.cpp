// The operator door and the safety circuit: together with the lens clamp on
// the I/O daemon, on scripted daemons for faults, and simulated.
#include "IoTestSupport.h"

#include "machine/io/clamp/NLensClamp_RevA.h"
#include "machine/io/clamp/NLensClamp_Simulated.h"
#include "machine/io/common/NSafetyInput.h"
#include "machine/io/door/NOperatorDoor_RevA.h"
#include "machine/io/door/NOperatorDoor_Simulated.h"
#include "machine/io/safety/NSafety_RevA.h"
#include "machine/io/safety/NSafety_Simulated.h"
#include "machine/part/NCycleExceptions.h"
#include "machine/part/NSimulator.h"
#include "nutils/system/NCommandRunner.h"
#include "machine/tests/MachineTestSupport.h"
#include "../part/PartTestSupport.h"

#include <atomic>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>

using ArvexTest::WaitUntil;
using NUtils::NWException;
using Clock = std::chrono::steady_clock;

namespace {

using MachineTestSupport::MsSince;

// The hardware door alone on the link to a daemon (a scripted one, scripted
// before the link starts).
struct LinkedDoor {
    explicit LinkedDoor(const IoTest::Mosquitto& broker) : link(broker)
    {
        link.AddPart(door);
        door.SetDaemonWatch(&link.Watch());
    }
    NUtils::NUIBoolParam power;
    NOperatorDoor_RevA door{&power, nullptr};
    IoTest::EdgerLink link;
};

TEST(DoorAndSafety, OnTheDaemonWithTheLensClamp)
{
    IO_TEST_BROKER(broker);
    IoTest::SetupFolder setup;
    IoTest::Daemon daemon(broker);
    ASSERT_TRUE(daemon.Start());
    NSafety_RevA safety(nullptr);
    NLensClamp_RevA clamp(nullptr);
    clamp.mOpenTime.SetValue(1000, false, nullptr, true);
    clamp.mCloseTime.SetValue(1000, false, nullptr, true);
    NOperatorDoor_RevA door(&safety.m24vOk, &clamp);
    door.ConnectDoorSwitch(&safety.mDoorSwitch);
    IoTest::EdgerLink link(broker);
    link.AddPart(safety);
    link.AddPart(clamp);
    link.AddPart(door);
    safety.SetDaemonWatch(&link.Watch());
    clamp.SetDaemonWatch(&link.Watch());
    door.SetDaemonWatch(&link.Watch());
    ASSERT_TRUE(link.Start());
    ASSERT_TRUE(WaitUntil([&] { return link.Watch().GetRunnerState().GetValue() == "RUNNING"; }, 15000));

    // Request all on only asks: it returns before the circuit answers, not
    // once its 10 s time-out has run out.
    auto start = Clock::now();
    safety.mCommandRequestAllOn->Do(true);
    EXPECT_LT(MsSince(start), 10000);
    EXPECT_EQ(safety.mRequestedState.GetValue(), "ALL_ON");
    ASSERT_TRUE(WaitUntil([&] { return safety.m24vOk.GetValue() && safety.GetLink().IsState("ALL_ON"); }, 10000));
    EXPECT_FALSE(safety.mEStop.GetValue());
    safety.mCommandTurnAllOn->Do(true); // on already: nothing to do

    // The simulated door starts shut.
    ASSERT_TRUE(WaitUntil([&] { return door.mSensorClose.GetValue(); }, 10000));
    EXPECT_TRUE(door.mSensorSafetySwitch.GetValue());

    clamp.mCommandClose->Do(true);
    ASSERT_TRUE(clamp.mIsClosed.GetValue());
    // Opening the door opens the clamp first.
    door.mCommandOpen->Do(true);
    EXPECT_TRUE(clamp.mIsOpen.GetValue());
    EXPECT_EQ(door.GetLink().GetState(), "OPEN");
    EXPECT_TRUE(door.mDoorOpenFinished.GetValue());
    EXPECT_TRUE(WaitUntil([&] { return !door.mSensorSafetySwitch.GetValue(); }, 10000));

    // Closing it closes the clamp afterwards.
    door.mCommandClose->Do(true);
    EXPECT_EQ(door.GetLink().GetState(), "CLOSE");
    EXPECT_TRUE(clamp.mIsClosed.GetValue());
    EXPECT_TRUE(WaitUntil([&] { return door.mSensorSafetySwitch.GetValue(); }, 10000));

    // The daemon answers a reset with logic only.
    safety.mCommandReset->Do(true);
    EXPECT_EQ(safety.GetLink().GetState(), "LOGIC_ONLY");
    EXPECT_TRUE(WaitUntil([&] { return !safety.m24vOk.GetValue(); }, 10000));
}

// The ways the daemon stops being heard, and is heard again: the safety
// inputs fail safe meanwhile, and then show what the daemon reports (also
// what it reported while it could not be heard: a restarted daemon's first
// walk publishes its inputs before its runner's state).
TEST(Safety, InputsFailSafeWhileTheDaemonCannotBeHeard)
{
    IO_TEST_BROKER(broker);
    IoTest::ScriptedDaemon peer(broker, "safety", "ALL_ON");
    IoTest::ScriptedDaemon doorPeer(broker, "operatorDoor", "CLOSE");
    IoTest::ScriptedDaemon watchPeer(broker, NIoDaemonWatch::APPLICATION_WATCH_GROUP, "WATCHING");
    ASSERT_TRUE(peer.Start());
    ASSERT_TRUE(doorPeer.Start());
    ASSERT_TRUE(watchPeer.Start());
    auto reportInputs = [&] {
        peer.Publish("eStopPressed", "false");
        peer.Publish("operatorDoorOpen", "false");
        doorPeer.Publish("doorOpenSensor", "false");
        doorPeer.Publish("doorClosedSensor", "true");
        peer.Publish("24vOk", "true");
    };
    reportInputs();
    NSafety_RevA safety(nullptr);
    NOperatorDoor_RevA door(&safety.m24vOk, nullptr);
    door.ConnectDoorSwitch(&safety.mDoorSwitch);
    IoTest::EdgerLink link(broker);
    link.AddPart(safety);
    link.AddPart(door);
    safety.SetDaemonWatch(&link.Watch());
    door.SetDaemonWatch(&link.Watch());
    ASSERT_TRUE(link.Start());
    auto heard = [&] {
        return safety.m24vOk.GetValue() && !safety.mEStop.GetValue() && !safety.mDoorSwitch.GetValue() &&
               !door.mSensorOpen.GetValue() && door.mSensorClose.GetValue() && door.mSensorSafetySwitch.GetValue();
    };
    ASSERT_TRUE(WaitUntil(heard, 5000));

    const struct {
        const char* way;
        std::function<void()> lose;
        std::function<void()> regain;
    } cases[] = {
        {"its will; back with its runner's state, then its inputs",
         [&] { peer.SetRunner(NIoDaemonWatch::GONE_STATE); },
         [&] {
             peer.SetRunner("RUNNING");
             reportInputs();
         }},
        {"its will; back with its inputs, then its runner's state",
         [&] { peer.SetRunner(NIoDaemonWatch::GONE_STATE); },
         [&] {
             reportInputs();
             std::this_thread::sleep_for(std::chrono::milliseconds(300));
             EXPECT_FALSE(safety.m24vOk.GetValue()) << "inputs shown before the daemon runs";
             peer.SetRunner("RUNNING");
         }},
        {"the link to the broker lost; back with nothing new said",
         [&] { link.Watch().SetLinkUp(false); }, [&] { link.Watch().SetLinkUp(true); }},
        {"the daemon took the application for gone; back watching",
         [&] { watchPeer.SetState(NIoDaemonWatch::APPLICATION_GONE_STATE); },
         [&] { watchPeer.SetState("WATCHING"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        c.lose();
        ASSERT_TRUE(WaitUntil([&] { return !safety.m24vOk.GetValue(); }, 10000));
        // What the verdict set off (the door's switch, the commands) has run.
        link.Watch().WaitTold();
        EXPECT_TRUE(link.Watch().IsGone());
        EXPECT_TRUE(safety.mEStop.GetValue());
        EXPECT_TRUE(safety.mDoorSwitch.GetValue());
        EXPECT_TRUE(door.mSensorOpen.GetValue());
        EXPECT_FALSE(door.mSensorClose.GetValue());
        EXPECT_FALSE(door.mSensorSafetySwitch.GetValue());
        EXPECT_FALSE(safety.mCommandTurnAllOn->IsDone());

        c.regain();
        EXPECT_TRUE(WaitUntil(heard, 10000))
            << "e-stop " << safety.mEStop.GetValue() << ", door switch " << safety.mDoorSwitch.GetValue() << ", 24 V "
            << safety.m24vOk.GetValue() << ", door open " << door.mSensorOpen.GetValue() << ", door closed "
            << door.mSensorClose.GetValue();
        EXPECT_FALSE(link.Watch().IsGone());
    }
    // The unsafe values were never published on the daemon's topics.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    for (const char* input : {"eStopPressed", "operatorDoorOpen", "24vOk", "softwareDisable"})
        EXPECT_TRUE(peer.Received(input).empty()) << input;
    for (const char* input : {"doorOpenSensor", "doorClosedSensor"})
        EXPECT_TRUE(doorPeer.Received(input).empty()) << input;
    EXPECT_TRUE(watchPeer.Received("_currentState").empty());
}

// Readings a daemon left retained on the broker 10 s earlier, and no daemon
// running: what the broker kept is no reading, and its runner's state no
// sign of life. Every safety input reads the unsafe case from the moment
// the link connects, not for a moment the safe readings it was handed, and
// the daemon counts as unheard, until a running daemon speaks.
TEST(Safety, RetainedReadingsAreNoReadingsUntilARunningDaemonSpeaks)
{
    IO_TEST_BROKER(broker);
    auto retain = [&](const std::string& topic, const std::string& payload) {
        ASSERT_TRUE(NUtils::NCommandRunner::Instance()
                        .Run({"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(broker.Port()), "-q", "1",
                              "-r", "-t", "kv4/" + topic, "-m", payload})
                        .Succeeded())
            << topic;
    };
    for (const auto& [topic, payload] : std::vector<std::pair<std::string, std::string>>{
             {"logic/safety/eStopPressed", "false"},
             {"logic/safety/operatorDoorOpen", "false"},
             {"logic/safety/24vOk", "true"},
             {"logic/safety/_currentState", "ALL_ON"},
             {"logic/operatorDoor/doorOpenSensor", "false"},
             {"logic/operatorDoor/doorClosedSensor", "true"},
             {"logic/operatorDoor/_currentState", "CLOSE"},
             {"logic/applicationWatch/_currentState", "WATCHING"},
             {"runners/kv4/currentState", "RUNNING"}})
        retain(topic, payload);

    NSafety_RevA safety(nullptr);
    NOperatorDoor_RevA door(&safety.m24vOk, nullptr);
    door.ConnectDoorSwitch(&safety.mDoorSwitch);
    // Any moment an input showed its safe case.
    struct SafeSeen : NUtils::NObserver {
        std::vector<std::pair<NUtils::NBoolParam*, bool>> watched;
        std::atomic<int> seen{0};
        void UpdateObserver(NUtils::NObservable* source, void*) override
        {
            for (auto& [param, unsafe] : watched)
                if (static_cast<NUtils::NObservable*>(param) == source && param->GetValue() != unsafe)
                    ++seen;
        }
    } safeSeen;
    safeSeen.watched = {{&safety.mEStop, true},       {&safety.mDoorSwitch, true}, {&safety.m24vOk, false},
                        {&door.mSensorClose, false}, {&door.mSensorOpen, true},   {&door.mSensorSafetySwitch, false}};
    IoTest::EdgerLink link(broker);
    link.AddPart(safety);
    link.AddPart(door);
    safety.SetDaemonWatch(&link.Watch());
    door.SetDaemonWatch(&link.Watch());
    for (auto& [param, unsafe] : safeSeen.watched) {
        ASSERT_EQ(param->GetValue(), unsafe) << "before the link connects";
        param->AddObserver(&safeSeen);
    }
    ASSERT_TRUE(link.Start());
    // The runner's retained state comes after the readings' (its topic is
    // subscribed after theirs, and handed over on the same thread).
    ASSERT_TRUE(WaitUntil([&] { return link.Watch().GetRunnerState().GetValue() == "RUNNING"; }, 5000));
    link.Watch().WaitTold();
    EXPECT_TRUE(link.Watch().IsGone()) << "a retained runner state taken for a running daemon";
    EXPECT_EQ(safeSeen.seen.load(), 0) << "a retained reading was shown";
    for (auto& [param, unsafe] : safeSeen.watched)
        EXPECT_EQ(param->GetValue(), unsafe);
    const std::vector<NUtils::NWException> faults = link.Watch().DescribeSafetyFaults();
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_NE(faults.front().ToString().find("Nothing has come from the I/O daemon"), std::string::npos)
        << faults.front().ToString();

    // A daemon that runs speaks: its readings are shown as they come.
    IoTest::ScriptedDaemon peer(broker, "safety", "ALL_ON");
    IoTest::ScriptedDaemon doorPeer(broker, "operatorDoor", "CLOSE");
    ASSERT_TRUE(peer.Start());
    ASSERT_TRUE(doorPeer.Start());
    peer.Publish("eStopPressed", "false");
    peer.Publish("operatorDoorOpen", "false");
    peer.Publish("24vOk", "true");
    doorPeer.Publish("doorOpenSensor", "false");
    doorPeer.Publish("doorClosedSensor", "true");
    EXPECT_TRUE(WaitUntil([&] { return door.mSensorSafetySwitch.GetValue() && safety.m24vOk.GetValue(); }, 5000));
    EXPECT_TRUE(link.Watch().DescribeSafetyFaults().empty());
    link.Stop();
    for (auto& [param, unsafe] : safeSeen.watched)
        param->RemoveObserver(&safeSeen);
}

// The safety inputs and the door's sensors as the daemon's topics carry
// them, with the edger's door and safety circuit listening.
class SafetyInputs : public ::testing::Test {
protected:
    void SetUp() override
    {
        ARVEX_REQUIRE_BROKER(sharedPort, "ARVEX_TEST_MQTT_PORT");
        (void)sharedPort;
        ASSERT_TRUE(broker.Start()) << "mosquitto did not start";
        safetyPeer = std::make_unique<IoTest::ScriptedDaemon>(broker, "safety", "ALL_ON");
        doorPeer = std::make_unique<IoTest::ScriptedDaemon>(broker, "operatorDoor", "CLOSE");
        ASSERT_TRUE(safetyPeer->Start());
        ASSERT_TRUE(doorPeer->Start());
        safetyPeer->Publish("eStopPressed", "false");
        safetyPeer->Publish("operatorDoorOpen", "false");
        safetyPeer->Publish("24vOk", "true");
        doorPeer->Publish("doorClosedSensor", "true");
        doorPeer->Publish("doorOpenSensor", "false");
        door.ConnectDoorSwitch(&safety.mDoorSwitch);
        link.AddPart(safety);
        link.AddPart(door);
        safety.SetDaemonWatch(&link.Watch());
        door.SetDaemonWatch(&link.Watch());
        ASSERT_TRUE(link.Start());
        ASSERT_TRUE(WaitUntil([&] { return safety.m24vOk.GetValue() && door.mSensorSafetySwitch.GetValue(); }, 5000));
    }
    void TearDown() override { link.Stop(); }

    IoTest::Mosquitto broker;
    std::unique_ptr<IoTest::ScriptedDaemon> safetyPeer;
    std::unique_ptr<IoTest::ScriptedDaemon> doorPeer;
    NSafety_RevA safety{nullptr};
    NOperatorDoor_RevA door{&safety.m24vOk, nullptr};
    IoTest::EdgerLink link{broker};
};

TEST_F(SafetyInputs, AnUnreadableReadingCountsAsTheUnsafeCase)
{
    struct Input {
        IoTest::ScriptedDaemon* peer;
        const char* name;
        NUtils::NBoolParam& param;
        bool unsafe;
    } inputs[] = {
        {safetyPeer.get(), "eStopPressed", safety.mEStop, true},
        {safetyPeer.get(), "operatorDoorOpen", safety.mDoorSwitch, true},
        {safetyPeer.get(), "24vOk", safety.m24vOk, false},
        {doorPeer.get(), "doorClosedSensor", door.mSensorClose, false},
        {doorPeer.get(), "doorOpenSensor", door.mSensorOpen, true},
    };
    for (const Input& input : inputs) {
        for (const char* reading : {"PRESSED", "nan", "", "TRUE", "2"}) {
            SCOPED_TRACE(std::string(input.name) + " reads \"" + reading + "\"");
            input.peer->Publish(input.name, input.unsafe ? "false" : "true");
            ASSERT_TRUE(WaitUntil([&] { return input.param.GetValue() != input.unsafe; }, 5000));
            input.peer->Publish(input.name, reading);
            EXPECT_TRUE(WaitUntil([&] { return input.param.GetValue() == input.unsafe; }, 5000));
        }
        input.peer->Publish(input.name, input.unsafe ? "false" : "true");
        ASSERT_TRUE(WaitUntil([&] { return input.param.GetValue() != input.unsafe; }, 5000));
    }
    // An open door switch or a door that does not read closed is no shut door.
    safetyPeer->Publish("operatorDoorOpen", "garbage");
    EXPECT_TRUE(WaitUntil([&] { return !door.mSensorSafetySwitch.GetValue(); }, 5000));
    // What the edger made of a reading is never published on the daemon's topics.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    for (const char* name : {"eStopPressed", "operatorDoorOpen", "24vOk"})
        EXPECT_TRUE(safetyPeer->Received(name).empty()) << name;
    for (const char* name : {"doorClosedSensor", "doorOpenSensor"})
        EXPECT_TRUE(doorPeer->Received(name).empty()) << name;
}

// The broker loses readings (the peer leaves their messages out, as a broker
// drops the newest to a reader that falls behind): the view comes to the
// daemon's reading with its next publication, and an input whose readings
// stop coming reads the unsafe case, judged on the watch's own clock.
TEST_F(SafetyInputs, TheViewComesToTheDaemonsReadingWhateverTheBrokerDrops)
{
    struct Input {
        IoTest::ScriptedDaemon* peer;
        DataGroup& group;
        const char* name;
        NUtils::NBoolParam& param;
        bool unsafe;
    } inputs[] = {
        {safetyPeer.get(), safety, "eStopPressed", safety.mEStop, true},
        {safetyPeer.get(), safety, "operatorDoorOpen", safety.mDoorSwitch, true},
        {safetyPeer.get(), safety, "24vOk", safety.m24vOk, false},
        {doorPeer.get(), door, "doorClosedSensor", door.mSensorClose, false},
        {doorPeer.get(), door, "doorOpenSensor", door.mSensorOpen, true},
    };
    auto text = [](bool value) { return std::string(value ? "true" : "false"); };
    for (const Input& input : inputs) {
        SCOPED_TRACE(input.name);
        // The unsafe reading's message is lost, then the safe one's: the
        // view follows with the next period's publication each time (the
        // safe one only by a reading: a stale view reads unsafe).
        input.peer->Drop(input.name, text(input.unsafe));
        EXPECT_TRUE(WaitUntil([&] { return input.param.GetValue() == input.unsafe; }, 5000));
        input.peer->Drop(input.name, text(!input.unsafe));
        EXPECT_TRUE(WaitUntil([&] { return input.param.GetValue() != input.unsafe; }, 5000));
    }
    EXPECT_TRUE(WaitUntil([&] { return door.mSensorSafetySwitch.GetValue(); }, 5000));

    // Every message of every input lost from now on: each reads unsafe, not
    // before its last reading is as old as the bound.
    for (const Input& input : inputs)
        input.peer->Silence(input.name);
    for (const Input& input : inputs) {
        SCOPED_TRACE(input.name);
        auto* value = dynamic_cast<NSafetyInput*>(input.group.GetValue(input.name));
        ASSERT_NE(value, nullptr);
        EXPECT_TRUE(WaitUntil([&] { return input.param.GetValue() == input.unsafe; }, 10000));
        EXPECT_TRUE(value->IsStale());
        const std::optional<uint64_t> last = value->LastReadingMs();
        ASSERT_TRUE(last.has_value());
        EXPECT_GE(link.Watch().NowMs() - *last, NIoDaemonWatch::STALE_AFTER_MS) << "stale before the bound";
    }
    EXPECT_FALSE(door.mSensorSafetySwitch.GetValue());

    // Heard again with the next reading.
    for (const Input& input : inputs)
        input.peer->Publish(input.name, text(!input.unsafe));
    for (const Input& input : inputs)
        EXPECT_TRUE(WaitUntil([&] { return input.param.GetValue() != input.unsafe; }, 5000)) << input.name;
    EXPECT_TRUE(WaitUntil([&] { return door.mSensorSafetySwitch.GetValue(); }, 5000));
    // What the edger made of the readings is never published on the daemon's topics.
    for (const char* name : {"eStopPressed", "operatorDoorOpen", "24vOk"})
        EXPECT_TRUE(safetyPeer->Received(name).empty()) << name;
    for (const char* name : {"doorClosedSensor", "doorOpenSensor"})
        EXPECT_TRUE(doorPeer->Received(name).empty()) << name;
}

TEST(Safety, AResetWaitsForLogicOnlyAndRequestAllOnReturnsAtOnce)
{
    IO_TEST_BROKER(broker);
    IoTest::ScriptedDaemon peer(broker, "safety", "ALL_ON");
    ASSERT_TRUE(peer.Start());
    peer.Answer("READY", "LOGIC_ONLY");
    NSafety_RevA safety(nullptr);
    IoTest::EdgerLink link(broker);
    link.AddPart(safety);
    safety.SetDaemonWatch(&link.Watch());
    ASSERT_TRUE(link.Start());
    ASSERT_TRUE(WaitUntil([&] { return safety.GetLink().IsState("ALL_ON"); }, 5000));

    safety.mCommandReset->Do(true);
    EXPECT_EQ(safety.GetLink().GetState(), "LOGIC_ONLY");

    // Nobody answers "ALL_ON" here: request all on returns all the same.
    const auto start = Clock::now();
    safety.mCommandRequestAllOn->Do(true);
    EXPECT_LT(MsSince(start), 10000); // not once its 10 s time-out has run out
    EXPECT_TRUE(peer.WaitFor("_requestedState", "ALL_ON"));
    EXPECT_EQ(safety.GetLink().GetState(), "LOGIC_ONLY");
}

TEST(Door, AnErrorIsResetFirstAndAStopStopsTheDoor)
{
    IO_TEST_BROKER(broker);
    IoTest::ScriptedDaemon peer(broker, "operatorDoor", "ERROR");
    ASSERT_TRUE(peer.Start());
    peer.Answer("READY", "OFF");
    peer.Answer("OPEN", "OPEN");
    peer.Answer("CLOSE", "CLOSING"); // a door that does not get there
    peer.Answer("OFF", "OFF");
    LinkedDoor linked(broker);
    NOperatorDoor_RevA& door = linked.door;
    ASSERT_TRUE(linked.link.Start());
    ASSERT_TRUE(WaitUntil([&] { return door.GetLink().IsState("ERROR"); }, 5000));

    door.mCommandOpen->Do(true);
    ASSERT_TRUE(peer.WaitFor("_requestedState", "OPEN"));
    EXPECT_EQ(peer.Requests(), (std::vector<std::string>{"READY", "OPEN"}));
    EXPECT_TRUE(door.mDoorOpenFinished.GetValue());

    // The spindle turns: the hardware door refuses to open, too.
    door.mDoorOpenLock.SetValue(true, false, nullptr, true, true);
    try {
        door.mCommandOpen->Do(true);
        FAIL() << "opened a locked door";
    } catch (const NWException& e) {
        EXPECT_EQ(KeyChain(e), (std::vector<std::string>{"ERR_UNABLE_TO_OPEN_DOOR", "ERR_DOOR_OPEN_LOCKED"}));
    }

    // A machine stop while the door closes sends it "OFF".
    std::thread closer([&] { EXPECT_THROW(door.mCommandClose->Do(true), NCycleStopException); });
    ASSERT_TRUE(WaitUntil([&] { return door.GetLink().IsState("CLOSING"); }, 10000));
    door.Stop(nullptr);
    closer.join();
    EXPECT_TRUE(peer.WaitFor("_requestedState", "OFF"));
    EXPECT_TRUE(WaitUntil([&] { return door.GetLink().IsState("OFF"); }, 10000));
}

// The daemon reports the door's state "CLOSE" before its closed sensor: the
// close is done once the guard reads closed as well, so that the door is
// never seen idle with its guard open on the way.
TEST(Door, ACloseIsDoneOnceTheGuardReadsClosedAfterTheState)
{
    IO_TEST_BROKER(broker);
    IoTest::ScriptedDaemon peer(broker, "operatorDoor", "OPEN");
    ASSERT_TRUE(peer.Start());
    peer.Publish("doorClosedSensor", "false");
    peer.Answer("CLOSE", "CLOSE");
    LinkedDoor linked(broker);
    NOperatorDoor_RevA& door = linked.door;
    ASSERT_TRUE(linked.link.Start());
    ASSERT_TRUE(WaitUntil([&] { return door.GetLink().IsState("OPEN"); }, 5000));

    std::atomic<bool> closed{false};
    std::thread closer([&] {
        door.mCommandClose->Do(true);
        closed = true;
    });
    ASSERT_TRUE(WaitUntil([&] { return door.GetLink().IsState("CLOSE"); }, 10000));
    EXPECT_FALSE(WaitUntil([&] { return closed.load(); }, 300)) << "done with the guard open";
    EXPECT_TRUE(door.mCommandClose->IsRunning());
    EXPECT_FALSE(door.mSensorSafetySwitch.GetValue());

    peer.Publish("doorClosedSensor", "true");
    closer.join();
    EXPECT_TRUE(door.mSensorSafetySwitch.GetValue());
    EXPECT_FALSE(door.mCommandClose->IsRunning());
}

// The daemon says the door is opening, then its closed sensor opens: the
// application sees them in that order even while the owner of another value
// holds the link's delivery of ordinary values. Seen the other way round, the
// guard would read open with no door opening: a machine stop for nothing.
class HeldOwner : public DataValueString {
public:
    using DataValueString::DataValueString;
    bool DeserializeFromRemote(const std::string& aText) override
    {
        if (aText == "ON") {
            mEntered = true;
            while (!mRelease)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return DataValueString::DeserializeFromRemote(aText);
    }
    std::atomic<bool> mEntered{false};
    std::atomic<bool> mRelease{false};
};

TEST(Door, ItsStateIsNeverOvertakenByTheSensorsItExplains)
{
    IO_TEST_BROKER(broker);
    IoTest::ScriptedDaemon peer(broker, "operatorDoor", "CLOSE");
    ASSERT_TRUE(peer.Start());
    peer.Publish("doorClosedSensor", "true");
    peer.Publish("doorOpenSensor", "false");
    IoTest::ScriptedDaemon other(broker, "vacuum", "OFF");
    ASSERT_TRUE(other.Start());
    // Made before the link, so that they outlive it.
    DataGroup vacuum("vacuum");
    HeldOwner held("_currentState", "");
    held.SetMaster(false);
    held.ListenToRemoteChanges(true);
    vacuum.AddValue(&held);
    LinkedDoor linked(broker);
    linked.link.AddPart(vacuum);
    NOperatorDoor_RevA& door = linked.door;
    ASSERT_TRUE(linked.link.Start());
    ASSERT_TRUE(WaitUntil([&] { return door.GetLink().IsState("CLOSE") && door.mSensorSafetySwitch.GetValue(); },
                          5000));

    struct Release {
        HeldOwner& owner;
        ~Release() { owner.mRelease = true; }
    } release{held};
    other.SetState("ON");
    ASSERT_TRUE(WaitUntil([&] { return held.mEntered.load(); }, 5000)) << "the owner was never held";
    peer.SetState("OPENING");
    peer.Publish("doorClosedSensor", "false");
    ASSERT_TRUE(WaitUntil([&] { return !door.mSensorSafetySwitch.GetValue(); }, 5000));
    EXPECT_TRUE(door.mDoorOpening.GetValue()) << "the guard read open before the state that explains it";
    EXPECT_TRUE(door.GetLink().IsState("OPENING"));
}

struct DoorStateCase {
    const char* state;
    int finished, opening, sensorOpen, lidOpen; // -1: unchanged
};

class DoorStates : public testing::TestWithParam<DoorStateCase> {};

TEST_P(DoorStates, SetTheDoorFlags)
{
    const DoorStateCase& c = GetParam();
    NUtils::NUIBoolParam power;
    NOperatorDoor_RevA door(&power, nullptr);
    // Every flag starts opposite to a change the state would make.
    for (NUtils::NBoolParam* flag : {static_cast<NUtils::NBoolParam*>(&door.mDoorOpenFinished),
                                     static_cast<NUtils::NBoolParam*>(&door.mSensorOpen),
                                     static_cast<NUtils::NBoolParam*>(&door.mSensorLidOpen)})
        flag->SetValue(c.state == std::string("CLOSED") || c.state == std::string("OFF"), false, nullptr, true, true);
    door.mDoorOpening.SetValue(c.opening != 1, false, nullptr, true, true);
    const bool before[4] = {door.mDoorOpenFinished.GetValue(), door.mDoorOpening.GetValue(),
                            door.mSensorOpen.GetValue(), door.mSensorLidOpen.GetValue()};
    door.mCurrentState.SetValue(c.state);
    const int wanted[4] = {c.finished, c.opening, c.sensorOpen, c.lidOpen};
    const bool after[4] = {door.mDoorOpenFinished.GetValue(), door.mDoorOpening.GetValue(),
                           door.mSensorOpen.GetValue(), door.mSensorLidOpen.GetValue()};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(after[i], wanted[i] < 0 ? before[i] : wanted[i] == 1) << c.state << " flag " << i;
}

INSTANTIATE_TEST_SUITE_P(Table, DoorStates,
                         testing::Values(DoorStateCase{"OFF", 0, 0, -1, -1}, DoorStateCase{"OPEN", 1, 0, -1, -1},
                                         DoorStateCase{"OPENING", -1, 1, -1, -1},
                                         DoorStateCase{"OPENED", 1, 0, 1, 1}, DoorStateCase{"CLOSING", 0, 0, -1, -1},
                                         DoorStateCase{"CLOSED", 0, 0, 0, 0}, DoorStateCase{"ERROR", 0, 0, -1, -1},
                                         DoorStateCase{"CLOSE", -1, -1, -1, -1}));

TEST(Door, IsNeverBuiltWithoutThe24VFlag)
{
    EXPECT_THROW(NOperatorDoor_RevA(nullptr, nullptr), NWException);
    NUtils::NUIBoolParam power;
    std::unique_ptr<NOperatorDoor> door(NOperatorDoor_Simulated::CreateIfRevMatch(true, "A", &power, nullptr, nullptr));
    ASSERT_TRUE(door);
    EXPECT_FALSE(power.IsEnabled());
    EXPECT_EQ(door->GetListOfStatus().back()->Get(), static_cast<NUtils::NParam*>(&power));
    EXPECT_EQ(NOperatorDoor_RevA::CreateIfRevMatch(true, "A", &power, nullptr), nullptr);
}

TEST(Door, TheSimulatedDoorMovesItsSensorsAndTheClamp)
{
    IoTest::SetupFolder setup;
    IoTest::FullSimulation machine;
    NSimulator simulator(&machine);
    NSafety_Simulated safety(&simulator);
    NLensClamp_Simulated clamp(&simulator, nullptr);
    NOperatorDoor_Simulated door(&safety.m24vOk, &clamp, &simulator);
    EXPECT_TRUE(door.mSensorOpen.GetValue());
    door.mCommandOpen->Do(true); // open already: nothing to do

    // Closing closes the open clamp afterwards.
    ASSERT_TRUE(clamp.mIsOpen.GetValue());
    door.mCommandClose->Do(true);
    EXPECT_TRUE(door.mSensorClose.GetValue());
    EXPECT_TRUE(door.mSensorSafetySwitch.GetValue());
    EXPECT_FALSE(door.mSensorOpen.GetValue());
    EXPECT_TRUE(clamp.mIsClosed.GetValue());

    // Opening opens the closed clamp first.
    door.mCommandOpen->Do(true);
    EXPECT_TRUE(clamp.mIsOpen.GetValue());
    EXPECT_TRUE(door.mSensorOpen.GetValue());
    EXPECT_FALSE(door.mSensorSafetySwitch.GetValue());

    door.mDoorOpenLock.SetValue(true, false, nullptr, true, true);
    door.mSensorOpen.SetValue(false, false, nullptr, true, true);
    try {
        door.mCommandOpen->Do(true);
        FAIL() << "opened a locked door";
    } catch (const NWException& e) {
        EXPECT_EQ(KeyChain(e), (std::vector<std::string>{"ERR_UNABLE_TO_OPEN_DOOR", "ERR_DOOR_OPEN_LOCKED"}));
    }

    door.mCurrentState.SetValue("ERROR");
    door.mCommandReset->Do(true);
    EXPECT_EQ(door.mCurrentState.GetValue(), "OFF");
}

TEST(Door, TheSimulatedCloseNamesTheCloseSensorFirst)
{
    NUtils::NUIBoolParam power;
    NOperatorDoor_Simulated door(&power, nullptr, nullptr); // no simulator: nothing moves
    door.mCloseTimeout.SetValue(0, false, nullptr, true);
    try {
        door.mCommandClose->Do(true);
        FAIL() << "closed without sensors";
    } catch (const NWException& e) {
        EXPECT_EQ(KeyChain(e), (std::vector<std::string>{"ERR_UNABLE_TO_CLOSE_DOOR", "ERR_TIMEOUT_CLOSING_DOOR",
                                                         "ERR_DOOR_NOT_CLOSED", "CLOSE_SENSOR"}));
        EXPECT_NE(e.ToString().find("Door close sensor"), std::string::npos);
    }
}

TEST(Safety, TheSimulatedCircuitMovesOnlyItsState)
{
    IoTest::FullSimulation machine;
    NSimulator simulator(&machine);
    NSafety_Simulated safety(&simulator);
    ASSERT_EQ(safety.GetListOfCommands().size(), 3u);

    safety.mCommandTurnAllOn->Do(true);
    EXPECT_EQ(safety.mCurrentState.GetValue(), "ALL_ON");
    EXPECT_FALSE(safety.m24vOk.GetValue());

    safety.mCommandReset->Do(true);
    EXPECT_EQ(safety.mCurrentState.GetValue(), "LOGIC_ONLY");
    safety.mCommandRequestAllOn->Do(true);
    EXPECT_EQ(safety.mRequestedState.GetValue(), "ALL_ON");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(safety.mCurrentState.GetValue(), "LOGIC_ONLY");
    safety.mCommandTurnLogicOn->Do(true); // logic only already
    EXPECT_EQ(safety.mRequestedState.GetValue(), "ALL_ON");
}

} // namespace
