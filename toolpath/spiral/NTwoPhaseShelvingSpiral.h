#pragma once
// The shelving path cut in two phases: after the run-on a first cut spirals
// from the start outline down to a transition path (the final shelf outline
// with the tool radius enlarged by the final-shape buffer), one revolution
// runs on the transition path, the skim revolutions run on it again with
// every point marked as a phase-two point, and one marked revolution on the
// final outline and the lift-off end the path. The mark makes the shelf
// entry and exit step lower these points by the final-shape Z buffer, so a
// shelf takes its skim in height. The transition path is written to
// "C:\Temp\Transition.csv" (C:/Temp below the working folder, when that
// folder exists) for the service engineer.

#include "toolpath/spiral/NShelvingSpiral.h"

class NTwoPhaseShelvingSpiral : public NShelvingSpiral {
public:
    NTwoPhaseShelvingSpiral(NPoint5DTaskProcessor* startStep, NPoint5DTaskProcessor* finalStep,
                            NSpiralParameters* parameters);
    ~NTwoPhaseShelvingSpiral() override;

    void PreExecute() override;
    void ExecuteTask(unsigned long task) override;
    void DetermineSpiralRevolutions() override;
    void SpiralIn() override;
    void FinalShape() override;

    void SpiralPhaseOne();
    void FullRevolutionBeforeSkim();
    void SpiralPhaseTwo();
    // Largest radius of the list at the angle, 0 when no segment holds it,
    // with the base radius and angle there.
    double InterpolateMaxR(const std::vector<NPoint5D>& points, double angle, double& baseRadius,
                           double& baseAngle) const;
    void FindTransitionToolPath();
    // One line "x,y,radius,angle," per point; nothing when the file cannot be
    // opened.
    static void ExportShape(std::vector<NPoint5D> points, const std::string& fileName);

    const std::vector<NPoint5D>& GetTransitionPath() const { return mTransitionPath; }
    double GetPhaseOneRevolutions() const { return mPhaseOneRevolutions; }
    double GetPhaseTwoRevolutions() const { return mPhaseTwoRevolutions; }
    double GetFullRevolutions() const { return mFullRevolutions; }

protected:
    NLogSource mTwoPhaseLogSource{"TwoPhaseShelvingSpiral"};
    std::vector<NPoint5D> mTransitionPath;
    double mPhaseOneRevolutions = 0.0;
    double mPhaseTwoRevolutions = 0.0;
    double mFullRevolutions = 0.0;
};
