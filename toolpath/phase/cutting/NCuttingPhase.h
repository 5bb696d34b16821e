#pragma once
// What the cutting phases (roughing, finishing, grooving, polishing, safety
// bevels, shelving) share: the parameter block they own, their own log
// source, the tool set-up of their constructors, the two outline chains
// (start outline and target outline, each turned into a tool-centre path
// with corners and without collateral damage), the choice of the spiral, and
// the operations that copy a step's points into the phase's plane paths.
//
// Everything here runs on the lens's planner thread, inside the phase's
// constructor and Calculate.

#include "nutils/text/NWLanguage.h"
#include "nutils/thread/NLog.h"
#include "toolpath/phase/NCyclePhase.h"
#include "toolpath/point/NPoint5D.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

class NAddCorners;
class NFindToolPath;
class NPoint5DTaskProcessor;
class NRemoveDamage;
class NSpiralToolPath;
class NStartShape;

class NCuttingPhase_Language : public NUtils::NWLanguageDefinition {
public:
    NCuttingPhase_Language() : NWLanguageDefinition("NToolPath", "NCuttingPhase") { LoadText(); }
    void DefineText() override;
};

// Holds the phase's parameter block. A base of its own, built before the
// phase base, so that the block is released when the phase base refuses it
// and outlives the phase base's calculation system, whose steps use it.
class NOwnedParameters {
protected:
    explicit NOwnedParameters(NSpiralParameters* parameters);
    ~NOwnedParameters();
    std::unique_ptr<NSpiralParameters> mOwnedParameters;
};

class NCuttingPhase : private NOwnedParameters, public NCyclePhase {
public:
    ~NCuttingPhase() override;

    // Appends the list's transformed points to the start (final) tool path:
    // X, Y, Z, tilt, base and final positions.
    void FillStartToolPath(NListOfPoint5D* points);
    void FillFinalToolPath(NListOfPoint5D* points);
    // Appends the list's own points to the calculated path: radius and
    // angle, base radius and angle, Z and tilt.
    void FillCalcToolPath(NListOfPoint5D* points);
    // Appends the points to the final cut shape (no shape index, no file).
    void FillFinalCutShape(const std::vector<NPoint5D>& points);
    void SaveFinalToolPath() {}

    // The parameter block the phase owns.
    NSpiralParameters* GetParameters() const { return mOwnedParameters.get(); }

protected:
    // Takes ownership of the parameter block; target is the outline the phase
    // cuts to (not owned).
    NCuttingPhase(NSpiralParameters* parameters, NJob::NShape* target, const std::string& logSource);

    // With a tool: blade radius and cutting Z from the (virtual) cutting
    // radius and Z, written into the block; true. Without one: the phase is
    // switched off with the log line; false.
    bool SetUpTool();
    // A spiral type the phase can build (standard or two-phase) or the keyed
    // error ERR_PHASE_SPIRAL_TYPE: a block without material settings.
    void CheckSpiralType() const;

    // The phase's system with the given name.
    NPhaseCalculationSystem* NewSystem(const std::string& name);
    // Creates a step and hands it to the system, which owns it.
    template <typename Step, typename... Args>
    Step* Add(Args&&... args)
    {
        auto step = std::make_unique<Step>(std::forward<Args>(args)...);
        Step* raw = step.get();
        mCalculationSystem->AddTaskProcessor(step.release());
        return raw;
    }

    // The two outline chains S1 P1 C1 D1 (start outline) and S2 P2 C2 D2
    // (final outline), added in that order. An open final outline (a
    // segmented shelf) has no corners to round and its tool path loses its
    // two end points: S2 P2 D2.
    struct Chains {
        NStartShape* startShape = nullptr;
        NStartShape* finalShape = nullptr;
        NRemoveDamage* startPath = nullptr;
        NRemoveDamage* finalPath = nullptr;
    };
    Chains AddOutlineChains(bool openFinal = false);
    // The standard or two-phase spiral between the chains (not yet added).
    std::unique_ptr<NSpiralToolPath> MakeSpiral(const Chains& chains) const;
    NSpiralToolPath* AddSpiral(std::unique_ptr<NSpiralToolPath> spiral);

    // The angle of the step's last transformed point; the current final
    // angle when the step has no points.
    double LastAngle(const NPoint5DTaskProcessor* step) const;
    void LogNoTool();
    void LogCreated();
    [[noreturn]] void Fail(const char* key) const;

    NLogSource mPhaseLogSource;
};
