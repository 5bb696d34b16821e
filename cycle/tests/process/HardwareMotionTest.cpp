// The axes on their hardware variants over simulated drives whose moves and
// homing take their time: a stop and a time-out that come while an axis
// moves find it on its way, as on the machine.

#include "cycle/tests/FullJobFixture.h"
#include "drive/board/NTechnosoftBoard.h"
#include "machine/axis/NAxisPart_RevA.h"
#include "machine/part/NPartCommand.h"
#include "nutils/testing/ErrorKeys.h"
#include "sim/drives/NTmlSimulation.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

namespace {

class AxisOnItsWay : public FullJob {
protected:
    // A command run on a thread of its own, as the scheduler runs it; the
    // keys of the error it ended with, if any.
    class Running {
    public:
        explicit Running(NPartCommand* command)
            : mThread([this, command] {
                  try {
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
    uint8_t DriveOfX() const { return static_cast<uint8_t>(AxisX()->GetBoard()->GetSettings()->GetId()); }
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

// A stop while the X axis moves ends the move where the axis stands; the
// reset homes the machine again and hands on to READY.
TEST_F(FullJobStopMidMove, AStopEndsTheMoveWhereItStandsAndTheResetGoesToReady)
{
    StartOnSimulatedHardware();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_NE(AxisX(), nullptr);
    MoveX(30.0, 10.0, 100.0);
    std::optional<Running> move;
    move.emplace(AxisX()->GetMoveToCommand());
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return DrivePositionX() > 5.0; }, 5000)) << "the axis did not set off";
    EXPECT_FALSE(move->Done()) << "a 30 mm move at 10 mm/s ended at once";
    EXPECT_TRUE(machine->Stop());
    move->Join();
    const double standing = DrivePositionX();
    EXPECT_GT(standing, 5.0);
    EXPECT_LT(standing, 25.0) << "the move was not cut short";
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
    EXPECT_TRUE(AxisX()->GetHasBeenHomed().GetValue()) << "homed again";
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

} // namespace
