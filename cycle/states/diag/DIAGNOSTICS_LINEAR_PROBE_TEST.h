#pragma once
// The linear probe test of the diagnostics page. With a lens clamped, the
// Z axis creeps towards the probe until the lens deflects it by more than
// 4 mm; then Z moves back onto that point again and again, one step faster
// each time from the slow profile's speed up to its usual speed, and the
// log shows for every speed where Z stopped and what the probe read. The
// run is made with the lower tip twice: the second approach also reads the
// probe's drive at every pass. The test ends with the lens unclamped at the
// load position. A machine not homed does nothing; in simulation the
// dialogs and moves run but the measuring runs are skipped.

#include "cycle/states/NEdgerCycleState.h"
#include "nutils/text/NWLanguage.h"

namespace NEdgerCycleStates {

class DIAGNOSTICS_LINEAR_PROBE_TEST_Language : public NUtils::NWLanguageDefinition {
public:
    DIAGNOSTICS_LINEAR_PROBE_TEST_Language() : NWLanguageDefinition("Kv4", "DIAGNOSTICS_LINEAR_PROBE_TEST")
    {
        LoadText();
    }
    void DefineText() override;
};

class DIAGNOSTICS_LINEAR_PROBE_TEST : public NEdgerCycleState, public NUtils::NWLanguage {
public:
    // A probe reading that moved further than this from its start: the lens.
    static constexpr double kDeflection = 4.0;
    // The approach polls the probe this often.
    static constexpr unsigned long kApproachPollMs = 2;

    DIAGNOSTICS_LINEAR_PROBE_TEST(NEdgerCycleStatus* status, NMachine* machine);
    void ExecuteState() override;
    NCycleState* GetNextState(NCycleCommand* command) override;

    void LoadLens();
    void GetStartSize();
    void MoveToProbe();
    void RunTestLower();
    void RunTestUpper();
    void RunTest(bool lower);
    void MoveToLoad();
    void UnloadLens();

private:
    void RunTestWithTip(bool lower);
    void Ask(const char* text, bool withDiameter = false);
    // Creeps Z towards its target until the probe deflects; returns whether it did.
    bool Approach(bool lower, double startReading);
};

} // namespace NEdgerCycleStates
