#pragma once
// The "Modifier" group of the production page's pause tab: the bevel and
// groove settings of the eye being edged, which the operator may correct
// while the cycle pauses with the live edge profile in view.
//
// The group keeps six parameters of its own that mirror six parameters of
// the job on the active eye's side (bevel position type, bevel curve, bevel
// modifier, groove width and depth, back safety-bevel width). A change on
// the job's side is pulled into the group; an operator's change in the group
// is pushed into the job. A change of the active eye pulls the new eye's
// values and never writes the previous eye's values into it.
//
// A pull writes the group's parameters, whose notifications come back to the
// group on the same thread: those nested notifications are not pushes (they
// would write values the pull has not taken yet back into the job). The
// guard is per thread, so an operator's push on another thread is never lost.
//
// The group is itself the HMI widget group the page publishes.

#include "nutils/param/NObservable.h"
#include "nutils/param/NUIParam.h"
#include "ui/pages/common/PageWidgets.h"

#include "DataEntry_types.h"

namespace NJob {
class NTray;
class NEye;
class NLens;
} // namespace NJob

class PauseModifierGroup : public UxWidgetGroup, public NUtils::NObserver {
public:
    static constexpr const char* kPrefix = "amqp://page_production_pause_modifier";

    // tray: the job; activeEye: the cycle's active-eye parameter (82 right,
    // 76 left; any other value makes the group do nothing). Neither is owned;
    // both must outlive the group.
    PauseModifierGroup(NJob::NTray* tray, NUtils::NIntParam* activeEye);
    ~PauseModifierGroup() override;
    PauseModifierGroup(const PauseModifierGroup&) = delete;
    PauseModifierGroup& operator=(const PauseModifierGroup&) = delete;

    void UpdateObserver(NUtils::NObservable* observable, void* data) override;

    NUtils::NUIListParam& GetPosition() { return mPosition; }
    NUtils::NUIDoubleParam& GetCurve() { return mCurve; }
    NUtils::NUIDoubleParam& GetModifier() { return mModifier; }
    NUtils::NUIDoubleParam& GetWidth() { return mWidth; }
    NUtils::NUIDoubleParam& GetDepth() { return mDepth; }
    NUtils::NUIDoubleParam& GetBsbWidth() { return mBsbWidth; }

private:
    // The six job parameters of one side.
    struct Side {
        NUtils::NUIListParam* position;
        NUtils::NUIDoubleParam* curve;
        NUtils::NUIDoubleParam* modifier;
        NUtils::NUIDoubleParam* width;
        NUtils::NUIDoubleParam* depth;
        NUtils::NUIDoubleParam* bsbWidth;
    };

    void CreateGroup();
    void AddObservers();
    void RemoveObservers();
    // True exactly for the twelve mirrored job parameters.
    bool IsObservableTray(NUtils::NObservable* observable) const;
    bool IsOwnParam(NUtils::NObservable* observable) const;
    // The active eye's side; false for any value other than 82 or 76.
    bool ActiveSide(Side& side) const;
    Side SideOf(NJob::NEye& eye, NJob::NLens& lens) const;
    void Pull();
    void Push();

    NJob::NTray* mTray;
    NUtils::NIntParam* mActiveEye;
    NUtils::NUIListParam mPosition;
    NUtils::NUIDoubleParam mCurve;
    NUtils::NUIDoubleParam mModifier;
    NUtils::NUIDoubleParam mWidth;
    NUtils::NUIDoubleParam mDepth;
    NUtils::NUIDoubleParam mBsbWidth;
    // Declared last: the bindings go before the parameters they bind.
    NPage::NWidgetSet mWidgets;
};
