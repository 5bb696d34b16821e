/*
 * Copies bevel and groove values between six parameters shown on the HMI and the same six of
 * whichever eye is active, in both directions. Notifications enter through UpdateObserver, which
 * picks Pull or Push by the address of the changed object. Both ask ActiveSide for pointers
 * straight into the tray, so nothing about the current side is cached between calls. A
 * thread-local marker set during Pull keeps the group's own notifications from turning into a
 * Push. The constructor fills the group first and observes afterwards; the destructor undoes the
 * observing while the tray must still exist.
 */
#include "ui/pages/production/PauseModifierGroup.h"

#include "cycle/engine/NEdgerCycleStatus.h"
#include "job/tray/NTray.h"
#include "ui/pages/common/PageFields.h"

using namespace NUtils;

namespace {

// The group whose pull runs on this thread: its own parameters' notifications
// during the pull are not operator changes.
thread_local const PauseModifierGroup* tPulling = nullptr;

// Marks the group as pulling for the lifetime of a local object, so an early return or an
// exception also clears the mark. The previous mark is restored, not set to null: if a second pull
// nests on the same thread, the outer one stays guarded after the inner one ends.
class PullScope {
public:
    explicit PullScope(const PauseModifierGroup* group) : mPrevious(tPulling) { tPulling = group; }
    ~PullScope() { tPulling = mPrevious; }
    PullScope(const PullScope&) = delete;
    PullScope& operator=(const PullScope&) = delete;

private:
    const PauseModifierGroup* mPrevious;
};

using NPageFields::Flag;
using NPageFields::Text;

// Takes the job parameter's state but keeps the group parameter's name.
void TakeState(NUIDoubleParam& own, const NUIDoubleParam& job)
{
    const std::string name = own.GetName();
    own = job;
    own.SetName(name);
}

} // namespace

PauseModifierGroup::PauseModifierGroup(NJob::NTray* tray, NIntParam* activeEye) : mTray(tray), mActiveEye(activeEye)
{
    // Filling comes before observing, so the copying and naming in CreateGroup cannot come back as
    // an operator change and trigger a push.
    CreateGroup();
    AddObservers();
}

PauseModifierGroup::~PauseModifierGroup()
{
    RemoveObservers();
}

PauseModifierGroup::Side PauseModifierGroup::SideOf(NJob::NEye& eye, NJob::NLens& lens) const
{
    // The bevel settings and the back width belong to the lens, the groove settings to the eye, so
    // callers must pass both from the same side. The initialisers follow the field order of Side;
    // curve, modifier, width, depth and bsbWidth share one type, so a swapped pair would still
    // compile.
    return {&lens.BevelPosition.Type, &lens.BevelPosition.Curve, &lens.BevelPosition.Modifier,
            &eye.Groove.Width,        &eye.Groove.Depth,         &lens.BackSBWidth};
}

void PauseModifierGroup::CreateGroup()
{
    __set_col(widgetGroupUseCol::FIRST_COL);
    __set_groupEnabled(Flag(true));
    __set_groupLabel(Text("Modifier"));
    __set_groupVisible(Flag(true));
    __set_groupIndex(1);
    __set_groupUid("1");

    // The right side supplies the starting state whichever eye is active; the first pull replaces
    // the values with those of the active eye.
    const Side right = SideOf(mTray->Frame.RightEye, mTray->RightLens);
    mPosition = *right.position;
    TakeState(mCurve, *right.curve);
    TakeState(mModifier, *right.modifier);
    TakeState(mWidth, *right.width);
    TakeState(mDepth, *right.depth);
    TakeState(mBsbWidth, *right.bsbWidth);

    // Names are given after the copies because mPosition is assigned whole, without the
    // name-keeping of TakeState.
    mPosition.SetName("Position");
    mPosition.SetUILabel("Position");
    mCurve.SetName("Curve");
    mCurve.SetUILabel("Curve");
    mModifier.SetName("Modifier");
    mModifier.SetUILabel("Modifier");
    mWidth.SetName("Width");
    mWidth.SetUILabel("Width");
    mDepth.SetName("Depth");
    mDepth.SetUILabel("Depth");
    mBsbWidth.SetName("BSB_Width");
    mBsbWidth.SetUILabel("BSB Width");
    // These units must follow TakeState, which would overwrite them. Pull does not touch them
    // again, whereas the modifier's unit is taken from the job on each pull.
    mWidth.SetUnit(1);
    mDepth.SetUnit(1);
    mBsbWidth.SetUnit(1);

    NParam* params[] = {&mPosition, &mCurve, &mModifier, &mWidth, &mDepth, &mBsbWidth};
    // Widgets are numbered from 1 in array order, so Position gets 1 and BSB_Width gets 6;
    // reordering the array renumbers them.
    int16_t index = 1;
    for (NParam* param : params) {
        UxWidget widget = mWidgets.Widget(param, kPrefix);
        widget.__set_index(index++);
        widgets.push_back(widget);
    }

}

void PauseModifierGroup::AddObservers()
{
    // Both eyes are observed for the group's whole life, so a change of active eye needs no
    // re-registration. A change on the inactive side merely causes a pull that reads the active
    // side again.
    for (const Side& side : {SideOf(mTray->Frame.RightEye, mTray->RightLens),
                             SideOf(mTray->Frame.LeftEye, mTray->LeftLens)}) {
        side.position->AddObserver(this, OBSERVER_NORMAL);
        side.curve->AddObserver(this, OBSERVER_NORMAL);
        side.modifier->AddObserver(this, OBSERVER_NORMAL);
        side.width->AddObserver(this, OBSERVER_NORMAL);
        side.depth->AddObserver(this, OBSERVER_NORMAL);
        side.bsbWidth->AddObserver(this, OBSERVER_NORMAL);
    }
    if (mActiveEye != nullptr)
        mActiveEye->AddObserver(this, OBSERVER_NORMAL);
    mPosition.AddObserver(this, OBSERVER_NORMAL);
    mCurve.AddObserver(this, OBSERVER_NORMAL);
    mModifier.AddObserver(this, OBSERVER_NORMAL);
    mWidth.AddObserver(this, OBSERVER_NORMAL);
    mDepth.AddObserver(this, OBSERVER_NORMAL);
    mBsbWidth.AddObserver(this, OBSERVER_NORMAL);
}

// Must release exactly what AddObservers registered: a parameter added there and forgotten here
// would keep a pointer to a destroyed group.
void PauseModifierGroup::RemoveObservers()
{
    for (const Side& side : {SideOf(mTray->Frame.RightEye, mTray->RightLens),
                             SideOf(mTray->Frame.LeftEye, mTray->LeftLens)}) {
        side.position->RemoveObserver(this);
        side.curve->RemoveObserver(this);
        side.modifier->RemoveObserver(this);
        side.width->RemoveObserver(this);
        side.depth->RemoveObserver(this);
        side.bsbWidth->RemoveObserver(this);
    }
    if (mActiveEye != nullptr)
        mActiveEye->RemoveObserver(this);
    mPosition.RemoveObserver(this);
    mCurve.RemoveObserver(this);
    mModifier.RemoveObserver(this);
    mWidth.RemoveObserver(this);
    mDepth.RemoveObserver(this);
    mBsbWidth.RemoveObserver(this);
}

bool PauseModifierGroup::IsObservableTray(NObservable* observable) const
{
    for (const Side& side : {SideOf(mTray->Frame.RightEye, mTray->RightLens),
                             SideOf(mTray->Frame.LeftEye, mTray->LeftLens)}) {
        if (observable == side.position || observable == side.curve || observable == side.modifier ||
            observable == side.width || observable == side.depth || observable == side.bsbWidth)
            return true;
    }
    return false;
}

bool PauseModifierGroup::IsOwnParam(NObservable* observable) const
{
    return observable == &mPosition || observable == &mCurve || observable == &mModifier || observable == &mWidth ||
           observable == &mDepth || observable == &mBsbWidth;
}

bool PauseModifierGroup::ActiveSide(Side& side) const
{
    if (mActiveEye == nullptr)
        return false;
    // The value is read once, so both comparisons judge the same eye even if another thread
    // changes it in between. When neither matches, side is left untouched and must not be used.
    const int eye = mActiveEye->GetValue();
    if (eye == NEdgerCycleStatus::kRightEye) {
        side = SideOf(mTray->Frame.RightEye, mTray->RightLens);
        return true;
    }
    if (eye == NEdgerCycleStatus::kLeftEye) {
        side = SideOf(mTray->Frame.LeftEye, mTray->LeftLens);
        return true;
    }
    return false;
}

void PauseModifierGroup::UpdateObserver(NObservable* observable, void* /*data*/)
{
    // The active eye changed, or a mirrored job value did: show the active
    // eye's values. Never a push: the group's values may still be the other
    // eye's.
    if (observable == mActiveEye || IsObservableTray(observable)) {
        Pull();
        return;
    }
    // Example: a pull sets mCurve, whose notification arrives here with tPulling equal to this,
    // and is ignored. An operator's edit on another thread finds that thread's own tPulling, not
    // this one, and is pushed.
    if (IsOwnParam(observable) && tPulling != this)
        Push();
}

void PauseModifierGroup::Pull()
{
    Side side{};
    if (!ActiveSide(side))
        return;
    PullScope scope(this);
    mPosition.GoToID(side.position->GetId());
    mCurve.SetValue(side.curve->GetValue(), false, nullptr, true, true);
    mCurve.SetVisible(side.curve->IsVisible());
    // The range is set before the value, so the new value never meets the limits of the previously
    // shown eye or bevel type.
    mModifier.SetRange(side.modifier->GetMin(), side.modifier->GetMax());
    mModifier.SetValue(side.modifier->GetValue(), false, nullptr, true, true);
    mModifier.SetUnit(side.modifier->GetUnit());
    mModifier.SetVisible(side.modifier->IsVisible());
    mWidth.SetValue(side.width->GetValue(), false, nullptr, true, true);
    mWidth.SetVisible(side.width->IsVisible());
    mDepth.SetValue(side.depth->GetValue(), false, nullptr, true, true);
    mDepth.SetVisible(side.depth->IsVisible());
    mBsbWidth.SetValue(side.bsbWidth->GetValue(), false, nullptr, true, true);
}

// Writes all six values whichever one changed. The bevel type goes first because the job's
// reaction to it can alter the modifier's range, which has to be settled before the modifier is
// written.
void PauseModifierGroup::Push()
{
    Side side{};
    if (!ActiveSide(side))
        return;
    // Each write may make the job react (a new bevel type sets a new
    // modifier range) and come back as a pull; the next value is read only
    // after that.
    side.position->GoToID(mPosition.GetId());
    side.curve->SetValue(mCurve.GetValue(), false, nullptr, true, true);
    side.modifier->SetValue(mModifier.GetValue(), false, nullptr, true, true);
    side.width->SetValue(mWidth.GetValue(), false, nullptr, true, true);
    side.depth->SetValue(mDepth.GetValue(), false, nullptr, true, true);
    side.bsbWidth->SetValue(mBsbWidth.GetValue(), false, nullptr, true, true);
}
