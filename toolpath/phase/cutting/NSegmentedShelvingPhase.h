#pragma once
// One pass of a shelf cut with the segmented method (phase type 18): instead
// of a spiral the tool sweeps forwards and backwards over the shelf. The cut
// starts from a smooth outer envelope of the lens's final outline (not from
// what the previous phase left), and the shelf outline is lengthened at both
// ends so that the tool runs out past them. Passes 1 and 2 follow the
// heights and tilts of pass 0 as plain shelving passes do.

#include "toolpath/phase/cutting/NShelvingPhase.h"

class NSegmentedShelvingPhase_Language : public NUtils::NWLanguageDefinition {
public:
    NSegmentedShelvingPhase_Language() : NWLanguageDefinition("NToolPath", "NSegmentedShelvingPhase") { LoadText(); }
    void DefineText() override;
};

class NSegmentedShelvingPhase : public NShelvingPhase {
public:
    // Takes ownership of the parameter block. lensOutline is the lens's final
    // tool-path outline, copied when the phase has a tool; shelfShape is the
    // open shelf outline (not owned); shelfNumber names the calculation.
    NSegmentedShelvingPhase(NSpiralParameters* parameters, NJob::NShape* lensOutline, NJob::NShape* shelfShape,
                            int shelfNumber, int passIndex);
    ~NSegmentedShelvingPhase() override;

    std::string GetDescription() const override { return "Segmented Shelving"; }
    std::string GetName() const override { return "Segmented Shelving"; }
    // Raises ERR_SHELF_PASS_ORDER for a later pass that does not follow the
    // calculated pass before it, ERR_SEGMENTED_LENS_OUTLINE for a lens
    // outline without an area and ERR_SEGMENTED_SHELF_TOO_SHORT for a shelf
    // outline of fewer than three points.
    void Calculate() override;

    // Lengthens an open outline by 8 points 0.25 mm apart at each end, along
    // the mean direction of its last two segments there.
    void ExtendShelf(NJob::NShape& shape) const;
    // The mean of two directions (radians) the short way round, in [0, 2pi].
    static double AverageAngles(double a, double b);

    int GetShelfNumber() const { return mShelfNumber; }
    const NJob::NShape& GetLensOutline() const { return mLensOutline; }

    // Points added at each end by ExtendShelf and their spacing (mm).
    static constexpr int EXTENSION_POINTS = 8;
    static constexpr double EXTENSION_STEP = 0.25;

private:
    // The start shape: the lens outline's convex hull, filled to 0.5 mm
    // spacing and moved 0.5 mm outwards.
    void BuildStartShape();
    [[noreturn]] void FailKey(const char* key) const;

    int mShelfNumber;
    NJob::NShape mLensOutline{"", nullptr};
};
