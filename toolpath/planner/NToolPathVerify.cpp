// The checks the cycle asks of the planner once the lens is probed: the
// lens-profile verification with its operator questions, the shelf check
// before roughing, the base-bevel search and the probed curves written back
// into the lens copy.

#include "toolpath/planner/NToolPath.h"

#include "edgeprofile/NLensProfile.h"
#include "job/lens/NLens.h"
#include "nutils/text/NWException.h"
#include "toolpath/point/NCycleParams.h"

#include <cmath>
#include <limits>

namespace {

// Marks "no fitting step found yet" in GetClosestBaseBevelFit; any real step is far smaller.
constexpr double kLargest = static_cast<double>(std::numeric_limits<float>::max());
constexpr double kBevelStep = 0.25;   // dioptres

// "project:class:key" of an error.
std::string IdOf(const NUtils::NWException& error)
{
    const NUtils::NWStringIdVar full = error.GetErrorID();
    const NUtils::NWStringID& id = full.GetID();
    return id.GetClassID().GetProjectName() + ":" + id.GetClassID().GetClassName() + ":" + id.GetKey();
}

// Compared as whole strings with what IdOf builds, so a change in project, class or key turns a
// handled error into one that is thrown on.
const char* const kThirdShelf = "NJob:NLensProfile:ERR_THIRD_SHELF_NEEDED";
const char* const kSecondShelf = "NJob:NLensProfile:ERR_SECOND_SHELF_NEEDED";
const char* const kInvalidBaseBevel = "NJob:NLensProfileBevel:ERR_INVALID_BASE_BEVEL";

} // namespace

// Returning normally means the check passed; a failure leaves as the exception the profile throws.
// Only SHELF reads shelfStock, so the other callers pass 0.0.
void NToolPath::RunProfileCheck(ProfileCheck check, double shelfStock)
{
    switch (check) {
    case ProfileCheck::FRONT_SB:
        mLensProfile->CheckThicknessForFSB();
        mLensProfile->CheckForFSBandFrameBevelCollision();
        break;
    case ProfileCheck::GROOVE:
        // The groove must fit the edge, and the auxiliary spindle must reach
        // it past the chuck and clamp.
        mLensProfile->CheckGroovePlacement();
        mLensProfile->CheckAuxGrooveDrillCollision(mChuck, mTopSideClamp);
        break;
    case ProfileCheck::SHELF:
        mLensProfile->CheckShelfPlacement(shelfStock);
        break;
    case ProfileCheck::BEVEL:
        mLensProfile->CheckBevelPlacement();
        break;
    }
}

// Stock counts only when the cycle may shelve before finishing; without cycle parameters it is
// zero.
double NToolPath::ShelfStock() const
{
    if (mCycleParams == nullptr || !mCycleParams->GetCanShelveBeforeFinish())
        return 0.0;
    return FinishTakeOff();
}

// Each check has its own try block, so a failure that becomes a question or extra phases doesn't
// keep the later checks from running. An error that is thrown on ends the verification, with the
// questions gathered so far still in the vector.
void NToolPath::VerifyLensProfile(std::vector<NLensProfileQuestions>& questions)
{
    // The actions run later, when the operator answers, and hold a bare this; the weak pointer
    // turns them into no-ops once the planner's mAlive is gone.
    const std::weak_ptr<int> alive = mAlive;
    auto question = [&](const NUtils::NWException& error, void (NToolPath::*disable)()) {
        NLensProfileQuestions q;
        q.mQuestion.SetValue(error.GetStringTranslatedForUI(false));
        q.mAction = [this, alive, disable] {
            if (!alive.expired())
                (this->*disable)();
        };
        questions.push_back(std::move(q));
    };

    try {
        RunProfileCheck(ProfileCheck::FRONT_SB, 0.0);
    } catch (const NUtils::NWException& error) {
        question(error, &NToolPath::DisableFrontSBPhase);
    }
    try {
        RunProfileCheck(ProfileCheck::GROOVE, 0.0);
    } catch (const NUtils::NWException& error) {
        question(error, &NToolPath::DisableGroovePhase);
    }
    try {
        RunProfileCheck(ProfileCheck::SHELF, ShelfStock());
    } catch (const NUtils::NWException& error) {
        const std::string id = IdOf(error);
        // A missing shelf asks the operator nothing: the extra phases are switched on at once,
        // true for the third shelf and false for the second.
        if (id == kThirdShelf)
            EnableAdditionalShelvingPhases(true);
        else if (id == kSecondShelf)
            EnableAdditionalShelvingPhases(false);
        else
            throw;
    }
    try {
        RunProfileCheck(ProfileCheck::BEVEL, 0.0);
    } catch (const NUtils::NWException& error) {
        if (IdOf(error) != kInvalidBaseBevel)
            throw;
        // Read before the search, which overwrites the curve with its trial values.
        const double requested = mLens->BevelPosition.Curve.GetValue();
        const double closest = GetClosestBaseBevelFit();
        NUtils::NWStringVar vars("DBL_A", requested);
        vars.Set("DBL_B", closest);
        const NUtils::NWException asked(static_cast<const NUtils::NWLanguage*>(this), "ERR_BASE_BEVEL_CURVE_MODIFIY",
                                        vars);
        // The search leaves its last trial value in the lens, so the result must be stored here.
        // It also stands if the operator enters nothing else.
        mLens->BevelPosition.Curve.SetValue(closest);
        NLensProfileQuestions q;
        q.mQuestion.SetValue(asked.GetStringTranslatedForUI(false));
        q.mParam = &mLens->BevelPosition.Curve;
        // The operator may enter another curve: it is applied and checked.
        q.mDoubleAction = [this, alive](double curve) {
            if (!alive.expired())
                ApplyBaseBevelCurve(curve);
        };
        questions.push_back(std::move(q));
    }
}

// Either the new curve passes the bevel check and stays, or the previous one is put back and the
// error goes on to the caller.
void NToolPath::ApplyBaseBevelCurve(double curve)
{
    const double previous = mLens->BevelPosition.Curve.GetValue();
    // A value that is no number is never stored; the fitting curve stays.
    if (!std::isfinite(curve))
        throw NUtils::NWException(static_cast<const NUtils::NWLanguage*>(this), "ERR_BASE_BEVEL_CURVE_MODIFIY",
                                  NUtils::NWStringVar("DBL_A", previous));
    mLens->BevelPosition.Curve.SetValue(curve);
    try {
        RunProfileCheck(ProfileCheck::BEVEL, 0.0);
    } catch (...) {
        mLens->BevelPosition.Curve.SetValue(previous);
        throw;
    }
}

// Searches outward from the current curve in kBevelStep steps, first up, then down, and returns
// the fit with the smaller step. From 4.0 with fits at 5.0 and 3.5, the steps are 1.0 and 0.5, so
// 3.5 wins; with 5.0 and 3.0 the tie stays with 5.0. The starting value isn't tried, and the
// lens's curve is changed along the way.
double NToolPath::GetClosestBaseBevelFit()
{
    NUtils::NDoubleParam& curve = mLens->BevelPosition.Curve;
    const double a = curve.GetValue();
    double bestStep = kLargest;
    double result = a;

    auto fits = [&](double value) {
        curve.SetValue(value);
        try {
            RunProfileCheck(ProfileCheck::BEVEL, 0.0);
            return true;
        } catch (const NUtils::NWException& error) {
            // Only the invalid-curve error means "try the next step"; anything else ends the
            // search.
            if (IdOf(error) != kInvalidBaseBevel)
                throw;
            return false;
        }
    };
    // The bound is strict, so kSteepestCurve itself is never tried.
    for (int k = 1; NToolPath::kSteepestCurve - a > k * kBevelStep; ++k) {
        const double step = k * kBevelStep;
        if (fits(a + step)) {
            bestStep = step;
            result = a + step;
            break;
        }
    }
    // Trial values stay above zero: from 1.0 these are 0.75, 0.5 and 0.25.
    for (int k = 1; a > k * kBevelStep; ++k) {
        const double step = k * kBevelStep;
        if (fits(a - step)) {
            if (bestStep > step) {
                bestStep = step;
                result = a - step;
            }
            break;
        }
    }
    // Nothing fitted in either direction: the check is run again outside fits so that its own
    // error reaches the caller.
    if (bestStep == kLargest)
        RunProfileCheck(ProfileCheck::BEVEL, 0.0);
    return result;
}

// Stores the curve without running the bevel check, unlike ApplyBaseBevelCurve.
void NToolPath::ModifyBaseBevelCurve(double curve)
{
    mLens->BevelPosition.Curve.SetValue(curve);
}

void NToolPath::ModifyBevelModifier(double modifier)
{
    mLens->BevelPosition.Modifier.SetValue(modifier);
}

// A needed second or third shelf is tolerated here and adds no phases, as VerifyLensProfile does
// that; other errors go on to the caller.
void NToolPath::PreRoughingShelfCheck()
{
    try {
        RunProfileCheck(ProfileCheck::SHELF, ShelfStock());
    } catch (const NUtils::NWException& error) {
        const std::string id = IdOf(error);
        if (id != kThirdShelf && id != kSecondShelf)
            throw;
    }
}

// Writes nothing unless both curves were probed. The lens holds the back curve with the opposite
// sign to the profile, so -6.0 there is stored as 6.0, for base and cross curve alike.
void NToolPath::UpdateGeneratorDataFromProbeData()
{
    if (!mProbedFrontCurve || !mProbedBackCurve || !mLensProfile)
        return;
    mLens->FrontCurve.BaseCurve.SetValue(mLensProfile->GetFrontCurve());
    mLens->BackCurve.BaseCurve.SetValue(-mLensProfile->GetBackCurve());
    mLens->BackCurve.CrossCurve.SetValue(-mLensProfile->GetBackCurve());
}
