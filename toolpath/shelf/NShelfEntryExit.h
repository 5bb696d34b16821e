#pragma once
// The way into and out of a shelving pass: a straight radial approach from
// outside the lens in front of the path, and behind it either a straight
// radial retreat or a lift-off that follows the lens's start path while
// moving outward. Marked points are raised in Z first.

#include "nutils/text/NWLanguage.h"
#include "toolpath/step/NPoint5DTaskProcessor.h"

#include <cstdint>
#include <string>
#include <vector>

class NToolPathCollisionChecker;

class NShelfEntryExit_Language : public NUtils::NWLanguageDefinition {
public:
    NShelfEntryExit_Language() : NWLanguageDefinition("NToolPath", "NShelfEntryExit") { LoadText(); }
    void DefineText() override;
};

class NShelfEntryExit : public NPoint5DTaskProcessor, public NUtils::NWLanguage {
public:
    // The start shape, the collision checker and the previous final angle are
    // kept for the phase; the result does not depend on them. In segmented
    // mode the step sets the block's start angle to 0.
    NShelfEntryExit(NPoint5DTaskProcessor* path, NPoint5DTaskProcessor* startShape, NPoint5DTaskProcessor* startPath,
                    NSpiralParameters* parameters, NToolPathCollisionChecker* checker, double previousFinalAngle,
                    bool segmented);
    ~NShelfEntryExit() override = default;

    void PreExecute() override;
    void ExecuteTask(unsigned long task) override;
    void PostExecute() override;
    bool CanExecuteTask(unsigned long) const override { return true; }
    std::string GetTaskName() const override { return "ShelfEntryExit"; }
    unsigned long GetNumberOfTask() const override { return mTaskCount; }

    void AddPhaseTwoOffset();
    void OffsetZ();
    void AddSinglePointEntry();
    void AddSinglePointExit();
    void AddLiftOff();
    // The start-path index from which the lift-off follows it.
    size_t FindStartIndex(double angle) const;
    // The number of start-path points that cover the end angle from start
    // on; raises ERR_LIFT_OFF_NOT_REACHED when the path's angles do not
    // cover it within a lap per turn of the end angle.
    size_t DetermineLiftOffTasks(size_t start) const;

private:
    NPoint5DTaskProcessor* mPath;
    NPoint5DTaskProcessor* mStartShape;
    NPoint5DTaskProcessor* mStartPath;
    NToolPathCollisionChecker* mChecker;
    double mPreviousFinalAngle;
    bool mSegmented;
    double mBladeRadius;
    uint64_t mTaskCount = 1;
};
