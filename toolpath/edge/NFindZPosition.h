#pragma once
// Z of a cutting path: every point is put on the edge feature the phase cuts
// (the groove for grooving, the bevel apex on a beveled lens, the rimless
// edge otherwise) by the lens edge profile, on top of the Z it already
// carries; then the Z values of the whole path are smoothed.

#include "nutils/text/NWLanguage.h"
#include "nutils/thread/NLog.h"
#include "toolpath/step/NPoint5DTaskProcessor.h"

#include <cstdint>
#include <string>
#include <vector>

class NFindZPosition_Language : public NUtils::NWLanguageDefinition {
public:
    NFindZPosition_Language() : NWLanguageDefinition("NToolPath", "NFindZPosition") { LoadText(); }
    void DefineText() override;
};

class NFindZPosition : public NPoint5DTaskProcessor, public NUtils::NWLanguage {
public:
    // The second step is kept for the phase; the step does not read it.
    NFindZPosition(NPoint5DTaskProcessor* input, NPoint5DTaskProcessor* second, NSpiralParameters* parameters);
    ~NFindZPosition() override = default;

    void PreExecute() override;
    void ExecuteTask(unsigned long task) override;
    void PostExecute() override;
    bool CanExecuteTask(unsigned long) const override { return true; }
    std::string GetTaskName() const override { return "FindZPosition"; }
    // X, Y, Z with the groove offset, final radius and angle, Z offset.
    void AppendRow(std::string& text, unsigned long row) const override;
    unsigned long GetNumberOfTask() const override { return mTaskCount; }

    // The per-point rules.
    void FindZPosition(size_t index);
    void FindBevelZPosition(size_t index);
    void FindGrooveZPosition(size_t index);

    void SmoothZ(unsigned passes);
    static void Smooth(std::vector<double>& values);
    // A spline fit of the Z values over the point index, then five passes.
    void SmoothZSplines();
    // The base radius of the path at an angle (see NEdgeStepMath); raises
    // ERR_RADIUS_NOT_FOUND when no pair of points holds the angle.
    double InterpolateBase(const std::vector<NPoint5D>& points, double angle, uint32_t* start = nullptr) const;
    static bool InterpolateEx(double angle, double& result, double a1, double a2, double r1, double r2);
    // Back and front heights, bevel height and contact position per point.
    void ExportData(const std::string& path) const;

private:
    double BevelHeight() const;

    NPoint5DTaskProcessor* mInput;
    NPoint5DTaskProcessor* mSecond;
    NLogSource mLogSource{"FindZPosition"};
    std::vector<NPoint5D> mWorkingCopy;
    std::vector<double> mZOffsets;
    uint32_t mTaskCount = 1;
};
