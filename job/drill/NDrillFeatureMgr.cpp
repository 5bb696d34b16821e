/*
 * Keeps the drill features of the right and left eye in step while one of them is edited. One
 * feature is active and observed; the feature at the same index in the other eye's list is its
 * partner. A change of a selection or of an observed parameter arrives in UpdateObserver, which
 * runs its steps in a fixed order and ends by copying the active feature to the partner. The
 * pointers to both features lead into the drills' lists, so they are dropped before a feature is
 * deleted. The rest builds the magnet and bridge holes of a clip and switches the features between
 * lens and clip edging.
 */
#include "job/drill/NDrillFeatureMgr.h"

#include <cmath>
#include <initializer_list>

namespace NJob {

using NUtils::NListParam;
using NUtils::NObservable;

namespace {
// The braced lists below mix parameter types; turning them all into NObservable pointers gives the
// list one element type.
NObservable* Obs(NObservable& o) { return &o; }
// Compares identity, not value: two parameters holding the same number are still different
// sources.
bool Is(NObservable* source, NObservable& o) { return source == &o; }
} // namespace

NDrillFeatureMgr::NDrillFeatureMgr(NEye& right, NEye& left)
    : mRightEye(right), mLeftEye(left), mRightDrill(right.Drill), mLeftDrill(left.Drill)
{
    mRightDrill.AddObserver(this);
    mLeftDrill.AddObserver(this);
    mRightDrill.SelectedIndex.AddObserver(this);
    mLeftDrill.SelectedIndex.AddObserver(this);
}

// Unregisters from the same observables as the constructor, so both drills must still exist here.
// RemoveFeatureObservers searches them as well.
NDrillFeatureMgr::~NDrillFeatureMgr()
{
    mRightDrill.RemoveObserver(this);
    mLeftDrill.RemoveObserver(this);
    mRightDrill.SelectedIndex.RemoveObserver(this);
    mLeftDrill.SelectedIndex.RemoveObserver(this);
    if (mActiveFeature)
        RemoveFeatureObservers(*mActiveFeature);
}

void NDrillFeatureMgr::SetShapePointers(NShape* right, NShape* left)
{
    mRightShape = right;
    mLeftShape = left;
}

// The pointer alone does not prove a link: SetActiveFeature fills mLinkedFeature by index without
// looking at the Linked flag, so the flag has to be tested too.
bool NDrillFeatureMgr::HasLink() const
{
    return mLinkedFeature && mActiveFeature && mActiveFeature->Linked.GetValue();
}

bool NDrillFeatureMgr::IsClipSelected() { return GetActiveDrillFeatures().EdgeChemClip.GetValue(); }

// Meant for a list that already holds the new feature: with a selection and 4 features it gives 3,
// without a selection it gives 0.
int NDrillFeatureMgr::GetNewFeatureIndex(const NDrill& list)
{
    return list.SelectedIndex.GetValue() < 0 ? 0 : list.NumFeatures.GetValue() - 1;
}

void NDrillFeatureMgr::AddFeature(NDrillSystemType system)
{
    NDrillFeature feature("NewFeature", nullptr);
    if (mActiveFeature) {
        // Start and end move by the same 2.0, so a copied slot keeps its length: 5 to 9 becomes 7
        // to 11.
        feature = *mActiveFeature;
        feature.StartX.SetValue(mActiveFeature->StartX.GetValue() + 2.0, false, nullptr, false);
        feature.EndX.SetValue(mActiveFeature->EndX.GetValue() + 2.0, false, nullptr, false);
    } else {
        feature.Type.GoToID(NDrillFeature::TYPE_HOLE);
        feature.AngleMode.GoToID(NDrillFeature::ANGLE_ANGLE);
        feature.Angle.SetDegrees(10.0);
        feature.StartY.SetValue(0.0);
        feature.EndY.SetValue(0.0);
        feature.Diameter.SetValue(1.0);
        // In the centre system x counts from the lens centre and needs no side; in the other
        // systems it counts from a side, so the start value is small and the nasal side is chosen.
        if (system == DRILL_SYSTEM_CENTER) {
            feature.StartX.SetValue(20.0);
            feature.EndX.SetValue(20.0);
            feature.CoordSystem.GoToID(DRILL_SYSTEM_CENTER);
        } else {
            feature.StartX.SetValue(2.0);
            feature.EndX.SetValue(2.0);
            feature.Side.GoToID(NDrillFeature::SIDE_NASAL);
            feature.CoordSystem.GoToID(system);
        }
    }
    // The copied feature may have been unlinked; the new pair starts linked in either case.
    feature.Linked.SetValue(true);
    // The list selects its first feature by itself; remember the selection
    // before so that a job with features but none selected selects index 0.
    const int rightBefore = mRightDrill.SelectedIndex.GetValue();
    const int leftBefore = mLeftDrill.SelectedIndex.GetValue();
    mRightDrill.AddFeature(feature);
    mLeftDrill.AddFeature(feature);
    // With 3 features and a selection before, the count is now 4 and index 3, the new feature,
    // gets selected.
    mRightDrill.SelectedIndex.SetValue(rightBefore < 0 ? 0 : mRightDrill.NumFeatures.GetValue() - 1);
    mLeftDrill.SelectedIndex.SetValue(leftBefore < 0 ? 0 : mLeftDrill.NumFeatures.GetValue() - 1);
    SyncActiveFeature();
}

// Takes a prepared feature for one or both eyes. The caller's own object is changed when both are
// asked for, because Linked is set on it before it is added.
void NDrillFeatureMgr::AddFeature(NDrillFeature& feature, bool right, bool left)
{
    if (right && left)
        feature.Linked.SetValue(true);
    const int rightBefore = mRightDrill.SelectedIndex.GetValue();
    const int leftBefore = mLeftDrill.SelectedIndex.GetValue();
    if (right)
        mRightDrill.AddFeature(feature);
    if (left)
        mLeftDrill.AddFeature(feature);
    // An eye that received nothing keeps its selection, apart from what UpdateObserver carries
    // over from the other eye.
    if (right)
        mRightDrill.SelectedIndex.SetValue(rightBefore < 0 ? 0 : mRightDrill.NumFeatures.GetValue() - 1);
    if (left)
        mLeftDrill.SelectedIndex.SetValue(leftBefore < 0 ? 0 : mLeftDrill.NumFeatures.GetValue() - 1);
    SyncActiveFeature();
}

void NDrillFeatureMgr::SyncActiveFeature()
{
    // The list selects its first feature itself while the other eye may still
    // be empty; take the active and linked feature again once both are filled.
    const int index = GetActiveDrillFeatures().SelectedIndex.GetValue();
    // Without a selection the present active feature stays; passing a negative index on would
    // clear it.
    if (index >= 0)
        SetActiveFeature(mActiveSide, index);
}

// Deletes the feature at the selected index of list from both eyes, linked or not. That index must
// exist in both drills.
void NDrillFeatureMgr::RemoveFeature(NDrill& list)
{
    const int i = list.SelectedIndex.GetValue();
    const int n = list.NumFeatures.GetValue();
    // Both lists must hold the feature before anything changes.
    NDrillFeature& right = mRightDrill[i];
    NDrillFeature& left = mLeftDrill[i];
    // The observers must come off while the feature is still in its list: RemoveFeatureObservers
    // ignores a feature that Holds cannot find.
    if (mActiveFeature)
        RemoveFeatureObservers(*mActiveFeature);
    // Cleared before the deletion, so that a notification arriving meanwhile finds no active
    // feature and does not reach a deleted one.
    mActiveFeature = nullptr;
    mLinkedFeature = nullptr;
    for (NDrillFeature* f : {&right, &left}) {
        f->DisableInternalObservers();
        f->Linked.SetValue(false);
    }
    mRightDrill.DeleteFeature(i);
    mLeftDrill.DeleteFeature(i);
    // n was read before the deletion: 1 means both lists are now empty, otherwise the first
    // remaining feature is selected.
    const int selected = n == 1 ? -1 : 0;
    // Both selections are set before either is announced, so observers do not meet one new and one
    // old index.
    for (NDrill* d : {&mRightDrill, &mLeftDrill})
        d->SelectedIndex.SetValue(selected, false, nullptr, false);
    NotifySelected(mRightDrill);
    NotifySelected(mLeftDrill);
}

// Marks the index as changed even if its number is the same. After a deletion, index 0 may still
// be index 0 and yet stand for another feature, and observers have to hear of it.
void NDrillFeatureMgr::NotifySelected(NDrill& list)
{
    list.SelectedIndex.SetChanged(true, nullptr);
    list.SelectedIndex.NotifyObservers();
}

// Deletes no feature. It drops the active pair, sets both selections to none and goes back to the
// right eye; UpdateObserver calls it when a drill itself reports a change, since the pointers may
// then be stale.
void NDrillFeatureMgr::ClearAllFeatures()
{
    if (mActiveFeature)
        RemoveFeatureObservers(*mActiveFeature);
    mActiveFeature = nullptr;
    mLinkedFeature = nullptr;
    for (NDrill* d : {&mRightDrill, &mLeftDrill}) {
        d->SelectedIndex.SetValue(-1, false, nullptr, false);
        NotifySelected(*d);
    }
    mActiveSide = 'R';
}

void NDrillFeatureMgr::SetActiveFeature(char side)
{
    // Any other character leaves the side and the active feature as they were.
    if (side != 'L' && side != 'R')
        return;
    mActiveSide = side;
    NDrill& list = side == 'L' ? mLeftDrill : mRightDrill;
    if (list.SelectedIndex.GetValue() >= 0)
        SetActiveFeature(side, list.SelectedIndex.GetValue());
}

// The old feature's observers go before the new one's are added, so at most one feature is
// observed. An index beyond one list leaves that pointer null: with 3 right and 2 left features,
// right index 2 gives an active feature without a partner. The side is not stored in mActiveSide;
// that is up to the caller.
void NDrillFeatureMgr::SetActiveFeature(char side, int index)
{
    if (mActiveFeature)
        RemoveFeatureObservers(*mActiveFeature);
    mActiveFeature = nullptr;
    mLinkedFeature = nullptr;
    if (index < 0)
        return;
    NDrill& list = side == 'L' ? mLeftDrill : mRightDrill;
    NDrill& other = side == 'L' ? mRightDrill : mLeftDrill;
    if (index < list.GetNumFeatures())
        mActiveFeature = &list[index];
    if (index < other.GetNumFeatures())
        mLinkedFeature = &other[index];
    if (mActiveFeature)
        AddFeatureObservers(*mActiveFeature);
}

// Depth is not in this list, so a change of Depth alone does not reach the manager; it is copied
// to the partner with the next observed change.
void NDrillFeatureMgr::AddFeatureObservers(NDrillFeature& f)
{
    for (NObservable* o : {Obs(f.Linked), Obs(f.Type), Obs(f.Side), Obs(f.Diameter), Obs(f.AngleMode), Obs(f.Angle),
                           Obs(f.CoordSystem), Obs(f.StartX), Obs(f.EndX), Obs(f.StartY), Obs(f.EndY),
                           Obs(f.UIDepthEntry), Obs(f.UIDepthType)})
        o->AddObserver(this);
}

// Compares addresses and reads nothing from f, so it can be asked about a feature that its drill
// has already deleted.
bool NDrillFeatureMgr::Holds(const NDrillFeature& f)
{
    for (NDrill* d : {&mRightDrill, &mLeftDrill})
        for (int i = 0; i < d->GetNumFeatures(); ++i)
            if (&(*d)[i] == &f)
                return true;
    return false;
}

void NDrillFeatureMgr::RemoveFeatureObservers(NDrillFeature& f)
{
    // A feature its drill deleted (a download drops the drill records it
    // cannot use) went with its parameters and their observers: nothing of
    // it is left to let go of.
    if (!Holds(f))
        return;
    // Must name the same parameters as AddFeatureObservers; one missing here would keep notifying
    // the manager after the feature stopped being active.
    for (NObservable* o : {Obs(f.Linked), Obs(f.Type), Obs(f.Side), Obs(f.Diameter), Obs(f.AngleMode), Obs(f.Angle),
                           Obs(f.CoordSystem), Obs(f.StartX), Obs(f.EndX), Obs(f.StartY), Obs(f.EndY),
                           Obs(f.UIDepthEntry), Obs(f.UIDepthType)})
        o->RemoveObserver(this);
}

// Sets the Linked flag on mirrored pairs, for instance in a job whose features came without it.
// Does nothing when the lists are empty or differ in length.
void NDrillFeatureMgr::LinkFeatures()
{
    const int n = mRightDrill.GetNumFeatures();
    if (n == 0 || n != mLeftDrill.GetNumFeatures())
        return;
    NShape* shape = mRightDrill.GetShapePointer();
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            NDrillFeature& r = mRightDrill[i];
            NDrillFeature& l = mLeftDrill[j];
            // Also ends the search for r: once it has found its mirror, its flag skips the
            // remaining j, so a feature is paired at most once and the first match wins.
            if (r.Linked.GetValue() || l.Linked.GetValue())
                continue;
            if (r.IsMirrorImage(l, shape)) {
                r.Linked.SetValue(true);
                l.Linked.SetValue(true);
            }
        }
}

// Active means enabled here, not mActiveFeature. If no feature is enabled, index stays untouched,
// so callers preset it to -1.
void NDrillFeatureMgr::GetFirstActiveIndex(NEye& eye, int& index)
{
    for (int i = 0; i < eye.Drill.GetNumFeatures(); ++i)
        if (eye.Drill[i].IsEnabled()) {
            index = i;
            return;
        }
}

bool NDrillFeatureMgr::OnRightSide() const { return mActiveFeature && mActiveFeature->OnRightSide(); }

// ---- Observer dispatch ----

void NDrillFeatureMgr::UpdateObserver(NObservable* source, void* /*argument*/)
{
    // Comes first because the steps below read mActiveFeature; once it is null they return early.
    if (Is(source, mRightDrill) || Is(source, mLeftDrill))
        ClearAllFeatures();

    // Carries the selection over to the other eye. None (-1) is not passed on, nor an index the
    // other list lacks: value 2 leaves a list of 2 features alone.
    if (Is(source, mRightDrill.SelectedIndex) || Is(source, mLeftDrill.SelectedIndex)) {
        NDrill& from = Is(source, mRightDrill.SelectedIndex) ? mRightDrill : mLeftDrill;
        NDrill& to = &from == &mRightDrill ? mLeftDrill : mRightDrill;
        const int value = from.SelectedIndex.GetValue();
        if (value != -1 && to.NumFeatures.GetValue() > 0 && to.NumFeatures.GetValue() > value)
            to.SelectedIndex.SetValue(value);
    }

    // The order matters. The magnet step needs the active feature before UpdateActiveEye may
    // replace it. UpdateLink comes before the copy, so unlinking stops it and linking triggers it
    // at once. The X and Y steps adjust the end point first, so that the partner receives the
    // adjusted values.
    UpdateMagnetHoleType(source);
    UpdateActiveEye(source);
    UpdateLink(source);
    UpdateObserverXValues(source);
    UpdateObserverYValues(source);
    UpdateGraphics(source);
    UpdateLinkedFeature();

    // A new type makes observers of the selection read the feature again. The notification comes
    // back here with the index as source, so this condition is then false and does not repeat
    // itself.
    if (mActiveFeature && Is(source, mActiveFeature->Type))
        NotifySelected(GetActiveDrillFeatures());
}

// Follows only the active eye's selection. An index of -1 ends in SetActiveFeature clearing both
// pointers.
void NDrillFeatureMgr::UpdateActiveEye(NObservable* source)
{
    if (Is(source, mRightDrill.SelectedIndex) && mActiveSide == 'R')
        SetActiveFeature('R', mRightDrill.SelectedIndex.GetValue());
    else if (Is(source, mLeftDrill.SelectedIndex) && mActiveSide == 'L')
        SetActiveFeature('L', mLeftDrill.SelectedIndex.GetValue());
}

void NDrillFeatureMgr::UpdateLink(NObservable* source)
{
    if (!mActiveFeature || !Is(source, mActiveFeature->Linked))
        return;
    if (!mActiveFeature->Linked.GetValue()) {
        // The partner's flag must be cleared while its pointer is still known. The manager does
        // not observe the partner, so this does not come back to UpdateLink.
        if (mLinkedFeature)
            mLinkedFeature->Linked.SetValue(false);
        mLinkedFeature = nullptr;
        return;
    }
    NDrill& active = GetActiveDrillFeatures();
    NDrill& other = &active == &mRightDrill ? mLeftDrill : mRightDrill;
    const int index = active.SelectedIndex.GetValue();
    if (index >= 0 && index < other.NumFeatures.GetValue())
        mLinkedFeature = &other[index];
}

// Copies the whole feature on any notification, whatever the source was, so the partner also
// catches up on values that changed unobserved.
void NDrillFeatureMgr::UpdateLinkedFeature()
{
    if (!HasLink())
        return;
    NDrillFeature& a = *mActiveFeature;
    NDrillFeature& l = *mLinkedFeature;
    l.Linked.SetValue(a.Linked.GetValue());
    l.Type.GoToID(a.Type.GetId());
    l.CoordSystem.GoToID(a.CoordSystem.GetId());
    l.Side.GoToID(a.Side.GetId());
    l.Diameter.SetValue(a.Diameter.GetValue());
    l.Angle.SetRadians(a.Angle.GetValue());
    l.AngleMode.GoToID(a.AngleMode.GetId());
    l.UIDepthType.GoToID(a.UIDepthType.GetId());
    l.UIDepthEntry.SetValue(a.UIDepthEntry.GetValue());
    l.Depth.SetValue(a.Depth.GetValue());
    l.StartY.SetValue(a.StartY.GetValue());
    l.EndY.SetValue(a.EndY.GetValue());
    l.SetValueCoordSystem(a.GetValueCoordSystem());
    // Centre coordinates are signed, so the mirror of 20 is -20. Box and edge values count from
    // the side named by Side, so 2 stays 2. The system is read from the partner and must have been
    // copied before.
    const double sign = l.CoordSystem.GetId() == DRILL_SYSTEM_CENTER ? -1.0 : 1.0;
    l.StartX.SetValue(sign * a.StartX.GetValue());
    l.EndX.SetValue(sign * a.EndX.GetValue());
}

void NDrillFeatureMgr::UpdateObserverXValues(NObservable* source)
{
    if (!mActiveFeature || !Is(source, mActiveFeature->StartX))
        return;
    // A hole has one point, so its end follows its start. Writing EndX does not re-enter this
    // step, which reacts to StartX only.
    if (mActiveFeature->Type.GetId() == NDrillFeature::TYPE_HOLE)
        mActiveFeature->EndX.SetValue(mActiveFeature->StartX.GetValue());
    const int tag = mActiveFeature->GetTag();
    if (tag == TAG_MAGNET || tag == TAG_BRIDGE) {
        // Has an effect for bridge holes only; a magnet just sends the notification. The
        // neighbours are moved before observers hear of it.
        UpdateChemBridgeHole();
        SetChanged(true, nullptr);
        NotifyObservers(CodeArg(NOTIFY_CHEM_X));
    }
}

// The Y counterpart of UpdateObserverXValues, with its own notification code.
void NDrillFeatureMgr::UpdateObserverYValues(NObservable* source)
{
    if (!mActiveFeature || !Is(source, mActiveFeature->StartY))
        return;
    if (mActiveFeature->Type.GetId() == NDrillFeature::TYPE_HOLE)
        mActiveFeature->EndY.SetValue(mActiveFeature->StartY.GetValue());
    const int tag = mActiveFeature->GetTag();
    if (tag == TAG_MAGNET || tag == TAG_BRIDGE) {
        UpdateChemBridgeHole();
        SetChanged(true, nullptr);
        NotifyObservers(CodeArg(NOTIFY_CHEM_Y));
    }
}

// Reacts only to parameters that change the drawn outline or its place; angle and depth do not
// cause a redraw. The drill's graphics are told first, then the manager's own observers, without a
// code.
void NDrillFeatureMgr::UpdateGraphics(NObservable* source)
{
    if (!mActiveFeature)
        return;
    NDrillFeature& f = *mActiveFeature;
    bool hit = false;
    for (NObservable* o : {Obs(f.Diameter), Obs(f.StartX), Obs(f.StartY), Obs(f.EndX), Obs(f.EndY), Obs(f.Side),
                           Obs(f.Type)})
        hit = hit || source == o;
    if (!hit)
        return;
    NObservable& graphics = GetActiveDrillFeatures().GetGraphicsObservable();
    graphics.SetChanged(true, nullptr);
    graphics.NotifyObservers();
    SetChanged(true, nullptr);
    NotifyObservers();
}

// When a magnet changes between hole and rectangle, gives it the diameter for the new type and
// rebuilds its start and end around the same centre.
void NDrillFeatureMgr::UpdateMagnetHoleType(NObservable* source)
{
    if (!mActiveFeature || !Is(source, mActiveFeature->Type) || mActiveFeature->GetTag() != TAG_MAGNET)
        return;
    // Kept in a local because the parameter changes below send notifications back through
    // UpdateObserver while this method is still running.
    NDrillFeature* changed = mActiveFeature;
    auto holds = [changed](NDrill& d) {
        const int i = d.SelectedIndex.GetValue();
        return i >= 0 && i < d.GetNumFeatures() && &d[i] == changed;
    };
    bool clip = false;
    if (holds(mRightDrill))
        clip = mRightDrill.EdgeChemClip.GetValue();
    else if (holds(mLeftDrill))
        clip = mLeftDrill.EdgeChemClip.GetValue();
    // Must run before h is computed, as it sets the Diameter that belongs to the new type.
    UpdateChemFeatures(clip);

    NDrillFeature& f = *changed;
    // The centre is taken before any coordinate is written. With centre x 10 and diameter 2.85 a
    // rectangle runs from 8.575 to 11.425; changed back to a hole, both ends return to 10.
    const double cx = (f.StartX.GetValue() + f.EndX.GetValue()) / 2.0;
    const double cy = (f.StartY.GetValue() + f.EndY.GetValue()) / 2.0;
    const double h = f.Diameter.GetValue() / 2.0;
    switch (f.Type.GetId()) {
    case NDrillFeature::TYPE_RECT:
        f.StartX.SetValue(cx - h);
        f.StartY.SetValue(cy - h);
        f.EndX.SetValue(cx + h);
        f.EndY.SetValue(cy + h);
        break;
    case NDrillFeature::TYPE_HOLE:
        f.StartX.SetValue(cx);
        f.EndX.SetValue(cx);
        f.StartY.SetValue(cy);
        f.EndY.SetValue(cy);
        break;
    default:
        break;
    }
}

// Lines up the other bridge holes of the same eye with the active one: same height, 3.0 to the
// side. Does nothing unless the active feature is a bridge hole.
void NDrillFeatureMgr::UpdateChemBridgeHole()
{
    if (!mActiveFeature || mActiveFeature->GetTag() != TAG_BRIDGE)
        return;
    NDrillFeature& a = *mActiveFeature;
    // The shape knows the eye for certain; the active side stands in while the feature has no
    // shape.
    const char side = a.GetShapePointer() ? a.GetFrameSide() : mActiveSide;
    const bool right = side == 'R';
    NDrill& list = right ? mRightDrill : mLeftDrill;
    const double activeStartX = a.StartX.GetValue();
    for (int i = 0; i < list.GetNumFeatures(); ++i) {
        NDrillFeature& f = list[i];
        if (&f == &a || f.GetTag() != TAG_BRIDGE)
            continue;
        f.StartY.SetValue(a.StartY.GetValue());
        f.EndY.SetValue(a.StartY.GetValue());
        // The sign tells on which side of the active hole the other one lies, and the left eye
        // swaps the terms because its x runs the other way. Right eye, active at 20 and other at
        // 19 from the centre: d is 1, so the other goes to the active StartX plus 3. At 21, d is
        // -1 and it goes to minus 3.
        const double d = right ? a.GetStartXFromCenter() - f.GetStartXFromCenter()
                               : f.GetStartXFromCenter() - a.GetStartXFromCenter();
        if (std::fabs(d) == 3.0)
            continue;
        const double step = d < 0 ? -3.0 : 3.0;
        f.StartX.SetValue(activeStartX + step);
        f.EndX.SetValue(f.StartX.GetValue());
        // UpdateLinkedFeature serves only the active feature's partner, so the moved neighbour's
        // counterpart is set here. Index i is used in both lists, hence the equal counts.
        if (right && mRightDrill.GetNumFeatures() == mLeftDrill.GetNumFeatures()) {
            mLeftDrill[i].StartX.SetValue(activeStartX + step);
            mLeftDrill[i].EndX.SetValue(activeStartX + step);
        }
    }
}

// ---- Chemistrie clip ----

void NDrillFeatureMgr::AddChemistrieFeatures(const std::string& clipType)
{
    // Stored first, because UpdateChemFeatures and GetClipOversize read it later.
    mClipType = clipType;
    if (clipType == "Sun")
        AddClipFeatures(3.08);
    else if (clipType == "Reader")
        AddClipFeatures(2.55);
    else
        AddFeaturesFromJob();
    // Starts in the lens state: round magnets go to 2.7 whatever diameter was passed above, and
    // bridge holes stay disabled until the clip is edged.
    UpdateChemFeatures(false);
}

// Adds no feature; UpdateChemFeatures then works on the tagged features the lists already hold.
void NDrillFeatureMgr::AddFeaturesFromJob() { mRightDrill.EdgeChemLens.SetValue(true); }

void NDrillFeatureMgr::AddClipFeatures(double magnetDiameter)
{
    NShape* shape = mRightShape ? mRightShape : mRightDrill.GetShapePointer();
    // A third of the shape's B: 36 gives 12. Without a shape the holes sit at height 0.
    const double y = shape ? shape->GetB() / 3.0 : 0.0;
    struct Spec {
        int tag;
        int side;
        double x;
        double diameter;
    };
    // The bridge holes at 6.0 and 3.0 are 3.0 apart, the distance UpdateChemBridgeHole keeps.
    const Spec specs[] = {{TAG_MAGNET, NDrillFeature::SIDE_TEMPORAL, 4.0, magnetDiameter},
                          {TAG_BRIDGE, NDrillFeature::SIDE_NASAL, 6.0, 1.4},
                          {TAG_BRIDGE, NDrillFeature::SIDE_NASAL, 3.0, 1.4}};
    for (const Spec& s : specs) {
        NDrillFeature f("ClipFeature", nullptr);
        f.Type.GoToID(NDrillFeature::TYPE_HOLE);
        f.CoordSystem.GoToID(DRILL_SYSTEM_EDGE);
        f.SetValueCoordSystem(DRILL_SYSTEM_EDGE);
        f.StartY.SetValue(y);
        f.EndY.SetValue(y);
        f.AngleMode.GoToID(NDrillFeature::ANGLE_FRONT);
        f.Angle.SetRadians(0.0);
        f.Linked.SetValue(true);
        f.SetTag(s.tag);
        f.Side.GoToID(s.side);
        f.StartX.SetValue(s.x);
        f.EndX.SetValue(s.x);
        f.Diameter.SetValue(s.diameter);
        if (s.tag == TAG_MAGNET) {
            f.Depth.SetValue(1.4);
            f.UIDepthType.GoToID(NDrillFeature::DEPTH_REMOVE);
            f.UIDepthEntry.SetValue(1.4);
        }
        mRightDrill.AddFeature(f);
        mLeftDrill.AddFlippedFeature(f);
        // Comes after the left eye was filled, so that the partner is found at the same index.
        SetActiveFeature('R', mRightDrill.NumFeatures.GetValue() - 1);
    }
}

// Switches both eyes between lens (false) and clip (true). Magnets change size and depth, bridge
// holes are enabled for the clip only, and features with other tags for the lens only.
void NDrillFeatureMgr::UpdateChemFeatures(bool clip)
{
    // Any type containing the word counts, and Sun goes before Reader. Both are false for the
    // lens, which selects the plain magnet sizes.
    const bool sun = clip && mClipType.find("Sun") != std::string::npos;
    const bool reader = clip && !sun && mClipType.find("Reader") != std::string::npos;
    for (NDrill* list : {&mRightDrill, &mLeftDrill})
        for (int i = 0; i < list->GetNumFeatures(); ++i) {
            NDrillFeature& f = (*list)[i];
            switch (f.GetTag()) {
            case TAG_MAGNET: {
                const bool rect = f.Type.GetId() == NDrillFeature::TYPE_RECT;
                // A round magnet is 3.08 for a Sun clip, 2.55 for a Reader clip and 2.7 otherwise;
                // the second set applies to rectangles.
                const double diameter = sun ? (rect ? 3.03 : 3.08) : reader ? (rect ? 2.65 : 2.55) : (rect ? 2.85 : 2.7);
                f.Diameter.SetValue(diameter);
                if (clip) {
                    f.UIDepthType.GoToID(NDrillFeature::DEPTH_THROUGH);
                } else {
                    f.UIDepthType.GoToID(NDrillFeature::DEPTH_REMOVE);
                    f.UIDepthEntry.SetValue(1.4);
                }
                break;
            }
            case TAG_BRIDGE:
                f.SetEnabled(clip);
                break;
            default:
                f.SetEnabled(!clip);
                break;
            }
        }
}

// Either the argument or the stored type is enough, and Sun is tested first: Reader passed while
// Sun is stored gives 1.6.
double NDrillFeatureMgr::GetClipOversize(const std::string& clipType) const
{
    if (clipType == "Sun" || mClipType == "Sun")
        return 1.6;
    if (clipType == "Reader" || mClipType == "Reader")
        return -0.4;
    return 0.0;
}

// Remembers the coordinate systems by index in a single buffer shared by both eyes, so a backup
// must be restored before the next one is made.
void NDrillFeatureMgr::BackupLocations(NEye& eye, NEye& /*other*/)
{
    mSavedCoordSystems.clear();
    for (int i = 0; i < eye.Drill.GetNumFeatures(); ++i)
        mSavedCoordSystems.push_back(eye.Drill[i].CoordSystem.GetId());
}

void NDrillFeatureMgr::RestoreLocations(NEye& eye, NEye& /*other*/)
{
    // The feature count must not change in between; extra features keep theirs.
    const int n = std::min(eye.Drill.GetNumFeatures(), static_cast<int>(mSavedCoordSystems.size()));
    for (int i = 0; i < n; ++i)
        eye.Drill[i].CoordSystem.GoToID(mSavedCoordSystems[static_cast<size_t>(i)]);
    // A second restore without a new backup finds no entries and changes nothing.
    mSavedCoordSystems.clear();
}

void NDrillFeatureMgr::ExecutePreLens(NEye& eye, NEye& other)
{
    BackupLocations(eye, other);
    int index = -1;
    GetFirstActiveIndex(eye, index);
    if (index >= 0)
        eye.Drill.SelectedIndex.SetValue(index);
}

void NDrillFeatureMgr::ExecutePostLens(NEye& eye, NEye& other)
{
    RestoreLocations(eye, other);
    UpdateChemFeatures(false);
    NotifySelected(eye.Drill);
    other.Drill.EdgeChemLens.SetValue(true);
    other.Drill.EdgeChemClip.SetValue(false);
}

void NDrillFeatureMgr::ExecutePreClip(NEye& eye, NEye& other) { BackupLocations(eye, other); }

// The first enabled feature is looked up after UpdateChemFeatures(true), which changes what is
// enabled: with an ordinary hole at 0 and an enabled magnet at 1, index 1 is selected.
void NDrillFeatureMgr::ExecutePostClip(NEye& eye, NEye& other)
{
    RestoreLocations(eye, other);
    UpdateChemFeatures(true);
    int index = -1;
    GetFirstActiveIndex(eye, index);
    if (index >= 0)
        eye.Drill.SelectedIndex.SetValue(index);
    NotifySelected(eye.Drill);
    // The reverse of ExecutePostLens; both flags are written so that exactly one is on.
    other.Drill.EdgeChemClip.SetValue(true);
    other.Drill.EdgeChemLens.SetValue(false);
}

int NDrillFeatureMgr::GetInnerBridgeHoleIndex()
{
    NDrill& list = GetActiveDrillFeatures();
    int best = -1;
    double bestX = 0.0;
    for (int i = 0; i < list.GetNumFeatures(); ++i) {
        if (list[i].GetTag() != TAG_BRIDGE)
            continue;
        // The absolute value lets one comparison serve both eyes: -19 is nearer to the centre than
        // -22. On a tie the lower index stays; without a bridge hole the result is -1.
        const double x = std::fabs(list[i].GetStartXFromCenter());
        if (best < 0 || x < bestX) {
            best = i;
            bestX = x;
        }
    }
    return best;
}

// Moves only the inner bridge hole itself. Its StartX notification runs through
// UpdateObserverXValues to UpdateChemBridgeHole, which takes the others along, so the hole must be
// the active feature first.
void NDrillFeatureMgr::MoveBridgeHoles(double dx)
{
    const int i = GetInnerBridgeHoleIndex();
    if (i < 0)
        return;
    NDrill& list = GetActiveDrillFeatures();
    const int s = list.SelectedIndex.GetValue();
    list.SelectedIndex.SetValue(i);
    // Covers the case where selecting did not make the hole active, for instance because its index
    // was already selected.
    if (mActiveFeature != &list[i])
        SetActiveFeature(mActiveSide, i);
    NDrillFeature& hole = list[i];
    hole.StartX.SetValue(hole.StartX.GetValue() + dx);
    hole.EndX.SetValue(hole.StartX.GetValue());
    // Brings back the selection from before the move, including none.
    if (i != s)
        list.SelectedIndex.SetValue(s);
}

} // namespace NJob
