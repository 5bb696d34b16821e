// Machine events: the safety switch opening and closing, the door's moves,
// part errors with and without the drives' CAN bus error.
#include "CoreTestSupport.h"

#include "machine/axis/NAxisPart.h"
#include "machine/axis/NMotionSystem.h"
#include "drive/board/NTechnosoftMotionSystem.h"
#include "drive/profile/NCoordinateSystem.h"
#include "drive/profile/NTechnosoftMultiAxisMotionProfile.h"
#include "machine/hw/NMachineHardwareInterface.h"
#include "toolpath/point/NMultiAxisPvtProfile.h"
#include "machine/core/NMachineEventManager.h"
#include "machine/core/NMachineParts.h"
#include "machine/core/NScheduler.h"
#include "machine/io/common/NIoDaemonWatch.h"
#include "machine/io/common/NSafetyInput.h"
#include "machine/io/clamp/NLensClamp.h"
#include "machine/io/door/NOperatorDoor.h"
#include "machine/io/mister/NMister.h"
#include "machine/io/safety/NSafety.h"
#include "machine/io/vacuum/NVacuum.h"
#include "machine/part/NPartCommand.h"
#include "machine/spindle/NSpindle.h"
#include "machine/tests/io/WatchTestSupport.h"
#include "nutils/testing/TestSupport.h"

#include <atomic>
#include <functional>
#include <string>
#include <vector>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

using CoreTest::MachineFolder;
using NUtils::NWException;

namespace {

bool AllStopped(NPart* part)
{
    for (NPartCommand* command : part->GetAllCommands())
        if (!command->IsStopRequested())
            return false;
    return true;
}

bool NoneStopped(NPart* part)
{
    for (NPartCommand* command : part->GetAllCommands())
        if (command->IsStopRequested())
            return false;
    return true;
}

// A real machine's safety circuit, lens clamp and door (no daemon: the test
// moves the door's flags itself).
class Events : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder.WriteRealMachine({{"Safety_Rev", "A"}, {"LensClamp_Rev", "A"}, {"OperatorDoor_Rev", "A"}});
        parts = std::make_unique<NMachineParts>(false, nullptr, &scheduler, false);
        scheduler.Resume();
        door = parts->GetOperatorDoor();
        safety = parts->GetSafety();
        events = std::make_unique<NMachineEventManager>(nullptr, parts.get(), &scheduler);
        // The door starts as moving until the daemon reports it idle.
        door->mDoorOpening.SetValue(false);
        parts->GetDaemonWatch().SetClock([this] { return now.load(); });
        aside = std::make_unique<IoTest::WatchThreadAside>(parts->GetDaemonWatch());
        // The views the parts set while they were built (the guard's inputs
        // unsafe until the daemon is heard) are told on the watch's teller.
        // On a busy host it may get to them only once the test writes the
        // door's switch itself: the door then sets the switch from its
        // inputs again, and the teller decides on the door beside the test.
        // The test begins once they are told.
        parts->GetDaemonWatch().WaitTold();
    }
    // The guard's inputs get fresh readings (on a clock that stands still):
    // the guard reads closed, and what the test sets after.
    void FreshGuardReadings()
    {
        Read(door, "doorClosedSensor", "true");
        Read(safety, "operatorDoorOpen", "false");
    }
    void TearDown() override
    {
        events.reset();
        aside.reset();
    }
    void SetSwitch(bool closed) { door->mSensorSafetySwitch.SetValue(closed); }
    // A reading of the daemon as the link hands it over; then what it set
    // off has run (on the watch's teller).
    template <typename Part>
    void Read(Part* part, const char* input, const char* text)
    {
        DataValue* value = dynamic_cast<DataGroup*>(part)->GetValue(input);
        ASSERT_NE(value, nullptr) << input;
        value->DeserializeFromRemote(text);
        parts->GetDaemonWatch().WaitTold();
        parts->WaitHandedStops();
    }
    std::string StopReason()
    {
        try {
            safety->mCommandReset->Do(false);
        } catch (const NWException& e) {
            return e.ToString();
        }
        return "(no stop)";
    }

    MachineFolder folder;
    NScheduler scheduler{nullptr, true};
    std::unique_ptr<NMachineParts> parts;
    std::unique_ptr<NMachineEventManager> events;
    std::unique_ptr<IoTest::WatchThreadAside> aside;
    NOperatorDoor* door = nullptr;
    NSafety* safety = nullptr;
    std::atomic<uint64_t> now{100000};
};

TEST_F(Events, SwitchOpeningWithTheDoorIdleStopsAllButDoorAndClamp)
{
    FreshGuardReadings();
    SetSwitch(true);
    EXPECT_TRUE(events->HasSafetyBeenClosed());
    EXPECT_TRUE(events->GetPowerLine().GetValue());
    EXPECT_EQ(parts->GetMachineState(), NMachineParts::RUNNING);

    SetSwitch(false);
    EXPECT_FALSE(events->GetPowerLine().GetValue());
    EXPECT_EQ(parts->GetMachineState(), NMachineParts::STOPPED);
    EXPECT_TRUE(AllStopped(safety));
    EXPECT_TRUE(NoneStopped(door));
    EXPECT_TRUE(NoneStopped(parts->GetLensClamp()));
    try {
        safety->mCommandReset->Do(false);
        FAIL() << "a stopped command ran";
    } catch (const NWException& e) {
        EXPECT_NE(e.ToString().find("Safety System is Open"), std::string::npos) << e.ToString();
    }

    // Closing it again with the door idle clears the stop.
    SetSwitch(true);
    EXPECT_EQ(parts->GetMachineState(), NMachineParts::RUNNING);
    EXPECT_TRUE(NoneStopped(safety));
    EXPECT_TRUE(events->GetPowerLine().GetValue());
    EXPECT_FALSE(events->IsClearingStopRequest());
}

// The e-stop pressed, or the 24 V lost while the application asks for it,
// stops the parts but the door and the clamp, as the door's switch does,
// and the stop names its cause; a 24 V the application switched off itself
// stops nothing.
TEST_F(Events, AnEStopOrA24VoltLossStopsThePartsAndNamesItsCause)
{
    FreshGuardReadings();
    SetSwitch(true);
    const struct {
        const char* way;
        const char* request;
        const char* input;
        const char* text;
        const char* told; // empty: no stop
    } cases[] = {
        {"e-stop pressed", NSafety::ALL_ON, "eStopPressed", "true", "the e-stop was pressed"},
        {"24 V lost", NSafety::ALL_ON, "24vOk", "false", "the 24 V supply of the power stage went off"},
        {"24 V off as asked", NSafety::LOGIC_ONLY, "24vOk", "false", ""},
        {"e-stop pressed at logic only", NSafety::LOGIC_ONLY, "eStopPressed", "true", "the e-stop was pressed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        Read(safety, "eStopPressed", "false");
        Read(safety, "24vOk", "true");
        parts->ClearStopRequest();
        ASSERT_EQ(parts->GetMachineState(), NMachineParts::RUNNING);
        safety->mRequestedState.SetValue(c.request);
        Read(safety, c.input, c.text);
        if (*c.told == '\0') {
            EXPECT_EQ(parts->GetMachineState(), NMachineParts::RUNNING);
            EXPECT_TRUE(NoneStopped(safety));
            continue;
        }
        EXPECT_EQ(parts->GetMachineState(), NMachineParts::STOPPED);
        EXPECT_TRUE(AllStopped(safety));
        EXPECT_TRUE(NoneStopped(door));
        EXPECT_TRUE(NoneStopped(parts->GetLensClamp()));
        EXPECT_NE(StopReason().find(c.told), std::string::npos) << StopReason();
    }
}

// The guard reads open only because the daemon's readings of it cannot be
// trusted: the stop says that, in the log and to the operator, not that the
// safety system is open; a door really open says it is.
TEST_F(Events, AGuardOpenForWantOfReadingsIsToldAsThatNotAsAnOpenDoor)
{
    NIoDaemonWatch& watch = parts->GetDaemonWatch();
    FreshGuardReadings();
    const struct {
        const char* way;
        std::function<void()> lose;
        std::function<void()> regain;
        std::vector<std::string> told;
    } cases[] = {
        {"the door switch's reading stale",
         [&] {
             Read(door, "doorClosedSensor", "true");
             now += NIoDaemonWatch::STALE_AFTER_MS + 400;
             Read(door, "doorClosedSensor", "true");
             watch.CheckReadings();
         },
         [&] { Read(safety, "operatorDoorOpen", "false"); },
         {"cannot be trusted", "The I/O daemon's reading of the door switch is 2.4 s old: it counts as open"}},
        {"no reading of the closed sensor since the watch was given",
         [&] {
             auto* closed = dynamic_cast<NSafetyInput*>(dynamic_cast<DataGroup*>(door)->GetValue("doorClosedSensor"));
             ASSERT_NE(closed, nullptr);
             closed->SetDaemonWatch(&watch);
         },
         [&] { Read(door, "doorClosedSensor", "true"); },
         {"cannot be trusted", "No reading of the door's closed sensor has come from the I/O daemon yet"}},
        {"the link to the broker lost",
         [&] { watch.SetLinkUp(false); },
         [&] {
             watch.SetLinkUp(true);
             Read(door, "doorClosedSensor", "true");
             Read(safety, "operatorDoorOpen", "false");
         },
         {"cannot be trusted", "The link to the I/O daemon's broker is lost"}},
        {"the door opened",
         [&] { Read(safety, "operatorDoorOpen", "true"); },
         [&] { Read(safety, "operatorDoorOpen", "false"); },
         {"Safety System is Open"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        ASSERT_TRUE(door->mSensorSafetySwitch.GetValue());
        ASSERT_EQ(parts->GetMachineState(), NMachineParts::RUNNING);
        c.lose();
        watch.WaitTold();
        parts->WaitHandedStops(); // the teller handed its stop to the lane
        EXPECT_FALSE(door->mSensorSafetySwitch.GetValue());
        EXPECT_EQ(parts->GetMachineState(), NMachineParts::STOPPED);
        const std::string reason = StopReason();
        for (const std::string& text : c.told)
            EXPECT_NE(reason.find(text), std::string::npos) << reason;
        if (c.told.size() > 1) {
            EXPECT_EQ(reason.find("Safety System is Open"), std::string::npos) << reason;
        }
        const std::string log = CoreTest::ReadLog(NLog::LOG_MACHINE);
        EXPECT_NE(log.find(c.told.back()), std::string::npos) << "not in the machine log";
        c.regain();
        watch.WaitTold();
        parts->WaitHandedStops();
        EXPECT_TRUE(door->mSensorSafetySwitch.GetValue());
        EXPECT_EQ(parts->GetMachineState(), NMachineParts::RUNNING);
    }
}

// The guard closes and a thread decides on that; before it is through, the
// daemon's thread reports the guard open again. The open guard has the last
// word, and the daemon's thread does not wait for the other decision.
TEST_F(Events, AGuardOpenedWhileAnotherThreadDecidesOnItClosedStopsTheParts)
{
    // Holds the deciding thread where it has switched the power line on.
    struct HoldAtPowerOn : NUtils::NObserver {
        std::atomic<bool> held{false};
        std::promise<void> letGo;
        std::shared_future<void> go = letGo.get_future().share();
        void UpdateObserver(NUtils::NObservable* source, void*) override
        {
            if (static_cast<NUtils::NBoolParam*>(source)->GetValue() && !held.exchange(true))
                go.wait();
        }
    } hold;
    events->GetPowerLine().AddObserver(&hold);
    std::thread closing([&] { SetSwitch(true); });
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return hold.held.load(); }, 5000));
    SetSwitch(false);
    hold.letGo.set_value();
    closing.join();
    events->GetPowerLine().RemoveObserver(&hold);

    EXPECT_FALSE(events->GetPowerLine().GetValue());
    EXPECT_EQ(parts->GetMachineState(), NMachineParts::STOPPED);
    EXPECT_TRUE(AllStopped(safety));
    EXPECT_TRUE(NoneStopped(door));

    // Closed again: ready.
    SetSwitch(true);
    EXPECT_EQ(parts->GetMachineState(), NMachineParts::RUNNING);
    EXPECT_TRUE(events->GetPowerLine().GetValue());
}

// A running command whose stop is held until the test lets it go; it notes
// the thread that stops it.
class HeldStop : public TestCommand {
public:
    explicit HeldStop(NMachineParts& parts) : TestCommand("HELD"), mParts(parts) {}
    void ExecuteStop() override
    {
        if (++calls != 1)
            return;
        onLane = mParts.IsStopLaneThread();
        onTeller = mParts.GetDaemonWatch().IsTellerThread();
        if (whileHeld)
            whileHeld();
        started = true;
        go.wait();
    }
    std::atomic<int> calls{0};
    std::atomic<bool> onLane{false};
    std::atomic<bool> onTeller{true};
    std::atomic<bool> started{false};
    std::function<void()> whileHeld;
    void Release()
    {
        std::call_once(mReleased, [this] { mLetGo.set_value(); });
    }

private:
    NMachineParts& mParts;
    std::promise<void> mLetGo;
    std::shared_future<void> go = mLetGo.get_future().share();
    std::once_flag mReleased;
};

// Runs the call on a thread of its own; false when it has not returned
// within the hang guard (the stop is let go then, so that it returns).
bool ReturnsWhileHeld(HeldStop& held, const std::function<void()>& call)
{
    auto done = std::async(std::launch::async, call);
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready)
        return true;
    held.Release();
    return false;
}

// The door opens: its verdict's stop goes to the stop lane, not the teller;
// while that stop is held, the e-stop's change is told all the same.
TEST_F(Events, AVerdictsStopRunsOnTheStopLaneAndHoldsNoOtherViewBack)
{
    auto* part = new TestPart("HELD");
    auto* held = new HeldStop(*parts);
    part->AddCommand(held, true);
    parts->AddPartIfCreated(part);
    FreshGuardReadings();
    Read(safety, "eStopPressed", "false");
    Read(safety, "24vOk", "true");
    ASSERT_TRUE(door->mSensorSafetySwitch.GetValue());
    held->Do(false);
    ASSERT_TRUE(held->IsRunning());

    struct Told : NUtils::NObserver {
        std::mutex lock;
        std::vector<bool> values;
        void UpdateObserver(NUtils::NObservable* source, void*) override
        {
            std::lock_guard<std::mutex> guard(lock);
            values.push_back(static_cast<NUtils::NBoolParam*>(source)->GetValue());
        }
    } eStopTold;
    safety->mEStop.AddObserver(&eStopTold);

    NIoDaemonWatch& watch = parts->GetDaemonWatch();
    auto reading = [&](NPart* of, const char* input, const char* text) {
        dynamic_cast<DataGroup*>(of)->GetValue(input)->DeserializeFromRemote(text);
    };
    reading(safety, "operatorDoorOpen", "true");
    bool told = ReturnsWhileHeld(*held, [&] { watch.WaitTold(); });
    EXPECT_TRUE(told) << "the teller waits on the stop";
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return held->started.load(); }, 10000));
    EXPECT_TRUE(held->onLane.load());
    EXPECT_FALSE(held->onTeller.load());

    // The stop is held: another view's changes are told, in order.
    reading(safety, "eStopPressed", "true");
    reading(safety, "eStopPressed", "false");
    told = ReturnsWhileHeld(*held, [&] { watch.WaitTold(); });
    EXPECT_TRUE(told) << "the teller waits on the stop";
    EXPECT_EQ(parts->GetMachineState(), NMachineParts::STOPPING); // the door's stop is still held
    {
        std::lock_guard<std::mutex> guard(eStopTold.lock);
        EXPECT_EQ(eStopTold.values, (std::vector<bool>{true, false}));
    }

    held->Release();
    parts->WaitHandedStops();
    safety->mEStop.RemoveObserver(&eStopTold);
    EXPECT_EQ(parts->GetMachineState(), NMachineParts::STOPPED);
    EXPECT_TRUE(AllStopped(safety));
    EXPECT_TRUE(NoneStopped(door));
    // The e-stop pressed meanwhile stopped the parts after the door's stop.
    EXPECT_NE(StopReason().find("the e-stop was pressed"), std::string::npos) << StopReason();
}

// Stops handed to the lane: one waiting takes in the next ones (a full stop
// widens one that keeps the door and the clamp), and one asked on the lane
// itself runs at once.
TEST(MachinePartsStopLane, AStopWaitingTakesInTheNextOnesAndOneOnTheLaneRunsAtOnce)
{
    MachineFolder folder;
    folder.WriteRealMachine({{"Safety_Rev", "A"}, {"LensClamp_Rev", "A"}, {"OperatorDoor_Rev", "A"}});
    NMachineParts parts(false, nullptr, nullptr, false);
    auto* part = new TestPart("HELD");
    auto* held = new HeldStop(parts);
    part->AddCommand(held, true);
    parts.AddPartIfCreated(part);
    NLog::mMinLogLevel = 7;
    auto stops = [] { return CoreTest::CountOf(CoreTest::ReadLog(NLog::LOG_MACHINE), "Stop requested"); };
    const size_t before = stops();
    std::atomic<bool> ranAtOnce{false};
    held->whileHeld = [&] {
        const size_t now = stops();
        parts.HandStop(nullptr, true);
        ranAtOnce = stops() == now + 1;
    };
    held->Do(false);
    ASSERT_TRUE(held->IsRunning());

    parts.HandStop(nullptr, true);
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return held->started.load(); }, 10000));
    EXPECT_TRUE(held->onLane.load());
    EXPECT_TRUE(ranAtOnce.load());
    const NWException reason("the guard opened");
    parts.HandStop(nullptr, true);
    parts.HandStop(&reason, false);
    parts.HandStop(nullptr, true);
    held->Release();
    parts.WaitHandedStops();
    // The first, the one asked on the lane, and the one that took in the rest.
    EXPECT_EQ(stops(), before + 3);
    EXPECT_EQ(parts.GetMachineState(), NMachineParts::STOPPED);
    EXPECT_TRUE(AllStopped(parts.GetOperatorDoor()));
    EXPECT_TRUE(AllStopped(parts.GetLensClamp()));
}

// A profile fails on the profile worker: the stop its error sets off is run
// on the stop lane, and the worker is not kept waiting for it.
TEST(EventsOfTheProfile, AProfileFailuresStopIsNotRunOnTheProfileWorker)
{
    MachineFolder folder;
    folder.WriteMachineXml({});
    NMachineHardwareInterface hardware;
    hardware.SetSimulationMode(true);
    NScheduler scheduler(nullptr, true);
    NMachineParts parts(true, &hardware, &scheduler, false);
    scheduler.Resume();
    NMachineEventManager events(&hardware, &parts, &scheduler);
    NTechnosoftMultiAxisMotionProfile* worker = hardware.GetMotionSystem()->GetMultiAxisMotionProfile();
    ASSERT_NE(worker, nullptr);
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return worker->IsReady(); }, 10000));
    auto* part = new TestPart("HELD");
    auto* held = new HeldStop(parts);
    std::atomic<bool> onWorker{true};
    held->whileHeld = [&] { onWorker = worker->IsWorkerThread(); };
    part->AddCommand(held, true);
    parts.AddPartIfCreated(part);
    held->Do(false);
    ASSERT_TRUE(held->IsRunning());

    // Axes of unequal length: the worker's preload fails.
    NMultiAxisPvtProfile uneven;
    for (char axis : std::string("XZC")) {
        auto* list = new NPvtProfile(static_cast<uint8_t>(axis));
        for (int i = 0; i < (axis == 'C' ? 11 : 10); ++i)
            list->AddPVT(new NPvt(i * 0.01, 0.0, 12, 0.0, 0.0));
        uneven.AddAxisPvtProfile(list);
    }
    NMotionSystem* motion = parts.GetMotionSystem();
    NCoordinateSystem system;
    motion->SetPvtProfile(&uneven, &system, "XYZABCD");
    auto init = std::async(std::launch::async, [&] {
        try {
            motion->mInitProfileCommand->Do(true);
            return false;
        } catch (const NWException&) {
            return true;
        }
    });
    const bool stopped = ArvexTest::WaitUntil([&] { return held->started.load(); }, 10000);
    EXPECT_TRUE(stopped) << "no stop";
    EXPECT_TRUE(held->onLane.load());
    EXPECT_FALSE(onWorker.load());
    // The worker is free while the stop is held.
    EXPECT_TRUE(stopped && ArvexTest::WaitUntil([&] { return worker->IsReady(); }, 10000));
    held->Release();
    EXPECT_TRUE(init.get()) << "the profile did not fail";
    parts.WaitHandedStops();
    EXPECT_EQ(parts.GetMachineState(), NMachineParts::STOPPED);
    motion->SetPvtProfile(nullptr, nullptr, "XYZABCD");
}

TEST_F(Events, SwitchOpeningThatStopsNothing)
{
    struct Case {
        const char* name;
        bool closedBefore;
        bool doorOpenFinished;
        bool doorOpening;
    };
    const Case cases[] = {
        {"never closed since start-up", false, false, false},
        {"door finished opening", true, true, false},
        {"door opening", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        parts->ClearStopRequest();
        parts->EnableErrorCheck();
        door->mDoorOpenFinished.SetValue(c.doorOpenFinished);
        door->mDoorOpening.SetValue(c.doorOpening);
        if (c.closedBefore) {
            SetSwitch(true);
            SetSwitch(false);
        } else {
            events->FireOperatorDoorChange(); // the switch reads open at start-up
        }
        EXPECT_EQ(parts->GetMachineState(), NMachineParts::RUNNING);
        EXPECT_TRUE(NoneStopped(safety));
        EXPECT_FALSE(events->GetPowerLine().GetValue());
        EXPECT_FALSE(safety->IsErrorCheckEnabled());
        door->mDoorOpening.SetValue(false);
        door->mDoorOpenFinished.SetValue(false);
    }
}

TEST_F(Events, APartErrorRequestsAStopAndACanBusErrorAReboot)
{
    safety->FireError(NWException("drive failed"));
    EXPECT_EQ(parts->GetMachineState(), NMachineParts::STOPPED);
    EXPECT_TRUE(AllStopped(door));
    EXPECT_FALSE(parts->DoesMachineNeedToReboot());
    EXPECT_EQ(events->GetCollectedErrors().GetNumberOfErrorStacked(), 1u);

    parts->ClearStopRequest();
    parts->GetLensClamp()->FireError(NWException("Axis error MER_ERR_0_CANBER"));
    EXPECT_EQ(parts->GetMachineState(), NMachineParts::STOPPED);
    EXPECT_TRUE(parts->DoesMachineNeedToReboot());
}

// A command whose stop action makes another part report an error.
class ErrorOnStop : public TestCommand {
public:
    explicit ErrorOnStop(NPart* other) : TestCommand("T"), mOther(other) {}
    void ExecuteStop() override { mOther->FireError(NWException("fault raised while stopping")); }

private:
    NPart* mOther;
};

TEST(EventsWhileStopping, APartErrorDuringTheStopRequestsNoSecondStop)
{
    MachineFolder folder;
    folder.WriteRealMachine({{"Safety_Rev", "A"}, {"LensClamp_Rev", "A"}, {"OperatorDoor_Rev", "A"}});
    NScheduler scheduler(nullptr, true);
    NMachineParts parts(false, nullptr, &scheduler, false);
    scheduler.Resume();
    auto* part = new TestPart("T");
    auto* command = new ErrorOnStop(parts.GetSafety());
    part->AddCommand(command, true);
    parts.AddPartIfCreated(part);
    NMachineEventManager events(nullptr, &parts, &scheduler);
    NLog::mMinLogLevel = 7;

    command->Do(false);
    ASSERT_TRUE(command->IsRunning());
    EXPECT_TRUE(parts.StopFromThread(nullptr));
    EXPECT_TRUE(parts.GetSafety()->HasError());
    EXPECT_EQ(parts.GetMachineState(), NMachineParts::STOPPED);
    EXPECT_EQ(CoreTest::CountOf(CoreTest::ReadLog(NLog::LOG_MACHINE), "fault raised while stopping"), 0u);
}

TEST_F(Events, ClosingTheSwitchKeepsStoredErrorsForTheOperator)
{
    SetSwitch(true);
    safety->FireError(NWException("e-stop circuit fault"));
    EXPECT_EQ(parts->GetMachineState(), NMachineParts::STOPPED);
    SetSwitch(false);
    SetSwitch(true);
    EXPECT_TRUE(safety->HasError());
    EXPECT_TRUE(parts->IsMachineOnError());
    EXPECT_NE(parts->GetMachineState(), NMachineParts::RUNNING);
    // The operator's reset clears them.
    parts->ClearStopRequest();
    EXPECT_FALSE(parts->IsMachineOnError());
    EXPECT_EQ(parts->GetMachineState(), NMachineParts::RUNNING);
}

TEST(EventsInSimulation, ClosingTheSwitchInitialisesTheAxesOnTheScheduler)
{
    MachineFolder folder;
    folder.WriteMachineXml({});
    NScheduler scheduler(nullptr, true); // not running yet
    NMachineParts parts(true, nullptr, &scheduler, false);
    NMachineEventManager events(nullptr, &parts, &scheduler);
    NAxisPart* axes[] = {parts.GetAxis_X(), parts.GetAxis_Z(), parts.GetAxis_C()};
    for (NAxisPart* axis : axes)
        axis->GetAxisOn().SetValue(false);

    parts.GetOperatorDoor()->mSensorSafetySwitch.SetValue(true);
    // Handed to the scheduler, not run on the thread that saw the switch.
    EXPECT_TRUE(scheduler.HasTasksScheduled());
    for (NAxisPart* axis : axes)
        EXPECT_FALSE(axis->GetAxisOn().GetValue());
    scheduler.Resume();
    EXPECT_TRUE(ArvexTest::WaitUntil(
        [&] {
            return !scheduler.HasTasksScheduled() && axes[0]->GetAxisOn().GetValue() &&
                   axes[1]->GetAxisOn().GetValue() && axes[2]->GetAxisOn().GetValue();
        },
        3000));
    // The simulated door does not stop the machine when its switch opens.
    parts.GetOperatorDoor()->mSensorSafetySwitch.SetValue(false);
    EXPECT_EQ(parts.GetMachineState(), NMachineParts::RUNNING);
}

TEST_F(Events, ClosingTheSwitchInitialisesTheProbeThenTheSpindle)
{
    // Parts standing in for the probe and the spindle, whose init commands
    // tell the order they ran in.
    std::mutex lock;
    std::vector<std::string> ran;
    for (const char* uid : {"SPINDLE", "PROBE"}) {
        auto* part = new TestPart(uid);
        auto* init = new TestCommand(uid);
        init->onExecute = [&lock, &ran, uid] {
            std::lock_guard<std::mutex> guard(lock);
            ran.push_back(uid);
        };
        part->AddCommand(init, true);
        part->SetInitCommand(init);
        parts->AddPartIfCreated(part);
    }
    SetSwitch(true);
    ASSERT_TRUE(ArvexTest::WaitUntil(
        [&] {
            std::lock_guard<std::mutex> guard(lock);
            return ran.size() == 2;
        },
        3000));
    std::lock_guard<std::mutex> guard(lock);
    EXPECT_EQ(ran, (std::vector<std::string>{"PROBE", "SPINDLE"}));
}

// A simulated machine with its spindle; the scheduler is not started unless
// the test does.
class SpindleEvents : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder.WriteMachineXml({});
        parts = std::make_unique<NMachineParts>(true, nullptr, &scheduler, false);
        events = std::make_unique<NMachineEventManager>(nullptr, parts.get(), &scheduler);
        speed = &parts->GetSpindle()->GetActualSpeed();
        door = parts->GetOperatorDoor();
    }
    void TearDown() override { events.reset(); }

    MachineFolder folder;
    NScheduler scheduler{nullptr, true};
    std::unique_ptr<NMachineParts> parts;
    std::unique_ptr<NMachineEventManager> events;
    NUtils::NUIIntParam* speed = nullptr;
    NOperatorDoor* door = nullptr;
};

TEST_F(SpindleEvents, TheDoorIsLockedWhileTheSpindleTurnsFast)
{
    const std::pair<int, bool> cases[] = {{1001, true}, {1000, false}, {12000, true}, {0, false}, {999, false}};
    for (const auto& [rpm, locked] : cases) {
        SCOPED_TRACE(rpm);
        speed->SetValue(rpm);
        EXPECT_EQ(door->mDoorOpenLock.GetValue(), locked);
    }
    // A locked door refuses to open.
    speed->SetValue(5000);
    EXPECT_THROW(door->mCommandOpen->Do(false), NWException);
}

TEST_F(SpindleEvents, TheLockDoesNotWaitForAStopRequest)
{
    // A part in error and a scheduler that does not run: the stop is done on
    // the thread that raised the error, and the door locks all the same.
    const auto start = std::chrono::steady_clock::now();
    std::thread failing([&] { parts->GetVacuum()->FireError(NWException("vacuum failed")); });
    failing.join();
    // A hang guard: a stop left to the scheduler would never be done.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(10000));
    EXPECT_EQ(parts->GetMachineState(), NMachineParts::STOPPED);
    std::thread spinning([&] { speed->SetValue(8000); });
    spinning.join();
    EXPECT_TRUE(door->mDoorOpenLock.GetValue());
    EXPECT_FALSE(scheduler.HasTasksScheduled());
}

TEST_F(SpindleEvents, HeldErrorsAskForOneStopEachNotOnePerChange)
{
    NLog::mMinLogLevel = 7;
    // Counted from here on: the log holds the earlier tests' lines too.
    const auto count = [](const char* what) { return CoreTest::CountOf(CoreTest::ReadLog(NLog::LOG_MACHINE), what); };
    const size_t requestsBefore = count("Requesting machine STOP because");
    const auto requests = [&] { return count("Requesting machine STOP because") - requestsBefore; };
    const auto stops = [&] { return count("Stop completed"); };
    parts->GetVacuum()->FireError(NWException("vacuum failed"));
    EXPECT_EQ(parts->GetMachineState(), NMachineParts::STOPPED);
    ASSERT_EQ(requests(), 1u);
    const size_t stopsAfterError = stops();

    // The error stays until the operator resets; the spindle runs down
    // meanwhile, every reading a watched change: none asks again.
    for (int rpm : {9000, 6000, 3000, 800, 0})
        speed->SetValue(rpm);
    EXPECT_EQ(requests(), 1u);
    EXPECT_EQ(stops(), stopsAfterError);

    // A second error while the first is held asks once more.
    parts->GetMister()->FireError(NWException("mister failed"));
    EXPECT_EQ(requests(), 2u);
    speed->SetValue(100);
    EXPECT_EQ(requests(), 2u);

    // The reset clears them part by part: the errors going away ask for
    // nothing, and the machine runs again. After it the same error is news.
    parts->ClearStopRequest();
    EXPECT_FALSE(parts->IsMachineOnError());
    EXPECT_EQ(requests(), 2u);
    EXPECT_EQ(parts->GetMachineState(), NMachineParts::RUNNING);
    for (NPart* part : parts->GetAllParts())
        for (NPartCommand* command : part->GetAllCommands())
            EXPECT_FALSE(command->IsStopRequested()) << part->GetUID();
    parts->GetVacuum()->FireError(NWException("vacuum failed"));
    EXPECT_EQ(requests(), 3u);
    EXPECT_EQ(parts->GetMachineState(), NMachineParts::STOPPED);
}

TEST(MachineState, FlagsAndObservers)
{
    struct Counter : NUtils::NObserver {
        void UpdateObserver(NUtils::NObservable*, void*) override { ++calls; }
        int calls = 0;
    } counter;
    NMachineState state;
    state.AddObserver(&counter);
    state.SetOverride(true);
    state.StopRequested();
    state.SetInitRequired();
    EXPECT_TRUE(state.IsOverride());
    EXPECT_TRUE(state.IsStopRequested());
    EXPECT_TRUE(state.NeedsInit());
    EXPECT_EQ(counter.calls, 3);
    state.RemoveObserver(&counter);
    state.ClearStopRequest();
    state.SetInitDone();
    EXPECT_FALSE(state.IsStopRequested());
    EXPECT_FALSE(state.NeedsInit());
    EXPECT_EQ(counter.calls, 3);
}

} // namespace
