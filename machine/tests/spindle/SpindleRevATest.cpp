// The main spindle on its serial drive: the commands' drive requests, their
// done tests on the measured speed, the slow update's reading rules and the
// reconnection after a lost link, against the simulated drive on a
// pseudo-terminal with a parts update thread of the test's own.

#include "drive/board/NTechnosoftMotionSystem.h"
#include "sim/drives/NTmlSimulation.h"
#include "machine/axis/NAxisPart_Simulated.h"
#include "machine/axis/NMotionSystem.h"
#include "machine/axis/NSpindleSelector.h"
#include "machine/hw/NMachineHardwareInterface.h"
#include "machine/part/NSimulator.h"
#include "machine/spindle/NSpindle_RevA.h"
#include "machine/tests/MachineTestSupport.h"
#include "machine/tests/spindle/SimulatedSpindleDrive.h"
#include "nutils/setup/NSetupSystem.h"
#include "nutils/testing/ErrorKeys.h"
#include "nutils/testing/TempFolder.h"
#include "nutils/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using ArvexTest::KeyChain;
using ArvexTest::WaitUntil;
using SpindleDriveSim::Bytes;
using SpindleDriveSim::Fault;
using SpindleDriveSim::Hex;
using SpindleDriveSim::Request;
using SpindleDriveSim::SimulatedSpindleDrive;
using SpindleDriveSim::TestClock;

namespace {

using SpindleDriveSim::kRpmPerCount;

// Turns a speed into the four data bytes of a read of index 0x11, offset 0, least significant byte
// first. One count is about 0.763 RPM, so 5000 RPM is 6553.6 counts, rounded to 6554 = 0x199A,
// sent as 9A 19 00 00.
std::vector<uint8_t> SpeedReading(double rpm)
{
    // The cast through int32_t keeps the sign as two's complement: -2000 RPM is -2621 counts, sent
    // as C3 F5 FF FF. Because of the rounding to whole counts, a speed read back can differ from
    // the one asked for by a fraction of an RPM.
    const auto u = static_cast<uint32_t>(static_cast<int32_t>(std::lround(rpm / kRpmPerCount)));
    return {static_cast<uint8_t>(u), static_cast<uint8_t>(u >> 8), static_cast<uint8_t>(u >> 16),
            static_cast<uint8_t>(u >> 24)};
}

// A request by its drive operation; the data of the velocity command and the
// user bit are part of the name. Speed reads are left out ("").
std::string Describe(const Request& r)
{
    const auto at = [&](uint8_t index, uint8_t offset) { return r.index == index && r.offset == offset; };
    // Reads are sorted out first, so that a read of an address that is also written, such as index
    // 0x01, never takes the name of the write.
    if (r.Command() == 1) {
        if (at(0x11, 0))
            return "";
        if (at(0x02, 0))
            return "IsDriveEnable";
        return "read " + Hex({r.index, r.offset});
    }
    // One address carries several operations and only the data tells them apart: 00 00 enables, 01
    // 10 ends the jog, anything else is shown with its bytes.
    if (at(0x01, 0))
        return r.data == Bytes("00 00") ? "DriveEnable" : r.data == Bytes("01 10") ? "EndJog" : "Drive " + Hex(r.data);
    if (at(0x5A, 0))
        return "ConfigDigitialOut";
    if (at(0x5A, 0x3A))
        return "ConfigApplyBrake";
    if (at(0x5A, 0x3F))
        return "ConfigDigitalOutToUserBit0";
    if (at(0x01, 2))
        return "SetUserBit " + Hex(r.data);
    if (at(0x45, 2))
        return "VelocityLoop " + Hex(r.data);
    if (at(0x3E, 4))
        return "SetJogSpeed " + Hex(r.data);
    if (at(0x3E, 0))
        return "SetMaxAcceleration " + Hex(r.data);
    // A write without a name of its own still shows up with its address, so an unexpected one
    // fails the comparison of the lists. The write access is expected in this form, as "write 07
    // 00".
    return "write " + Hex({r.index, r.offset});
}

// The requests of one velocity command in the order they must arrive: enable and check the drive,
// set up the outputs with the user bit at 0, and only then the velocity. The argument is the
// velocity in counts as Hex prints it, low byte first.
std::vector<std::string> Jog(const char* velocity)
{
    return {"DriveEnable",          "IsDriveEnable",     "ConfigDigitialOut",
            "ConfigApplyBrake",     "ConfigDigitalOutToUserBit0", "SetUserBit 00 00",
            std::string("VelocityLoop ") + velocity};
}

// The same output set-up as in a jog, but with the user bit at 1, and the jog ended last. Two
// tests compare this list with the last five requests sent, so a change of its length must be made
// there too.
const std::vector<std::string> kBrake = {"ConfigDigitialOut", "ConfigApplyBrake", "ConfigDigitalOutToUserBit0",
                                         "SetUserBit 01 00", "EndJog"};

std::vector<std::string> Concat(std::initializer_list<std::vector<std::string>> parts)
{
    std::vector<std::string> all;
    for (const auto& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

using MachineTestSupport::SimulatedMachine;

// Builds the spindle as on a real machine, with its serial link on the simulated drive, while the
// axes and boards around it are simulated. Measured speeds reach the spindle only through
// SlowUpdate, so a test of a command that waits for a speed must run the update thread beside it.
class SpindleRevATest : public testing::Test {
protected:
    SpindleRevATest()
    {
        // The simulation is one instance for the whole process, so it is reset here and again at
        // the end to keep one test's state from the next.
        NTmlSimulation::Instance().Reset();
        std::filesystem::create_directories("setup");
        NSetupSystem::SetPath("./setup/");
        mHardware = std::make_unique<NMachineHardwareInterface>();
        mHardware->SetSimulationMode(true);
        // The axis ids and the board names differ: axis X sits on board "Y" and axis Z on board
        // "X". The order of the list matters too, as the motion system below takes the axes by
        // position.
        for (auto [id, board] : {std::pair<unsigned char, const char*>{'X', "Y"}, {'Z', "X"}, {'C', "C"}})
            mAxes.emplace_back(
                NAxisPart_Simulated::CreateIfRevMatch(true, "A", mHardware->GetBoard(board), &mSimulator, id));
        mSystem = std::make_unique<NMotionSystem>(Group(), mHardware->GetMotionSystem()->GetMultiAxisMotionProfile(),
                                                  mAxes[0].get(), mAxes[1].get(), mAxes[2].get(), false);
        // The first unanswered request makes the clock fast, so that waiting for an answer that
        // never comes takes little real time. The clock stays fast until a test sets it back.
        mDrive.OnSilent([this] { mClock->SetFast(true); });
        mSpindle.reset(NSpindle_RevA::CreateIfRevMatch(false, "A", mDrive.Device(), mSystem.get(), Group(),
                                                       &mSelector, &mLink));
    }
    ~SpindleRevATest() override
    {
        // The update thread calls into the spindle, so it must have ended before the spindle goes.
        StopUpdates();
        // As the machine does: no simulated change may reach a part that goes.
        mSimulator.Stop();
        // Users go before what they were given pointers to: the spindle before the motion system,
        // that before the axes, and the axes before the hardware with their boards.
        mSpindle.reset();
        mSystem.reset();
        mAxes.clear();
        mHardware.reset();
        NTmlSimulation::Instance().Reset();
    }
    NTechnosoftGroup* Group() { return mHardware->GetMotionSystem()->GetGroup("YXC"); }

    // The parts update thread: a slow update every 400 ms (its sweep is 500 ms).
    // With `after`, the first update waits until that command runs: an
    // update before it could change the speeds the command starts from
    // (a spindle asked for nothing reads as stopped at once).
    void StartUpdates(const NPartCommand* after = nullptr)
    {
        // Set before the thread starts, as its loops would otherwise find false and end at once.
        mUpdating = true;
        mUpdater = std::thread([this, after] {
            while (mUpdating && after != nullptr && !after->IsRunning())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            while (mUpdating) {
                // An exception that left the thread's function would end the whole test program.
                // Tests that care about a raised error call SlowUpdate themselves.
                try {
                    mSpindle->SlowUpdate(false);
                } catch (const NUtils::NWException&) {
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
            }
        });
    }
    // May be called when no thread runs, and again after a test has already stopped it, as the
    // destructor does. It can take up to one pause of 400 ms, since the thread looks at the flag
    // only between its sleeps.
    void StopUpdates()
    {
        mUpdating = false;
        if (mUpdater.joinable())
            mUpdater.join();
    }

    // The command's error keys, outermost first; none when it succeeded.
    std::vector<std::string> Run(NPartCommand* command)
    {
        std::vector<std::string> keys;
        // The test framework allows one capture of the standard output at a time, so a test that
        // captures the output itself must finish that before it calls Run.
        testing::internal::CaptureStdout();
        try {
            command->Do(true);
        } catch (const NUtils::NWException& e) {
            keys = KeyChain(e);
            // A last error without a usable key is replaced by its full text, so that a failed
            // comparison shows what went wrong.
            if (keys.back().empty() || keys.back() == "NON_TRANSLATED_ERROR")
                keys.back() = e.ToString();
        }
        testing::internal::GetCapturedStdout();
        return keys;
    }

    // The drive operations sent since the last call, speed reads left out.
    std::vector<std::string> Sent()
    {
        // Works on a copy of the requests and clears the drive's list afterwards. The update
        // thread may go on meanwhile, as the speed reads it adds are left out of the names anyway.
        std::vector<std::string> names;
        for (const Request& r : mDrive.Requests())
            if (std::string name = Describe(r); !name.empty())
                names.push_back(name);
        mDrive.ClearRequests();
        return names;
    }

    // The link set up by the init command, the requests of set-up forgotten.
    void Init()
    {
        ASSERT_EQ(Run(mSpindle->GetInitCommandOfSpindle()), std::vector<std::string>{});
        mDrive.ClearRequests();
    }

    WorkingFolder mFolder;
    SimulatedMachine mMachine;
    NSimulator mSimulator{&mMachine};
    NSpindleSelector mSelector;
    std::unique_ptr<NMachineHardwareInterface> mHardware;
    std::vector<std::unique_ptr<NAxisPart_Simulated>> mAxes;
    std::unique_ptr<NMotionSystem> mSystem;
    // Declared before the drive and the link, so it outlives both: the drive's thread reaches it
    // through the hook for unanswered requests, and the link takes its time from it.
    std::shared_ptr<TestClock> mClock = std::make_shared<TestClock>();
    SimulatedSpindleDrive mDrive;
    AMC_Controller_Instance mLink{mClock};
    std::unique_ptr<NSpindle_RevA> mSpindle;
    // Atomic because the test's thread sets it while the update thread reads it.
    std::atomic<bool> mUpdating{false};
    std::thread mUpdater;
};

TEST_F(SpindleRevATest, TheFactoryTakesExactlyRevisionAOnARealMachine)
{
    struct Case {
        bool simulating;
        const char* revision;
        bool built;
    };
    // The revision must match to the letter: another case or a trailing blank is refused, and so
    // is the right revision when the machine is simulated.
    for (const Case& c : std::vector<Case>{{false, "A", true}, {false, "a", false}, {false, "A ", false},
                                           {false, "Sim", false}, {true, "A", false}}) {
        std::unique_ptr<NSpindle_RevA> other(NSpindle_RevA::CreateIfRevMatch(
            c.simulating, c.revision, mDrive.Device(), mSystem.get(), Group(), &mSelector, &mLink));
        EXPECT_EQ(other != nullptr, c.built) << c.simulating << " '" << c.revision << "'";
    }

    NSpindle_RevA& spindle = *mSpindle;
    EXPECT_EQ(spindle.GetRevision(), "A");
    EXPECT_EQ(spindle.GetRequestedSpeed().GetValue(), 0);
    EXPECT_EQ(spindle.GetCommandedSpeed().GetValue(), 0);
    EXPECT_EQ(spindle.GetMonitoredSpeed(), 0);
    EXPECT_TRUE(spindle.GetDriveEnabled().GetValue());
    EXPECT_TRUE(spindle.GetDrivePowered().GetValue());
    EXPECT_FALSE(spindle.GetDriveError().GetValue());
    std::vector<std::string> listed;
    for (const NPartCommand* command : spindle.GetListOfCommands())
        listed.push_back(command->GetName().GetKey());
    EXPECT_EQ(listed, (std::vector<std::string>{"COMMAND_INIT", "COMMAND_TURN_ON", "COMMAND_TURN_OFF",
                                                "COMMAND_SET_SPEED", "COMMAND_RESET"}));
    // The stop of a running turn-on relies on this: it is the reset that then brakes the spindle.
    EXPECT_TRUE(spindle.GetResetCommand()->ShouldBeExecutedWhenStopping());
    EXPECT_EQ(mDrive.RequestCount(), 0u) << "nothing goes to the drive before the init command";
}

TEST_F(SpindleRevATest, TurnOnSetsTheLinkUpJogsAt5000AndIsDoneOnceTheDriveReportsTheSpeed)
{
    mDrive.FollowVelocity(true);
    StartUpdates();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Run(mSpindle->GetTurnOnCommand()), std::vector<std::string>{});
    // The simulated motor takes its new speed at once, so this time is spent by the command and
    // the updates, not by a ramp of the motor.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));

    // Set-up (write access and the diagnostics reads of init), then the jog.
    EXPECT_EQ(Sent(), Concat({{"write 07 00", "read 8D 00", "read 32 08", "IsDriveEnable"}, Jog("9A 19 00 00")}));
    EXPECT_EQ(mSpindle->GetActualSpeed().GetValue(), 5000);
    EXPECT_EQ(mSpindle->GetRequestedSpeed().GetValue(), 5000);
    EXPECT_EQ(mSpindle->GetMonitoredSpeed(), 5000);
    EXPECT_TRUE(mSpindle->IsSelected());

    // Turning already: a second turn-on is refused.
    EXPECT_EQ(Run(mSpindle->GetTurnOnCommand()), (std::vector<std::string>{"ERR_UNABLE_TO_TURN_ON", "SPINDLE_NOT_OFF"}));

    // The speed lost while watched: a part error.
    StopUpdates();
    // With the updates stopped, the single call below is the one that finds the loss. The value
    // stays at 0 although the motor follows, as no new velocity command comes to change it.
    mDrive.SetValue(0x11, 0, SpeedReading(0));
    mSpindle->SlowUpdate(false);
    ASSERT_TRUE(mSpindle->HasError());
    EXPECT_EQ(KeyChain(mSpindle->GetError()).front(), "SPINDLE_NOT_AT_SPEED");
}

TEST_F(SpindleRevATest, SetSpeedChecksItsLimitsAndIsDoneAboveTwoThirdsOfTheTarget)
{
    Init();
    mSelector.SelectSpindle();
    mSpindle->GetCommandedSpeed() = 5000;

    struct Case {
        int actual;           // measured before the command
        int requested;
        double driveReaches;  // what the drive then reports
        std::vector<std::string> errors;
        std::vector<std::string> sent;
    };
    // The cases sit on the limits. A measured 1000 counts as turning and 999 does not; 4999 is too
    // slow to ask for. For 15000 the drive must report more than 10000: 10100 is enough, 10000
    // runs into the timeout. The velocities sent are 0x199B = 6555 counts, about 5001 RPM, in the
    // first case and 0x4CCD = 19661 counts, 15000 RPM, in the next two.
    const std::vector<Case> cases = {
        {1000, 5000, 5001, {}, Jog("9B 19 00 00")},
        {5000, 15000, 10100, {}, Jog("CD 4C 00 00")},
        {5000, 15000, 10000, {"ERR_UNABLE_TO_SET_SPEED", "ERR_SET_SPEED_TIMEOUT", "SPINDLE_NOT_AT_SPEED"},
         Jog("CD 4C 00 00")},
        {5000, 4999, 5000, {"ERR_UNABLE_TO_SET_SPEED", "REQUESTED_SPEED_LOWER_THAN_5000RPM"}, {}},
        {999, 15000, 15000, {"ERR_UNABLE_TO_SET_SPEED", "SPINDLE_NOT_ON"}, {}},
    };
    // Bounds the wait of the case that never gets above two thirds of its target.
    mSpindle->GetSetSpeedTimeout() = 600;
    for (const Case& c : cases) {
        mSpindle->GetActualSpeed() = c.actual;
        mSpindle->GetRequestedSpeed() = c.requested;
        mDrive.SetValue(0x11, 0, SpeedReading(c.driveReaches));
        StartUpdates();
        EXPECT_EQ(Run(mSpindle->GetSetSpeedCommand()), c.errors) << c.requested << " " << c.driveReaches;
        StopUpdates();
        EXPECT_EQ(Sent(), c.sent) << c.requested;
        if (c.errors.empty()) {
            EXPECT_EQ(mSpindle->GetMonitoredSpeed(), mSpindle->GetRequestedSpeed().GetValue());
        }
        // An error left by one case must not carry over into the next.
        mSpindle->ClearError();
    }
}

TEST_F(SpindleRevATest, EverySpeedAskedForReachesTheDriveUpOrDown)
{
    // One phase after the other: a new speed within a third of the one the
    // spindle turns at still goes to the drive; only the speed the drive
    // already has is not sent again.
    mDrive.FollowVelocity(true);
    StartUpdates();
    ASSERT_EQ(Run(mSpindle->GetTurnOnCommand()), std::vector<std::string>{});
    Sent();
    struct Case {
        int requested;
        std::vector<std::string> sent;
    };
    // The velocities are 15729, 19661 and 7864 counts. The step from 12000 to 15000 is the telling
    // one: 12000 is already above two thirds of 15000, so a command that looked only at the
    // measured speed could finish without sending anything.
    const std::vector<Case> cases = {{12000, Jog("71 3D 00 00")},
                                     {15000, Jog("CD 4C 00 00")},
                                     {6000, Jog("B8 1E 00 00")},
                                     {6000, {}}};
    for (const Case& c : cases) {
        mSpindle->GetRequestedSpeed() = c.requested;
        EXPECT_EQ(Run(mSpindle->GetSetSpeedCommand()), std::vector<std::string>{}) << c.requested;
        EXPECT_EQ(Sent(), c.sent) << c.requested;
        EXPECT_EQ(mSpindle->GetCommandedSpeed().GetValue(), c.requested);
        EXPECT_EQ(mSpindle->GetMonitoredSpeed(), c.requested);
        // The command is done above two thirds of the target, so the final speed may be read only
        // by a later update. The tolerance covers the rounding to counts: 6000 RPM is sent as 7864
        // counts, which is 5999.8 RPM.
        EXPECT_TRUE(WaitUntil([&] { return std::abs(mSpindle->GetActualSpeed().GetValue() - c.requested) <= 1; },
                              10000))
            << "the spindle turns at " << mSpindle->GetActualSpeed().GetValue() << ", asked " << c.requested;
    }
    StopUpdates();
}

TEST_F(SpindleRevATest, TurnOffRampsDownFromTheRequestedSpeedThenBrakes)
{
    Init();
    mDrive.FollowVelocity(true);
    struct Case {
        int requested;
        int actual; // still turning
        std::vector<std::string> sent;
    };
    // From 15000 the spindle is first sent to 5000 (0x199A = 6554 counts), then to 1000 (0x051F =
    // 1311 counts), and then braked. With no speed asked for it is braked straight away, even
    // though it still turns at 800.
    const std::vector<Case> cases = {
        {15000, 15000, Concat({Jog("9A 19 00 00"), Jog("1F 05 00 00"), kBrake})},
        {0, 800, kBrake},
    };
    for (const Case& c : cases) {
        // Selected anew in each case, since the turn-off gives the selection up.
        mSelector.SelectSpindle();
        mSpindle->GetRequestedSpeed() = c.requested;
        mSpindle->GetCommandedSpeed() = c.requested;
        mSpindle->GetActualSpeed() = c.actual;
        // The updates wait for the command here, because in the second case nothing is asked for
        // and an early update would set the 800 to 0 before the turn-off sees it.
        StartUpdates(mSpindle->GetTurnOffCommand());
        EXPECT_EQ(Run(mSpindle->GetTurnOffCommand()), std::vector<std::string>{}) << c.requested;
        StopUpdates();
        EXPECT_EQ(Sent(), c.sent) << c.requested;
        EXPECT_EQ(mSpindle->GetActualSpeed().GetValue(), 0);
        EXPECT_EQ(mSpindle->GetMonitoredSpeed(), 0);
        EXPECT_FALSE(mSpindle->IsSelected()) << "the drill may take over";
    }
}

TEST_F(SpindleRevATest, TheSlowUpdateReadsOnlyWhileASpeedIsAskedForAndKeepsImplausibleReadings)
{
    // Nothing asked for: the spindle stands, the drive is not asked.
    mSpindle->GetActualSpeed() = 1234;
    EXPECT_FALSE(mSpindle->SlowUpdate(false));
    EXPECT_EQ(mSpindle->GetActualSpeed().GetValue(), 0);
    EXPECT_EQ(mDrive.RequestCount(), 0u);

    Init();
    mSpindle->GetRequestedSpeed() = 15000;
    mSpindle->GetCommandedSpeed() = 15000;
    struct Case {
        double reading;
        int actual; // afterwards
    };
    // The order matters, as a refused reading leaves the value of the case before: 30500 is
    // implausible and 14000 stays, while 29990 is still taken. A negative reading counts by its
    // size, so -2000 gives 2000.
    for (const Case& c : std::vector<Case>{{14000, 14000}, {30500, 14000}, {29990, 29989}, {-2000, 2000}, {0, 0}}) {
        mDrive.SetValue(0x11, 0, SpeedReading(c.reading));
        EXPECT_TRUE(mSpindle->SlowUpdate(false));
        EXPECT_NEAR(mSpindle->GetActualSpeed().GetValue(), c.actual, 1) << c.reading;
    }
    // An implausible reading is dropped without being counted as a failed one.
    EXPECT_EQ(mSpindle->GetReadErrorCount(), 0u);
}

TEST_F(SpindleRevATest, ASpeedIsNeverReadWhileTheLinkIsDown)
{
    // Commanded but never set up: the speed is unknown, not 0.
    mSpindle->GetCommandedSpeed() = 8000;
    mSpindle->GetActualSpeed() = 8000;
    EXPECT_TRUE(mSpindle->SlowUpdate(false));
    EXPECT_EQ(mSpindle->GetActualSpeed().GetValue(), 8000);
    EXPECT_EQ(mSpindle->GetReadErrorCount(), 1u);
    EXPECT_EQ(mDrive.RequestCount(), 0u);
}

TEST_F(SpindleRevATest, ThreeFailedReadsRaiseUntilAResetReconnects)
{
    Init();
    mSpindle->GetRequestedSpeed() = 8000;
    mSpindle->GetCommandedSpeed() = 8000;
    mSpindle->GetActualSpeed() = 8000;
    // Each request from here on goes unanswered, and the first of them makes the clock fast.
    mDrive.SetDefaultFault(Fault::Silent);
    testing::internal::CaptureStdout();
    EXPECT_NO_THROW(mSpindle->SlowUpdate(false));
    EXPECT_NO_THROW(mSpindle->SlowUpdate(false));
    EXPECT_FALSE(mLink.NeedsToReconnect()) << "the first two reads keep the link";
    EXPECT_EQ(mSpindle->GetActualSpeed().GetValue(), 8000) << "a failed read is no reading";
    // Two rounds, the third and the fourth failed read, show that the error is raised again and
    // not just once.
    for (int i = 0; i < 2; ++i) {
        try {
            mSpindle->SlowUpdate(false);
            ADD_FAILURE() << "the third failed read raises, and every one after it";
        } catch (const NUtils::NWException& e) {
            EXPECT_NE(e.ToString().find("Unable to communicate with spindle controller"), std::string::npos);
        }
    }
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(mLink.NeedsToReconnect());

    // The reset closes the link, sets it up again and brakes.
    mClock->SetFast(false);
    // The clock and the drive go back to normal before the reset, which needs answers to set the
    // link up again. The motor does not follow in this test, so the standstill has to be set by
    // hand.
    mDrive.SetDefaultFault(Fault::None);
    mDrive.SetValue(0x11, 0, SpeedReading(0));
    // Gives the spindle an error of its own, so that the check after the reset shows that it was
    // cleared.
    mSpindle->FireError(NUtils::NWException("lost"));
    StartUpdates();
    EXPECT_EQ(Run(mSpindle->GetResetCommand()), std::vector<std::string>{});
    StopUpdates();
    EXPECT_FALSE(mLink.NeedsToReconnect());
    EXPECT_FALSE(mSpindle->HasError());
    const std::vector<std::string> sent = Sent();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(), "write 07 00") << "a new write access";
    EXPECT_EQ(std::vector<std::string>(sent.end() - 5, sent.end()), kBrake);
    EXPECT_EQ(mSpindle->GetRequestedSpeed().GetValue(), 0);
    EXPECT_EQ(mSpindle->GetActualSpeed().GetValue(), 0);
    EXPECT_NO_THROW(mSpindle->SlowUpdate(false));
}

TEST_F(SpindleRevATest, StoppingARunningTurnOnZeroesTheJogSpeedAndBrakes)
{
    Init();
    // The drive never reports a speed: the turn-on waits.
    mDrive.SetValue(0x11, 0, SpeedReading(0));
    StartUpdates();
    std::vector<std::string> keys;
    // Run returns only when the command has ended, so it needs a thread of its own while the test
    // stops the command. The keys may be read only after the join.
    std::thread runner([&] { keys = Run(mSpindle->GetTurnOnCommand()); });
    // The commanded speed of 5000 shows that the turn-on has got as far as its jog, so the stop
    // meets a command that is waiting for the speed.
    ASSERT_TRUE(WaitUntil([&] { return mSpindle->GetCommandedSpeed().GetValue() == 5000; }, 10000));
    mSpindle->Stop(nullptr);
    runner.join();
    StopUpdates();
    EXPECT_FALSE(keys.empty()) << "a stopped turn-on did not succeed";
    const std::vector<std::string> sent = Sent();
    // The jog speed of 0 and the acceleration must follow each other directly. The brake requests
    // are checked from the end of the list, whatever was sent in between.
    const auto jogZero = std::find(sent.begin(), sent.end(), "SetJogSpeed 00 00");
    ASSERT_NE(jogZero, sent.end());
    EXPECT_EQ(*(jogZero + 1), "SetMaxAcceleration 0D 00 00 00");
    EXPECT_EQ(std::vector<std::string>(sent.end() - 5, sent.end()), kBrake) << "the reset ran on stop";
    EXPECT_EQ(mSpindle->GetRequestedSpeed().GetValue(), 0);
}

} // namespace
