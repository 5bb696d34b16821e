#pragma once
// The segmented spiral for the two-phase spiral method. Its passes fall into
// two phases: phase-one passes, at the phase-one speed, take the bulk of the
// stock; phase-two passes, at the phase-two speed, take the last layer, as
// thick as the final-shape buffer. The phase-one and phase-two feeds are the
// depths each phase's passes may take.
//
// Advanced roughing cuts every region in both phases and ends with a sweep
// on the final path. Any other phase cuts a shelf: phase one ends on a
// transition path (the final path pushed out by the buffer, written to
// "C:\Temp\Transition.csv", C:/Temp below the working folder, when that
// folder exists) and phase two runs from there onto the final path.

#include "toolpath/spiral/NSegmentedSpiral.h"

class NTwoPhaseSegmentedSpiral : public NSegmentedSpiral {
public:
    NTwoPhaseSegmentedSpiral(NPoint5DTaskProcessor* startStep, NPoint5DTaskProcessor* finalStep,
                             NSpiralParameters* parameters);
    ~NTwoPhaseSegmentedSpiral() override;

    void PreExecute() override;
    void SpiralSection(uint32_t region) override;
    void DetermineSpiralPasses() override;
    void ForwardPath(int64_t task) override;
    void BackwardPath(int64_t task) override;
    void FinalShape(int64_t task) override;

    void SpiralPhaseOneForward(int64_t task);
    void SpiralPhaseOneBackward(int64_t task);
    void SpiralPhaseTwoForward(int64_t task);
    void SpiralPhaseTwoBackward(int64_t task);
    void FindTransitionToolPath();
    // One line "x,y,radius,angle," per point; nothing when the file cannot be
    // opened.
    static void ExportShape(std::vector<NPoint5D> points, const std::string& fileName);

    const std::vector<NPoint5D>& GetTransitionPath() const { return mTransitionPath; }
    int32_t GetPhaseOnePasses() const { return mPhaseOnePasses; }
    int32_t GetPhaseTwoPasses() const { return mPhaseTwoPasses; }

protected:
    // The positive feed of a phase: its own, or the general feed when unset.
    double PhaseFeed(double feed) const;
    // The point of a shelf pass at the angle, on the transition path or on
    // the final path, moved towards target by the fraction; false where a
    // path has no segment at the angle.
    bool ShelfPoint(double theta, bool fromTransition, const std::vector<NPoint5D>& target, double fraction,
                    NPoint5D& out) const;

    NLogSource mTwoPhaseLogSource{"TwoPhaseSegmentedSpiral"};
    std::vector<NPoint5D> mTransitionPath;
    int32_t mPhaseOnePasses = 0;
    int32_t mPhaseTwoPasses = 0;
};
