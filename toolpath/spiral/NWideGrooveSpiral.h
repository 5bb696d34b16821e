#pragma once
// Spirals for a groove wider than the grooving tool. The groove is cut in
// axial segments, one task each: a run-on, a spiral down to the groove
// bottom and a lift-off, all at the segment's groove offset (the axial shift
// of the tool that the conversion to motion adds to Z). The last segment
// also follows the final path: one revolution at its own offset, a widening
// sweep across the groove and one revolution at the opposite wall.
//
// NWideGrooveSpiral spirals as the standard spiral does;
// NTwoPhaseWideGrooveSpiral replaces the spiral by a first cut down to a
// transition path the final-shape buffer outside the final path and a skim.

#include "toolpath/spiral/NSpiralToolPath.h"

class NWideGrooveSpiral_Language : public NUtils::NWLanguageDefinition {
public:
    NWideGrooveSpiral_Language() : NWLanguageDefinition("NToolPath", "NWideGrooveSpiral") { LoadText(); }
    void DefineText() override;
};

class NWideGrooveSpiral : public NSpiralToolPath {
public:
    // Upper bound of the axial segments of one groove.
    static constexpr uint32_t MAX_GROOVE_SEGMENTS = 1000;

    NWideGrooveSpiral(NPoint5DTaskProcessor* startStep, NPoint5DTaskProcessor* finalStep,
                      NSpiralParameters* parameters);
    ~NWideGrooveSpiral() override;

    void PreExecute() override;
    // Task s cuts segment s.
    void ExecuteTask(unsigned long segment) override;

    bool RunOn(int segment) override;
    void SpiralIn(int segment) override;
    void FinalShape(int segment) override;
    void LiftOff(int segment) override;
    void DetermineFinalShapeTasks() override;

    void DetermineNbrOfGrooveSegments();
    void LiftOffLens(int task);
    void CalcGrooveHeightOffset(int segment);
    // Two retract points after the last one; kept for manual retracts.
    void AddResetPoints(int segment);

    uint32_t GetNbrOfGrooveSegments() const { return mNbrOfGrooveSegments; }
    int32_t GetWideningTasks() const { return mWideningTasks; }
    int32_t GetRevolutionTasks() const { return mRevolutionTasks; }
    double GetGrooveOffset() const { return mGrooveOffset; }

protected:
    // The groove offset on the last point added, then the next final point.
    void MarkLastAndShift();
    [[noreturn]] void FailGroove(const std::string& key) const;

    NLogSource mWideGrooveLogSource{"WideGrooveSpiral"};
    uint32_t mNbrOfGrooveSegments = 1;
    int32_t mWideningTasks = 0;
    int32_t mRevolutionTasks = 0;
    double mGrooveWidth = 0.0;
    double mToolWidth = 0.0;
    double mGrooveOffset = 0.0;
};

class NTwoPhaseWideGrooveSpiral : public NWideGrooveSpiral {
public:
    NTwoPhaseWideGrooveSpiral(NPoint5DTaskProcessor* startStep, NPoint5DTaskProcessor* finalStep,
                              NSpiralParameters* parameters);
    ~NTwoPhaseWideGrooveSpiral() override;

    void PreExecute() override;
    void SpiralIn(int segment) override;
    void DetermineSpiralRevolutions() override;
    void DetermineSpiralTasks() override;

    void SpiralPhaseOne(int task);
    void SpiralPhaseTwo(int task);
    void FindTransitionToolPath();

    const std::vector<NPoint5D>& GetTransitionPath() const { return mTransitionPath; }
    int32_t GetPhaseOneRevolutions() const { return mPhaseOneRevolutions; }
    int32_t GetPhaseTwoRevolutions() const { return mPhaseTwoRevolutions; }
    int32_t GetPhaseOneTasks() const { return mPhaseOneTasks; }
    int32_t GetPhaseTwoTasks() const { return mPhaseTwoTasks; }

protected:
    bool FeedsUsable() const override;

    NLogSource mTwoPhaseLogSource{"TwoPhaseWideGrooveSpiral"};
    std::vector<NPoint5D> mTransitionPath;
    int32_t mPhaseOneRevolutions = 0;
    int32_t mPhaseTwoRevolutions = 0;
    int32_t mPhaseOneTasks = 0;
    int32_t mPhaseTwoTasks = 0;
};
