#pragma once
// The simulated hardware behind the parts' hardware variants, assembled by
// the application when machine.xml says the hardware is simulated: the
// drives of the simulated motion library (their flash kept in the working
// folder, the machine's drive program, the probe on them), the main
// spindle's servo drive on a pseudo-terminal, the chuck, the stand-in
// operator who loads it, and, behind a safety circuit on the I/O daemon, the
// power stage that feeds the drives from the daemon's 24 V. The parts talk to all of it as to the real machine.
//
// It starts the spindle's drive before the parts exist: a drive that cannot
// start is a start-up error, never a fall-back to the configured serial port.

#include "machine/hw/NHardwareAssembly.h"
#include "sim/drives/probe/NSimWorkpiece.h"
#include "nutils/text/NWLanguage.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

class NSimulatedChuck;
class NSimulatedPowerStage;
class NSimulatedSpindleDrive;
class NStandInOperator;
namespace NUtils {
class NStringParam;
}
namespace NJob {
class NLens;
}

class NSimulatedHardware_Language : public NUtils::NWLanguageDefinition {
public:
    NSimulatedHardware_Language() : NWLanguageDefinition("Kv4", "NSimulatedHardware") { LoadText(); }
    void DefineText() override;
};

struct NSimulatedHardwareOptions {
    // The environment variable that gives the usual blank (run.sh, tests).
    static constexpr const char* kBlankVariable = "ARVEX_SIM_BLANK";

    // Where the simulated drives keep their flash (working folder).
    std::string flashFolder = "technosoft/simulated";
    // The blank the stand-in operator puts in for a job that describes none.
    NSimBlankShape usualBlank = UsualBlank();
    // A usual blank asked for that is no blank, as it was given: the
    // simulated hardware then does not start, and says why.
    std::string invalidBlank;
    // Opens the spindle drive's pseudo-terminal; tests replace it to see a failure.
    std::function<std::unique_ptr<NSimulatedSpindleDrive>()> makeSpindleDrive;

    // Diameter 70 mm, centre thickness 3 mm, front +6 D, back -6 D (index
    // 1.53): the lens the fully simulated probe reads as well.
    static NSimBlankShape UsualBlank();
    // A blank written "diameter,thickness,front,back": millimetres, and the
    // surfaces' powers in dioptres at the usual blank's index (the usual
    // blank is "70,3,6,-6"); none when the text is no blank the model can
    // hold (four finite numbers, a diameter of 10 to 120 mm...).
    static std::optional<NSimBlankShape> BlankFromText(const std::string& text);
    // The defaults, with the usual blank from kBlankVariable when it is set.
    static NSimulatedHardwareOptions FromEnvironment();
};

class NSimulatedHardware : public NHardwareAssembly, private NUtils::NWLanguage {
public:
    explicit NSimulatedHardware(NSimulatedHardwareOptions options = {});
    ~NSimulatedHardware() override;

    // The application's maker of it.
    static NHardwareAssemblyMaker Maker(NSimulatedHardwareOptions options = {});
    // The simulated hardware behind a machine's parts, or none.
    static NSimulatedHardware* Of(NMachineParts* parts);

    void Start(NMachineParts& parts, NMachineHardwareInterface* hardware) override;
    std::string SerialDevice(const std::string& partUid, const std::string& configured) override;
    void PartsBuilt(NMachineParts& parts, NMachineHardwareInterface* hardware) override;
    void PartsLeaving(NMachineParts& parts) override;

    // The stand-in operator at the chuck reads the dialogs of that text and
    // knows the lens to edge from that source (none: takes the operator away;
    // what it watches must outlive it or be let go first).
    void StandInOperator(NUtils::NStringParam* dialogText, std::function<const NJob::NLens*()> lens);
    // The usual blank, for the loads from now on (tests and run.sh).
    void SetUsualBlank(const NSimBlankShape& blank);
    const NSimBlankShape& GetUsualBlank() const { return mOptions.usualBlank; }

    NSimulatedSpindleDrive* GetSpindleDrive() const { return mSpindleDrive.get(); }
    NSimulatedChuck* GetChuck() const { return mChuck.get(); }
    NStandInOperator* GetOperator() const { return mOperator.get(); }

private:
    NSimulatedHardwareOptions mOptions;
    std::unique_ptr<NSimulatedSpindleDrive> mSpindleDrive;
    std::unique_ptr<NSimulatedChuck> mChuck;
    std::unique_ptr<NStandInOperator> mOperator;
    std::unique_ptr<NSimulatedPowerStage> mPowerStage;
    bool mDrivesConfigured = false;
};
