#pragma once
// Drilling of one drill feature of the lens (a hole, a slot or a rectangular
// cut-out): the path finder that fits the feature's type and size, the tilt
// of the drill, the conversion into tool-path points, and the phase's PVT
// profile, which the cycle's drill state plays with the auxiliary spindle.
// Calculated on the planner thread like a cutting phase; it does not wait
// for the cycle.

#include "nutils/text/NWLanguage.h"
#include "nutils/thread/NLog.h"
#include "toolpath/phase/NCyclePhase.h"

#include <memory>

class NDrillToolMaterialSettings;

namespace NJob {
class NDrillFeature;
}

class NDrillingPhase_Language : public NUtils::NWLanguageDefinition {
public:
    NDrillingPhase_Language() : NWLanguageDefinition("NToolPathLANG", "NDrillingPhase") { LoadText(); }
    void DefineText() override;
};

class NDrillingPhase : public NCyclePhase, public NUtils::NWLanguage {
public:
    // A feature is milled (wide) when it is larger than the drill and above this (mm).
    static constexpr double kMinWideDiameter = 1.05;

    // Owns the parameter block and keeps its own copy of the drill settings
    // (defaults when none are given); the shape and the feature stay the
    // caller's. Without a tool the phase logs "Nothing to do ... no tool."
    // and is not executed.
    NDrillingPhase(NSpiralParameters* parameters, NJob::NShape* shape, NJob::NDrillFeature* feature,
                   NDrillToolMaterialSettings* settings);
    ~NDrillingPhase() override;

    std::string GetDescription() const override { return "Drilling"; }
    std::string GetName() const override { return "Drilling"; }
    // Raises "ERR_UNKNOWN_DRILL_FEATURE" for a feature that is neither a
    // hole, a slot nor a rectangle.
    void Calculate() override;

    // The feature's number among the eye's drill features (the last equal
    // one), 0 when none is equal.
    int GetFeatureIndex() const;
    // Whether the feature is milled wider than the drill.
    bool IsWideFeature() const;
    const NDrillToolMaterialSettings& GetDrillSettings() const { return *mDrillSettings; }

    NLogSource mDrillingLogSource{"DrillingPhase"};
    NJob::NDrillFeature* mDrillFeature;

private:
    std::unique_ptr<NDrillToolMaterialSettings> mDrillSettings;
    std::unique_ptr<NSpiralParameters> mOwnedParameters;
};
