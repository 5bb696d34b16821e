/*
 * Computes DX and DY from pairs of block and frame labels and writes them into the caller's
 * parameters. SetBlankToBlockX and SetBlankToBlockY log which labels are usable, stop if their
 * axis is already marked initialised, and otherwise pick the order of the pairs by lens type.
 * Compute then does the arithmetic for either axis. The fields and the lens side must be set
 * beforehand, and the initialised flags are set from outside, through SetXInitialized and
 * SetYInitialized.
 */
#include "job/lens/NLensDecentration.h"

namespace NJob {

namespace {
// A label that was not supplied (null) is treated like one without a valid value, so the pointers
// in Fields may stay unset.
bool IsValid(const NUtils::NParam* param) { return param != nullptr && param->IsValid(); }
} // namespace

NLensDecentration::NLensDecentration() { Reset(); }

// Lets both axes be computed again. The fields, the lens side and values already written to the
// outputs stay as they are.
void NLensDecentration::Reset()
{
    mXInitialized = false;
    mYInitialized = false;
}

void NLensDecentration::LogValidity() const
{
    NLog::Log(&mLogSource, NLog::LOG_CYCLE, NLog::LEVEL_SWD2, "SV Labels are %s and PR Labels are %s",
              IsDecentrationValid(true) ? "Valid" : "Invalid", IsDecentrationValid(false) ? "Valid" : "Invalid");
}

void NLensDecentration::SetBlankToBlockX(double boxWidth, bool singleVision)
{
    LogValidity();
    // An axis marked initialised keeps its DX, whatever the labels say now. The validity line
    // above is logged in either case.
    if (mXInitialized)
        return;
    if (singleVision) {
        NLog::Log(&mLogSource, NLog::LOG_CYCLE, NLog::LEVEL_SWD2, "Dx Priorty given to SV lables");
        SetSingleVisionDX(boxWidth);
    } else {
        NLog::Log(&mLogSource, NLog::LOG_CYCLE, NLog::LEVEL_SWD2, "Dx Priorty given to PR lables");
        SetMultiFocalDX(boxWidth);
    }
}

void NLensDecentration::SetBlankToBlockY(double boxHeight, bool singleVision)
{
    LogValidity();
    if (mYInitialized)
        return;
    if (singleVision) {
        NLog::Log(&mLogSource, NLog::LOG_CYCLE, NLog::LEVEL_SWD2, "Dy Priorty given to SV lables");
        SetSingleVisionDY(boxHeight);
    } else {
        NLog::Log(&mLogSource, NLog::LOG_CYCLE, NLog::LEVEL_SWD2, "Dy Priorty given to PR lables");
        SetMultiFocalDY(boxHeight);
    }
}

// The bcocin and fbocin pair goes first and the bcsgin and fbsgin pair is the fallback;
// SetMultiFocalDX passes them the other way round.
void NLensDecentration::SetSingleVisionDX(double)
{
    Compute(mFields.bcocin, mFields.fbocin, mFields.bcsgin, mFields.fbsgin, true);
}

void NLensDecentration::SetMultiFocalDX(double)
{
    Compute(mFields.bcsgin, mFields.fbsgin, mFields.bcocin, mFields.fbocin, true);
}

void NLensDecentration::SetSingleVisionDY(double)
{
    Compute(mFields.bcocup, mFields.fbocup, mFields.bcsgup, mFields.fbsgup, false);
}

void NLensDecentration::SetMultiFocalDY(double)
{
    Compute(mFields.bcsgup, mFields.fbsgup, mFields.bcocup, mFields.fbocup, false);
}

void NLensDecentration::Compute(NUtils::NDoubleParam* firstBlock, NUtils::NDoubleParam* firstFrame,
                                NUtils::NDoubleParam* secondBlock, NUtils::NDoubleParam* secondFrame, bool x)
{
    NUtils::NDoubleParam* output = x ? mFields.dx : mFields.dy;
    if (!output)
        return;
    NUtils::NDoubleParam* frame = nullptr;
    double block = 0.0;
    // The block label alone decides the pair. If the first block label is valid but its frame
    // label is not, the output is cleared and the second pair is not tried, so labels of different
    // pairs are never mixed.
    if (IsValid(firstBlock)) {
        block = firstBlock->GetValue();
        frame = firstFrame;
    } else if (IsValid(secondBlock)) {
        block = secondBlock->GetValue();
        frame = secondFrame;
    } else {
        // Clearing keeps a result of earlier labels from being taken for a current one.
        output->Clear();
        return;
    }
    if (!IsValid(frame)) {
        output->Clear();
        return;
    }
    const double f = frame->GetValue();
    double result;
    // DX is mirrored between the lens sides: frame 5 and block 2 give 3 for a left lens and -3 for
    // a right one. DY is block minus frame on both sides, so block 4 and frame 1 give 3.
    if (x) {
        result = f - block;
        if (mRightLens)
            result = -result;
    } else {
        result = block - f;
    }
    output->SetValue(result, false, nullptr, true, true);
}

// Needs the labels of both axes, which is stricter than Compute, where one axis can succeed
// without the other. In this class the answer goes into the log and does not steer the
// calculation.
bool NLensDecentration::IsDecentrationValid(bool singleVision) const
{
    if (singleVision)
        return IsValid(mFields.bcocin) && IsValid(mFields.bcocup) && IsValid(mFields.fbocin) &&
               IsValid(mFields.fbocup);
    return IsValid(mFields.bcsgin) && IsValid(mFields.bcsgup) && IsValid(mFields.fbsgin) && IsValid(mFields.fbsgup);
}

// Asks for the height, the block labels, dbl and a pupil distance field; the frame labels are not
// looked at.
bool NLensDecentration::IsCalculationValid(bool singleVision) const
{
    if (singleVision)
        return IsValid(mFields.ocht) && IsValid(mFields.bcocin) && IsValid(mFields.bcocup) && IsValid(mFields.dbl) &&
               IsValid(mFields.ipd);
    return IsValid(mFields.seght) && IsValid(mFields.bcsgin) && IsValid(mFields.bcsgup) && IsValid(mFields.dbl) &&
           IsValid(mFields.npd);
}

} // namespace NJob
