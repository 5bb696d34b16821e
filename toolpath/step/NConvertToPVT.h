#pragma once
// Last step of a cutting phase: turns its predecessor's 5-D points into
// machine-axis tool-path points (X the tool centre's distance from the lens
// axis, Z the axial position, B the tilt, C the lens rotation) with a time
// and axis velocities each, appended to the phase's tool-path vector.
// Shelving phases time each move by its feed; all others take the rimless
// point period between points.

#include "nutils/text/NWLanguage.h"
#include "toolpath/point/NToolPathPoint.h"
#include "toolpath/step/NPoint5DTaskProcessor.h"

#include <cstdint>
#include <vector>

class NConvertToPVT_Language : public NUtils::NWLanguageDefinition {
public:
    NConvertToPVT_Language() : NWLanguageDefinition("NToolPath", "NConvertToPVT") { LoadText(); }
    void DefineText() override;
};

class NConvertToPVT : public NPoint5DTaskProcessor {
public:
    // Empties the tool-path vector.
    NConvertToPVT(NPoint5DTaskProcessor* predecessor, std::vector<NToolPathPoint>* toolPath,
                  NSpiralParameters* parameters, bool timedByFeed);
    ~NConvertToPVT() override = default;

    void PreExecute() override;
    void ExecuteTask(unsigned long task) override;
    void PostExecute() override;
    bool CanExecuteTask(unsigned long) const override { return true; }
    std::string GetTaskName() const override { return "Convert to PVT"; }
    // The tool-path point of the row: X, Y, Z, A, B, C, the rotation offsets
    // and the time in ms (titles first on row 0). A row past the end of the
    // tool path raises std::out_of_range.
    void AppendRow(std::string& text, unsigned long row) const override;
    unsigned long GetNumberOfTask() const override { return mTaskCount; }

    // Per-axis velocities from each point's predecessor (the first point
    // takes the second's X and Z velocities). Times are counted in whole
    // milliseconds, rounded up; a point without time gets no velocity.
    // A path of a single point cannot be timed and raises a keyed error.
    static void CalcToolPathVelocity(std::vector<NToolPathPoint>& path);

private:
    void ConvertToolPathToPVT(size_t index);
    double CalculateXRotationOffset(const NPoint5D& point) const;

    std::vector<NToolPathPoint>* mToolPath;
    bool mTimedByFeed;
    uint64_t mTaskCount = 1;
    NPoint5DTaskProcessor* mPredecessor;
};
