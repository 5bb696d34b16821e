#pragma once
// The standard roughing pass (phase type 3): one spiral with the roughing
// tool from the outline the lens has when the phase starts onto an outline
// that leaves the stock of the later phases.

#include "toolpath/phase/cutting/NCuttingPhase.h"

class NRoughingPhase : public NCuttingPhase {
public:
    // Takes ownership of the parameter block; target is the lens's final
    // outline (not owned).
    NRoughingPhase(NSpiralParameters* parameters, NJob::NShape* target);
    ~NRoughingPhase() override;

    std::string GetDescription() const override { return "Roughing"; }
    std::string GetName() const override { return "Roughing"; }
    void Calculate() override;
};
