// The axes on their hardware variants over simulated drives whose moves and
// homing take their time: a stop and a time-out that come while an axis
// moves find it on its way, as on the machine.

#include "cycle/tests/FullJobFixture.h"
#include "drive/board/NTechnosoftBoard.h"
#include "machine/axis/NAxisPart_RevA.h"
#include "machine/hw/NMachineHardwareInterface.h"
#include "machine/io/door/NOperatorDoor.h"
#include "machine/part/NPartCommand.h"
#include "nutils/testing/ErrorKeys.h"
#include "sim/drives/NTmlSimulation.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

using namespace FullJobTest;

namespace {

class AxisOnItsWay : public FullJob {
protected:
    // A command run on a thread of its own, as the scheduler runs it (with a
    // drive channel of its own); the keys of the error it ended with, if any.
    class Running {
    public:
        Running(NPartCommand* command, NMachineHardwareInterface* hardware)
            : mThread([this, command, hardware] {
                  try {
                      hardware->InitCommunication();
                      command->Do(true);
                  } catch (const NUtils::NWException& error) {
                      mKeys = ArvexTest::KeyChain(error);
                  }
                  mDone = true;
              })
        {
        }
        ~Running() { Join(); }
        void Join()
        {
            if (mThread.joinable())
                mThread.join();
        }
        bool Done() const { return mDone.load(); }
        const std::vector<std::string>& Keys() const { return mKeys; }

    private:
        std::atomic<bool> mDone{false};
        std::vector<std::string> mKeys;
        std::thread mThread;
    };

    NAxisPart_RevA* AxisX() const { return dynamic_cast<NAxisPart_RevA*>(machine->GetAxis_X()); }
    NAxisPart_RevA* AxisC() const { return dynamic_cast<NAxisPart_RevA*>(machine->GetAxis_C()); }
    uint8_t DriveOfX() const { return static_cast<uint8_t>(AxisX()->GetBoard()->GetSettings()->GetId()); }
    uint8_t DriveOfC() const { return static_cast<uint8_t>(AxisC()->GetBoard()->GetSettings()->GetId()); }
    // Where the X axis's drive stands, in millimetres.
    double DrivePositionX() const
    {
        const auto& settings = AxisX()->GetBoard()->GetSettings()->GetAxisSettings();
        return settings.IUtoPOS(NTmlSimulation::Instance().GetVariable(DriveOfX(), "APOS"));
    }
    void MoveX(double target, double speed, double acceleration)
    {
        AxisX()->SetSpeedAndAcceleration(speed, acceleration);
        AxisX()->GetTargetPosition().SetValue(target);
    }
};

class FullJobStopMidMove : public AxisOnItsWay {};
class FullJobMoveTimeOut : public AxisOnItsWay {};
class FullJobDoorMidHoming : public AxisOnItsWay {};

// A stop while the X axis moves ends the move where the axis stands; the
// reset homes the machine again and hands on to READY.
TEST_F(FullJobStopMidMove, AStopEndsTheMoveWhereItStandsAndTheResetGoesToReady)
{
    StartOnSimulatedHardware();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(AxisX(), nullptr);
    // 20 mm on from where the reset left it: two seconds at 10 mm/s.
    const double start = DrivePositionX();
    MoveX(start + 20.0, 10.0, 100.0);
    std::optional<Running> move;
    move.emplace(AxisX()->GetMoveToCommand(), machine->GetHardwareInterface());
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return DrivePositionX() > start + 3.0; }, 5000))
        << "the axis did not set off: " << testing::PrintToString(move->Keys());
    EXPECT_FALSE(move->Done()) << "a 20 mm move at 10 mm/s ended at once";
    EXPECT_TRUE(machine->Stop());
    move->Join();
    const double standing = DrivePositionX();
    EXPECT_GT(standing, start + 3.0);
    EXPECT_LT(standing, start + 17.0) << "the move was not cut short";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_NEAR(DrivePositionX(), standing, 1e-6) << "the axis went on after the stop";
    EXPECT_FALSE(NTmlSimulation::Instance().IsMoving(DriveOfX()));

    machine->ClearStopRequest();
    status->SetStopRequested(false);
    NEdgerCycleStates::RESET reset(status.get(), machine.get(), nullptr);
    Attach(reset);
    try {
        reset.ExecuteState();
    } catch (const NUtils::NWException& error) {
        FAIL() << "the reset failed: " << testing::PrintToString(ArvexTest::KeyChain(error));
    }
    NCycleCommand command;
    std::unique_ptr<NCycleState> next(reset.GetNextState(&command));
    EXPECT_EQ(EdgerTest::Describe(next.get()).rfind("READY", 0), 0u) << EdgerTest::Describe(next.get());
    EXPECT_TRUE(status->axesHomed);
    EXPECT_TRUE(AxisX()->GetHasBeenHomed().GetValue()) << "a stop keeps the homing";
    EXPECT_FALSE(NTmlSimulation::Instance().IsMoving(DriveOfX()));
}

// A drive slower than its settings say (its cycle twenty times longer): the
// move cannot end within its command's time and fails with the axis's
// time-out.
TEST_F(FullJobMoveTimeOut, AMoveThatCannotEndInTimeFailsWithTheTimeOut)
{
    StartOnSimulatedHardware();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(AxisX(), nullptr);
    NTmlSimulation::Instance().SetSamplePeriodMs(DriveOfX(), 20.0);
    // 10 mm on from where the reset left it: 0.5 s as the settings say.
    MoveX(AxisX()->GetActualPosition().GetValue() + 10.0, 20.0, 200.0);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::string> keys;
    try {
        AxisX()->GetMoveToCommand()->Do(true);
    } catch (const NUtils::NWException& error) {
        keys = ArvexTest::KeyChain(error);
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    ASSERT_FALSE(keys.empty()) << "the move ended in " << took.count() << " ms";
    EXPECT_NE(std::find(keys.begin(), keys.end(), "ERR_TIMEOUT_MOVING_TO"), keys.end())
        << testing::PrintToString(keys);
    EXPECT_GE(took.count(), 5000) << "failed before its time";
    EXPECT_LT(DrivePositionX(), AxisX()->GetTargetPosition().GetValue() - 1.0) << "the axis reached its target";
    NTmlSimulation::Instance().SetSamplePeriodMs(DriveOfX(), 1.0);
}

// The door pulled open while the reset homes the axes (its closed sensor
// reports it open, no open command running): the machine stops for its
// safety circuit, the C axis stops where it stands on its way home and is not
// homed, and the reset fails with the safety circuit's error; with the door
// shut again the next reset homes every axis and hands on to READY.
TEST_F(FullJobDoorMidHoming, TheHomingStopsWhereTheAxisStandsAndTheNextResetHomesAgain)
{
    StartOnSimulatedHardware();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(AxisC(), nullptr);
    NOperatorDoor* door = machine->GetOperatorDoor();
    // The axes are to be homed again, as after power-on.
    status->axesHomed = false;
    NTmlSimulation& drives = NTmlSimulation::Instance();
    const auto homingC = [&] {
        return drives.IsMoving(DriveOfC()) && AxisC()->GetHomeCommand()->IsRunning();
    };

    std::vector<std::string> keys;
    std::atomic<bool> resetEnded{false};
    std::thread cycle([&] {
        // The cycle's thread talks to the drives over a channel of its own.
        machine->GetHardwareInterface()->InitCommunication();
        NEdgerCycleStates::RESET reset(status.get(), machine.get(), nullptr);
        Attach(reset);
        try {
            reset.ExecuteState();
        } catch (const NUtils::NWException& error) {
            keys = ArvexTest::KeyChain(error);
        }
        resetEnded = true;
    });
    // C homes last, from where the reset left it to half a turn past its
    // switch at 30 degrees a second.
    const bool setOff = ArvexTest::WaitUntil([&] { return homingC() || resetEnded; }, 60000) && homingC();
    const double from = drives.GetVariable(DriveOfC(), "APOS");
    if (setOff) {
        // Some way on, then the door is pulled open (the sensor's report
        // comes on the I/O link's thread).
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        std::thread([&] { door->mSensorClose.SetValue(false); }).join();
    }
    cycle.join();
    ASSERT_TRUE(setOff) << "the C axis's homing did not set off";
    // The homing failed for the machine's stop, which names the door's
    // safety circuit.
    EXPECT_EQ(keys.empty() ? "" : keys.front(), "ERR_UNABLE_TO_HOME") << testing::PrintToString(keys);
    EXPECT_NE(std::find(keys.begin(), keys.end(), "ERR_SAFETY_SYSTEM"), keys.end()) << testing::PrintToString(keys);
    const double standing = drives.GetVariable(DriveOfC(), "APOS");
    EXPECT_FALSE(drives.IsMoving(DriveOfC()));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(drives.GetVariable(DriveOfC(), "APOS"), standing) << "the axis went on after the stop";
    // A second on its way (some 850 counts of C) and short of the index.
    const double half = AxisC()->GetBoard()->GetSettings()->GetAxisSettings().GetIUperRot() / 2.0;
    EXPECT_GT(std::fabs(standing - from), 0.05 * half) << "stopped before it moved, at " << standing;
    EXPECT_LT(std::fabs(standing), 0.95 * half) << "reached its index, at " << standing;
    EXPECT_EQ(drives.GetVariable(DriveOfC(), "vHomed"), 0);
    EXPECT_FALSE(AxisC()->GetHasBeenHomed().GetValue());
    EXPECT_FALSE(status->axesHomed);

    // The door shut again: the machine lets go of its stop.
    std::thread([&] { door->mSensorClose.SetValue(true); }).join();
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return machine->IsMachineRunning(); }, 10000)) << "the stop stays";
    status->SetStopRequested(false);
    NEdgerCycleStates::RESET reset(status.get(), machine.get(), nullptr);
    Attach(reset);
    try {
        reset.ExecuteState();
    } catch (const NUtils::NWException& error) {
        FAIL() << "the reset failed: " << testing::PrintToString(ArvexTest::KeyChain(error));
    }
    NCycleCommand command;
    std::unique_ptr<NCycleState> next(reset.GetNextState(&command));
    EXPECT_EQ(EdgerTest::Describe(next.get()).rfind("READY", 0), 0u) << EdgerTest::Describe(next.get());
    EXPECT_TRUE(status->axesHomed);
    for (NAxisPart* axis : {machine->GetAxis_X(), machine->GetAxis_Z(), machine->GetAxis_C()})
        EXPECT_TRUE(axis->GetHasBeenHomed().GetValue()) << axis->GetUID();
}

} // namespace
