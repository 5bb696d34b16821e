#pragma once
// Tilt of a drill path: the drill feature's fixed angle, or normal to the
// front surface at the hole's start point; every point of the path gets it.

#include "toolpath/step/NPoint5DTaskProcessor.h"

#include <cstdint>
#include <string>

namespace NJob {
class NDrillFeature;
}

class NFindTiltDrilling : public NPoint5DTaskProcessor {
public:
    NFindTiltDrilling(NPoint5DTaskProcessor* input, NSpiralParameters* parameters, NJob::NDrillFeature* feature);
    ~NFindTiltDrilling() override = default;

    void PreExecute() override;
    void ExecuteTask(unsigned long task) override;
    void PostExecute() override;
    bool CanExecuteTask(unsigned long) const override { return true; }
    std::string GetTaskName() const override { return "FindTiltAndWrap"; }
    // X, Y, Z, tilt and wrap in radians.
    void AppendRow(std::string& text, unsigned long row) const override;
    unsigned long GetNumberOfTask() const override { return mTaskCount; }

    void ApplyFixedTilt(size_t index);
    void ApplyTiltNormalToFront(size_t index);

private:
    // The tilt normal to the front surface at the hole's start point.
    double TiltNormalToFront() const;

    uint32_t mTaskCount = 1;
    // Every point of a hole leans alike: its tilt is found before the tasks.
    double mNormalTilt = 0.0;
    NPoint5DTaskProcessor* mInput;
    NJob::NDrillFeature* mFeature;
};
