#pragma once
// Polishing of the finished edge (dry: phase type 19, wet: 21; raw types 20
// and 22 are partial polishes that follow the eye's edge style). Dry
// polishing runs with air only, wet polishing with the mister.

#include "toolpath/phase/cutting/NCuttingPhase.h"

class NPolishingPhase : public NCuttingPhase {
public:
    NPolishingPhase(NSpiralParameters* parameters, NJob::NShape* target);
    ~NPolishingPhase() override;

    std::string GetDescription() const override;
    std::string GetName() const override;
    void Calculate() override;

    bool IsPartial() const { return mIsPartial; }

private:
    int32_t RawType() const;
    bool mIsPartial = false;
};
