// The hardware axis on the simulated drives: board initialisation (with and
// without a forced reset, a drive that lost its initialisation, persistent
// faults, the power line off), the slow update's mapping of the drive's
// registers and variables, homing and its failure codes, moves, modulo,
// stop, power, and the PID gains read once and written after an edit.

#include "drive/access/NTechnosoftClock.h"
#include "drive/board/NTechnosoftMotionSystem.h"
#include "sim/drives/NTmlSimulation.h"
#include "machine/axis/NAxisPart_RevA.h"
#include "machine/axis/NPIDSettings.h"
#include "nutils/testing/TempFolder.h"
#include "nutils/testing/TestSupport.h"
#include "nutils/testing/ErrorKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

namespace {

// The ENDINIT bit of the drive's SRH register. The tests read it to see that an initialisation
// went through and clear it to mimic a drive that was reset behind the program's back.
constexpr uint16_t kEndInit = 1u << 0;

using ArvexTest::ErrorOf;
using ArvexTest::KeyChain;
using ArvexTest::KeyOf;

// Runs real-machine axis parts against the process-wide drive simulation. A test either starts the
// update thread, which commands that wait for fresh drive values need, or calls Update itself when
// it wants one exact read.
class HardwareAxisTest : public testing::Test {
protected:
    // The simulation is a singleton, so whatever an earlier test left in it is cleared before the
    // first board is added.
    HardwareAxisTest()
    {
        Sim().Reset();
        mSystem = std::make_unique<NTechnosoftMotionSystem>(
            NTechnosoftCommunicationChannel("/dev/ttyACM2", 0, 0, 4, 115200));
        // 1000 counts per millimetre; one count per degree.
        AddBoard(3, "Y", 1.0, 250.0);
        AddBoard(4, "X", 1.0, 250.0);
        // 90 lines at four counts each are 360 counts a turn, and the ratio of 1/360 turns that
        // into one count per degree. The 250 lines of the linear axes give their 1000 counts in
        // the same way.
        AddBoard(2, "C", 1.0 / 360.0, 90.0);
        AddBoard(7, "S", 1.0, 250.0);
        mSystem->InitCommunication();
    }
    // The order matters: the update thread walks mAxes and uses mSystem, so it ends first, and the
    // axes hold pointers to boards that mSystem owns, so they go before it.
    ~HardwareAxisTest() override
    {
        StopUpdates();
        mAxes.clear();
        mSystem.reset();
        Sim().Reset();
    }

    static NTmlSimulation& Sim() { return NTmlSimulation::Instance(); }

    void AddBoard(uint8_t id, const std::string& name, double ratio, double lines)
    {
        const std::string setup = mFolder / (name + "_Axis.t.zip");
        // The setup only has to exist as a file at the path given to the settings; its content is
        // a dummy.
        mFolder.WriteFile(name + "_Axis.t.zip", "simulated setup");
        NTechnosoftBoardSettings settings(id, name, setup);
        settings.SetExpectedFirmware("FBCFA");
        settings.GetAxisSettings().SetLoadRatio(ratio);
        settings.GetAxisSettings().SetEncoderLines(lines);
        settings.GetAxisSettings().SetSamplePeriod(0.001);
        mSystem->AddBoard(settings);
    }
    NTechnosoftBoard* Board(const std::string& name) { return mSystem->GetBoard(name); }
    static uint8_t DriveOf(char letter) { return letter == 'Y' ? 3 : letter == 'X' ? 4 : 2; }

    // Axis letters and board names are crossed: axis X runs on board Y (drive 3) and axis Z on
    // board X (drive 4), while C keeps its letter (drive 2). Each call makes a new part, even for
    // a letter used before. The reference stays valid when the vector grows, because the vector
    // holds pointers.
    NAxisPart_RevA& Axis(unsigned char id)
    {
        const std::string board = id == 'X' ? "Y" : id == 'Z' ? "X" : "C";
        // The update thread may be walking mAxes while a test adds an axis.
        std::lock_guard<std::mutex> lock(mMutex);
        mAxes.emplace_back(NAxisPart_RevA::CreateIfRevMatch(false, "A", Board(board), id));
        return *mAxes.back();
    }

    // The machine's parts update thread: drive messages and slow updates.
    void StartUpdates()
    {
        // Set before the thread starts, or its loop could see false and end at once.
        mRunning = true;
        mUpdater = std::thread([this] {
            // The thread sets up communication for itself before it first talks to a drive.
            mSystem->InitCommunication();
            while (mRunning) {
                mSystem->ProcessEventMessages();
                {
                    std::lock_guard<std::mutex> lock(mMutex);
                    for (auto& axis : mAxes) {
                        // An exception that left the thread function would end the whole test
                        // program, so a failed update is dropped and the axis is tried again on
                        // the next round.
                        try {
                            axis->SlowUpdate(false);
                        } catch (const NUtils::NWException&) {
                        }
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
            }
        });
    }
    // May be called more than once: after the first join the thread is no longer joinable, so the
    // destructor's call does nothing for a test that has already stopped the updates.
    void StopUpdates()
    {
        mRunning = false;
        if (mUpdater.joinable())
            mUpdater.join();
    }
    // A slow update of every axis on this thread, with the messages first.
    void Update()
    {
        mSystem->ProcessEventMessages();
        std::lock_guard<std::mutex> lock(mMutex);
        for (auto& axis : mAxes)
            axis->SlowUpdate(false);
    }

    // Records the pauses asked of it, which lets a test compare the waiting pattern of a retry
    // loop. Declared ahead of mSystem, so it is there before the system is built and still there
    // while the system is torn down.
    std::shared_ptr<NManualTechnosoftClock> mClock = std::make_shared<NManualTechnosoftClock>();
    NScopedTechnosoftClock mScopedClock{mClock};
    TempFolder mFolder;
    std::unique_ptr<NTechnosoftMotionSystem> mSystem;
    // Guards mAxes between the test's thread and the update thread.
    std::mutex mMutex;
    std::vector<std::unique_ptr<NAxisPart_RevA>> mAxes;
    std::atomic<bool> mRunning{false};
    std::thread mUpdater;
};

TEST_F(HardwareAxisTest, OnlyRevisionAOfARealMachineIsBuilt)
{
    struct Case {
        bool simulating;
        const char* revision;
        bool built;
    };
    // The revision must match exactly: a lower-case letter or a trailing blank is refused, and the
    // simulation flag refuses even "A".
    const Case cases[] = {{false, "A", true}, {true, "A", false}, {false, "a", false}, {false, "A ", false},
                          {false, "Sim", false}};
    for (const Case& c : cases) {
        std::unique_ptr<NAxisPart_RevA> axis(NAxisPart_RevA::CreateIfRevMatch(c.simulating, c.revision, Board("Y"), 'X'));
        EXPECT_EQ(axis != nullptr, c.built) << c.simulating << " '" << c.revision << "'";
    }
    NAxisPart_RevA& c = Axis('C');
    EXPECT_NE(c.GetModuloCommand(), nullptr);
    EXPECT_EQ(Axis('X').GetModuloCommand(), nullptr);
    EXPECT_EQ(c.GetRevision(), "A");
    EXPECT_NE(c.GetPIDSettings(), nullptr);
}

TEST_F(HardwareAxisTest, AForcedResetHappensOncePerRunAndInitialisesTheDrive)
{
    NAxisPart_RevA& x = Axis('X');
    // Needed before the command: its result shows in part values that the slow update refreshes
    // from the drive.
    StartUpdates();
    x.GetInitCommand()->Do(true);
    EXPECT_TRUE(x.GetInitCommand()->IsDone());
    EXPECT_TRUE(x.GetAxisOn().GetValue());
    EXPECT_TRUE(x.IsErrorCheckEnabled());
    EXPECT_EQ(Sim().CountCalls("TS_Reset", 3), 1);
    EXPECT_EQ(Sim().GetVariable(3, "vAppInit"), 1);
    EXPECT_EQ(Sim().GetVariable(3, "LSACTIVE"), 1);
    EXPECT_EQ(Sim().GetVariable(3, "MASTERID"), 65);
    // The mask strips a sign extension: 0x8580 held as a signed 16-bit value reads as -31360 and
    // would not equal the literal.
    EXPECT_EQ(Sim().GetVariable(3, "SRL_MASK") & 0xFFFF, 0x8580);
    EXPECT_EQ(Sim().GetVariable(3, "SRH_MASK") & 0xFFFF, 0x8201);
    EXPECT_EQ(Sim().GetVariable(3, "MER_MASK") & 0xFFFF, 0xFFFF);
    const auto executed = Sim().GetExecuted(3);
    EXPECT_EQ(std::count(executed.begin(), executed.end(), "GOTO 0x2001"), 1) << "ENDINIT called once";
    EXPECT_TRUE(Sim().GetVariable(3, "SRH") & kEndInit);

    // The second initialisation of the run leaves the drive as it is.
    x.GetInitializer().DoProperBoardInitialization(x.GetInitCommand(), true);
    // Still 1 although the second call asked for a forced reset too, because the initialiser
    // remembers that it has done one.
    EXPECT_EQ(Sim().CountCalls("TS_Reset", 3), 1);
    EXPECT_FALSE(x.NeedsReboot());
}

TEST_F(HardwareAxisTest, WithoutAForcedResetAnInitialisedDriveIsOnlyTurnedOn)
{
    NUtils::NBoolParam force(false);
    NAxisPart_RevA& z = Axis('Z');
    z.SetForceDriveReset(&force);
    // vAppInit at 1 is what marks the drive as initialised. It has to be set before the command
    // runs, or the drive would get the full initialisation.
    Sim().SetVariable(4, "vAppInit", 1);
    StartUpdates();
    z.GetInitCommand()->Do(true);
    EXPECT_TRUE(z.GetAxisOn().GetValue());
    EXPECT_EQ(Sim().CountCalls("TS_Reset", 4), 0);
    const auto executed = Sim().GetExecuted(4);
    EXPECT_EQ(std::count(executed.begin(), executed.end(), "GOTO 0x2001"), 0);
}

TEST_F(HardwareAxisTest, ADriveThatLostItsInitialisationIsResetAndInitialisedAgain)
{
    // Each pass makes a new axis with its own initialiser on the same drive, so the first forced
    // reset happens again. The counts are therefore taken relative to the pass: 1 and 2 in the
    // first, 3 and 4 in the second.
    for (bool force : {true, false}) {
        SCOPED_TRACE(force);
        NAxisPart_RevA& x = Axis('X');
        const int resets = Sim().CountCalls("TS_Reset", 3);
        x.GetInitializer().DoProperBoardInitialization(x.GetInitCommand(), true);
        EXPECT_EQ(Sim().CountCalls("TS_Reset", 3), resets + 1);
        // Clearing ENDINIT while the initialiser believes its work is done is how a reset from
        // outside looks to it.
        Sim().SetRegisterBits(3, "SRH", kEndInit, false);
        EXPECT_TRUE(x.GetInitializer().ResetInitFlagsIfNeeded()) << "reset by something else";
        // The reset has to come in both passes, so a lost initialisation outweighs a force flag of
        // false.
        x.GetInitializer().DoProperBoardInitialization(x.GetInitCommand(), force);
        EXPECT_EQ(Sim().CountCalls("TS_Reset", 3), resets + 2);
        EXPECT_TRUE(Sim().GetVariable(3, "SRH") & kEndInit);
        EXPECT_EQ(Sim().GetVariable(3, "vAppInit"), 1);
        mSystem->ProcessEventMessages();
        EXPECT_NO_THROW(x.GetInitializer().CheckBoardInitialization(x.GetInitCommand()));
    }
}

TEST_F(HardwareAxisTest, WithTheMainPowerLineOffOnlyTheSoftwareAndResetStepsRun)
{
    // False stands for a line that is switched off. The steps that need motor power, clearing
    // faults and turning the axis on, must then be left out without raising an error.
    NUtils::NBoolParam powerLine(false);
    NAxisPart_RevA& x = Axis('X');
    x.ConnectPowerLine(&powerLine);
    EXPECT_NO_THROW(x.GetInitializer().DoProperBoardInitialization(x.GetInitCommand(), true));
    EXPECT_EQ(Sim().CountCalls("TS_Reset", 3), 1);
    EXPECT_EQ(Sim().CountCalls("TS_ResetFault", 3), 0);
    EXPECT_EQ(Sim().CountCalls("TS_Power", 3), 0) << "the axis is not turned on";
    x.ConnectPowerLine(nullptr); // the line goes before the axis does
}

TEST_F(HardwareAxisTest, PersistentFaultsRaiseTheLastCheckAfterFiveTries)
{
    NAxisPart_RevA& x = Axis('X');
    Sim().InjectMotionError(3, 1u << 8, true); // over-current, surviving resets
    // Drops the pauses recorded so far, so that the list below ends with those of this one call.
    mClock->ClearPauses();
    const NUtils::NWException error =
        ErrorOf([&] { x.GetInitializer().DoProperBoardInitialization(x.GetInitCommand(), false); });
    EXPECT_EQ(KeyOf(error), "MOTION_BOARD_NOT_READY");
    EXPECT_EQ(Sim().CountCalls("TS_ResetFault", 3), 1);
    const auto pauses = mClock->GetPauses();
    const std::vector<unsigned long> checks = {20, 100, 100, 100, 100, 100};
    // Stops the test if there are fewer than six pauses, since end() - 6 would then point before
    // the start. Pauses ahead of the last six are allowed and not compared.
    ASSERT_GE(pauses.size(), checks.size());
    EXPECT_EQ(std::vector<unsigned long>(pauses.end() - 6, pauses.end()), checks);
}

TEST_F(HardwareAxisTest, ABoardNamedSGetsNoHomingVariables)
{
    // 5 is only a marker: an initialiser that wrote the homing variables would replace it, while
    // the other variables below must still be written.
    Sim().SetVariable(7, "vHomed", 5);
    NLogSource log("test");
    NTechnosoftInitializer initializer(Board("S"), &log, nullptr);
    initializer.InitVariables();
    EXPECT_EQ(Sim().GetVariable(7, "LSACTIVE"), 1);
    EXPECT_EQ(Sim().GetVariable(7, "vHomed"), 5);
    EXPECT_EQ(Sim().GetVariable(7, "SRL_MASK") & 0xFFFF, 0x8580);
}

TEST_F(HardwareAxisTest, SlowUpdateMapsTheDrive)
{
    NAxisPart_RevA& x = Axis('X');
    NAxisPart_RevA& c = Axis('C');

    // Without ENDINIT only the actual position follows the drive.
    Sim().SetRegisterBits(3, "SRH", kEndInit, false);
    Sim().SetVariable(3, "APOS", 2500);
    Sim().SetRegisterBits(3, "SRL", 1u << 15, true);
    // The message names the board, so axis X is reported as Axis Y; the output is captured to
    // check that.
    testing::internal::CaptureStdout();
    x.SlowUpdate(false);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Axis Y not init\n"), std::string::npos);
    EXPECT_EQ(x.GetActualPosition().GetValue(), 2.5);
    EXPECT_TRUE(x.GetAxisOn().GetValue()) << "kept from construction";
    EXPECT_FALSE(x.GetMotionComplete().GetValue());
    Sim().SetRegisterBits(3, "SRH", kEndInit, true);

    // The same supply reading powers the C axis's scale only.
    Sim().SetVariable(3, "DC_SUPPLY_MOTOR", 12835);
    // Both drives get the same raw reading, so only the scale can make the results differ. The
    // limit for "powered" lies somewhere between the two voltages worked out below.
    Sim().SetVariable(2, "DC_SUPPLY_MOTOR", 12835);
    Update();
    EXPECT_FALSE(x.GetControllerPowered().GetValue()); // 52.8 x 12835 / 65535 = 10.34
    EXPECT_TRUE(c.GetControllerPowered().GetValue());  // 102.3 x 12835 / 65535 = 20.04
    EXPECT_TRUE(x.GetMotionComplete().GetValue());
    EXPECT_FALSE(x.GetControllerEnabled().GetValue()) << "enable input active";

    // The limit input is the home switch only near position 0.
    Sim().SetInput(3, 2, true);
    Sim().SetVariable(3, "APOS", 500);
    Update();
    EXPECT_TRUE(x.GetHomeSwitch().GetValue());
    EXPECT_TRUE(x.GetHomeSwitchPolarity().GetValue());
    // 1000 counts are 1.0 mm, already too far from 0, whereas the 0.5 mm above still counted. The
    // polarity value follows the input in both places.
    Sim().SetVariable(3, "APOS", 1000);
    Update();
    EXPECT_FALSE(x.GetHomeSwitch().GetValue());
    EXPECT_TRUE(x.GetHomeSwitchPolarity().GetValue());

    // A homed C axis takes its homing error within half a turn.
    struct Case {
        int32_t raw;
        double error;
    };
    // One count is one degree here: 200 becomes 200 - 360 = -160, -540 becomes -540 + 360 = -180,
    // and 90 is within half a turn and stays. -180 itself is a permitted result.
    for (const Case& k : {Case{200, -160.0}, Case{-540, -180.0}, Case{90, 90.0}}) {
        Sim().SetVariable(2, "vHomed", 1);
        Sim().SetVariable(2, "vHomeIndexPos", k.raw);
        Update();
        EXPECT_TRUE(c.GetHasBeenHomed().GetValue());
        EXPECT_EQ(c.GetHomingError().GetValue(), k.error) << k.raw;
    }

    // Board errors go to the part while its error check is on.
    x.SetErrorCheckEnabled(true);
    Sim().InjectMotionError(3, 1u << 8, false);
    Update();
    EXPECT_TRUE(x.HasError());
    EXPECT_EQ(KeyOf(x.GetError()), "MOTION_BOARD_ERROR");
}

TEST_F(HardwareAxisTest, HomingFollowsTheDrivesHomedVariable)
{
    NAxisPart_RevA& x = Axis('X');
    NAxisPart_RevA& c = Axis('C');
    StartUpdates();
    // The initialisation clears vHomed; fctHome would set it on the drive.
    x.GetInitCommand()->Do(true);
    c.GetInitCommand()->Do(true);
    // Set after the initialisation and before the homing: the simulated drive runs no homing of
    // its own, so the outcome has to be in place when the command reads it.
    Sim().SetVariable(3, "vHomed", 1);
    Sim().SetFunctionRuns(3, "fctHome", 3);
    x.GetHomeCommand()->Do(true);
    EXPECT_TRUE(x.GetHasBeenHomed().GetValue());
    EXPECT_EQ(Sim().GetVariable(3, "vHomeType"), 1);
    EXPECT_EQ(Sim().GetCalledFunctions(3), std::vector<std::string>{"fctHome"});

    Sim().SetVariable(2, "vHomed", 1);
    // The homing type tells the drive which homing is meant: the C axis writes 0 for its test
    // homing and -1 for the normal one, while X wrote 1 above.
    c.GetTestHomeCommand()->Do(true);
    EXPECT_EQ(Sim().GetVariable(2, "vHomeType"), 0);
    c.GetHomeCommand()->Do(true);
    EXPECT_EQ(Sim().GetVariable(2, "vHomeType"), -1);

    // A failed homing ends at once with the drive's reason, not once its
    // 25 s time-out has run out (a wait only that makes, not a busy host).
    struct Case {
        int homed;
        const char* reason;
    };
    for (const Case& k : {Case{-1, "ERR_HOMING_MOVE_INTO_SWITCH"}, Case{-2, "ERR_HOMING_MOVE_OUT_SWITCH"},
                          Case{-3, "ERR_HOMING_INDEX_PULSE"}}) {
        Sim().SetVariable(3, "vHomed", k.homed);
        // Taken anew for each case, because the stops of earlier failures stay in the simulation's
        // count.
        const int stops = Sim().CountCalls("TS_Stop", 3);
        const auto start = std::chrono::steady_clock::now();
        const NUtils::NWException error = ErrorOf([&] { x.GetHomeCommand()->Do(true); });
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        EXPECT_EQ(KeyChain(error), (std::vector<std::string>{"ERR_UNABLE_TO_HOME", "ERR_NOT_HOMED", k.reason}));
        EXPECT_EQ(Sim().CountCalls("TS_Stop", 3), stops + 1) << "the axis is stopped";
        // The part follows the drive on the update thread's next read (one
        // read begun before the failure may still report the last homing).
        EXPECT_TRUE(ArvexTest::WaitUntil([&] { return !x.GetHasBeenHomed().GetValue(); }));
    }

    // A reset of the homing state forces a new homing.
    Sim().SetVariable(3, "vHomed", 1);
    // Homes the part once more after the failures, so that the cleared flag at the end is the work
    // of the reset.
    x.GetHomeCommand()->Do(true);
    // From here the test's own Update is the one read that can change the part, which makes the
    // last check exact.
    StopUpdates();
    x.ResetInitFlagsIfNeeded(true);
    EXPECT_EQ(Sim().GetVariable(3, "vHomed"), 0);
    Update();
    EXPECT_FALSE(x.GetHasBeenHomed().GetValue());
}

// The update thread reads the homing variables all the time; a command's
// write of one of them must reach the drive as asked even when such a read
// lands in the middle of it (a lost write left a homing of the C axis with
// the previous homing's type).
TEST_F(HardwareAxisTest, ACommandsWriteReachesTheDriveWhileTheUpdateThreadReadsIt)
{
    NAxisPart_RevA& c = Axis('C');
    StartUpdates();
    c.GetInitCommand()->Do(true);
    // The variables are fetched once and shared by both threads, so reads and writes meet in the
    // same objects.
    NTechnosoftMemory& memory = Board("C")->GetMemory();
    NTechnosoftIntVariable& homeType = memory.GetIntVariable("vHomeType");
    NTechnosoftLongVariable& indexPos = memory.GetLongVariable("vHomeIndexPos");

    // A reader as busy as the update thread can get, on its own channel.
    std::atomic<bool> reading{true};
    std::atomic<int> reads{0};
    std::thread reader([&] {
        mSystem->InitCommunication();
        while (reading) {
            homeType.Read(true, false);
            indexPos.Read(true, false);
            ++reads;
        }
    });
    // The writes start only when the reader is known to be running; otherwise the loop could
    // finish without any overlap.
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return reads > 10; }));
    int lost = 0;
    for (int i = 0; i < 20000 && lost == 0; ++i) {
        // Cycles through -1, 0 and 1, so a value always differs from the one written before it and
        // a lost write cannot pass unnoticed.
        const int16_t type = static_cast<int16_t>(i % 3 - 1);
        homeType.Set(type);
        // Asks the simulated drive itself, not the variable object, which might hold the new value
        // although the drive never got it.
        lost += Sim().GetVariable(2, "vHomeType") != type;
        // Changes on each pass and lies above 65535, so the value does not fit into a single
        // 16-bit word.
        indexPos.Set(100000L + i);
        lost += Sim().GetVariable(2, "vHomeIndexPos") != 100000L + i;
    }
    reading = false;
    // The reader uses locals of this test by reference, so it must end before they go.
    reader.join();
    EXPECT_EQ(lost, 0);
}

TEST_F(HardwareAxisTest, MovesGoToTheDriveAndWaitForItsMotionComplete)
{
    NAxisPart_RevA& x = Axis('X');
    NAxisPart_RevA& z = Axis('Z');
    NAxisPart_RevA& c = Axis('C');
    StartUpdates();
    x.GetTargetPosition() = 12.5;
    x.GetMoveToCommand()->Do(true);
    // 12.5 mm at 1000 counts per millimetre.
    EXPECT_EQ(Sim().GetVariable(3, "TPOS"), 12500);
    EXPECT_NEAR(x.GetActualPosition().GetValue(), 12.5, 1e-9);
    EXPECT_TRUE(x.GetMotionComplete().GetValue());

    // A short move asked at a crawl goes at 5 mm/s.
    x.GetTargetSpeed() = 2.0;
    x.GetTargetPosition() = 13.5;
    x.GetMoveToCommand()->Do(true);
    EXPECT_EQ(x.GetTargetSpeed().GetValue(), 5.0);

    // The C axis has a second more to arrive.
    x.GetTargetPosition() = 23.5;
    c.GetTargetPosition() = 90.0;
    c.GetActualPosition() = 0.0;
    x.GetActualPosition() = 13.5;
    x.GetTargetSpeed() = 15.0;
    c.GetTargetSpeed() = 90.0;
    // 10 / 15 s of travel plus 15 / 200 s for the ramp is 741.67 ms, cut to 741, on top of a fixed
    // 5000. For C, 90 / 90 + 90 / 360 is 1250 ms, plus the 5000 and its extra second.
    EXPECT_EQ(x.GetMoveToCommand()->GetTimeoutValueMS(), 5741u) << "10 mm at 15 mm/s and 200 mm/s2";
    EXPECT_EQ(c.GetMoveToCommand()->GetTimeoutValueMS(), 7250u) << "90 deg at 90 deg/s and 360 deg/s2, and 1 s more";

    // The open lens clamp stops the Z axis below its ceiling here too.
    StopUpdates();
    // With the updates stopped, the positions set below are not overwritten from the drive, and
    // the cleared list makes the count of moves at the end cover this attempt alone.
    Sim().ClearCalls();
    z.GetLensClampOpen() = true;
    z.GetActualPosition() = 62.0;
    z.GetTargetPosition() = 80.0;
    EXPECT_EQ(KeyChain(ErrorOf([&] { z.GetMoveToCommand()->ExecuteCommand(); })).back(), "ERR_CLAMP_HITS_CEILING");
    EXPECT_EQ(Sim().CountCalls("TS_MoveAbsolute"), 0);
}

TEST_F(HardwareAxisTest, TheMoveRunsAgainOnceTheAxisDriftsFromItsTarget)
{
    NAxisPart_RevA& x = Axis('X'); // tolerance 0.05
    x.GetTargetPosition() = 10.0;
    x.GetMotionComplete() = true;
    // 0.035 off is still done and 0.04 off is not, so a finished move is given up somewhere
    // between 70 and 80 percent of the tolerance, before the axis actually leaves it.
    x.GetActualPosition() = 10.0 + 0.7 * 0.05;
    x.GetMoveToCommand()->Update();
    EXPECT_TRUE(x.GetMoveToCommand()->IsDone());
    x.GetActualPosition() = 10.0 + 0.8 * 0.05;
    x.GetMoveToCommand()->Update();
    EXPECT_FALSE(x.GetMoveToCommand()->IsDone());
    EXPECT_TRUE(x.GetMoveToCommand()->CanDo());
}

TEST_F(HardwareAxisTest, ModuloShiftsTheCAxisOnlyWhenFarFromItsTarget)
{
    NAxisPart_RevA& c = Axis('C');
    StartUpdates();
    c.GetInitCommand()->Do(true);
    // The command decides on the distance between actual position and target, so the position must
    // have come in from the drive first.
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return c.GetActualPosition().GetValue() == 0.0; }));
    Sim().ClearCalls();
    c.GetTargetPosition() = 100.0;
    c.GetModuloCommand()->Do(true);
    EXPECT_EQ(Sim().CountCalls("TS_Stop", 2), 0) << "skipped: within half a turn";

    // 359 degrees from 0 is more than half a turn, so the position is shifted by one turn to 360,
    // which leaves 1 degree to go.
    c.GetTargetPosition() = 359.0;
    c.GetModuloCommand()->Do(true);
    EXPECT_EQ(Sim().CountCalls("TS_Stop", 2), 1);
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return c.GetActualPosition().GetValue() == 360.0; }));

    // Any letter other than C will do for the refusal. This axis is kept out of mAxes, so the
    // update thread never touches it.
    auto other = std::unique_ptr<NAxisPart_RevA>(NAxisPart_RevA::CreateIfRevMatch(false, "A", Board("X"), 'D'));
    EXPECT_EQ(KeyChain(ErrorOf([&] { other->GetModuloCommand()->CheckPrecondition(); })).front(),
              "COMMAND_MODULO_NOT_ALLOWED");
}

TEST_F(HardwareAxisTest, StopNeedsTheAxisOnAndTurnOnInitialisesFirst)
{
    NAxisPart_RevA& x = Axis('X');
    StartUpdates();
    x.GetInitCommand()->Do(true);
    x.GetTurnOffCommand()->Do(true);
    EXPECT_FALSE(x.GetAxisOn().GetValue());
    EXPECT_EQ(KeyChain(ErrorOf([&] { x.GetStopCommand()->Do(true); })),
              (std::vector<std::string>{"ERR_UNABLE_TO_STOP", "ERR_AXIS_NOT_ON"}));
    EXPECT_TRUE(Sim().GetCalledFunctions(3).empty()) << "nothing sent to the drive";

    // Moves the drive's position while the axis is off. Turning on must take it over as the
    // target, or the axis would run back to its old target as soon as it has power.
    Sim().SetVariable(3, "APOS", 4321);
    x.GetTurnOnCommand()->Do(true);
    EXPECT_TRUE(x.GetAxisOn().GetValue());
    EXPECT_EQ(Sim().GetVariable(3, "TPOS"), 4321);
}

TEST_F(HardwareAxisTest, PidGainsAreReadOnceAndWrittenAfterAnEdit)
{
    NAxisPart_RevA& x = Axis('X');
    NPIDSettings& pid = *x.GetPIDSettings();
    for (size_t i = 0; i < NPIDSettings::kGainCount; ++i)
        Sim().SetVariable(3, NPIDSettings::kNames[i], static_cast<int32_t>(100 + i));
    // Comes after the loop, which has just set this gain to 100.
    Sim().SetVariable(3, "KPI", -1);
    // Until the first read, the parameters do not yet show the drive's gains, so a change now must
    // not be queued for writing.
    pid.GetParam(2) = 7; // before the read: not an edit
    EXPECT_FALSE(pid.IsWritePending());

    Update();
    EXPECT_TRUE(pid.IsReadPending()) << "not homed yet";
    // The read waits for a homed axis, so this is what lets the next update fetch the gains.
    Sim().SetVariable(3, "vHomed", 1);
    Update();
    EXPECT_FALSE(pid.IsReadPending());
    EXPECT_EQ(pid.GetParam(0).GetValue(), -1) << "a negative gain keeps its sign";
    EXPECT_EQ(pid.GetParam(13).GetValue(), 113);
    EXPECT_FALSE(pid.IsWritePending());

    Sim().ClearCalls();
    pid.GetParam(8) = 555; // KPP from the page
    EXPECT_TRUE(pid.IsWritePending());
    Update();
    EXPECT_FALSE(pid.IsWritePending()) << "cleared once written";
    std::vector<std::string> written;
    for (const auto& call : Sim().GetCalls())
        if (call.mFunction == "TS_SetIntVariable")
            written.push_back(call.mArgument);
    // One edited gain causes the whole set to be written, in the order of kNames.
    EXPECT_EQ(written, std::vector<std::string>(NPIDSettings::kNames.begin(), NPIDSettings::kNames.end()));
    EXPECT_EQ(Sim().GetVariable(3, "KPP"), 555);
    EXPECT_EQ(Sim().GetVariable(3, "KPI"), -1);
    Sim().ClearCalls();
    Update();
    EXPECT_EQ(Sim().CountCalls("TS_SetIntVariable"), 0) << "nothing more to write";

    // 4 + 4 + 6 makes the 14 gains, indexes 0 to 13; KPP at index 8 is the first of the position
    // loop.
    EXPECT_EQ(pid.GetCurrentLoopParams().size(), 4u);
    EXPECT_EQ(pid.GetSpeedLoopParams().size(), 4u);
    const auto position = pid.GetPositionLoopParams();
    ASSERT_EQ(position.size(), 6u);
    EXPECT_EQ(position.front()->GetName(), "KPP");
    EXPECT_EQ(position.back()->GetName(), "SFTKDP");
    EXPECT_EQ(position.front()->GetRequiredUserLevel(), 1);
    EXPECT_EQ(pid.GetParam(1).GetUILabel(), "Scaling KPI");
}

TEST(PIDSettingsTest, WithoutABoardNothingIsReadOrWritten)
{
    NPIDSettings pid(nullptr);
    pid.ReadValuesFromBoard();
    // Without a board no read can end the waiting state, so it is ended by hand; only then does
    // the change below count as an edit.
    pid.SetReadPending(false);
    pid.GetParam(0) = 12;
    EXPECT_TRUE(pid.IsWritePending());
    pid.WriteValuesToBoard();
    EXPECT_EQ(pid.GetParam(0).GetValue(), 12);
}

} // namespace
