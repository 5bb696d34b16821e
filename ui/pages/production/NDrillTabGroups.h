#pragma once
// The widget groups of one eye's "Drill" tab on the production page.
//
// The operator browses, adds, removes, edits and nudges the drill features
// (holes, slots, rectangles) of the job's frame. The HMI never writes the
// job's features directly: the boxes show a local copy of the active
// feature; each edit of the copy is pushed into the job's feature, and the
// copy is then refreshed from what the job's feature made of it (a change of
// reference system converts the coordinates, a hole keeps start and end
// together).
//
// Four groups: the feature boxes (1) and the feature buttons (2) form the
// feature view; the X and Y movement boxes and arrows (3, 4) form the
// movement view. Flags bound to the groups' visibility and to the buttons'
// disable state switch between them. The movement view's "Back" button is
// never disabled, so the operator can always return to the feature view
// (also when the last feature disappears while the movement view is shown).
//
// Commands arrive as words written into the groups' own "Command"
// parameter, on the HMI's write threads; the job's selected index and its
// "JobDataReady" flag change on the threads that change the job.

#include "nutils/param/NUIParam.h"
#include "nutils/text/NWLanguage.h"
#include "ui/pages/common/PageWidgets.h"

#include "DataEntry_types.h"

#include <memory>
#include <string>
#include <vector>

class NUxBool;
class NUxString;

namespace NJob {
class NEye;
class NLens;
class NDrillFeature;
class NDrillFeatureMgr;
} // namespace NJob

class NDrillTabGroups_Language : public NUtils::NWLanguageDefinition {
public:
    NDrillTabGroups_Language() : NWLanguageDefinition("Kv4", "NDrillTabGroups") { LoadText(); }
    void DefineText() override;
};

class NDrillTabGroups : public NUtils::NObserver, public NUtils::NWLanguage {
public:
    // prefix: the address prefix of every widget of the groups;
    // defaultReference: the preferred reference system of new features
    // (1 centre, 2 box, 3 edge), may be none. Nothing is owned; the eye, the
    // feature manager and the job-data flag must outlive the groups.
    NDrillTabGroups(const std::string& prefix, NUtils::NUIListParam* defaultReference, NJob::NEye* eye,
                    NJob::NLens* lens, NJob::NDrillFeatureMgr* features, NUtils::NBoolParam* jobDataReady);
    ~NDrillTabGroups() override;
    NDrillTabGroups(const NDrillTabGroups&) = delete;
    NDrillTabGroups& operator=(const NDrillTabGroups&) = delete;

    // The four groups, in the order 1 to 4; complete once constructed.
    const std::vector<UxWidgetGroup>& GetGroups() const { return mGroups; }

    void UpdateObserver(NUtils::NObservable* observable, void* data) override;

    // ---- What the tests reach.
    NUtils::NStringParam& GetCommand() { return mCommand; }
    NJob::NDrillFeature& GetLocalFeature() { return *mLocal; }
    NUtils::NUIBoolParam& GetEditStart() { return mEditStart; }
    NUtils::NUIBoolParam& GetEditEnd() { return mEditEnd; }
    const NUtils::NBoolParam& GetShowGroups1() const { return mShowGroups1; }
    const NUtils::NBoolParam& GetShowGroups2() const { return mShowGroups2; }
    const NUtils::NBoolParam& GetDisableMove() const { return mDisableMove; }
    const NUtils::NBoolParam& GetDisablePrev() const { return mDisablePrev; }
    const NUtils::NBoolParam& GetDisableBack() const { return mDisableBack; }

private:
    void InitParams();
    void CreateGroups();
    void UpdateBoxes();
    void ActiveBoxesBasedUponIndex(bool noFeature);
    void WatchLocalFeature();
    void StopWatchLocalFeature();
    UxWidget ConvertToCommand(const std::string& word, NUxBool* disabledBy);
    bool IsEditFeature(NUtils::NObservable* observable) const;
    void CopyLocalFeatureToRealFeature();
    void UpdateMovementIfNeeded(NUtils::NObservable* observable);
    // Runs a command word; false when the whole reaction ends here.
    bool HandleCommand(const std::string& word);
    void Move(bool vertical, double step);
    std::vector<NUtils::NParam*> WatchedParams() const;
    UxWidgetGroup MakeGroup(int index, int column, NUxBool* visibleWith, std::vector<UxWidget> widgets);
    void InitFlag(NUtils::NBoolParam& flag, bool value, const char* name, NUxBool*& binding);

    std::vector<UxWidgetGroup> mGroups;
    NJob::NEye* mEye;
    NJob::NLens* mLens;
    NJob::NDrillFeatureMgr* mFeatures;
    NUtils::NStringParam mCommand;
    std::unique_ptr<NJob::NDrillFeature> mLocal;
    std::string mPrefix;
    NUtils::NBoolParam mDisablePrev{false};
    NUtils::NBoolParam mDisableNext{false};
    NUtils::NBoolParam mDisableAdd{false};
    NUtils::NBoolParam mDisableRem{false};
    NUtils::NBoolParam mDisableMove{false};
    NUtils::NBoolParam mDisableBack{false};
    NUtils::NBoolParam mShowGroups1{true};
    NUtils::NBoolParam mShowGroups2{false};
    NUxBool* mDisablePrevBinding = nullptr;
    NUxBool* mDisableNextBinding = nullptr;
    NUxBool* mDisableAddBinding = nullptr;
    NUxBool* mDisableRemBinding = nullptr;
    NUxBool* mDisableMoveBinding = nullptr;
    NUxBool* mDisableBackBinding = nullptr;
    NUxBool* mShowGroups1Binding = nullptr;
    NUxBool* mShowGroups2Binding = nullptr;
    NUtils::NUIBoolParam mEditStart;
    NUtils::NUIBoolParam mEditEnd;
    // The movement step in millimetres.
    NUtils::NUIDoubleParam mIncrement;
    NUtils::NBoolParam* mJobDataReady;
    NUtils::NUIListParam* mDefaultReference;
    NUxString* mCommandBinding = nullptr;
    bool mWatching = false;
    // Declared last: the bindings go before the parameters they bind.
    NPage::NWidgetSet mWidgets;
};
