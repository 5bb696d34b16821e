#pragma once
// Last step of the drilling phase: turns the drill path into machine-axis
// tool-path points timed by their feeds, with the drill depth carried as the
// Z rotation offset.

#include "toolpath/point/NToolPathPoint.h"
#include "toolpath/step/NConvertToPVT.h"

#include <cstdint>
#include <vector>

namespace NJob {
class NDrillFeature;
}

class NConvertToPVTDrilling : public NPoint5DTaskProcessor {
public:
    // Empties the tool-path vector.
    NConvertToPVTDrilling(NPoint5DTaskProcessor* predecessor, std::vector<NToolPathPoint>* toolPath,
                          NSpiralParameters* parameters, NJob::NDrillFeature* feature);
    ~NConvertToPVTDrilling() override = default;

    void PreExecute() override;
    void ExecuteTask(unsigned long task) override;
    void PostExecute() override;
    bool CanExecuteTask(unsigned long) const override { return true; }
    std::string GetTaskName() const override { return "Convert to PVT"; }
    // As the cutting conversion's rows, with the feed rate in place of the
    // time; empty past the end of the step's own copy of the path.
    void AppendRow(std::string& text, unsigned long row) const override;
    unsigned long GetNumberOfTask() const override { return mTaskCount; }

private:
    std::vector<NToolPathPoint>* mToolPath;
    NJob::NDrillFeature* mFeature;
    uint64_t mTaskCount = 1;
    NPoint5DTaskProcessor* mPredecessor;
    std::vector<NToolPathPoint> mToolPathCopy;
};
