#pragma once
// Tilt (the B angle by which the tool leans against the lens's optical axis)
// of cutting paths and final shapes: along the groove or the bevel as the
// edge profile's reference points lean, along the rimless edge, or normal to
// the front surface for shelving. The wrap the points carry passes through.
// At the end the second step's list takes this step's result.

#include "nutils/text/NWLanguage.h"
#include "toolpath/step/NPoint5DTaskProcessor.h"

#include <cstdint>
#include <string>
#include <vector>

class NCheckTiltStatus;
class NCyclePhase;

namespace NJob {
class NLens;
}

class NFindTiltAndWrap_Language : public NUtils::NWLanguageDefinition {
public:
    NFindTiltAndWrap_Language() : NWLanguageDefinition("NToolPath", "NFindTiltAndWrap") { LoadText(); }
    void DefineText() override;
};

class NFindTiltAndWrap : public NPoint5DTaskProcessor, public NUtils::NWLanguage {
public:
    // The phase is kept for it, not read. With a tilt-status step given its
    // tilt reduction replaces the one passed here when the step runs.
    NFindTiltAndWrap(NPoint5DTaskProcessor* input, NPoint5DTaskProcessor* second, NSpiralParameters* parameters,
                     NCyclePhase* phase, double tiltReduction, NCheckTiltStatus* tiltStatus);
    ~NFindTiltAndWrap() override = default;

    void PreExecute() override;
    void ExecuteTask(unsigned long task) override;
    void PostExecute() override;
    bool CanExecuteTask(unsigned long) const override { return true; }
    std::string GetTaskName() const override { return "FindTiltAndWrap"; }
    // X, Y, Z, tilt and wrap in radians.
    void AppendRow(std::string& text, unsigned long row) const override;
    unsigned long GetNumberOfTask() const override { return mTaskCount; }

    void FindGrooveTilt(size_t index);
    void FindBevelTilt(size_t index);
    void FindRimlessTilt(size_t index);
    void FindShelfTilt(size_t index);
    // Finishing: the tilt floor that keeps the mill off the lens near the
    // chuck, and the 30 degree cap.
    void AdjustTiltForMillCollision();
    void AdjustTiltForGrooveToolCollision() {}
    void SmoothTilt();
    static void Smooth(std::vector<double>& values);

    double GetTiltReduction() const { return mTiltReduction; }
    bool IsSecondStepTilted() const { return mSecondStepTilted; }
    // The largest tilt of the path at an angle (radians), 0 when none.
    double GetTiltAtAngle(double angle) const;
    double InterpolateBase(const std::vector<NPoint5D>& points, double angle, uint32_t* start = nullptr) const;
    static bool InterpolateEx(double angle, double& result, double a1, double a2, double r1, double r2);

private:
    // The groove or bevel reference tilts of the points, read before the
    // tasks run (empty for the other kinds of path).
    void FindProfileTilts();

    std::vector<double> mProfileTilts;
    bool mSecondStepTilted = false;
    uint32_t mTaskCount = 1;
    NPoint5DTaskProcessor* mInput;
    NPoint5DTaskProcessor* mSecond;
    NCyclePhase* mPhase;
    double mTiltReduction;
    NCheckTiltStatus* mTiltStatus;
    NJob::NLens* mLens;
};
