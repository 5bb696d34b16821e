#pragma once
// The first phase of every cycle: the uncut lens blank. It cuts nothing; its
// final shape is where material begins, so the first cutting phase starts
// from it. A recut lens starts from the outline its earlier job left; any
// other lens from a circle of the blank's diameter (90 mm when unknown)
// about the blank's centre, mirrored in X for the left eye.

#include "toolpath/phase/NCyclePhase.h"

#include <cstdint>

class NBlankPhase : public NCyclePhase {
public:
    static constexpr int kBlankPoints = 400;
    static constexpr double kDefaultBlankRadius = 45.0;

    // The planner's blank shape (its earlier outline for a recut, else
    // empty), the lens and the eye's side ('R' or 'L'); none owned.
    NBlankPhase(NJob::NShape* blankShape, NJob::NLens* lens, int32_t side);
    ~NBlankPhase() override;

    // Recut outline, else the measured blank, else the default blank.
    void DefineBlank();
    void DefineRecutBlank();
    void DefineDecenteredBlank();
    // A circle of kBlankPoints points, counter-clockwise from +X, centred at (dx, dy).
    void CreateShape(double radius, double dx, double dy);
    // The blank is defined before the phase list is calculated.
    void Calculate() override {}

    NJob::NShape* mBlankShape;
    NJob::NLens* mBlankLens;
    int32_t mSide;

private:
    // Offset of the blank's centre from the block centre for this eye.
    void BlankOffset(double& dx, double& dy) const;
};
