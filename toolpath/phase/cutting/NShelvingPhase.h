#pragma once
// One pass of a shelf (phase type 17): a step along part of the lens edge,
// cut with the shelving tool. The planner creates three passes in a row:
// pass 0 cuts from the outline the previous phase left; passes 1 and 2 follow
// right behind it, start from the same outline and take over the heights and
// tilts pass 0 found.

#include "toolpath/phase/cutting/NCuttingPhase.h"

class NFindShelfZPosition;

class NShelvingPhase : public NCuttingPhase {
public:
    NShelvingPhase(NSpiralParameters* parameters, NJob::NShape* shelfShape, int passIndex);
    ~NShelvingPhase() override;

    std::string GetDescription() const override { return "Shelving"; }
    std::string GetName() const override { return "Shelving"; }
    // Raises ERR_SHELF_PASS_ORDER for a later pass that does not follow the
    // calculated pass before it.
    void Calculate() override;
    // The later passes read the first pass's Z-position step.
    bool LaterPhasesReadSteps() const override { return true; }
    // Widens the start shape by what the front curve's tilt adds to the stock.
    void AdjustStartShape();

    int GetPassIndex() const { return mPassIndex; }
    // The Z-position step of pass 0, whose points the later passes follow.
    NFindShelfZPosition* GetFirstPassZStep() const { return mFirstPassZStep; }

protected:
    // The shelf shape becomes the final shape when the phase has a tool.
    NShelvingPhase(NSpiralParameters* parameters, NJob::NShape* shelfShape, int passIndex,
                   const std::string& logSource);

    // For a later pass: the calculated pass before it, a phase of the same
    // type (ERR_SHELF_PASS_ORDER otherwise). Null for pass 0.
    NShelvingPhase* PassBefore() const;
    // The points a pass follows: an empty list for pass 0, the first pass's
    // Z-position points for a later pass.
    NListOfPoint5D* ReferencePoints(const NShelvingPhase* before);
    // Remembers the first pass's Z-position step (this pass's own on pass 0).
    void KeepFirstPassZStep(NFindShelfZPosition* own, const NShelvingPhase* before);
    // Tilt reduction and limitation, edge thinning and collision status of
    // the Z-position step.
    void TakeZStepFindings(const NFindShelfZPosition* step);

    int mPassIndex;
    NFindShelfZPosition* mFirstPassZStep = nullptr;
    // The (empty) reference list of pass 0.
    std::unique_ptr<NListOfPoint5D> mNoReferencePoints;
};
