/*
 * Turns the bevel setting of a lens into a Z height between its front and back surfaces, and
 * builds edge reference points and shelf lengths from that height. A point query goes through
 * GetBevel, where the helper matching the bevel type writes the height and a last step limits its
 * distance from the front. The percentage base curve is different: its prism and offset are fitted
 * over the whole outline, kept in members and reused until an observed lens value changes. Queries
 * therefore write to the profile, though not to the lens. A fit that leaves the lens does not fail
 * at once; it clears mValid, and the reference point queries throw on that.
 */
#include "edgeprofile/NLensProfileBevel.h"
#include "edgeprofile/NLensProfileShapeRead.h"
#include "edgeprofile/NProfileDetail.h"

#include "job/lens/NBevel.h"
#include "job/outline/NJobTypes.h"
#include "job/lens/NLens.h"
#include "job/lens/NLensCurve.h"
#include "job/outline/NShape.h"
#include "nutils/text/NWException.h"
#include "tooling/NTool.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iostream>

namespace NEdgeProfile {

namespace {
using NProfileDetail::kIndex;
using NProfileDetail::Rad;
// Start value for the minimum and maximum searches over the outline. An outline without points
// leaves it in place, and it then passes the limit tests that follow.
constexpr double kLargest = 3.4028234663852886e38;

// The diopters, prism and axis of a base curve built as the bevel builds it.
struct BaseCurve {
    double curve;
    double prism;
    NAngle axis;
};

// Undoes the sign change made by the recalculation methods, which store the bevel curve negated: a
// bevel curve of 4 is stored as -4 and read here as 4. A prism or axis that is not set counts as
// 0.
BaseCurve ReadBase(const NJob::NLensCurve& base)
{
    return {-base.BaseCurve.GetValue(), base.Prism.IsValid() ? base.Prism.GetValue() : 0.0,
            Rad(base.PrismAxis.IsValid() ? base.PrismAxis.GetRadians() : 0.0)};
}
} // namespace

void NLensProfileBevel_Language::DefineText()
{
    SetText("ERR_INVALID_BASE_BEVEL", "The requested base bevel is invalid.");
    SetText("ERR_INVALID_BASE_PCT_BEVEL", "The requested base % bevel is invalid.");
    SetText("ERR_INVALID_BEVEL", "The requested bevel is invalid.");
    SetText("ERR_INVALID_TOOL", "The requested bevel cannot be calculated, since no tool is defined.");
}

NLensProfileBevel::NLensProfileBevel(NJob::NEye* eye, NJob::NLens* lens)
    : NLensProfileBase(eye, lens), mLanguage(NLensProfileBevel_Language().GetClassID())
{
    Watch(true);
}

// Takes over the fitted values but does not register the copy with the lens. A later change to the
// bevel position therefore does not mark the copy for recalculation.
NLensProfileBevel::NLensProfileBevel(const NLensProfileBevel& other)
    : NLensProfileBase(other),
      NObserver(),
      mLanguage(other.mLanguage),
      mPrism(other.mPrism),
      mPrismAxis(other.mPrismAxis),
      mBaseOffset(other.mBaseOffset),
      mValid(other.mValid),
      mRecalculate(other.mRecalculate),
      mShelf(other.mShelf),
      mGroove(other.mGroove),
      mDecentrationKnown(other.mDecentrationKnown),
      mDecentrationX(other.mDecentrationX),
      mDecentrationY(other.mDecentrationY)
{
}

NLensProfileBevel& NLensProfileBevel::operator=(const NLensProfileBevel& other)
{
    if (this == &other)
        return *this;
    // A watching profile that takes another lens stops watching the old one.
    const bool watching = mWatching;
    // Has to run before the base assignment, because Watch reaches the observed values through
    // mLens. Once mLens is replaced, the old lens would keep a pointer to this profile.
    Watch(false);
    NLensProfileBase::operator=(other);
    mLanguage = other.mLanguage;
    mPrism = other.mPrism;
    mPrismAxis = other.mPrismAxis;
    mBaseOffset = other.mBaseOffset;
    mValid = other.mValid;
    mRecalculate = other.mRecalculate;
    mShelf = other.mShelf;
    mGroove = other.mGroove;
    mDecentrationKnown = other.mDecentrationKnown;
    mDecentrationX = other.mDecentrationX;
    mDecentrationY = other.mDecentrationY;
    if (watching)
        Watch(true);
    return *this;
}

// Unregistering reads members of the lens, so the lens must still exist when a watching profile is
// destroyed.
NLensProfileBevel::~NLensProfileBevel()
{
    Watch(false);
}

// Registers or unregisters this profile with the six position values. A repeated call with the
// same argument does nothing, so the profile is not added twice, and a profile without a lens
// never starts watching.
void NLensProfileBevel::Watch(bool watch)
{
    if (!mLens || watch == mWatching)
        return;
    NUtils::NObservable* values[] = {&mLens->BevelPosition.Type,     &mLens->BevelPosition.Curve,
                                     &mLens->BevelPosition.Modifier, &mLens->ShelfPosition.Type,
                                     &mLens->ShelfPosition.Curve,    &mLens->ShelfPosition.Modifier};
    for (auto* value : values) {
        if (watch)
            value->AddObserver(this);
        else
            value->RemoveObserver(this);
    }
    mWatching = watch;
}

// Only marks the fit as out of date. The work waits for the next base curve query, so changing
// type, curve and modifier in a row costs one fit instead of three.
void NLensProfileBevel::UpdateObserver(NUtils::NObservable*, void*)
{
    mRecalculate = true;
}

// Returns null for a shelf or groove profile even when the tool is a bevel tool. Callers read null
// as zero height and width, which means no step inwards from the outline.
const NBevelTool* NLensProfileBevel::BevelTool() const
{
    if (mShelf || mGroove)
        return nullptr;
    return dynamic_cast<const NBevelTool*>(mTool);
}

double NLensProfileBevel::BevelHeight() const
{
    const NBevelTool* tool = BevelTool();
    return tool ? tool->GetBevelHeight() : 0.0;
}

// Height of a spherical curve tilted by a prism. The tilt is a plane that falls towards the prism
// axis by prism / 53 per unit of radius. With prism 2 and radius 26.5 it adds -1.0 on the axis,
// +1.0 on the opposite side and nothing at right angles to it.
double NLensProfileBevel::BaseCurveZ(double curve, double prism, const NAngle& prismAxis, const NAngle& angle,
                                     double r)
{
    return NJob::NLensCurve::ComputeSag(curve, r, kIndex) -
           prism * r * std::cos(prismAxis.GetRadians() - angle.GetRadians()) / 53.0;
}

// Each helper compares the type itself and leaves the result alone when it is not meant, so at
// most one of them writes. A type that none of them handles keeps 0.0. The front limit must come
// last because it corrects whatever height was chosen.
double NLensProfileBevel::GetBevel(const NLensProfileReference& ref, const NJob::NBevel& bevel,
                                   const NJob::NShape& shape)
{
    const double front = GetFront(ref);
    const double back = GetBack(ref);
    double result = 0.0;
    const int type = bevel.Type.GetId();
    GetAutomaticBevelIfRequested(type, bevel, front, back, &result);
    GetBackBevelIfRequested(type, bevel, back, &result);
    GetCenterBevelIfRequested(type, bevel, front, back, &result);
    GetBaseBevelIfRequestedNew(type, ref, bevel, shape, front, back, &result);
    GetBasePctBevelIfRequested(type, ref, bevel, shape, &result);
    GetFixedBevelIfRequested(type, bevel, front, &result);
    GetPercentBevelIfRequested(type, bevel, front, back, &result);
    GetFrontBevelIfRequested(type, bevel, front, &result);
    VerifyFrontShelf(front, &result);
    return result;
}

// Has to give the same heights as the overload above, so a new bevel type must be added to both.
double NLensProfileBevel::GetBevel(const NLensProfileRefValues& ref, const NJob::NBevel& bevel,
                                   const NJob::NShape& shape)
{
    const int type = bevel.Type.GetId();
    // The base-curve kinds read the outline point and the decentred
    // position: they take the point as built.
    if (type == NJob::BEVEL_BASE || type == NJob::BEVEL_BASE_PERCENT)
        return GetBevel(ref.Reference(), bevel, shape);
    const double front = GetFront(ref);
    const double back = GetBack(ref);
    double result = 0.0;
    GetAutomaticBevelIfRequested(type, bevel, front, back, &result);
    GetBackBevelIfRequested(type, bevel, back, &result);
    GetCenterBevelIfRequested(type, bevel, front, back, &result);
    GetFixedBevelIfRequested(type, bevel, front, &result);
    GetPercentBevelIfRequested(type, bevel, front, back, &result);
    GetFrontBevelIfRequested(type, bevel, front, &result);
    VerifyFrontShelf(front, &result);
    return result;
}

// Places the bevel at the default percentage of the edge thickness, or at 33% when there is no
// lens or the percentage is 0. Groove profiles take their centering switch and minimum thickness
// from the groove options.
void NLensProfileBevel::GetAutomaticBevelIfRequested(int type, const NJob::NBevel&, double front, double back,
                                                     double* z)
{
    if (type != NJob::BEVEL_AUTOMATIC || !z)
        return;
    double p = mLens ? mLens->BevelPosition.GetDefaultPercentModifier() / 100.0 : 0.0;
    if (p == 0.0) {
        std::cout << "bad bevel position defaulting to 33%" << std::endl;
        p = 0.33;
    }
    const NLensProfileOptions& options = Options();
    const bool center =
        mGroove ? options.Groove.CenterIfThinGroove.GetValue() : options.Bevel.CenterIfThinBevel.GetValue();
    const double minimum =
        mGroove ? options.Groove.GrooveMinEdgeThick.GetValue() : options.Bevel.BevelMinEdgeThick.GetValue();
    const double t = back - front;
    if (!(center && minimum > t)) {
        *z = front + t * p;
        return;
    }
    // On a thin edge the percentage is taken of the minimum thickness instead of the real one,
    // which joins the normal rule without a jump where the two are equal. For a percentage below
    // 50 the middle of the edge is the upper bound. With front 0, minimum 2 and 33%, the limit is
    // 0.66: a back at 1.5 gives 0.66, a back at 1.0 gives the middle, 0.5.
    const double limit = front + minimum * p;
    const double middle = (front + back) / 2.0;
    *z = p < 0.5 ? std::min(limit, middle) : std::max(limit, middle);
}

void NLensProfileBevel::GetBackBevelIfRequested(int type, const NJob::NBevel& bevel, double back, double* z)
{
    if (type == NJob::BEVEL_BACK && z)
        *z = back - bevel.Modifier.GetValue();
}

void NLensProfileBevel::GetCenterBevelIfRequested(int type, const NJob::NBevel&, double front, double back,
                                                  double* z)
{
    if (type == NJob::BEVEL_CENTER && z)
        *z = (front + back) / 2.0;
}

// Lays the bevel curve through the front surface at the outline's smallest radius, so the wanted
// height there is that front height plus the modifier. Other radii add the difference in sag. No
// fitted member is used, so mRecalculate and mValid play no part.
void NLensProfileBevel::GetBaseBevelIfRequestedNew(int type, const NLensProfileReference& ref,
                                                   const NJob::NBevel& bevel, const NJob::NShape& shape,
                                                   double front, double back, double* z)
{
    if (type != NJob::BEVEL_BASE || !z)
        return;
    const double rE = ref.GetShapePoint().R.GetValue();
    const NJob::NShapePoint smallest = shape.GetPointWithSmallestRadius();
    const double rS = smallest.R.GetValue();
    const double fS = GetFront(rS, Rad(smallest.A.GetRadians()));
    const double curve = bevel.Curve.GetValue();
    const double wanted = fS + NJob::NLensCurve::ComputeSag(curve, rE, kIndex) -
                          NJob::NLensCurve::ComputeSag(curve, rS, kIndex) + bevel.Modifier.GetValue();
    const NLensProfileOptions& options = Options();
    // The back limit is applied last and wins when the edge is too thin for both. With front 1,
    // back 2 and both minimums 0.6, the front asks for at least 1.6, but the result is 1.4.
    const double result = std::min(std::max(front + options.Bevel.BevelFrontMin.GetValue(), wanted),
                                   back - options.Bevel.BevelBackMin.GetValue());
    if (result != wanted)
        std::cout << "Modified base bevel position because we got too close to front or back" << std::endl;
    *z = result;
}

void NLensProfileBevel::GetBasePctBevelIfRequested(int type, const NLensProfileReference& ref,
                                                   const NJob::NBevel& bevel, const NJob::NShape& shape, double* z)
{
    if (type != NJob::BEVEL_BASE_PERCENT || !z)
        return;
    RecalculateBasePercent(bevel, shape);
    *z = GetBaseBevel(ref, bevel, shape);
}

void NLensProfileBevel::GetFixedBevelIfRequested(int type, const NJob::NBevel& bevel, double front, double* z)
{
    if (type == NJob::BEVEL_FIXED && z)
        *z = front + bevel.Modifier.GetValue();
}

// The modifier is a percentage of the thickness measured from the front: front 1, back 4 and
// modifier 33 give 1.99.
void NLensProfileBevel::GetPercentBevelIfRequested(int type, const NJob::NBevel& bevel, double front, double back,
                                                   double* z)
{
    if (type == NJob::BEVEL_PERCENT && z)
        *z = front + bevel.Modifier.GetValue() * (back - front) / 100.0;
}

// Casts the tool directly instead of asking BevelTool, so a shelf or groove profile that holds a
// bevel tool still steps back by its front width.
void NLensProfileBevel::GetFrontBevelIfRequested(int type, const NJob::NBevel&, double front, double* z)
{
    if (type != NJob::BEVEL_FRONT || !z)
        return;
    // Without a bevel tool there is no bevel width to step back by.
    const NBevelTool* tool = dynamic_cast<const NBevelTool*>(mTool);
    *z = front + (tool ? tool->GetFrontBevelWidth() : 0.0);
}

void NLensProfileBevel::GetBaseBevelIfRequested(int type, const NLensProfileReference& ref,
                                                const NJob::NBevel& bevel, const NJob::NShape& shape, double* z)
{
    if (type != NJob::BEVEL_BASE || !z)
        return;
    RecalculateBaseFixed(bevel, shape);
    *z = GetBaseBevel(ref, bevel, shape);
}

// Keeps the bevel close enough to the front for the tool's bevel and rimless widths together to
// reach it, with 0.25 to spare. Widths adding up to 4 allow at most 3.75 behind the front. Without
// a bevel tool, or on a shelf or groove, the height is left as it is.
void NLensProfileBevel::VerifyFrontShelf(double front, double* z) const
{
    if (!mTool || mGroove || !z)
        return;
    const NBevelTool* tool = BevelTool();
    const double w = tool ? tool->GetFrontBevelWidth() + tool->GetFrontRimlessWidth() : 0.0;
    if (w > 0.0 && *z - front > w - 0.25)
        *z = front + w - 0.25;
}

// Measures the tilt of the front surface from opposite points at radius 29, hence the distance of
// 58. The factor 53 matches the divisor in BaseCurveZ: a height difference of 2 between 180 and 0
// degrees gives about 1.83, and BaseCurveZ turns that back into -1 and +1 at radius 29.
void NLensProfileBevel::FindPrism(const NJob::NBevel&)
{
    auto f = [this](double deg) { return GetFront(29.0, NAngle(deg, NAngle::DEGREES)); };
    const double px = 53.0 * (f(180.0) - f(0.0)) / 58.0;
    const double py = 53.0 * (f(90.0) - f(-90.0)) / 58.0;
    mPrism = std::hypot(px, py);
    mPrismAxis.Atan2(py, px);
}

// Works on a copy so that the caller's outline stays untouched. The flag tells GetBaseBevel that
// the decentration can be used.
void NLensProfileBevel::UpdateDecentration(const NJob::NShape& shape)
{
    NJob::NShape copy(shape);
    copy.GetDecentration(&mDecentrationX, &mDecentrationY);
    mDecentrationKnown = true;
}

void NLensProfileBevel::RecalculateBasePercent(const NJob::NBevel& bevel, const NJob::NShape& shape)
{
    if (!mRecalculate)
        return;
    // Must be cleared before the fit. The shelf check at its end calls GetBevel, which comes back
    // to this method, and a flag still set would make it recurse without end.
    mRecalculate = false;
    UpdateDecentration(shape);
    // Has to precede the filling of the base curve, which copies the prism and axis found here.
    FindPrism(bevel);
    NJob::NLensCurve base(false, "", nullptr);
    base.BaseCurve.SetValue(-bevel.Curve.GetValue());
    base.CrossCurve.SetValue(-bevel.Curve.GetValue());
    base.Prism.SetValue(mPrism);
    base.PrismAxis.SetRadians(mPrismAxis.GetRadians());
    CalculateBasePctBevelOffset(base, bevel, shape);
}

// Shares its flag and the fitted members with RecalculateBasePercent, so a fit of either kind
// overwrites the other. Switching between them relies on the observed bevel type raising the flag
// again.
void NLensProfileBevel::RecalculateBaseFixed(const NJob::NBevel& bevel, const NJob::NShape& shape)
{
    if (!mRecalculate)
        return;
    mRecalculate = false;
    UpdateDecentration(shape);
    FindPrism(bevel);
    NJob::NLensCurve base(false, "", nullptr);
    base.BaseCurve.SetValue(-bevel.Curve.GetValue());
    base.CrossCurve.SetValue(-bevel.Curve.GetValue());
    base.Prism.SetValue(mPrism);
    base.PrismAxis.SetRadians(mPrismAxis.GetRadians());
    CalculateBaseBevelOffset(base, bevel, shape);
}

// Fits the curve at two places: the thinnest point A and the point B opposite it. The front tilt
// found earlier gets an extra prism along the line through both, plus an offset, so that the curve
// meets the target height at each. The targets are percentages of the local thickness.
void NLensProfileBevel::CalculateBasePctBevelOffset(const NJob::NLensCurve& baseCurve, const NJob::NBevel& bevel,
                                                    const NJob::NShape& shape)
{
    const BaseCurve base = ReadBase(baseCurve);
    const NBevelTool* tool = BevelTool();
    const double h = tool ? tool->GetBevelHeight() : 0.0;
    const double w = tool ? tool->GetFrontBevelWidth() + tool->GetBackBevelWidth() : 0.0;
    const double modifier = bevel.Modifier.GetValue();

    double tA = 0.0;
    const NLensProfileReference a = GetThinnest(-h, &tA);
    const NAngle angleA = Rad(a.A.GetRadians());
    const double fA = GetFront(a);
    const double cA = BaseCurveZ(base.curve, base.prism, base.axis, angleA, a.R.GetValue());
    // Where the edge is no thicker than the whole bevel width, the target is the middle, since a
    // percentage would push the bevel over one side.
    const double pA = tA <= w ? tA / 2.0 : modifier * tA / 100.0;

    const NAngle angleB = Rad(angleA.GetRadians() + NAngle::PI);
    double outline = 0.0;
    shape.Interpolate(angleB, &outline, nullptr, true);
    const NLensProfileReference b = MakeRef(outline - h, angleB);
    const double bB = GetBack(b), fB = GetFront(b);
    const double tB = bB - fB;
    const double cB = BaseCurveZ(base.curve, base.prism, base.axis, angleB, b.R.GetValue());
    const double pB = tB <= w ? tB / 2.0 : modifier * tB / 100.0;

    const double d = a.R.GetValue() + b.R.GetValue();
    // The difference between what A and B still lack, spread over the distance between them. If A
    // lacks 1.0 at radius 20 and B 0.6 at radius 30, then e is 0.4, d is 50, the extra prism is
    // -0.424 and the offset 0.84. The tilt adds 0.16 at A and takes 0.24 from B, which gives 1.0
    // and 0.6.
    const double e = (fA + pA - cA) - (fB + pB - cB);
    const double dP = -53.0 * e / d;
    const double vx = mPrism * mPrismAxis.Cos() + dP * angleA.Cos();
    const double vy = mPrism * mPrismAxis.Sin() + dP * angleA.Sin();
    mPrism = std::hypot(vx, vy);
    if (vx == 0.0 && vy == 0.0)
        mPrismAxis = NAngle();
    else
        mPrismAxis = Rad(std::atan2(vy, vx));
    mBaseOffset = fA + pA - cA - a.R.GetValue() * e / d;

    double f = -kLargest, bk = kLargest;
    // Reads heights through GetBevel, so prism, axis and offset must already hold their new
    // values. Afterwards f is positive if the bevel lies before the front anywhere, and bk is
    // negative if it lies behind the back.
    GetPctFrontAndBackShelf(bevel, shape, h, &f, &bk);
    if (f > 0.0 || bk < 0.0) {
        std::cout << "GAMMA" << std::endl;
        mValid = false;
    } else {
        mValid = true;
    }
}

void NLensProfileBevel::GetPctFrontAndBackShelf(const NJob::NBevel& bevel, const NJob::NShape& shape, double h,
                                                double* front, double* back)
{
    for (int i = 0; i < shape.GetNumPoints(); ++i) {
        const NLensProfileReference p(shape.GetNormalPoint(i, -h));
        const double z = GetBevel(p, bevel, shape);
        *front = std::max(*front, GetFront(p) - z);
        *back = std::min(*back, GetBack(p) - z);
    }
}

// Finds the smallest clearance to each surface before any offset is applied. Positive front values
// mean the curve lies inside the lens, the opposite sign to GetPctFrontAndBackShelf.
void NLensProfileBevel::GetFrontAndBackShelf(const NJob::NLensCurve& baseCurve, const NJob::NShape& shape, double h,
                                             double* front, double* back) const
{
    const BaseCurve base = ReadBase(baseCurve);
    const double thickness = mLens ? mLens->Thickness.GetValue() : 0.0;
    const double zOffset = mLens ? mLens->ZOffset.GetValue() : 0.0;
    const double modifier = mLens ? mLens->BevelPosition.Modifier.GetValue() : 0.0;
    for (int i = 0; i < shape.GetNumPoints(); ++i) {
        const NLensProfileReference p(shape.GetNormalPoint(i, -h));
        const double z = BaseCurveZ(base.curve, base.prism, base.axis, Rad(p.A.GetRadians()), p.R.GetValue()) -
                         thickness + zOffset + modifier;
        *front = std::min(*front, z - GetFront(p));
        *back = std::min(*back, GetBack(p) - z);
    }
}

// Looks for one shift of the whole curve that respects both minimum clearances. With minimums of
// 0.5, a front clearance of 0.2 and a back clearance of 1.5, the curve moves back by 0.3 and
// leaves 1.2 behind it. A shelf profile skips the limits and gets an offset of 0.
void NLensProfileBevel::CalculateBaseBevelOffset(const NJob::NLensCurve& base, const NJob::NBevel& bevel,
                                                 const NJob::NShape& shape)
{
    const double h = BevelHeight();
    double front = kLargest, back = kLargest;
    GetFrontAndBackShelf(base, shape, h, &front, &back);
    double m = bevel.Modifier.GetValue();
    if (!mShelf) {
        const NLensProfileOptions& options = Options();
        const double fMin = options.Bevel.BevelFrontMin.GetValue();
        const double bMin = options.Bevel.BevelBackMin.GetValue();
        bool frontCorrected = false;
        if (front < fMin) {
            const double d = fMin - front;
            m += d;
            back -= d;
            front = fMin;
            frontCorrected = true;
        }
        if (back < bMin) {
            // The front correction has already used up room at the back. Moving forward again
            // would break the front minimum, so no shift can satisfy both.
            if (frontCorrected) {
                mBaseOffset = 0.0;
                std::cout << "Adjusted Front & Back Is Invalid" << std::endl;
                mValid = false;
                return;
            }
            const double d = bMin - back;
            m -= d;
            // Moving forward costs front clearance, which is why the front is tested once more
            // below.
            front -= d;
            back = bMin;
        }
        bool failed = false;
        if (front < fMin) {
            mBaseOffset = 0.0;
            std::cout << "Front shelf is invalid " << std::endl;
            mValid = false;
            failed = true;
        }
        if (back < bMin) {
            mBaseOffset = 0.0;
            std::cout << "Back shelf is invalid" << std::endl;
            mValid = false;
            failed = true;
        }
        if (failed)
            return;
    }
    // Only the shift is stored, because GetBaseBevel adds the modifier itself.
    mBaseOffset = m - bevel.Modifier.GetValue();
    mValid = true;
}

// Lowers the whole curve by the largest amount the front limit would cut off at a single outline
// point. Overshoots of 0.2 and 0.5 lower it by 0.5, which keeps the shape of the curve where
// limiting each point would bend it.
void NLensProfileBevel::AdjustBaseModifier(const NJob::NBevel& bevel, const NJob::NShape& shape)
{
    double m = 0.0;
    for (int i = 0; i < shape.GetNumPoints(); ++i) {
        const NLensProfileReference p(shape[i]);
        const double z = GetBaseBevel(p, bevel, shape);
        double limited = z;
        VerifyFrontShelf(GetFront(p), &limited);
        if (limited < z)
            m = std::min(m, limited - z);
    }
    mBaseOffset += m;
}

// Evaluates the fitted curve at the decentred position, without limiting it to the surfaces. Prism
// and offset must have been calculated before. For the fixed base type, thickness, Z offset and
// modifier are added as in GetFrontAndBackShelf; for the percentage type, mBaseOffset already
// contains the whole shift.
double NLensProfileBevel::GetBaseBevel(const NLensProfileReference& ref, const NJob::NBevel& bevel,
                                       const NJob::NShape& shape)
{
    if (!mDecentrationKnown)
        UpdateDecentration(shape);
    const double x = ref.X.GetValue() - mDecentrationX;
    const double y = ref.Y.GetValue() + mDecentrationY;
    const double rho = std::hypot(x, y);
    const NAngle theta = Rad(std::atan2(y, x));
    double z = BaseCurveZ(bevel.Curve.GetValue(), mPrism, mPrismAxis, theta, rho);
    if (bevel.Type.GetId() == NJob::BEVEL_BASE && mLens)
        z += -mLens->Thickness.GetValue() + mLens->ZOffset.GetValue() + bevel.Modifier.GetValue();
    return mBaseOffset + z;
}

// Never returns normally. The text follows the bevel type of the lens, and types other than the
// two base curves get the general message.
void NLensProfileBevel::ThrowInvalid(const char* route) const
{
    std::cout << route << std::endl;
    const int type = mLens ? mLens->BevelPosition.Type.GetId() : 0;
    const char* key = type == NJob::BEVEL_BASE           ? "ERR_INVALID_BASE_BEVEL"
                      : type == NJob::BEVEL_BASE_PERCENT ? "ERR_INVALID_BASE_PCT_BEVEL"
                                                         : "ERR_INVALID_BEVEL";
    throw NUtils::NWException(mLanguage.GetStringID(key));
}

// The result keeps the position on the outline, but its height is calculated at p, one bevel
// height further in along the normal, where the bevel meets the edge. Without a bevel tool both
// are the same point.
NLensProfileReference NLensProfileBevel::GetRefPoint(double index)
{
    NLensProfileReference result;
    if (mLens) {
        SetFromShapePoint(result, NJob::ReadShapePoint(mLens->EdgeShape, index));
        const NBevelTool* tool = BevelTool();
        const double h = tool ? tool->GetBevelHeight() : 0.0;
        const NLensProfileReference p =
            tool ? NLensProfileReference(mLens->EdgeShape.GetNormalPoint(index, -h)) : result;
        result.Z.SetValue(GetBevel(p, mLens->BevelPosition, mLens->EdgeShape));
        const NAngle tilt = GetTiltAngle(mLens->BevelPosition.EdgeAngle, p);
        if (tilt.GetDegrees() != 0.0) {
            result.Tilt.SetRadians(tilt.GetRadians());
            // The tip of a tilted bevel is displaced against its foot: with height 1 and a tilt of
            // 10 degrees, Z grows by about 0.17.
            result.Z.SetValue(result.Z.GetValue() + std::sin(tilt.GetRadians()) * h);
        }
    }
    // Can only be tested after GetBevel, which may run the fit that sets mValid. An invalid fit is
    // reported before a missing tool.
    if (!mValid)
        ThrowInvalid("GOING ROUTE 1!!!");
    if (!mTool)
        throw NUtils::NWException(mLanguage.GetStringID("ERR_INVALID_TOOL"));
    return result;
}

// Takes the radius as given, so there is no step inwards, no tilt and no demand for a tool.
NLensProfileReference NLensProfileBevel::GetRefPoint(double radius, const NAngle& angle)
{
    NLensProfileReference result = MakeRef(radius, angle);
    if (mLens)
        result.Z.SetValue(GetBevel(result, mLens->BevelPosition, mLens->EdgeShape));
    if (!mValid)
        ThrowInvalid("GOING ROUTE 2!!!");
    return result;
}

// Plain-value counterpart of GetRefPoint by index. Inset, tilt correction and order of checks must
// stay the same in both, or they would give different points for one index.
NLensProfileRefValues NLensProfileBevel::BevelRefValues(double index)
{
    NLensProfileRefValues result;
    if (mLens) {
        const NJob::NShapePointValues v = NJob::ReadShapePoint(mLens->EdgeShape, index);
        result.Assign(v.r, v.a, v.x, v.y, v.z);
        const NBevelTool* tool = BevelTool();
        const double h = tool ? tool->GetBevelHeight() : 0.0;
        const NLensProfileRefValues p =
            tool ? NLensProfileRefValues::Of(mLens->EdgeShape.GetNormalPoint(index, -h)) : result.Copied();
        result.SetZ(GetBevel(p, mLens->BevelPosition, mLens->EdgeShape));
        const NAngle tilt = GetTiltAngle(mLens->BevelPosition.EdgeAngle, p);
        if (tilt.GetDegrees() != 0.0) {
            result.SetTiltRadians(tilt.GetRadians());
            result.SetZ(result.Z() + std::sin(tilt.GetRadians()) * h);
        }
    }
    if (!mValid)
        ThrowInvalid("GOING ROUTE 1!!!");
    if (!mTool)
        throw NUtils::NWException(mLanguage.GetStringID("ERR_INVALID_TOOL"));
    return result;
}

NLensProfileRefValues NLensProfileBevel::BevelRefValues(double radius, const NAngle& angle)
{
    NLensProfileRefValues result = NLensProfileRefValues::At(radius, angle);
    if (mLens)
        result.SetZ(GetBevel(result, mLens->BevelPosition, mLens->EdgeShape));
    if (!mValid)
        ThrowInvalid("GOING ROUTE 2!!!");
    return result;
}

NLensProfileSegment NLensProfileBevel::GetEdgeProfile(double index)
{
    return CreateEdgeProfile(index, TOOL_SEGMENT_BEVEL, 1);
}

// Length of edge left between the front surface and the start of the bevel. Front 1, bevel height
// 2.5 and front width 0.8 leave 0.7; a negative value means the bevel reaches past the front.
// Unlike the reference points, it does not throw on an invalid fit.
double NLensProfileBevel::GetFrontShelfLength(double index)
{
    if (!mLens)
        return 0.0;
    const NBevelTool* tool = BevelTool();
    const double h = tool ? tool->GetBevelHeight() : 0.0;
    const NLensProfileReference q(tool ? mLens->EdgeShape.GetNormalPoint(index, -h)
                                       : mLens->EdgeShape.GetPoint(index, false));
    const double z = GetBevel(q, mLens->BevelPosition, mLens->EdgeShape);
    const double width = tool ? tool->GetFrontBevelWidth() : 0.0;
    return z - width - GetFront(q);
}

// The same measure towards the back surface: back 4, bevel height 2.5 and back width 1 leave 0.5.
double NLensProfileBevel::GetBackShelfLength(double index)
{
    if (!mLens)
        return 0.0;
    const NBevelTool* tool = BevelTool();
    const double h = tool ? tool->GetBevelHeight() : 0.0;
    const NLensProfileReference q(tool ? mLens->EdgeShape.GetNormalPoint(index, -h)
                                       : mLens->EdgeShape.GetPoint(index, false));
    const double z = GetBevel(q, mLens->BevelPosition, mLens->EdgeShape);
    const double width = tool ? tool->GetBackBevelWidth() : 0.0;
    return GetBack(q) - z - width;
}

// Answers for the whole outline: one spot thinner than the minimum is enough. Switch and minimum
// are chosen as in the automatic placement and must stay in step with it.
bool NLensProfileBevel::WasAutomaticCenteringUsed() const
{
    if (mShelf || !mLens || mLens->BevelPosition.Type.GetId() != NJob::BEVEL_AUTOMATIC)
        return false;
    const NLensProfileOptions& options = Options();
    const bool center =
        mGroove ? options.Groove.CenterIfThinGroove.GetValue() : options.Bevel.CenterIfThinBevel.GetValue();
    if (!center)
        return false;
    const double minimum =
        mGroove ? options.Groove.GrooveMinEdgeThick.GetValue() : options.Bevel.BevelMinEdgeThick.GetValue();
    const NBevelTool* tool = mGroove ? nullptr : dynamic_cast<const NBevelTool*>(mTool);
    const double h = tool ? tool->GetBevelHeight() : 0.0;
    double thin = 0.0;
    // Only the thickness is wanted here, measured one bevel height inside the outline, so the
    // returned point is dropped.
    GetThinnest(-h, &thin);
    return thin < minimum;
}

} // namespace NEdgeProfile
