#pragma once
// Sits after the preliminary conversion of the final path in the finishing,
// grooving and polishing chains: hands the phase's tilt reduction on to the
// tilt step of the real path, reports the collision status (no collision
// checking is done) and empties the tool-path vector again so that the real
// conversion starts from an empty vector.

#include "toolpath/point/NToolPathPoint.h"
#include "toolpath/step/NPoint5DTaskProcessor.h"

#include <cstdint>
#include <vector>

// Passed along the path steps; never created here.
class NToolPathCollisionChecker;

class NCheckTiltStatus : public NPoint5DTaskProcessor {
public:
    NCheckTiltStatus(std::vector<NToolPathPoint>* toolPath, NSpiralParameters* parameters,
                     NToolPathCollisionChecker* checker, double tiltReduction);
    ~NCheckTiltStatus() override = default;

    void ExecuteTask(unsigned long task) override;
    void PostExecute() override;
    bool CanExecuteTask(unsigned long) const override { return true; }
    std::string GetTaskName() const override { return "CheckTiltStatus"; }
    unsigned long GetNumberOfTask() const override { return 1; }

    double GetTiltReduction() const { return mTiltReduction; }
    int32_t GetCollisionStatus() const { return mCollisionStatus; }
    bool TiltAdjustmentRequired() const { return false; }
    bool TiltAdjustmentRequiredDrilling() const { return false; }

private:
    std::vector<NToolPathPoint>* mToolPath;
    NToolPathCollisionChecker* mChecker;
    double mTiltReduction;
    int32_t mCollisionStatus = 0;
};
