#pragma once
// The spiral cut in two phases. The first cut spirals from the start outline
// down to a transition path that lies the final-shape buffer outside the
// final path, at the first-cut speed and feed; one full revolution then runs
// on the transition path; the skim cut spirals from there onto the final
// path at the skim speed and feed. The final path and the lift-off follow as
// in the standard spiral, whose task plan, post-processing and export this
// class keeps.

#include "toolpath/spiral/NSpiralToolPath.h"

class NTwoPhaseSpiralToolPath : public NSpiralToolPath {
public:
    NTwoPhaseSpiralToolPath(NPoint5DTaskProcessor* startStep, NPoint5DTaskProcessor* finalStep,
                            NSpiralParameters* parameters);
    ~NTwoPhaseSpiralToolPath() override;

    void PreExecute() override;
    void ExecuteTask(unsigned long task) override;

    void SpiralIn(int task) override;
    void FinalShape(int task) override;
    void DetermineSpiralRevolutions() override;
    void DetermineSpiralTasks() override;

    void SpiralPhaseOne(int task);
    void FullRevolutionBeforeSkim(int task);
    void SpiralPhaseTwo(int task);
    // out = b moved by the fraction t of the way from b to a (tool and base
    // positions), its final position at b's base position.
    static void SecondPhaseOffsetPoint(NPoint5D a, NPoint5D b, double t, NPoint5D& out);
    void FindTransitionToolPath();
    // Largest radial gap between the start outline and the final path.
    double GetMaxRemoval() const;
    // Appends point index of points, moved along its outward normal, to the
    // transition path.
    void AdjustAlongNormal(const std::vector<NPoint5D>& points, unsigned index, double distance);
    static unsigned ModIndex(int index, size_t count);

    const std::vector<NPoint5D>& GetTransitionPath() const { return mTransitionPath; }
    bool TransitionFromStartShape() const { return mTransitionFromStart; }
    double GetPhaseOneRevolutions() const { return mPhaseOneRevolutions; }
    double GetPhaseTwoRevolutions() const { return mPhaseTwoRevolutions; }
    double GetFullRevolutions() const { return mFullRevolutions; }
    int32_t GetPhaseOneTasks() const { return mPhaseOneTasks; }
    int32_t GetPhaseTwoTasks() const { return mPhaseTwoTasks; }
    int32_t GetFullRevolutionTasks() const { return mFullRevolutionTasks; }

protected:
    bool FeedsUsable() const override;
    // The transition-path point on the ray of the final point at
    // mPointIndex. A transition path made from the final path shares its
    // numbering; one copied from the start outline is looked up by angle.
    NPoint5D TransitionPointAtCurrent() const;
    // The outermost transition-path point at the angle of q, with q's Z and
    // shape index and no tilt.
    NPoint5D OutermostTransitionPoint(const NPoint5D& q) const;

    NLogSource mTwoPhaseLogSource{"TwoPhaseSpiralToolPath"};
    std::vector<NPoint5D> mTransitionPath;
    double mPhaseOneRevolutions = 0.0;
    double mPhaseTwoRevolutions = 0.0;
    double mFullRevolutions = 0.0;
    int32_t mPhaseOneTasks = 0;
    int32_t mPhaseTwoTasks = 0;
    int32_t mFullRevolutionTasks = 0;
    bool mTransitionFromStart = false;
};
