#pragma once
// Where the block point of a lens lies from the centre of its blank (DX, DY),
// worked out once per job from the DCS layout labels: the optical-centre
// labels or the segment labels, tried in an order that depends on whether the
// lens is single vision.

#include "nutils/param/NDoubleParam.h"
#include "nutils/param/NIntParam.h"
#include "nutils/thread/NLog.h"

namespace NJob {

class NLensDecentration {
public:
    // The labels and outputs the decentration works on (not owned).
    struct Fields {
        NUtils::NDoubleParam* dx = nullptr;
        NUtils::NDoubleParam* dy = nullptr;
        NUtils::NDoubleParam* ipd = nullptr;
        NUtils::NDoubleParam* npd = nullptr;
        NUtils::NIntParam* dbl = nullptr;
        NUtils::NDoubleParam* ocht = nullptr;
        NUtils::NDoubleParam* seght = nullptr;
        NUtils::NDoubleParam* bcsgin = nullptr;
        NUtils::NDoubleParam* bcsgup = nullptr;
        NUtils::NDoubleParam* bcocin = nullptr;
        NUtils::NDoubleParam* bcocup = nullptr;
        NUtils::NDoubleParam* fbocin = nullptr;
        NUtils::NDoubleParam* fbocup = nullptr;
        NUtils::NDoubleParam* fbsgin = nullptr;
        NUtils::NDoubleParam* fbsgup = nullptr;
    };

    NLensDecentration();
    NLensDecentration(const NLensDecentration&) = delete;
    NLensDecentration& operator=(const NLensDecentration&) = delete;
    virtual ~NLensDecentration() = default;

    void Reset();
    void SetXInitialized(bool initialized) { mXInitialized = initialized; }
    void SetYInitialized(bool initialized) { mYInitialized = initialized; }
    bool IsXInitialized() const { return mXInitialized; }
    bool IsYInitialized() const { return mYInitialized; }
    void SetLensSide(bool right) { mRightLens = right; }
    bool IsRightLens() const { return mRightLens; }
    void SetFields(const Fields& fields) { mFields = fields; }
    const Fields& GetFields() const { return mFields; }

    // The size argument is not used; the caller marks the axis initialised.
    void SetBlankToBlockX(double boxWidth, bool singleVision);
    void SetBlankToBlockY(double boxHeight, bool singleVision);
    void SetSingleVisionDX(double unused);
    void SetSingleVisionDY(double unused);
    void SetMultiFocalDX(double unused);
    void SetMultiFocalDY(double unused);

    bool IsDecentrationValid(bool singleVision) const;
    bool IsCalculationValid(bool singleVision) const;

private:
    // DX (x true) or DY from the first pair whose block label is valid.
    void Compute(NUtils::NDoubleParam* firstBlock, NUtils::NDoubleParam* firstFrame,
                 NUtils::NDoubleParam* secondBlock, NUtils::NDoubleParam* secondFrame, bool x);
    void LogValidity() const;

    bool mRightLens = false;
    bool mXInitialized = false;
    bool mYInitialized = false;
    Fields mFields;
    NLogSource mLogSource{"LensDecentration"};
};

} // namespace NJob
