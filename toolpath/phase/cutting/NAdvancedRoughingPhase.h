#pragma once
// Advanced roughing (phase type 30): the bulk of the stock is taken with the
// finishing tool, region by region, by a segmented spiral that sweeps
// forwards and backwards over the angular ranges of the outline that still
// carry stock. It always leaves exactly the rough differential for the
// finish, whatever offset the planner's walk over the phases gave it.

#include "toolpath/phase/cutting/NCuttingPhase.h"

class NAdvancedRoughingPhase : public NCuttingPhase {
public:
    // Takes ownership of the parameter block; target is the lens's final
    // outline (not owned).
    NAdvancedRoughingPhase(NSpiralParameters* parameters, NJob::NShape* target);
    ~NAdvancedRoughingPhase() override;

    std::string GetDescription() const override { return "AdvancedRoughing"; }
    std::string GetName() const override { return "AdvancedRoughing"; }
    // A run that leaves no tool path switches the phase off.
    void Calculate() override;
    // The start shape first, then the final shape.
    void GetShapes() override;
};
