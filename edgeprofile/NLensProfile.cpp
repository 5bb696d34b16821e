/*
 * Answers questions about one eye's lens edge by handing them to one profile for each finishing
 * kind and translating between the owner's frame and the lens frame. In the mirrored view an index
 * or angle is turned on its way in, and Z is converted by view and base on its way out. Options
 * and probe curves must be set through this class, because each kind keeps its own and would
 * otherwise measure against different surfaces. A cross-section is built in a fixed order: pick
 * the segments for the frame style, choose the base edge, merge shelf, groove and back safety
 * bevel, trim to both surfaces, then convert Z.
 */
#include "edgeprofile/NLensProfile.h"
#include "edgeprofile/NProfileDetail.h"

#include "job/tray/NEye.h"
#include "job/outline/NJobTypes.h"
#include "job/lens/NLens.h"
#include "job/lens/NLensToolSelection.h"
#include "nutils/setup/NSetupFile.h"
#include "nutils/text/NWException.h"
#include "tooling/NTool.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

namespace NEdgeProfile {

namespace {
using NProfileDetail::Rad;
} // namespace

// The keys are the contract with Raise, which looks a text up by its key, so a renamed key has to
// be renamed at the calls that raise it too.
void NLensProfile_Language::DefineText()
{
    SetText("ERR_INVALID_PROFILE_TYPE", "The requested profile type is invalid.");
    SetText("ERR_THICK_FRONT_SB",
            "The lens is too thick to front SB. Would you like to continue edging this lens and skip front SB?");
    SetText("ERR_THIN_FRONT_SB", "Front SB collision detected with Frame Bevel. Would you like to continue edging "
                                 "this lens and skip front SB?");
    SetText("ERR_THIN_GROOVE_EDGE", "The lens is thinner %DBL_A% than the specified thin groove edge %DBL_B%.  Would "
                                    "you like to continue edging this lens and skip Grooving?");
    SetText("ERR_THIN_FRONT_SB_BEVEL", "The lens is thinner than the specified min thickness for a beveled lens with "
                                       "a front safety bevel.  Would you like to continue edging this lens?");
    SetText("ERR_THIN_FRONT_SB_RIMLESS", "The lens is thinner than the specified min thickness for a rimless lens "
                                         "with a front safety bevel.  Would you like to continue edging this lens?");
    SetText("ERR_THIN_FRONT_SB_GROOVE", "The lens is thinner than the specified min thickness for a groove lens with "
                                        "a front safety bevel.  Would you like to continue edging this lens?");
    SetText("ERR_THIN_BACK_SB_BEVEL", "The lens is thinner than the specified min thickness for a beveled lens with a "
                                      "back safety bevel.  Would you like to continue edging this lens?");
    SetText("ERR_THIN_BACK_SB_RIMLESS", "The lens is thinner than the specified min thickness for a rimless lens with "
                                        "a back safety bevel.  Would you like to continue edging this lens?");
    SetText("ERR_THIN_BACK_SB_GROOVE", "The lens is thinner than the specified min thickness for a groove lens with a "
                                       "back safety bevel.  Would you like to continue edging this lens?");
    SetText("ERR_BEVEL_Z_LIMIT", "Unable to perform the requested bevel. Bevel Placement needs to be %DBL_A% mm "
                                 "closer to the front of the lens to avoid collision with polish hub.");
    SetText("ERR_SHELF_POSITION_WIDTH", "Lens Shelf Height is too large");
    SetText("ERR_SHELF_POSITION", "Lens too thick to shelve.");
    SetText("ERR_SECOND_SHELF_NEEDED", "");
    SetText("ERR_THIRD_SHELF_NEEDED", "");
    SetText("ERR_DRILL_BIT_GROOVE_COLLISION", "A collision with the drill bit was detected for the grooving profile. "
                                              "Would you like to continue edging this lens and skip Grooving?");
}

// The base and all seven kinds receive the same eye and lens pointers, so a change to the lens is
// seen by them together. The temporary language object loads the texts and supplies the class ID
// under which they are looked up.
NLensProfile::NLensProfile(int view, int base, NJob::NEye* eye, NJob::NLens* lens)
    : NLensProfileBase(eye, lens),
      NWLanguage(NLensProfile_Language().GetClassID()),
      mBevel(eye, lens),
      mGroove(eye, lens),
      mRimless(eye, lens),
      mShelf(eye, lens),
      mFrontSB(eye, lens),
      mBackSB(eye, lens),
      mDrill(eye, lens),
      mView(view),
      mBase(base)
{
}

NLensProfile::~NLensProfile() = default;

void NLensProfile::Raise(const char* key) const
{
    throw NUtils::NWException(GetStringID(key));
}

void NLensProfile::SetOptions(NLensProfileOptions* options)
{
    NLensProfileBase::SetOptions(options);
    mBevel.SetOptions(options);
    mGroove.SetOptions(options);
    mRimless.SetOptions(options);
    mShelf.SetOptions(options);
    mFrontSB.SetOptions(options);
    mBackSB.SetOptions(options);
    mDrill.SetOptions(options);
}

// The base call comes first and, when both curves are given, rewrites the lens's thickness and Z
// offset from them. The pointers are then passed on by copy, so the kinds share the same curves.
void NLensProfile::SetInitProbeData(std::shared_ptr<NLensCurveProbed> front, std::shared_ptr<NLensCurveProbed> back)
{
    NLensProfileBase::SetInitProbeData(front, back);
    mBevel.SetInitProbeData(front, back);
    mGroove.SetInitProbeData(front, back);
    mRimless.SetInitProbeData(front, back);
    mShelf.SetInitProbeData(front, back);
    mFrontSB.SetInitProbeData(front, back);
    // A safety bevel may hold a reference profile with probe data of its own. It has to receive
    // the same curves, or the bevel would be placed against an edge computed from older ones. A
    // null reference profile is simply passed over.
    if (mFrontSB.GetReferenceProfile())
        mFrontSB.GetReferenceProfile()->SetInitProbeData(front, back);
    mBackSB.SetInitProbeData(front, back);
    if (mBackSB.GetReferenceProfile())
        mBackSB.GetReferenceProfile()->SetInitProbeData(front, back);
    mDrill.SetInitProbeData(front, back);
}

// Follows the same route as SetInitProbeData for the curves probed by sector. Surface look-ups
// prefer these to the initial ones, so a kind left out here would go on using its earlier data.
void NLensProfile::SetProbeData(std::shared_ptr<NLensCurveProbedBySector> front,
                                std::shared_ptr<NLensCurveProbedBySector> back)
{
    NLensProfileBase::SetProbeData(front, back);
    mBevel.SetProbeData(front, back);
    mGroove.SetProbeData(front, back);
    mRimless.SetProbeData(front, back);
    mShelf.SetProbeData(front, back);
    mFrontSB.SetProbeData(front, back);
    if (mFrontSB.GetReferenceProfile())
        mFrontSB.GetReferenceProfile()->SetProbeData(front, back);
    mBackSB.SetProbeData(front, back);
    if (mBackSB.GetReferenceProfile())
        mBackSB.GetReferenceProfile()->SetProbeData(front, back);
    mDrill.SetProbeData(front, back);
}

// ---------------------------------------------------------------- views

namespace {
// The scopes alive on this thread, innermost first.
thread_local NLensProfile::FixedOutlinesScope* tInnermostScope = nullptr;
} // namespace

// Pushes this scope onto a per-thread linked list whose links are the scope objects themselves.
// Scopes must therefore end in reverse order of their creation and on the thread that created
// them, as block-local variables do.
NLensProfile::FixedOutlinesScope::FixedOutlinesScope(const NLensProfile* profile)
    : mProfile(profile), mOuter(tInnermostScope)
{
    tInnermostScope = this;
}

NLensProfile::FixedOutlinesScope::~FixedOutlinesScope()
{
    tInnermostScope = mOuter;
}

// The value is cached behind a separate flag, because zero is a valid turning index and could not
// mark an unset one. The lens is used unchecked here: AdjustIndexForView has already returned when
// there is none.
double NLensProfile::FixedOutlinesScope::TurningIndex(bool shelf)
{
    const NJob::NLens* lens = mProfile->mLens;
    if (shelf) {
        if (!mShelfTurnKnown) {
            mShelfTurn = lens->ShelfShape.Get180Index();
            mShelfTurnKnown = true;
        }
        return mShelfTurn;
    }
    if (!mEdgeTurnKnown) {
        mEdgeTurn = lens->EdgeShape.Get180Index();
        mEdgeTurnKnown = true;
    }
    return mEdgeTurn;
}

int NLensProfile::FixedOutlinesScope::EdgeCount()
{
    if (!mEdgeCountKnown) {
        mEdgeCount = mProfile->mLens->EdgeShape.GetNumPoints();
        mEdgeCountKnown = true;
    }
    return mEdgeCount;
}

// Walks outward past scopes opened for other profiles, so nested loops over two profiles still
// each find their own cached values.
NLensProfile::FixedOutlinesScope* NLensProfile::ActiveScope() const
{
    for (FixedOutlinesScope* scope = tInnermostScope; scope; scope = scope->mOuter) {
        if (scope->mProfile == this)
            return scope;
    }
    return nullptr;
}

// Mirrors an outline position about the 180 degree point. With 360 edge points and a turning index
// of 180, index 10 becomes 170, while 200 becomes -20 and is wrapped to 340. Applying it twice
// undoes the mirroring, so a query must do it once.
void NLensProfile::AdjustIndexForView(int type, double* index) const
{
    if (mView != VIEW_MIRRORED || !index || !mLens)
        return;
    // For a drill the index is a feature number and not a position on the outline, so turning it
    // would select another feature.
    if (type == PROFILE_DRILL)
        return;
    FixedOutlinesScope* scope = ActiveScope();
    const bool shelf = type == PROFILE_SHELF;
    if (scope)
        *index = scope->TurningIndex(shelf) - *index;
    else if (shelf)
        *index = mLens->ShelfShape.Get180Index() - *index;
    else
        *index = mLens->EdgeShape.Get180Index() - *index;
    const int count = scope ? scope->EdgeCount() : mLens->EdgeShape.GetNumPoints();
    // With a count of zero the loop below would never lift a negative index and would not end.
    if (count <= 0)
        return;
    while (*index < 0.0)
        *index += count;
}

// Angle counterpart of AdjustIndexForView: a reflection across the vertical axis, taking 30
// degrees to 150. It goes with the sign change of X in AdjustShapeForView.
NAngle NLensProfile::AdjustAngleForView(int type, const NAngle& angle) const
{
    if (mView == VIEW_MIRRORED && type != PROFILE_DRILL)
        return Rad(NAngle::PI - angle.GetRadians());
    return angle;
}

void NLensProfile::AdjustShapeForView(int type, NLensProfileReference* ref) const
{
    if (ref && mView == VIEW_MIRRORED && type != PROFILE_DRILL)
        ref->X.SetValue(-ref->X.GetValue());
}

// Adding the thickness moves the zero level, since the base class places the front surface lower
// by that amount. This must come before the sign change: with thickness 3, a Z of -1 becomes 2 and
// then -2, whereas negating first would give 4. Convert a value exactly once.
double NLensProfile::AdjustZPosition(double z) const
{
    if (mBase == BASE_ADD_THICKNESS && mLens)
        z += mLens->Thickness.GetValue();
    if (mView == VIEW_NEGATED_Z)
        z = -z;
    return z;
}

void NLensProfile::AdjustZPosition(NLensProfileReference* ref) const
{
    if (ref)
        ref->Z.SetValue(AdjustZPosition(ref->Z.GetValue()));
}

void NLensProfile::AdjustZPosition(NLensProfileSegment* segment) const
{
    if (!segment)
        return;
    for (auto& p : segment->GetPoints())
        p.Z.SetValue(AdjustZPosition(p.Z.GetValue()));
}

// ---------------------------------------------------------------- reference points

NLensProfileReference NLensProfile::GetRefPoint(int type, double index)
{
    AdjustIndexForView(type, &index);
    NLensProfileReference ref;
    switch (type) {
    case PROFILE_BEVEL:
        ref = mBevel.GetRefPoint(index);
        break;
    case PROFILE_GROOVE:
        ref = mGroove.GetRefPoint(index);
        break;
    case PROFILE_RIMLESS:
        ref = mRimless.GetRefPoint(index);
        break;
    case PROFILE_SHELF:
        ref = mShelf.GetRefPoint(index);
        break;
    case PROFILE_FRONT_SB:
        ref = mFrontSB.GetRefPoint(index);
        break;
    case PROFILE_BACK_SB:
        ref = mBackSB.GetRefPoint(index);
        break;
    case PROFILE_DRILL: {
        // A drill feature is picked by its number: a position that is no
        // number, or none an int can hold, picks no feature.
        const bool inRange = std::isfinite(index) && std::fabs(index) < 2147483647.0;
        // The cast drops the fraction, so 2.9 asks for feature 2. Out-of-range values are replaced
        // first because converting them to int is undefined in C++.
        ref = mDrill.GetRefPoint(inRange ? static_cast<int>(index) : -1);
        break;
    }
    default:
        Raise("ERR_INVALID_PROFILE_TYPE");
    }
    AdjustShapeForView(type, &ref);
    AdjustZPosition(&ref);
    return ref;
}

// Takes a polar position instead of an outline index. A drill has no such position and raises the
// invalid-type error. The mirrored view acts through the angle alone here; X is returned as the
// kind gave it.
NLensProfileReference NLensProfile::GetRefPoint(int type, double radius, const NAngle& angle)
{
    const NAngle a = AdjustAngleForView(type, angle);
    NLensProfileReference ref;
    switch (type) {
    case PROFILE_BEVEL:
        ref = mBevel.GetRefPoint(radius, a);
        break;
    case PROFILE_GROOVE:
        ref = mGroove.GetRefPoint(radius, a);
        break;
    case PROFILE_RIMLESS:
        ref = mRimless.GetRefPoint(radius, a);
        break;
    case PROFILE_SHELF:
        ref = mShelf.GetRefPoint(radius, a);
        break;
    case PROFILE_FRONT_SB:
        ref = mFrontSB.GetRefPoint(radius, a);
        break;
    case PROFILE_BACK_SB:
        ref = mBackSB.GetRefPoint(radius, a);
        break;
    default:
        Raise("ERR_INVALID_PROFILE_TYPE");
    }
    AdjustZPosition(&ref);
    return ref;
}

NLensProfileRefValues NLensProfile::GetRefValues(int type, double index)
{
    // This return has to stay ahead of the index adjustment: GetRefPoint turns the index itself,
    // and a second turn would lead back to the unmirrored position, such as 10 to 170 and back to
    // 10.
    if (type != PROFILE_BEVEL && type != PROFILE_GROOVE && type != PROFILE_RIMLESS)
        return NLensProfileRefValues::Of(GetRefPoint(type, index));
    AdjustIndexForView(type, &index);
    NLensProfileRefValues ref;
    if (type == PROFILE_BEVEL)
        ref = mBevel.BevelRefValues(index).Copied();
    else if (type == PROFILE_GROOVE)
        ref = mGroove.GrooveRefValues(index).Copied();
    else
        ref = mRimless.RimlessRefValues(index).Copied();
    // No drill test is needed as in AdjustShapeForView, because that type has already left through
    // GetRefPoint.
    if (mView == VIEW_MIRRORED)
        ref.SetX(-ref.X());
    ref.SetZ(AdjustZPosition(ref.Z()));
    return ref;
}

NLensProfileRefValues NLensProfile::GetRefValues(int type, double radius, const NAngle& angle)
{
    // As in the index form, the unturned angle is handed over because GetRefPoint mirrors it
    // itself.
    if (type != PROFILE_BEVEL && type != PROFILE_GROOVE && type != PROFILE_RIMLESS)
        return NLensProfileRefValues::Of(GetRefPoint(type, radius, angle));
    const NAngle a = AdjustAngleForView(type, angle);
    NLensProfileRefValues ref;
    if (type == PROFILE_BEVEL)
        ref = mBevel.BevelRefValues(radius, a).Copied();
    else if (type == PROFILE_GROOVE)
        ref = mGroove.GrooveRefValues(radius, a).Copied();
    else
        ref = mRimless.RimlessRefValues(radius, a).Copied();
    ref.SetZ(AdjustZPosition(ref.Z()));
    return ref;
}

// Gives one point for each outline point, in the order of the owner's view; when mirrored, the
// lens outline is therefore walked backwards from its turning point. Without a lens the list is
// empty.
std::vector<NLensProfileReference> NLensProfile::GetRefPoints(int type)
{
    std::vector<NLensProfileReference> points;
    if (!mLens)
        return points;
    const int count = type == PROFILE_SHELF ? mLens->ShelfShape.GetNumPoints() : mLens->EdgeShape.GetNumPoints();
    // Without the scope each mirrored look-up would search the outline again, and the cost would
    // grow with the square of the point count.
    const FixedOutlinesScope fixedOutlines(this);
    for (int i = 0; i < count; ++i)
        points.push_back(GetRefPoint(type, static_cast<double>(i)));
    return points;
}

// ---------------------------------------------------------------- cross-section

bool NLensProfile::HasStyleAt(int style, const NAngle& angle) const
{
    // Without an eye no style is ever reported, which sends the cross-section down the rimless
    // path.
    return mEye && mEye->EdgeStyle.HasStyleAtAngle(static_cast<NJob::NFrameType>(style), angle);
}

bool NLensProfile::HasStyle(int style) const
{
    return mEye && mEye->EdgeStyle.HasStyle(static_cast<NJob::NFrameType>(style));
}

bool NLensProfile::BackSBWanted() const
{
    // Either condition is enough: with the flag off, a width of 0.3 still asks for the bevel. The
    // flag itself is left as it is.
    return mLens && (mLens->BackSB.GetValue() || mLens->BackSBWidth.GetValue() != 0.0);
}

// Builds the cross-section at one outline position. The outline point is read once and passed to
// every step, so the same angle decides the style throughout. A shelf is returned as its kind
// delivers it, apart from Z, without merging or trimming. Without a lens the result is empty.
NLensProfileSegment NLensProfile::GetEdgeProfile(int type, double index)
{
    NLensProfileSegment result;
    if (!mLens)
        return result;
    AdjustIndexForView(type, &index);
    const NJob::NShapePoint point = mLens->EdgeShape.GetPoint(index, false);
    if (type == PROFILE_SHELF) {
        result = mShelf.GetEdgeProfile(index);
    } else {
        NLensProfileSegment bevel, rimless, groove, frontSB, backSB, shelf;
        GetProfileSegments(index, &bevel, &rimless, &groove, &frontSB, &backSB, point);
        if (mLens->ShelfShape.GetNumPoints() > 0) {
            // The shelf works from a bevel profile of its own, which is overwritten with the
            // current one so that the shelf section agrees with the bevel's present state. This
            // changes mShelf, so the query is not free of side effects on this object.
            mShelf.GetFrameBevel() = mBevel;
            shelf = mShelf.GetEdgeProfile(index);
        }
        GetEdgeSegment(&result, bevel, rimless, point);
        MergeSegments(&result, frontSB, backSB, groove, shelf, point);
    }
    // Z is converted once, after the pieces are joined. Converting the pieces earlier as well
    // would apply the thickness and the sign twice.
    AdjustZPosition(&result);
    // A lone point is doubled, so callers receive either nothing or at least the two ends of a
    // line.
    if (result.GetSize() == 1)
        result.AddPoint(result[0]);
    return result;
}

// Fills the segments that apply at this point and leaves the others untouched; a null output is
// skipped. Plastic and metal styles give a bevel, and whatever else is there gives a rimless edge,
// so a grooved edge yields both a rimless and a groove segment. The lens must exist.
void NLensProfile::GetProfileSegments(double index, NLensProfileSegment* bevel, NLensProfileSegment* rimless,
                                      NLensProfileSegment* groove, NLensProfileSegment* frontSB,
                                      NLensProfileSegment* backSB, const NJob::NShapePoint& point)
{
    const NAngle angle(point.A.GetRadians(), NAngle::RADIANS);
    if (HasStyleAt(NJob::FRAME_PLASTIC, angle) || HasStyleAt(NJob::FRAME_METAL, angle)) {
        if (bevel)
            *bevel = mBevel.GetEdgeProfile(index);
    } else if (rimless) {
        *rimless = mRimless.GetEdgeProfile(index);
    }
    if (HasStyleAt(NJob::FRAME_GROOVE, angle) && groove)
        *groove = mGroove.GetEdgeProfile(index);
    if (mLens->FrontSB.GetValue() && frontSB)
        *frontSB = mFrontSB.GetEdgeProfile(index);
    if (BackSBWanted() && backSB)
        *backSB = mBackSB.GetEdgeProfile(index);
}

// Repeats the style test of GetProfileSegments. The two must stay in step, or the segment chosen
// here would be the one left empty there.
void NLensProfile::GetEdgeSegment(NLensProfileSegment* edge, const NLensProfileSegment& bevel,
                                  const NLensProfileSegment& rimless, const NJob::NShapePoint& point) const
{
    if (!edge)
        return;
    const NAngle angle(point.A.GetRadians(), NAngle::RADIANS);
    if (HasStyleAt(NJob::FRAME_PLASTIC, angle) || HasStyleAt(NJob::FRAME_METAL, angle))
        *edge = bevel;
    else
        *edge = rimless;
}

// Each step takes the edge as the previous one left it, so the order shapes the result: shelf,
// groove, back safety bevel, then the trim. An empty edge offers nothing to merge into and stays
// empty.
void NLensProfile::MergeSegments(NLensProfileSegment* edge, const NLensProfileSegment&,
                                 const NLensProfileSegment& backSB, const NLensProfileSegment& groove,
                                 const NLensProfileSegment& shelf, const NJob::NShapePoint& point) const
{
    if (!edge || edge->GetSize() == 0)
        return;
    if (mLens && mLens->ShelfShape.GetNumPoints() > 0)
        edge->MergeShelfSegment(*edge, shelf);
    if (HasStyleAt(NJob::FRAME_GROOVE, NAngle(point.A.GetRadians(), NAngle::RADIANS)))
        edge->InsertSegment(*edge, groove);
    if (BackSBWanted())
        edge->MergeBackSB(*edge, backSB);
    // The front safety bevel is not drawn into the cross-section.
    TrimProfile(edge, point);
}

// Cuts the section at the front and back surfaces, each replaced by a sphere fitted around this
// outline point.
void NLensProfile::TrimProfile(NLensProfileSegment* segment, const NJob::NShapePoint& point) const
{
    if (!segment)
        return;
    const double r = point.R.GetValue();
    const NAngle a(point.A.GetRadians(), NAngle::RADIANS);
    segment->TrimAtFront(GetFrontSphere(r, a));
    const NSphere back = GetBackSphere(r, a);
    bool marked = false;
    // A section that misses the back is replaced by a straight line at its last point's radius,
    // running to Z -50, to give the trim below something to cut. The size test guards the access
    // to the last point.
    if (!segment->IntersectsBack(back) && segment->GetSize() > 0) {
        NLensProfilePoint last = segment->GetPoints().back();
        NLensProfilePoint low = last;
        low.Z.SetValue(-50.0);
        segment->Clear();
        segment->AddPoint(last);
        segment->AddPoint(low);
        marked = true;
    }
    segment->TrimAtBack(back);
    // Marking waits until after the trim, so it applies to the points that remain. The bit is
    // added, not or-ed, and must not be set already: type 3 becomes 0x200003.
    if (marked) {
        for (auto& p : segment->GetPoints())
            p.Type.SetValue(p.Type.GetValue() + kNoBackType);
    }
}

// Reports the largest point count found in any section along the eye's trace. It builds each
// section in full, so its cost is that of drawing the whole edge. A drill type or a missing eye
// gives zero.
void NLensProfile::GetProfileInfo(int type, unsigned* count)
{
    if (!count)
        return;
    *count = 0;
    if (type == PROFILE_DRILL || !mEye)
        return;
    const int n = type == PROFILE_SHELF ? mEye->ShelfTrace.GetNumPoints() : mEye->EdgeTrace.GetNumPoints();
    for (int i = 0; i < n; ++i)
        *count = std::max(*count, static_cast<unsigned>(GetEdgeProfile(type, static_cast<double>(i)).GetSize()));
}

void NLensProfile::GetDrillProfile(int feature, std::vector<NLensProfileReference>* front,
                                   std::vector<NLensProfileReference>* back)
{
    mDrill.GetEdgeProfile(feature, front, back);
    // Either list may be null here. Z alone is converted, in keeping with the rule that drill
    // features are not mirrored.
    for (auto* list : {front, back}) {
        if (!list)
            continue;
        for (auto& p : *list)
            AdjustZPosition(&p);
    }
}

// ---------------------------------------------------------------- surfaces

double NLensProfile::GetFront(const NLensProfileReference& ref) const
{
    return AdjustZPosition(NLensProfileBase::GetFront(ref));
}

double NLensProfile::GetFront(double radius, const NAngle& angle) const
{
    // The angle form reflects the angle in every view, reading 30 degrees at 150, while the form
    // above uses the angle stored in the reference. The two are not interchangeable for the same
    // numbers.
    return AdjustZPosition(NLensProfileBase::GetFront(radius, Rad(NAngle::PI - angle.GetRadians())));
}

double NLensProfile::GetBack(const NLensProfileReference& ref) const
{
    return AdjustZPosition(NLensProfileBase::GetBack(ref));
}

double NLensProfile::GetBack(double radius, const NAngle& angle) const
{
    return AdjustZPosition(NLensProfileBase::GetBack(radius, Rad(NAngle::PI - angle.GetRadians())));
}

// Looks up the shelf reference at the direction of p and extends it along its tilt to p's radius.
// With a tilt of 45 degrees, a reference at radius 20 and Z 2, and p at radius 23, the Z of a is 5
// before conversion. The lens must exist.
double NLensProfile::CalculateShelfPoint(const NUtils::NPoint2D& p, NUtils::NPoint3D* a, NUtils::NPoint3D* b)
{
    double idx = 0.0;
    mLens->ShelfShape.GetSmallestRadius(p.GetAngle(), nullptr, &idx);
    NLensProfileReference ref = mShelf.GetRefPoint(idx);
    const double tilt = ref.Tilt.GetRadians();
    if (a) {
        *a = NUtils::NPoint3D(p.GetX(), p.GetY(),
                              ref.Z.GetValue() + std::tan(tilt) * (p.GetRadius() - ref.R.GetValue()));
        // The second point lies 51 from the first, at right angles to the tilted shelf line; with
        // no tilt it differs in Z alone. It is filled only when a is given too, and is derived
        // before a is converted, or the frame change would enter it twice.
        if (b) {
            *b = NUtils::NPoint3D(a->GetRadius() - 51.0 * std::sin(tilt), a->GetAngle(),
                                  a->GetZ() + 51.0 * std::cos(tilt));
            b->SetZ(AdjustZPosition(b->GetZ()));
        }
        a->SetZ(AdjustZPosition(a->GetZ()));
    }
    AdjustZPosition(&ref);
    return ref.Z.GetValue();
}

// Measured data wins over nominal: the sector curve first, then the initial probe, then the lens's
// own value, and zero without a lens. GetBackCurve and GetFrontCurveTiltAtPoint follow the same
// order.
double NLensProfile::GetFrontCurve() const
{
    if (mSectorFront)
        return mSectorFront->GetBaseCurve();
    if (mInitFront)
        return mInitFront->GetBaseCurve();
    return mLens ? mLens->FrontCurve.BaseCurve.GetValue() : 0.0;
}

double NLensProfile::GetBackCurve() const
{
    if (mSectorBack)
        return mSectorBack->GetBaseCurve();
    if (mInitBack)
        return mInitBack->GetBaseCurve();
    return mLens ? mLens->BackCurve.BaseCurve.GetValue() : 0.0;
}

double NLensProfile::GetFrontCurveTiltAtPoint(NJob::NShapePoint point) const
{
    if (mSectorFront)
        return mSectorFront->GetLensAngle(point).GetRadians();
    if (mInitFront)
        return mInitFront->GetLensAngle(point).GetRadians();
    return mLens ? mLens->FrontCurve.GetLensAngle(point).GetRadians() : 0.0;
}

double NLensProfile::GetMaxThickness(double radius) const
{
    if (!mLens)
        return 0.0;
    double best = mLens->Thickness.GetValue();
    for (int k = 0; k < 32; ++k) {
        const NAngle angle(k * 11.25, NAngle::DEGREES);
        const double r0 = mLens->EdgeShape.GetPointAtAngle(angle).R.GetValue();
        if (radius != -1.0) {
            for (double r = r0; r < radius; r += 1.0)
                best = std::max(best, GetBack(r, angle) - GetFront(r, angle));
        }
        best = std::max(best, GetBack(r0, angle) - GetFront(r0, angle));
    }
    return best;
}

} // namespace NEdgeProfile
