/*
 * Builds the drill tab's four widget groups once and from then on works through observer
 * notifications. Command words, changes of the eye's selected index, the job-data flag and edits
 * of the local feature arrive in UpdateObserver, which picks the reaction. An edit is pushed from
 * the local copy into the active feature and then read back from it; a new selection only
 * refreshes the copy. Refreshing writes the same parameters that are watched, so the watch comes
 * off before it and goes back on afterwards. Visibility and button states change through bound
 * flags, without rebuilding the groups.
 */
#include "ui/pages/production/NDrillTabGroups.h"

#include "job/drill/NDrill.h"
#include "job/drill/NDrillFeature.h"
#include "job/drill/NDrillFeatureMgr.h"
#include "job/outline/NJobTypes.h"
#include "job/tray/NEye.h"
#include "ui/binding/widgets/NUxBool.h"
#include "ui/binding/widgets/NUxString.h"
#include "ui/pages/common/PageCommon.h"
#include "ui/pages/common/PageFields.h"

#include <iostream>
#include <stdexcept>

using namespace NUtils;
using NJob::NDrillFeature;

namespace {

using NPageFields::Flag;
using NPageFields::Text;

// Coordinates written by the code go through this helper, so mirrored, converted and nudged values
// share one set of SetValue flags.
void Write(NUIDoubleParam& param, double value)
{
    param.SetValue(value, false, nullptr, true, true);
}

} // namespace

void NDrillTabGroups_Language::DefineText()
{
    // The keys of the four feature buttons are also their command words: ConvertToCommand looks
    // the label up by the word itself, so a key renamed here must be renamed in CreateGroups and
    // HandleCommand too.
    SetText("ADD_FEAT", "Add");
    SetText("PREV_FEAT", "Previous");
    SetText("NEXT_FEAT", "Next");
    SetText("REM_FEAT", "Remove");
    SetText("Move", "Move");
}

NDrillTabGroups::NDrillTabGroups(const std::string& prefix, NUIListParam* defaultReference, NJob::NEye* eye,
                                 NJob::NLens* lens, NJob::NDrillFeatureMgr* features, NBoolParam* jobDataReady)
    : NObserver(), NWLanguage(NDrillTabGroups_Language().GetClassID()), mEye(eye), mLens(lens),
      mFeatures(features), mPrefix(prefix), mJobDataReady(jobDataReady), mDefaultReference(defaultReference)
{
    // The lens and the default reference may be null; these three are dereferenced later without
    // another check. Throwing here comes before the first AddObserver, so a failed construction
    // leaves no registration of this object behind.
    if (mEye == nullptr || mFeatures == nullptr || mJobDataReady == nullptr)
        throw std::invalid_argument("the drill groups need the eye, the drill features and the job-data flag");
    // Must exist before CreateGroups, which binds widgets to this copy's parameters and observes
    // its depth type.
    mLocal = std::make_unique<NDrillFeature>("", nullptr);
    mJobDataReady->AddObserver(this, OBSERVER_NORMAL);
    CreateGroups();
}

NDrillTabGroups::~NDrillTabGroups()
{
    // Covers the watched parameters except UIDepthType, whose registration lasts as long as the
    // object and is removed separately below.
    StopWatchLocalFeature();
    mJobDataReady->RemoveObserver(this);
    mEye->Drill.SelectedIndex.RemoveObserver(this);
    mCommand.RemoveObserver(this);
    mLocal->UIDepthType.RemoveObserver(this);
    mWidgets.Clear();
}

// Names the flag before binding it and hands the binding back through the reference, because
// MakeGroup and ConvertToCommand copy its record into the widgets.
void NDrillTabGroups::InitFlag(NBoolParam& flag, bool value, const char* name, NUxBool*& binding)
{
    flag.Init(value, name);
    binding = mWidgets.Add<NUxBool>(&flag, mPrefix);
}

void NDrillTabGroups::InitParams()
{
    InitFlag(mShowGroups1, true, "ShowGroups1", mShowGroups1Binding);
    InitFlag(mShowGroups2, false, "ShowGroups2", mShowGroups2Binding);
    InitFlag(mDisablePrev, false, "DisablePrev", mDisablePrevBinding);
    InitFlag(mDisableNext, false, "DisableNext", mDisableNextBinding);
    InitFlag(mDisableAdd, false, "DisableAdd", mDisableAddBinding);
    InitFlag(mDisableRem, false, "DisableRem", mDisableRemBinding);
    InitFlag(mDisableMove, false, "DisableMove", mDisableMoveBinding);
    InitFlag(mDisableBack, false, "DisableBack", mDisableBackBinding);

    mCommand.Init("", "Command");
    // ConvertToCommand takes the command address from this binding, so it has to be set before the
    // first button is built.
    mCommandBinding = mWidgets.Add<NUxString>(&mCommand, mPrefix);

    mEditStart.Init(false, "EditStart");
    mEditStart.SetUILabel("Edit Start");
    mEditEnd.Init(false, "EditEnd");
    mEditEnd.SetUILabel("Edit End");
    mIncrement.Init(0.1, 0.01, 1.0, "Increment");

    mEye->Drill.SelectedIndex.AddObserver(this, OBSERVER_NORMAL);
    mCommand.AddObserver(this, OBSERVER_NORMAL);
}

UxWidgetGroup NDrillTabGroups::MakeGroup(int index, int column, NUxBool* visibleWith, std::vector<UxWidget> widgets)
{
    UxWidgetGroup group;
    group.__set_col(static_cast<widgetGroupUseCol::type>(column));
    group.__set_groupEnabled(Flag(true));
    group.__set_groupLabel(Text(""));
    group.__set_groupVisible(visibleWith->GetRecord().currentValue);
    group.__set_groupIndex(static_cast<int16_t>(index));
    group.__set_groupUid(NBR2STR(index));
    // Widget positions count from 1 in the order given: the five buttons of group 2 get 1 to 5.
    for (size_t i = 0; i < widgets.size(); ++i)
        widgets[i].__set_index(static_cast<int16_t>(i + 1));
    group.__set_widgets(std::move(widgets));
    return group;
}

// The button carries its word as the value and the address of mCommand as the target, so a press
// ends up in UpdateObserver as a change of mCommand.
UxWidget NDrillTabGroups::ConvertToCommand(const std::string& word, NUxBool* disabledBy)
{
    UxCommand button;
    button.__set_commandType(UxCommandType::SET_VALUE);
    button.__set_disable(disabledBy->GetRecord().currentValue);
    button.__set_valueData(Text(word));
    button.__set_value_URI(mCommandBinding->GetRecord().currentValue.value_URI);
    // True only for words that begin with MOVE_: MOVE_LEFT qualifies, SHOW_MOVEMENT does not. Such
    // buttons get an icon and an empty label, and they allow repetition.
    const bool movement = word.rfind("MOVE_", 0) == 0;
    if (word == "SHOW_MOVEMENT")
        button.__set_label(Text("Move"));
    else if (word == "HIDE_MOVEMENT")
        button.__set_label(Text("Back"));
    else if (!movement)
        button.__set_label(Text(GetTranslatedText(word).GetUTF8()));
    else
        button.__set_label(UxString());
    if (movement) {
        const char* icon = word == "MOVE_LEFT"    ? "file://icons/left.svg"
                           : word == "MOVE_RIGHT" ? "file://icons/right.svg"
                           : word == "MOVE_UP"    ? "file://icons/Up.svg"
                                                  : "file://icons/down.svg";
        button.__set_iconNormal(Text(icon));
        UxBool repeat;
        repeat.__set_value(true);
        repeat.__set_value_URI("");
        button.__set_allowRepetition(repeat);
    }
    UxWidget widget;
    widget.__set_actionWidget(button);
    return widget;
}

void NDrillTabGroups::CreateGroups()
{
    // Comes first because the groups below dereference the flag and command bindings, which are
    // null until InitParams has run.
    InitParams();
    NDrillFeature& f = *mLocal;

    // No feature has been copied yet, so the feature boxes and the buttons that need a feature
    // start out disabled.
    ActiveBoxesBasedUponIndex(true);
    std::vector<UxWidget> first;
    for (NParam* param : std::vector<NParam*>{&mEye->Drill.EdgeChemClip, &f.Type, &f.CoordSystem, &f.Side,
                                              &f.UIDepthType, &f.UIDepthEntry, &f.Diameter, &f.StartX, &f.EndX,
                                              &f.StartY, &f.EndY})
        first.push_back(mWidgets.Widget(param, mPrefix));
    mGroups.push_back(MakeGroup(1, widgetGroupUseCol::FIRST_COL, mShowGroups1Binding, std::move(first)));

    mGroups.push_back(MakeGroup(2, widgetGroupUseCol::SECOND_COL, mShowGroups1Binding,
                                {ConvertToCommand("ADD_FEAT", mDisableAddBinding),
                                 ConvertToCommand("PREV_FEAT", mDisablePrevBinding),
                                 ConvertToCommand("NEXT_FEAT", mDisableNextBinding),
                                 ConvertToCommand("REM_FEAT", mDisableRemBinding),
                                 ConvertToCommand("SHOW_MOVEMENT", mDisableMoveBinding)}));

    // "Back" follows its own flag, which nothing sets: the way back to the
    // feature view stays open whatever happens to the features.
    mGroups.push_back(MakeGroup(3, widgetGroupUseCol::FIRST_COL, mShowGroups2Binding,
                                {mWidgets.Widget(&f.StartX, mPrefix), mWidgets.Widget(&f.EndX, mPrefix),
                                 ConvertToCommand("MOVE_LEFT", mDisableMoveBinding),
                                 ConvertToCommand("MOVE_RIGHT", mDisableMoveBinding),
                                 ConvertToCommand("HIDE_MOVEMENT", mDisableBackBinding)}));

    // Edit Start and Edit End choose the points that Move shifts, for the X arrows of group 3 as
    // well as for the Y arrows here.
    mGroups.push_back(MakeGroup(4, widgetGroupUseCol::SECOND_COL, mShowGroups2Binding,
                                {mWidgets.Widget(&mEditStart, mPrefix), mWidgets.Widget(&mEditEnd, mPrefix),
                                 mWidgets.Widget(&f.StartY, mPrefix), mWidgets.Widget(&f.EndY, mPrefix),
                                 ConvertToCommand("MOVE_UP", mDisableMoveBinding),
                                 ConvertToCommand("MOVE_DOWN", mDisableMoveBinding)}));

    // The depth entry follows the depth type from the start.
    f.UIDepthType.AddObserver(this, OBSERVER_NORMAL);
}

// The one list behind watching, unwatching and recognising an edit. A box whose parameter is
// missing here would still be shown, but changing it would not by itself update the job's feature.
std::vector<NParam*> NDrillTabGroups::WatchedParams() const
{
    NDrillFeature& f = *mLocal;
    return {&f.Type,     &f.CoordSystem, &f.Side,   &f.UIDepthType, &f.UIDepthEntry,
            &f.Diameter, &f.StartX,      &f.StartY, &f.EndX,        &f.EndY};
}

// SetEnabled takes the opposite of noFeature, the disable flags take it unchanged. mDisableAdd is
// left alone on purpose of the empty case: with no feature at all, the first one can still be
// added.
void NDrillTabGroups::ActiveBoxesBasedUponIndex(bool noFeature)
{
    NDrillFeature& f = *mLocal;
    f.Type.SetEnabled(!noFeature);
    f.CoordSystem.SetEnabled(!noFeature);
    f.Side.SetEnabled(!noFeature);
    f.UIDepthType.SetEnabled(!noFeature);
    f.UIDepthEntry.SetEnabled(!noFeature);
    f.Diameter.SetEnabled(!noFeature);
    f.EndX.SetEnabled(!noFeature);
    f.EndY.SetEnabled(!noFeature);
    f.StartX.SetEnabled(!noFeature);
    f.StartY.SetEnabled(!noFeature);
    mDisablePrev.SetValue(noFeature, false, nullptr, true, true);
    mDisableNext.SetValue(noFeature, false, nullptr, true, true);
    mDisableMove.SetValue(noFeature, false, nullptr, true, true);
    mDisableRem.SetValue(noFeature, false, nullptr, true, true);
}

// Callers stop the watch first, since CopyFromFeature changes the very parameters that are
// observed. Without an active feature the local copy keeps its last values and is merely disabled.
void NDrillTabGroups::UpdateBoxes()
{
    if (NDrillFeature* active = mFeatures->GetActiveFeature()) {
        mLocal->CopyFromFeature(*active);
        ActiveBoxesBasedUponIndex(false);
    } else {
        ActiveBoxesBasedUponIndex(true);
    }
}

void NDrillTabGroups::WatchLocalFeature()
{
    // UIDepthType is observed for the depth entry's visibility all along.
    for (NParam* param : WatchedParams())
        if (param != &mLocal->UIDepthType)
            param->AddObserver(this, OBSERVER_NORMAL);
    // Matters most for UIDepthType, which stays registered throughout: its notifications count as
    // edits only while this is set.
    mWatching = true;
}

void NDrillTabGroups::StopWatchLocalFeature()
{
    for (NParam* param : WatchedParams())
        if (param != &mLocal->UIDepthType)
            param->RemoveObserver(this);
    mWatching = false;
}

// Compares addresses, so the local copy's parameters match but those of the job's feature do not.
bool NDrillTabGroups::IsEditFeature(NObservable* observable) const
{
    for (NParam* param : WatchedParams())
        if (observable == param)
            return true;
    return false;
}

// With no active feature the edit goes nowhere, and the UpdateBoxes call that follows in
// UpdateObserver disables the boxes.
void NDrillTabGroups::CopyLocalFeatureToRealFeature()
{
    if (NDrillFeature* active = mFeatures->GetActiveFeature())
        active->CopyFromFeature(*mLocal);
}

// Runs with the watch off, between the edit and the copy into the job's feature, so the writes to
// the local copy below do not come back as further edits.
void NDrillTabGroups::UpdateMovementIfNeeded(NObservable* observable)
{
    NDrillFeature& f = *mLocal;
    NDrillFeature* active = mFeatures->GetActiveFeature();
    // The point just edited wins: setting EndX to 12.5 makes StartX 12.5, and an edited StartX is
    // carried to EndX in the same way.
    if (f.Type.GetId() == NDrillFeature::TYPE_HOLE) {
        // A hole's start and end always coincide.
        if (observable == &f.StartX)
            Write(f.EndX, f.StartX.GetValue());
        else if (observable == &f.EndX)
            Write(f.StartX, f.EndX.GetValue());
        else if (observable == &f.StartY)
            Write(f.EndY, f.StartY.GetValue());
        else if (observable == &f.EndY)
            Write(f.StartY, f.EndY.GetValue());
        if (active != nullptr) {
            Write(active->StartX, f.StartX.GetValue());
            Write(active->StartY, f.StartY.GetValue());
            Write(active->EndX, f.EndX.GetValue());
            Write(active->EndY, f.EndY.GetValue());
        }
    }
    if ((observable == &f.CoordSystem || observable == &f.Side) && active != nullptr) {
        // The job's feature converts its coordinates to the new reference.
        active->CoordSystem.GoToID(f.CoordSystem.GetId());
        active->Side.GoToID(f.Side.GetId());
        // The converted values must return to the local copy now: CopyLocalFeatureToRealFeature
        // runs next and would otherwise overwrite them with coordinates that still belong to the
        // old reference.
        Write(f.StartX, active->StartX.GetValue());
        Write(f.StartY, active->StartY.GetValue());
        Write(f.EndX, active->EndX.GetValue());
        Write(f.EndY, active->EndY.GetValue());
    }
}

// Shifts the points chosen by Edit Start and Edit End along one axis; with neither chosen, nothing
// moves. HandleCommand passes a positive step for up and right, a negative one for down and left.
void NDrillTabGroups::Move(bool vertical, double step)
{
    NDrillFeature& f = *mLocal;
    NUIDoubleParam& start = vertical ? f.StartY : f.StartX;
    NUIDoubleParam& end = vertical ? f.EndY : f.EndX;
    const bool editStart = mEditStart.GetValue();
    const bool editEnd = mEditEnd.GetValue();
    // Each write is applied to the job's feature as an operator's edit; with
    // both points moving, the start goes first.
    if (editStart && editEnd) {
        Write(start, start.GetValue() + step);
        // While the watch is on, a hole's end has already followed its start. With both at 5.0 and
        // a step of 0.1, the first write brings both to 5.1; a second would take them to 5.2.
        if (f.Type.GetId() != NDrillFeature::TYPE_HOLE)
            Write(end, end.GetValue() + step);
    } else if (editStart) {
        Write(start, start.GetValue() + step);
    } else if (editEnd) {
        Write(end, end.GetValue() + step);
    }
}

// A word that matches no branch changes nothing and still returns true.
bool NDrillTabGroups::HandleCommand(const std::string& word)
{
    NJob::NDrill& drill = mEye->Drill;
    const int n = drill.GetNumFeatures();
    const bool browse = word == "PREV_FEAT" || word == "NEXT_FEAT" || word == "REM_FEAT";
    // Without features, n - 1 would make PREV_FEAT select index -1, so browsing and removing stop
    // here.
    if (browse && n == 0) {
        std::cout << "No Features" << std::endl;
        return false;
    }
    const double step = mIncrement.GetValue();
    if (word == "HIDE_MOVEMENT") {
        // One view is hidden before the other is shown, so the two are not switched on together;
        // SHOW_MOVEMENT keeps the same order.
        mShowGroups2.SetValue(false, false, nullptr, true, true);
        mShowGroups1.SetValue(true, false, nullptr, true, true);
    } else if (word == "SHOW_MOVEMENT") {
        mShowGroups1.SetValue(false, false, nullptr, true, true);
        mShowGroups2.SetValue(true, false, nullptr, true, true);
    } else if (word == "PREV_FEAT") {
        const int i = drill.SelectedIndex.GetValue();
        // Browsing wraps at both ends: with three features, Previous from 0 goes to 2 and Next
        // from 2 goes to 0. The boxes are not touched here; UpdateObserver refills them when the
        // index changes.
        drill.SelectedIndex.SetValue(i > 0 ? i - 1 : n - 1, false, nullptr, true);
    } else if (word == "NEXT_FEAT") {
        const int i = drill.SelectedIndex.GetValue();
        drill.SelectedIndex.SetValue(i + 1 < n ? i + 1 : 0, false, nullptr, true);
    } else if (word == "ADD_FEAT") {
        // Keeps changes of the local copy from being pushed while the set of features changes. The
        // watch resumes when UpdateObserver next handles the selected index or the job-data flag.
        StopWatchLocalFeature();
        const int reference = mDefaultReference != nullptr ? mDefaultReference->GetId() : NJob::DRILL_SYSTEM_CENTER;
        mFeatures->AddFeature(static_cast<NJob::NDrillSystemType>(reference));
    } else if (word == "REM_FEAT") {
        StopWatchLocalFeature();
        mFeatures->RemoveFeature(drill);
    } else if (word == "MOVE_UP") {
        Move(true, step);
    } else if (word == "MOVE_DOWN") {
        Move(true, -step);
    } else if (word == "MOVE_LEFT") {
        Move(false, -step);
    } else if (word == "MOVE_RIGHT") {
        Move(false, step);
    }
    return true;
}

void NDrillTabGroups::UpdateObserver(NObservable* observable, void* /*data*/)
{
    if (observable == &mCommand) {
        const std::string word = mCommand.GetValue();
        if (!word.empty()) {
            // The word is saved and the parameter emptied before the command runs, so the same
            // button can be pressed twice in a row. A notification caused by the emptying finds an
            // empty word and runs nothing.
            mCommand.SetValue("");
            if (!HandleCommand(word))
                return;
        }
    }
    const bool ready = mJobDataReady->GetValue();
    // An index change before the job data is ready is ignored; the ready branch below loads the
    // active feature later.
    if (observable == &mEye->Drill.SelectedIndex && ready) {
        StopWatchLocalFeature();
        UpdateBoxes();
        WatchLocalFeature();
    }
    // Independent of the watch, so the entry also follows a depth type that arrives through
    // CopyFromFeature and not from the operator.
    if (observable == &mLocal->UIDepthType)
        mLocal->UIDepthEntry.SetVisible(mLocal->UIDepthType.GetId() != NDrillFeature::DEPTH_THROUGH);
    if (mWatching && IsEditFeature(observable) && ready) {
        StopWatchLocalFeature();
        // The order matters: adjust the local copy, push it to the job's feature, then read back
        // what the feature made of it. Resuming the watch before the read-back would turn
        // refreshed values into new edits.
        UpdateMovementIfNeeded(observable);
        CopyLocalFeatureToRealFeature();
        UpdateBoxes();
        WatchLocalFeature();
    }
    if (observable == mJobDataReady) {
        if (ready) {
            StopWatchLocalFeature();
            UpdateBoxes();
            WatchLocalFeature();
        } else {
            // Without job data the tab falls back to the disabled feature view. The watch is not
            // taken off here; the ready test above keeps edits away from the job's feature
            // meanwhile.
            mShowGroups2.SetValue(false, false, nullptr, true, true);
            mShowGroups1.SetValue(true, false, nullptr, true, true);
            std::cout << "JobData ready is false" << std::endl;
            ActiveBoxesBasedUponIndex(true);
        }
    }
}
