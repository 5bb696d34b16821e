#pragma once
// Tool-centre path: offsets every outline point along the bisector of its
// neighbours by the tool's cutting radius (the blade radius), outwards for an
// outline that runs counter-clockwise.

#include "toolpath/step/NPoint5DTaskProcessor.h"

#include <cstdint>

class NFindToolPath : public NPoint5DTaskProcessor {
public:
    NFindToolPath(NPoint5DTaskProcessor* input, NSpiralParameters* parameters);
    ~NFindToolPath() override = default;

    // Drops the first and last output points (the segmented shelf's second path).
    void SetRemoveEndPoints(bool remove) { mRemoveEndPoints = remove; }

    void PreExecute() override;
    void ExecuteTask(unsigned long task) override;
    void PostExecute() override;
    bool CanExecuteTask(unsigned long) const override { return true; }
    std::string GetTaskName() const override { return "FindToolPath"; }
    unsigned long GetNumberOfTask() const override { return mTaskCount; }

private:
    NPoint5DTaskProcessor* mInput;
    int32_t mTaskCount = 1;
    bool mRemoveEndPoints = false;
};
