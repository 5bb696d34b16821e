#pragma once
// Collateral damage: drops every tool-centre point at which the tool would
// cut into the outline it must not touch, repairs the base positions of
// segmented shelving paths, gives each point its final position and can hand
// the result out as plain points.

#include "toolpath/point/NPoint.h"
#include "toolpath/step/NPoint5DTaskProcessor.h"

#include <cstdint>
#include <vector>

class NRemoveDamage : public NPoint5DTaskProcessor {
public:
    // The tool path, when given, receives the result as plain points
    // (appended; not emptied first).
    NRemoveDamage(NPoint5DTaskProcessor* path, NPoint5DTaskProcessor* finalShape, NSpiralParameters* parameters,
                  std::vector<NPoint>* toolPath);
    ~NRemoveDamage() override = default;

    void PreExecute() override;
    void ExecuteTask(unsigned long task) override;
    void PostExecute() override;
    bool CanExecuteTask(unsigned long) const override { return true; }
    std::string GetTaskName() const override { return "RemoveDamage"; }
    unsigned long GetNumberOfTask() const override { return mTaskCount; }

private:
    // Segmented shelving: carries the base positions across jumps of more
    // than 1 mm outward from the middle of the path.
    void RepairBase();

    NPoint5DTaskProcessor* mPath;
    NPoint5DTaskProcessor* mFinalShape;
    NListOfPoint5D::NDamageReference mReferencePoints;
    uint64_t mTaskCount = 1;
    std::vector<NPoint>* mToolPath;
};
