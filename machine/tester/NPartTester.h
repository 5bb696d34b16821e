#pragma once
// A machine part without hardware of its own: it drives the other parts
// through their commands, for service and endurance tests (Start Test runs
// the switched-on tests as many times as the loop limit says) and for the
// daily warm-up of the spindle (five minutes of spindle and X, Z and C axis
// runs, the speed raised each minute).
//
// The tests run inside the command, on the thread that runs it, and check
// for a machine stop between their steps. Nothing of the tester is saved:
// each start begins with the initial values.

#include "machine/part/NPart.h"
#include "machine/part/NPartCommand.h"
#include "nutils/param/NUIParam.h"
#include "nutils/text/NWLanguage.h"

#include <cstdint>
#include <functional>

class NOperatorDoor;
class NLensClamp;
class NSpindle;
class NProbe;
class NXzcAxes;
class NMister;
class NVacuum;

class NPartTester_Language : public NUtils::NWLanguageDefinition {
public:
    NPartTester_Language() : NWLanguageDefinition("Kv4", "NPartTester") { LoadText(); }
    void DefineText() override;
};

class NPartTester : private NUtils::NWLanguage, public NPart {
public:
    static constexpr const char* UID = "PART_TESTER";
    static constexpr unsigned kStepMs = 100;
    static constexpr uint64_t kWarmUpMs = 300000;

    // The tester's commands: the whole run happens in ExecuteCommand, and
    // they are done as soon as it returns.
    class NCommand : public NPartCommand {
    public:
        NCommand(NPartTester* tester, const char* nameKey, const char* doError, const char* timeoutError);
        void InitIfNeeded() override {}
        void CheckPrecondition() override {}
        void CheckIsDone() override {}
        void PostExecution() override {}
        void ExecuteStop() override {}
        uint32_t GetTimeoutValueMS() override { return 100; }
        std::string GetParentPartName() const override { return ""; }
        NUtils::NWStringVar GetErrorStringVar() const override { return NUtils::NWStringVar(); }
        NUtils::NWStringID GetDoError() override { return mTester->GetStringID(mDoError); }
        NUtils::NWStringID GetTimeoutError() override { return mTester->GetStringID(mTimeoutError); }

    protected:
        NPartTester* mTester;

    private:
        const char* mDoError;
        const char* mTimeoutError;
    };

    class NCommandStartTest : public NCommand {
    public:
        explicit NCommandStartTest(NPartTester* tester);
        void ExecuteCommand() override;
    };

    class NCommandWarmUp : public NCommand {
    public:
        explicit NCommandWarmUp(NPartTester* tester);
        void ExecuteCommand() override;
    };

    // Has no job to run yet; the tester does not create it.
    class NCommandRunJob : public NCommand {
    public:
        explicit NCommandRunJob(NPartTester* tester);
        void ExecuteCommand() override {}
    };

    NPartTester(NOperatorDoor* door, NLensClamp* clamp, NSpindle* spindle, NProbe* probe, NXzcAxes* axes,
                NMister* mister, NVacuum* vacuum);
    ~NPartTester() override;

    void RunTest();
    void RunWarmUp();
    void RunClampTest();
    void RunProbeTest();
    void RunSpindleTest();
    void RunOperatorDoorTest();
    void RunPvtProfileTest();
    void RunPumpTest();
    void RunVacuumTest();
    void RunTestZ();
    void RunTestCableFlex() {}
    void RunTestPAxisCurrent() {}

    // The delay setting, through Wait.
    void Delay();
    // Whole 100 ms steps until ms is reached, checking for a stop before each.
    void Wait(unsigned ms);

    // The time the tester sees: the tick (ms) and the pause. Tests hand in
    // a scaled clock; none is the system's.
    void SetClock(std::function<uint64_t()> tick, std::function<void(unsigned)> sleep);

    NOperatorDoor* GetDoor() const { return mDoor; }
    NLensClamp* GetClamp() const { return mClamp; }
    NSpindle* GetSpindle() const { return mSpindle; }
    NProbe* GetProbe() const { return mProbe; }
    NXzcAxes* GetAxes() const { return mAxes; }
    NMister* GetMister() const { return mMister; }
    NVacuum* GetVacuum() const { return mVacuum; }

    NPartCommand* mCommandStartTest = nullptr;
    NPartCommand* mCommandWarmUp = nullptr;
    NPartCommand* mCommandRunJob = nullptr;

    NUtils::NUIIntParam mDelay;
    NUtils::NUIIntParam mLoopLimit;
    NUtils::NUIIntParam mLoopCounter;
    NUtils::NUIBoolParam mTestClampOpenClose;
    NUtils::NUIBoolParam mTestClampSetForce;
    NUtils::NUIBoolParam mTestProbeLower;
    NUtils::NUIBoolParam mTestProbeUpper;
    NUtils::NUIBoolParam mTestSpindleOnOff;
    NUtils::NUIBoolParam mTestOperatorDoor;
    NUtils::NUIBoolParam mTestPvtProfile;
    NUtils::NUIBoolParam mTestPump;
    NUtils::NUIBoolParam mTestVacuum;
    NUtils::NUIBoolParam mTestZ;
    NUtils::NUIBoolParam mTestCableFlex;
    NUtils::NUIBoolParam mTestClampCurrent;

private:
    // Raises when a stop was asked for.
    void CheckStop();
    uint64_t Tick() const;
    void Sleep(unsigned ms) const;
    // Runs a driven part's command and waits for it; a missing part or
    // command is a keyed error of the tester, never a crash.
    void Run(NPartCommand* command) const;
    void MoveAxes(double x, double z, double c, int speedProfile);

    NOperatorDoor* mDoor;
    NLensClamp* mClamp;
    NSpindle* mSpindle;
    NProbe* mProbe;
    NXzcAxes* mAxes;
    NMister* mMister;
    NVacuum* mVacuum;
    std::function<uint64_t()> mTick;
    std::function<void(unsigned)> mSleep;
};
