/*
 * Runs service tests and a spindle warm-up by issuing the commands of the door, clamp, spindle,
 * axes, mister and vacuum parts one after another. The start command enters RunTest, which closes
 * the door and then goes through the switched-on tests once per loop; the warm-up command enters
 * RunWarmUp, which alternates two axis positions until its time is up. Both reach the parts
 * through Run, and axis targets go through MoveAxes first. Time comes from Tick and Sleep, so a
 * clock handed to SetClock governs the pauses and the length of the warm-up. Errors leave as
 * exceptions, which skip the remaining steps.
 */
#include "machine/tester/NPartTester.h"

#include "machine/axis/NMotionSystem.h"
#include "machine/axis/NXzcAxes.h"
#include "machine/io/clamp/NLensClamp.h"
#include "machine/io/door/NOperatorDoor.h"
#include "machine/io/mister/NMister.h"
#include "machine/io/vacuum/NVacuum.h"
#include "machine/spindle/NSpindle.h"
#include "machine/tester/NPvtTester.h"
#include "nutils/thread/NLog.h"
#include "nutils/thread/NThread.h"
#include "toolpath/point/NMultiAxisPvtProfile.h"
#include "toolpath/point/NPvt.h"
#include "toolpath/point/NPvtProfile.h"

#include <algorithm>

using NUtils::NWException;

// The keys are matched as plain strings: those used for settings, commands and exceptions in this
// class have to be spelled as they are here, and the compiler does not notice a mismatch.
void NPartTester_Language::DefineText()
{
    SetText("TITLE", "Tester");
    SetText("COMMAND_START_TEST", "Start Test");
    SetText("COMMAND_WARM_UP", "Warm-up");
    SetText("COMMAND_RUN_JOB", "Run Job");
    SetText("LOOP_COUNTER", "Loop counter");
    SetText("LOOP_LIMIT", "Loop limit");
    SetText("LOOP_DELAY", "Delay (ms)");
    SetText("TEST_CLAMP_OPENCLOSE", "Clamp open/close test");
    SetText("TEST_CLAMP_SETFORCE", "Clamp set force test");
    SetText("TEST_PROBE_LOWER", "Probe lower");
    SetText("TEST_PROBE_UPPER", "Probe upper");
    SetText("TEST_SPINDLE_ON_OFF", "Spindle on/off test");
    SetText("TEST_OPERATOR_DOOR", "Operator door open/close");
    SetText("TEST_AUX_SPINDLE_ENGAGE_PARK", "Aux spindle engage/park");
    SetText("TEST_AUX_SPINDLE_ON_OFF", "Aux spindle on/off");
    SetText("TEST_PUMP", "Pump on/off");
    SetText("TEST_VACUUM", "Vacuum on/off");
    SetText("TEST_PT_PROFILE", "XZC PT profile");
    SetText("TEST_PVT_PROFILE", "XZCD PVT profile");
    SetText("TEST_AUX_SPINDLE_UL", "Aux. spindle UL test");
    SetText("TEST_Z", "Z axis test");
    SetText("TEST_CABLE_FLEX", "Cable flex test");
    SetText("TEST_P_CURRENT", "Test Clamp Current Draw");
    SetText("ERROR_TEST", "Error while running a test");
    SetText("TIMEOUT_TEST", "Timeout occurred while running a test");
    SetText("ERROR_WARMUP", "Error while running the WarmUp cycle.");
    SetText("TIMEOUT_WARMUP", "Timeout occurred while running the WarmUp cycle.");
    SetText("PART_MISSING", "A part the test needs is missing.");
}

// The part pointers are only stored and may be null; a test that needs a missing part raises
// PART_MISSING when it runs. The destructor does not delete them, so the parts have to outlive the
// tester.
NPartTester::NPartTester(NOperatorDoor* door, NLensClamp* clamp, NSpindle* spindle, NProbe* probe, NXzcAxes* axes,
                         NMister* mister, NVacuum* vacuum)
    : NWLanguage(NPartTester_Language().GetClassID()),
      NPart(UID, NUtils::NWStringID(NPartTester_Language().GetClassID(), "TITLE"), "(any)", true),
      mDoor(door),
      mClamp(clamp),
      mSpindle(spindle),
      mProbe(probe),
      mAxes(axes),
      mMister(mister),
      mVacuum(vacuum)
{
    mDelay.Init(1000, 0, 5000000, "(none)");
    mLoopLimit.Init(1, 0, 1000000, "(none)");
    mLoopCounter.Init(0, 0, 1000000, "(none)");
    for (NUtils::NUIBoolParam* test : {&mTestClampOpenClose, &mTestClampSetForce, &mTestProbeLower, &mTestProbeUpper,
                                       &mTestSpindleOnOff, &mTestOperatorDoor, &mTestPvtProfile, &mTestPump,
                                       &mTestVacuum, &mTestCableFlex})
        test->Init(false, "(none)");

    AddStatus(new NPartStatus(GetStringID("LOOP_COUNTER"), &mLoopCounter));
    // Integer and boolean settings share one table through their common NParam base. The table
    // holds addresses of members, so adding a setting takes a member, a text key and a row here.
    const std::pair<const char*, NUtils::NParam*> settings[] = {
        {"LOOP_LIMIT", &mLoopLimit},
        {"LOOP_DELAY", &mDelay},
        {"TEST_CLAMP_OPENCLOSE", &mTestClampOpenClose},
        {"TEST_CLAMP_SETFORCE", &mTestClampSetForce},
        {"TEST_PROBE_LOWER", &mTestProbeLower},
        {"TEST_PROBE_UPPER", &mTestProbeUpper},
        {"TEST_SPINDLE_ON_OFF", &mTestSpindleOnOff},
        {"TEST_OPERATOR_DOOR", &mTestOperatorDoor},
        {"TEST_PVT_PROFILE", &mTestPvtProfile},
        {"TEST_PUMP", &mTestPump},
        {"TEST_VACUUM", &mTestVacuum},
        {"TEST_Z", &mTestZ},
        {"TEST_CABLE_FLEX", &mTestCableFlex},
        {"TEST_P_CURRENT", &mTestClampCurrent},
    };
    for (const auto& [key, param] : settings)
        AddSetting(new NPartSetting(GetStringID(key), param));

    // CheckStop calls through mCommandStartTest without a null check, so this command has to exist
    // before any test can run.
    mCommandStartTest = new NCommandStartTest(this);
    mCommandWarmUp = new NCommandWarmUp(this);
    AddCommand(mCommandStartTest, true);
    AddCommand(mCommandWarmUp, true);
}

NPartTester::~NPartTester() = default;

// Each function falls back to the system's on its own when left empty. Hand in both together, on
// the same scale: the warm-up ends only when the tick has advanced by kWarmUpMs, while the pauses
// follow the sleep function.
void NPartTester::SetClock(std::function<uint64_t()> tick, std::function<void(unsigned)> sleep)
{
    mTick = std::move(tick);
    mSleep = std::move(sleep);
}

uint64_t NPartTester::Tick() const { return mTick ? mTick() : NThread::GetTickMs(); }

void NPartTester::Sleep(unsigned ms) const
{
    if (mSleep)
        mSleep(ms);
    else
        NThread::Sleep(ms);
}

void NPartTester::CheckStop() { mCommandStartTest->CheckMachineStop(); }

void NPartTester::Wait(unsigned ms)
{
    // The wait is rounded up to whole steps: 250 ms gives checks at 0, 100 and 200 and sleeps 300
    // ms in total. With 0 the loop is not entered, so there is neither a pause nor a stop check.
    for (unsigned waited = 0; waited < ms; waited += kStepMs) {
        CheckStop();
        Sleep(kStepMs);
    }
}

void NPartTester::Delay() { Wait(static_cast<unsigned>(std::max(0, mDelay.GetValue()))); }

// Guards the command pointer only. Callers check the part itself beforehand, because reading a
// command member through a null part would already be undefined behaviour.
void NPartTester::Run(NPartCommand* command) const
{
    if (!command)
        throw NWException(this, "PART_MISSING");
    command->Do(true);
}

void NPartTester::MoveAxes(double x, double z, double c, int speedProfile)
{
    if (!mAxes)
        throw NWException(this, "PART_MISSING");
    // The move command takes no arguments, so the target has to be stored in the axes before the
    // command runs.
    mAxes->SetTargetPosition(x, z, c, static_cast<NMultiAxisMotion::SPEED_PROFILE>(speedProfile));
    Run(mAxes->GetMotionSystem()->mMoveToCommand);
}

// ---------------------------------------------------------------------------
// Start Test

void NPartTester::RunTest()
{
    // The door is required whichever tests are switched on. RunOperatorDoorTest relies on this
    // check and makes none of its own.
    if (!mDoor)
        throw NWException(this, "PART_MISSING");
    Run(mDoor->mCommandClose);
    Sleep(300);
    // The limit is read again before each pass, so a change during the run takes effect at the
    // next pass. A limit of 0 runs no test but still closes and reopens a real door.
    for (int i = 0; i < mLoopLimit.GetValue(); ++i) {
        mLoopCounter = i;
        if (mTestClampOpenClose.GetValue() || mTestClampSetForce.GetValue())
            RunClampTest();
        if (mTestProbeLower.GetValue() || mTestProbeUpper.GetValue())
            RunProbeTest();
        if (mTestSpindleOnOff.GetValue())
            RunSpindleTest();
        if (mTestOperatorDoor.GetValue())
            RunOperatorDoorTest();
        if (mTestPvtProfile.GetValue())
            RunPvtProfileTest();
        if (mTestPump.GetValue())
            RunPumpTest();
        if (mTestVacuum.GetValue())
            RunVacuumTest();
        if (mTestZ.GetValue())
            RunTestZ();
        if (mTestCableFlex.GetValue())
            RunTestCableFlex();
        if (mTestClampCurrent.GetValue())
            RunTestPAxisCurrent();
        // Guarantees a stop check in each completed pass. The pump and vacuum tests check only
        // inside Delay, which does nothing when the delay is 0.
        CheckStop();
        // Counts completed passes: with a limit of 3 the counter shows 0, 1 and 2 while the passes
        // run and 3 at the end. After an exception it keeps the index of the pass that was
        // interrupted.
        mLoopCounter = i + 1;
    }
    // A simulated door stays closed: the operator has nothing to open.
    if (!mDoor->IsInSimulation())
        Run(mDoor->mCommandOpen);
}

// Either clamp switch leads here, and closing and opening happen in both cases; only the force
// changes depend on the set-force switch.
void NPartTester::RunClampTest()
{
    if (!mClamp)
        throw NWException(this, "PART_MISSING");
    CheckStop();
    Run(mClamp->mCommandClose);
    Delay();
    if (mTestClampSetForce.GetValue()) {
        mClamp->mRequestedForce = 100.0;
        Run(mClamp->mCommandChangeForce);
        Delay();
        // A second, different value makes the command run with a changed force. The request stays
        // at 150 after the test.
        mClamp->mRequestedForce = 150.0;
        Run(mClamp->mCommandChangeForce);
        Delay();
    }
    Run(mClamp->mCommandOpen);
    Delay();
}

void NPartTester::RunProbeTest()
{
    CheckStop();
    Delay();
}

void NPartTester::RunSpindleTest()
{
    if (!mSpindle)
        throw NWException(this, "PART_MISSING");
    CheckStop();
    Run(mSpindle->GetTurnOnCommand());
    Delay();
    // The speed is a parameter of the spindle that has to be written before the set-speed command
    // is run.
    mSpindle->GetRequestedSpeed() = 15000;
    Run(mSpindle->GetSetSpeedCommand());
    Delay();
    Run(mSpindle->GetTurnOffCommand());
    Delay();
}

void NPartTester::RunOperatorDoorTest()
{
    CheckStop();
    Run(mDoor->mCommandOpen);
    Delay();
    Run(mDoor->mCommandClose);
    Delay();
}

void NPartTester::RunPvtProfileTest()
{
    if (!mAxes)
        throw NWException(this, "PART_MISSING");
    NPvtTester tester;
    NMultiAxisPvtProfile* profile = tester.GetProfile();
    auto first = [profile](unsigned char axis) { return profile->GetProfile(axis)->GetPoint(0)->GetPosition(); };
    // Brings X, Z and C to the profile's first point before the profile is handed over. A failure
    // here needs no clean-up, since the axes do not hold the profile yet.
    MoveAxes(first('X'), first('Z'), first('C'), NMultiAxisMotion::SPEED_PROFILE_SLOW_6);

    NMotionSystem* motion = mAxes->GetMotionSystem();
    mAxes->SetPvtProfile(profile);
    try {
        Run(motion->mInitProfileCommand);
        NPartCommand* start = motion->mStartProfileCommand;
        if (!start)
            throw NWException(this, "PART_MISSING");
        // Started without waiting, unlike the commands that go through Run, so that the loop below
        // can look for a stop while the profile is moving.
        start->Do(false);
        while (!start->IsDone()) {
            CheckStop();
            // Polled at least every step, whatever the delay: a delay of 0
            // must not spin.
            Wait(static_cast<unsigned>(std::max<int>(mDelay.GetValue(), kStepMs)));
        }
        start->WaitIsDone();
    } catch (...) {
        // The profile goes with the tester: the motion system must not keep it.
        mAxes->SetPvtProfile(nullptr);
        // Rethrows the same exception, so a stop or a motion error reaches the command unchanged
        // once the profile is detached.
        throw;
    }
    // Has to happen before the function returns, because the local tester and its profile end
    // there.
    mAxes->SetPvtProfile(nullptr);
}

void NPartTester::RunPumpTest()
{
    if (!mMister)
        throw NWException(this, "PART_MISSING");
    Run(mMister->mCommandTurnOn);
    Delay();
    Run(mMister->mCommandTurnOff);
    Delay();
}

void NPartTester::RunVacuumTest()
{
    if (!mVacuum)
        throw NWException(this, "PART_MISSING");
    Run(mVacuum->mCommandTurnOn);
    Delay();
    Run(mVacuum->mCommandTurnOff);
    Delay();
}

void NPartTester::RunTestZ()
{
    // The Z axis is exercised by the clamp closing on it; no axis part has a
    // test command of its own to run before that.
    if (!mClamp)
        throw NWException(this, "PART_MISSING");
    // The force is requested before the close command runs. Unlike RunClampTest, this test leaves
    // the clamp closed.
    mClamp->mRequestedForce = 30.0;
    Run(mClamp->mCommandClose);
    Delay();
}

// ---------------------------------------------------------------------------
// Warm-up

void NPartTester::RunWarmUp()
{
    if (!mDoor || !mSpindle || !mClamp)
        throw NWException(this, "PART_MISSING");
    const uint64_t start = Tick();
    // A door that is not sensed as closed counts as open. The result is kept so that the door is
    // reopened at the end only if the warm-up closed it.
    const bool doorWasOpen = !mDoor->mSensorClose.GetValue();
    if (doorWasOpen) {
        Run(mDoor->mCommandClose);
        Sleep(2000);
    }
    uint64_t elapsed = 0;
    while (elapsed < kWarmUpMs) {
        // The highest threshold is tested first: 125000 ms gives 15000, 200000 ms gives 20000. Up
        // to 60000 ms no speed is requested and the spindle is only turned on, if that command is
        // not done yet.
        if (elapsed >= 180001 || elapsed >= 120001 || elapsed >= 60001) {
            mSpindle->GetRequestedSpeed() = elapsed >= 180001 ? 20000 : elapsed >= 120001 ? 15000 : 10000;
            Run(mSpindle->GetSetSpeedCommand());
        } else if (!mSpindle->GetTurnOnCommand()->IsDone()) {
            Run(mSpindle->GetTurnOnCommand());
        }
        MoveAxes(0.0, 0.0, 0.0, NMultiAxisMotion::SPEED_PROFILE_HALF_MAXIMUM);
        MoveAxes(80.0, 75.0, 360.0, NMultiAxisMotion::SPEED_PROFILE_HALF_MAXIMUM);
        // Time is sampled only after both moves, so speed steps and the end fall on round
        // boundaries. With rounds of 7 s, the first speed request comes at 63000 ms and the loop
        // ends at 301000 ms.
        elapsed = Tick() - start;
    }
    MoveAxes(80.0, 0.0, 0.0, NMultiAxisMotion::SPEED_PROFILE_HALF_MAXIMUM);
    // The spindle is turned off before the clamp and the door are opened; keep this order.
    Run(mSpindle->GetTurnOffCommand());
    Run(mClamp->mCommandOpen);
    if (doorWasOpen)
        Run(mDoor->mCommandOpen);
    // Comes last, so a warm-up cut short by an exception is not marked as done.
    mSpindle->SetWarmUpDone();
}

// ---------------------------------------------------------------------------
// Commands

NPartTester::NCommand::NCommand(NPartTester* tester, const char* nameKey, const char* doError,
                                const char* timeoutError)
    : NPartCommand(tester->GetStringID(nameKey), tester->GetUID()),
      mTester(tester),
      mDoError(doError),
      mTimeoutError(timeoutError)
{
    DisablePowerLineCheck();
    AllowRedo(true);
}

NPartTester::NCommandStartTest::NCommandStartTest(NPartTester* tester)
    : NCommand(tester, "COMMAND_START_TEST", "ERROR_TEST", "TIMEOUT_TEST")
{
    // Called here and not in the NCommand constructor: while a base constructor runs, virtual
    // calls do not reach the overrides of the derived class.
    Update();
}

// Runs all passes in the calling thread before it returns; exceptions from the tests pass through
// to the caller.
void NPartTester::NCommandStartTest::ExecuteCommand() { mTester->RunTest(); }

NPartTester::NCommandWarmUp::NCommandWarmUp(NPartTester* tester)
    : NCommand(tester, "COMMAND_WARM_UP", "ERROR_WARMUP", "TIMEOUT_WARMUP")
{
    Update();
}

void NPartTester::NCommandWarmUp::ExecuteCommand() { mTester->RunWarmUp(); }

NPartTester::NCommandRunJob::NCommandRunJob(NPartTester* tester)
    : NCommand(tester, "COMMAND_RUN_JOB", "ERROR_TEST", "TIMEOUT_TEST")
{
    Update();
}
