/*
 * Builds the production page's records for the HMI and runs the page's share of job download,
 * clamp, recut and eye selection. The constructor makes the views and bound parameters, CreatePage
 * copies their records into the page, and AddObservers then subscribes to the machine, status and
 * tray. From then on control enters through UpdateObserver, which turns a changed parameter into a
 * command, a tab change or a new start state, often by writing another watched parameter and so
 * re-entering itself. The eye side in the cycle status is the shared state that decides which eye
 * and lens the handlers touch. RemoveObservers must run before anything is torn down.
 */
#include "ui/pages/production/PageProduction.h"

#include "cycle/engine/CycleControlParams.h"
#include "cycle/engine/NEdgerCycleStatus.h"
#include "job/tray/NTray.h"
#include "machine/prefs/NPreferences.h"
#include "machine/prefs/NUIPreferences.h"
#include "nutils/text/NWLanguage.h"
#include "ui/binding/widgets/NUxBool.h"
#include "ui/binding/widgets/NUxImage.h"
#include "ui/binding/widgets/NUxList.h"
#include "ui/binding/widgets/NUxString.h"
#include "ui/graphics/view/N2DGraphics.h"
#include "ui/graphics/view/NEdgeProfileGraphics.h"
#include "ui/graphics/view/NGraphicsLinks.h"
#include "ui/graphics/view/NSplitView.h"
#include "ui/pages/common/NHmiCycleLink.h"
#include "ui/pages/common/PageCommon.h"
#include "ui/pages/common/PageFields.h"
#include "ui/pages/production/NDrillTabGroups.h"
#include "ui/pages/production/NProductionMachine.h"
#include "ui/pages/production/PauseModifierGroup.h"

#include <cstdint>
#include <iostream>
#include <stdexcept>

using namespace NUtils;

namespace {

// The page's own texts for the operator.
class PageProduction_Language : public NUtils::NWLanguageDefinition {
public:
    // LoadText is called from this constructor because a virtual call made here already reaches
    // this class's DefineText; the base constructor could not reach it.
    PageProduction_Language() : NWLanguageDefinition("Kv4", "PageProduction") { LoadText(); }
    void DefineText() override
    {
        SetText("CLAMP_ONLY_WHEN_READY", "The clamp can be opened or closed only while the machine is ready.");
    }
};

// Looks up one of the page's own texts by its key, through the class ID under which the table was
// defined.
std::string PageText(const std::string& key)
{
    // Static, so the texts are defined once, on the first lookup, and are in place before the
    // translation below asks for them.
    static const PageProduction_Language table;
    return NUtils::NWLanguage(table.GetClassID()).GetTranslatedText(key).Str();
}

constexpr int kGroove = 4; // the edge style GROOVE

using NPageFields::Flag;
using NPageFields::Text;

// The cycle status's probed surfaces, as the edge-profile view reads them.
class StatusSurfaces : public NProbedSurfaceSource {
public:
    // Keeps a bare pointer: the status must outlive this source, and this source must outlive the
    // edge-profile view that is given its address.
    explicit StatusSurfaces(NEdgerCycleStatus* status) : mStatus(status) {}
    NProbedSurfaces GetProbedSurfaces() const override
    {
        // The curves are taken from the status on each call and not kept here, so a view that asks
        // again after HandleTakeCurrentLensOutOfRecut sees the sector curves gone.
        NProbedSurfaces surfaces;
        // The status speaks of upper and lower, the view of front and back: upper is front, lower
        // is back.
        surfaces.frontBySector = mStatus->upperSectorCurve;
        surfaces.backBySector = mStatus->lowerSectorCurve;
        surfaces.initialFront = mStatus->initialUpperCurve;
        surfaces.initialBack = mStatus->initialLowerCurve;
        return surfaces;
    }

private:
    NEdgerCycleStatus* mStatus;
};

} // namespace

// The main constructor, to which the others delegate. It does not own the machine, the link or the
// status; all must outlive the page. The link may be null, and then requests and messages to it
// are skipped.
PageProduction::PageProduction(NProductionMachine* machine, NHmiCycleLink* link, NEdgerCycleStatus* status)
    : UxPage(), NObserver(), mMachine(machine), mLink(link), mStatus(status),
      mTray(status != nullptr ? status->tray : nullptr), mControlParams(std::make_unique<CycleControlParams>())
{
    // Checked before anything else uses them, as the later code calls through these pointers
    // without testing them again. The order counts: the machine is tested for null before its
    // preferences are asked for.
    if (mMachine == nullptr || mStatus == nullptr || mTray == nullptr || mMachine->GetPreferences() == nullptr ||
        mMachine->GetUIPreferences() == nullptr)
        throw std::invalid_argument("the production page needs the machine, its preferences, the status and the job");

    // Without a graphics machine the views stay null, and the tab builders test for that and leave
    // the pictures out. The views come before CreatePage because the tabs bind to their encoded
    // images.
    if (NGraphicsMachine* graphics = mMachine->GetGraphicsMachine()) {
        mRightGraphics = std::make_unique<N2DGraphics>(true, graphics, mTray, NEdgerCycleStatus::kRightEye);
        mLeftGraphics = std::make_unique<N2DGraphics>(true, graphics, mTray, NEdgerCycleStatus::kLeftEye);
        mSplitView = std::make_unique<NSplitView>(graphics, mTray);
    }
    // Prepared before the edge-profile view, which is handed this parameter's address. The values
    // are the tab numbers that UpdateObserver compares and writes, so "4" means the pause tab
    // there too.
    mMainTab.Init("1", "selectedTab");
    // The main tabs: right eye, left eye, combined view, pause.
    mMainTab.SetChoices({"1", "2", "3", "4"});
    // The surfaces source is made first since the view receives a bare pointer to it.
    if (NGraphicsMachine* graphics = mMachine->GetGraphicsMachine()) {
        mSurfaces = std::make_unique<StatusSurfaces>(mStatus);
        mEdgeProfile = std::make_unique<NEdgeProfileGraphics>(graphics, mTray, &mStatus->eyeSide,
                                                              mMachine->GetLensProfileOptions(), &mMainTab,
                                                              mSurfaces.get());
        mEdgeProfile->Resume();
    }
    mHideRecut.Init(true, "HideRecut");
    mWidgets.Add<NUxBool>(&mHideRecut, kCycleControlPrefix);
    // Fills mCycleControl, which CreatePage copies into the page, so this must come before that
    // call. With no link the default record goes into the page.
    if (mLink != nullptr) {
        mLink->MakeCycleControl(mControlParams.get(), kCycleControlPrefix, "amqp://system_Command_Value", false,
                                &mCycleControl);
    }
    // The clamp button's label is read from this widget while the eye tabs are built, so it must
    // exist before CreatePage. UpdateObserver later changes the text between "Close Clamp" and
    // "Open Clamp".
    mClampStatus.Init("Close Clamp", "ClampStatus");
    mClampStatusWidget = mWidgets.Add<NUxString>(&mClampStatus, kPrefix);

    // The page is built first and the outside subscriptions follow. CreatePage also subscribes to
    // some parameters itself; RemoveObservers undoes both sets.
    CreatePage();
    AddObservers();
}

// Wraps the real machine in the adapter and hands it to the owning constructor below.
PageProduction::PageProduction(NMachine* machine, NHmiCycleLink* link, NEdgerCycleStatus* status)
    : PageProduction(std::make_unique<NMachineProduction>(machine), link, status)
{
}

// The page is built with the bare pointer while the parameter still owns the adapter; if building
// throws, the parameter frees it.
PageProduction::PageProduction(std::unique_ptr<NProductionMachine> machine, NHmiCycleLink* link,
                               NEdgerCycleStatus* status)
    : PageProduction(machine.get(), link, status)
{
    // Moving the owner does not move the object, so the mMachine pointer set during delegation
    // stays valid. The adapter now lives as long as the page's members.
    mOwnedMachine = std::move(machine);
}

// The order of the steps is the point here: members would otherwise be destroyed in the reverse of
// their declaration order, which need not suit the bindings.
PageProduction::~PageProduction()
{
    // First, while the machine, the status and the page's own parameters can still be reached, and
    // so that no change made during teardown calls back into a half-dismantled page.
    RemoveObservers();
    // The pictures' bindings go before the views they show; the views and
    // groups before the bindings and parameters they watch.
    mImages.clear();
    mLoaderGroups.reset();
    mLeftDrill.reset();
    mRightDrill.reset();
    mPauseGroup.reset();
    mEdgeProfile.reset();
    mSplitView.reset();
    mLeftGraphics.reset();
    mRightGraphics.reset();
    mWidgets.Clear();
}

// Makes a picture binding that the page owns. The list holds pointers to the bindings, so the
// returned pointer stays valid when the list grows; it ends when the destructor clears the list.
NUxImage* PageProduction::AddImage(NStringParam* param, const std::string& prefix)
{
    mImages.push_back(std::make_unique<NUxImage>(param, prefix));
    return mImages.back().get();
}

// Gives the command's current record, with the address that the page's buttons write their words
// to.
UxString PageProduction::GetCommandValue() const
{
    return mCommandWidget->GetRecord().currentValue;
}

// Makes the shared widgets first, then the tabs that read their records, then copies the finished
// page into the base. Records are copied by value, so a widget must exist before the builder that
// reads it, and a later edit of the local page would not show.
void PageProduction::CreatePage()
{
    __set_id(kPageId);
    UxCustomPage custom;
    UxArvexProductionPage production;

    mJobNumber.Init("", "JobNumber");
    mJobNumber.SetUILabel("Job Number");
    mJobNumber.AddObserver(this, OBSERVER_NORMAL);
    // Both eye tabs show this one binding, so a number typed on either side is the same job
    // number.
    mJobNumberWidget = mWidgets.Add<NUxString>(&mJobNumber, kJobNumberPrefix);
    mKeypadWidget = mWidgets.Add<NUxBool>(&mMachine->GetUIPreferences()->NumericalKeyPad,
                                          "amqp://page_production_JobNumber_Keypad");

    for (NJob::NEye* eye : {&mTray->Frame.RightEye, &mTray->Frame.LeftEye})
        eye->EdgeStyle.Type.AddObserver(this, OBSERVER_NORMAL);
    mStatus->CycleRunning.AddObserver(this, OBSERVER_NORMAL);
    mStatus->CycleState.AddObserver(this, OBSERVER_NORMAL);

    // The page record takes its selected tab from this widget below, so the HMI opens on the tab
    // the parameter holds, "1" at the start.
    mMainTabWidget = mWidgets.Add<NUxString>(&mMainTab, kPrefix);
    mRightSubTab.Init("1", "selectedTab");
    mLeftSubTab.Init("1", "selectedTab");
    // Each eye's five data-entry tabs.
    for (NStringParam* subTab : {&mRightSubTab, &mLeftSubTab})
        subTab->SetChoices({"1", "2", "3", "4", "5"});
    mRightSubTabWidget = mWidgets.Add<NUxString>(&mRightSubTab, "amqp://page_production_right_subTab");
    mLeftSubTabWidget = mWidgets.Add<NUxString>(&mLeftSubTab, "amqp://page_production_left_subTab");

    // One parameter carries all of the page's button presses. A word must be spelled alike in
    // three places: the choices below, the button's value data and HandleCommand.
    mCommand.Init("", "Command");
    // The words of the page's buttons, and the cleared command.
    mCommand.SetChoices({"", "Download_Job", "Cycle_Clamp", "CLEAR_GEN"});
    mCommandWidget = mWidgets.Add<NUxString>(&mCommand, kPrefix);
    mCommand.AddObserver(this, OBSERVER_NORMAL);

    mLinkEyesWidget = mWidgets.Add<NUxBool>(&mTray->LinkSidesSwitch, "amqp://page_production_link_eyes");
    mTray->LinkSidesSwitch.AddObserver(this, OBSERVER_NORMAL);
    // The data-entry tabs pass this setting's record to their marked number fields, so it is made
    // before them.
    mBankerWidget = mWidgets.Add<NUxBool>(&mMachine->GetUIPreferences()->BankerInput, kPrefix);

    // The right eye must come before the left: the first call builds the load groups that the
    // second one reuses.
    CreateRightEyeTab(production.rightEye);
    production.__isset.rightEye = true;
    CreateLeftEyeTab(production.leftEye);
    production.__isset.leftEye = true;
    CreatePauseTab(production.pause);
    production.__isset.pause = true;
    CreateCombinedTab(production.combined);
    production.__isset.combined = true;

    // The tabs are complete by now. The page goes into the custom record and that into the base,
    // each time as a copy, so these assignments stay last.
    production.__set_selectedTab(mMainTabWidget->GetRecord().currentValue);
    production.__set_cycleControl(mCycleControl);
    custom.__set__ArvexProductionPage(production);
    __set_pageCustom(custom);

    // Pairs the two eyes' parameters without making the pairs active. A change of the link switch
    // later calls LinkSides or UnlinkSides on the tray.
    LinkEyes();

    // Watched only after the page records have been taken, so the building above cannot set off a
    // tab change or a recut action through these parameters.
    mMainTab.AddObserver(this, OBSERVER_NORMAL);
    mHideRecut.AddObserver(this, OBSERVER_NORMAL);
    mMachine->GetPreferences()->ActiveProbeOrder.AddObserver(this, OBSERVER_NORMAL);
    mMachine->GetPreferences()->InitProbeStyle.AddObserver(this, OBSERVER_NORMAL);
}

// Subscribes to what lives outside the page. Whatever is added here or in CreatePage needs its
// counterpart in RemoveObservers, because these objects can outlive the page and would otherwise
// call a destroyed observer.
void PageProduction::AddObservers()
{
    mStatus->eyeSide.AddObserver(this, OBSERVER_NORMAL);
    // A machine without a clamp leaves these pointers null, so each flag is tested before use,
    // here and wherever the status is read.
    const NProductionMachine::ClampStatus clamp = mMachine->GetClampStatus();
    for (NUIBoolParam* flag : {clamp.isSoftClosed, clamp.isSoftOpen, clamp.isOpen})
        if (flag != nullptr)
            flag->AddObserver(this, OBSERVER_NORMAL);
    if (NStringParam* scanned = mMachine->GetScannedCode())
        scanned->AddObserver(this, OBSERVER_NORMAL);
    for (NJob::NEye* eye : {&mTray->Frame.RightEye, &mTray->Frame.LeftEye})
        eye->EdgeStyle.Type.AddObserver(this, OBSERVER_NORMAL);
    mTray->RightLens.Material.AddObserver(this, OBSERVER_NORMAL);
    mTray->LeftLens.Material.AddObserver(this, OBSERVER_NORMAL);
    mObserving = true;
}

// Undoes the subscriptions of CreatePage and AddObservers together, and breaks the eye pairs that
// LinkEyes made. It still uses the machine, the status and the tray, so it runs before they go
// away.
void PageProduction::RemoveObservers()
{
    mStatus->eyeSide.RemoveObserver(this);
    const NProductionMachine::ClampStatus clamp = mMachine->GetClampStatus();
    for (NUIBoolParam* flag : {clamp.isSoftClosed, clamp.isSoftOpen, clamp.isOpen})
        if (flag != nullptr)
            flag->RemoveObserver(this);
    if (NStringParam* scanned = mMachine->GetScannedCode())
        scanned->RemoveObserver(this);
    for (NJob::NEye* eye : {&mTray->Frame.RightEye, &mTray->Frame.LeftEye})
        eye->EdgeStyle.Type.RemoveObserver(this);
    mTray->RightLens.Material.RemoveObserver(this);
    mTray->LeftLens.Material.RemoveObserver(this);
    mStatus->CycleRunning.RemoveObserver(this);
    mStatus->CycleState.RemoveObserver(this);
    mJobNumber.RemoveObserver(this);
    mCommand.RemoveObserver(this);
    mTray->LinkSidesSwitch.RemoveObserver(this);
    mMainTab.RemoveObserver(this);
    mHideRecut.RemoveObserver(this);
    mMachine->GetPreferences()->ActiveProbeOrder.RemoveObserver(this);
    mMachine->GetPreferences()->InitProbeStyle.RemoveObserver(this);
    // The pairs belong to the tray and stay after the page is gone, so the first of each is linked
    // with nothing again.
    for (const NJob::NTray::ParamPair& pair : mTray->GetSideLinkPairs())
        if (pair.first != nullptr)
            pair.first->LinkWith(nullptr, false);
    mObserving = false;
}

void PageProduction::CreateRightEyeTab(UxArvexEyeTab& tab)
{
    CreateEyeTab(tab, true);
}

void PageProduction::CreateLeftEyeTab(UxArvexEyeTab& tab)
{
    CreateEyeTab(tab, false);
}

// Builds one eye's tab from shared widgets and from that eye's lens. The two sides differ in
// addresses, label, picture and the clamp icon, which the right tab alone receives.
void PageProduction::CreateEyeTab(UxArvexEyeTab& tab, bool right)
{
    NJob::NLens& lens = right ? mTray->RightLens : mTray->LeftLens;
    tab.__set_tabUid(right ? "1" : "2");
    tab.__set_tabIndex(right ? 1 : 2);
    tab.__set_tabLabel(Text(right ? "Right" : "Left"));
    tab.__set_tabVisible(Flag(true));
    tab.__set_tabEnabled(Flag(true));

    // A copy of the shared record: the keypad setting is added to this tab's copy and the widget's
    // own record stays as it was.
    UxDataString jobNumber = mJobNumberWidget->GetRecord();
    jobNumber.__set_keyPadEntry(mKeypadWidget->GetRecord().currentValue);
    tab.__set_jobNumberEntry(jobNumber);
    tab.__set_jobSourceList(mWidgets.Add<NUxList>(&mTray->Source, kPrefix)->GetRecord());
    tab.__set_abcSizes(mWidgets
                           .Add<NUxString>(&lens.ABCSize, right ? "amqp://page_production_right"
                                                                : "amqp://page_production_left")
                           ->GetRecord());

    // Download and clamp write to this same address and differ only in the word they send,
    // "Download_Job" or "Cycle_Clamp". The write arrives in mCommand and from there in
    // HandleCommand.
    const std::string commandAddress = mCommandWidget->GetRecord().currentValue.value_URI;
    // The buttons take over the job number's disable record, starting from false, so they follow
    // the field that UpdateObserver disables while the cycle runs.
    UxBool disable = jobNumber.disable;
    disable.__set_value(false);

    UxCommand download;
    download.__set_label(Text("Download"));
    download.__set_commandType(UxCommandType::SET_VALUE);
    download.__set_value_URI(commandAddress);
    download.__set_disable(disable);
    download.__set_valueData(Text("Download_Job"));
    tab.__set_downloadBtn(download);

    UxCommand clamp;
    // The label is the clamp status record and not a fixed text, so the button's wording follows
    // mClampStatus.
    clamp.__set_label(mClampStatusWidget->GetRecord().currentValue);
    clamp.__set_commandType(UxCommandType::SET_VALUE);
    clamp.__set_value_URI(commandAddress);
    clamp.__set_disable(disable);
    clamp.__set_bgColor(Text("bg-blue-focus"));
    clamp.__set_valueData(Text("Cycle_Clamp"));
    if (right)
        clamp.__set_iconNormal(Text("file://icons/clamp.svg"));
    tab.__set_clampBtn(clamp);

    tab.__set_linkEyes(mLinkEyesWidget->GetRecord());
    // Null when the machine gave no graphics; the tab then simply has no image.
    N2DGraphics* graphics = right ? mRightGraphics.get() : mLeftGraphics.get();
    if (graphics != nullptr) {
        // The view draws from the start: its picture is read and watched
        // while it cannot publish a new one.
        const auto hold = graphics->HoldPicture();
        tab.__set_image(AddImage(&graphics->GetEncodedImage(), right ? "amqp://page_production_right_eye"
                                                                     : "amqp://page_production_left_eye")
                            ->GetRecord());
    }
    CreateDataEntryTabs(tab, right);
}

// Builds the pause tab, which differs from the eye tabs in that its picture is a stream address
// and not encoded image data. Its uid is "pause", while the main tab parameter selects it with
// "4".
void PageProduction::CreatePauseTab(UxArvexPauseTab& tab)
{
    tab.__set_tabUid("pause");
    tab.__set_tabIndex(4);
    tab.__set_tabLabel(Text("Pause"));
    tab.__set_tabVisible(Flag(true));
    tab.__set_tabEnabled(Flag(true));
    UxImage image;
    // With no edge-profile view there is no binding to supply the address, so the same kind of
    // record is filled in by hand.
    if (mEdgeProfile)
        image = AddImage(&mEdgeProfile->GetEncodedImage(), "amqp://page_production_pause")->GetRecord();
    else
        image.image_data.__set_value_URI("amqp://page_production_pause_EncodedImageData_Value");
    // The HMI shows the edge profile's MJPEG stream from this machine.
    NGraphicsMachine* graphics = mMachine->GetGraphicsMachine();
    // The machine's own port is preferred; the view's default port serves only when there is no
    // graphics machine.
    const int port = graphics != nullptr ? graphics->GetPictureStreamPort() : NEdgeProfileGraphics::kPort;
    // Written after the binding's record was read, so it replaces the value in that record while
    // the bound address stays.
    image.image_data.__set_value("http://localhost:" + NBR2STR(port) + NEdgeProfileGraphics::kPath);
    tab.__set_image(image);
    // The group is given the address of the eye side, which lets it work on whichever eye is
    // current. The page keeps the group alive and puts a copy of its record into the tab.
    mPauseGroup = std::make_unique<PauseModifierGroup>(mTray, &mStatus->eyeSide);
    tab.__set_positionModifierGroup(*mPauseGroup);
}

void PageProduction::CreateCombinedTab(UxArvexCombinedViewTab& tab)
{
    tab.__set_tabUid("combined");
    tab.__set_tabIndex(3);
    tab.__set_tabLabel(Text("Combined View"));
    tab.__set_tabVisible(Flag(true));
    tab.__set_tabEnabled(Flag(true));
    if (mSplitView) {
        // Held for the same reason as in CreateEyeTab: the picture is read and its binding
        // attached with no new picture published in between.
        const auto hold = mSplitView->HoldPicture();
        tab.__set_combinedImage(
            AddImage(&mSplitView->GetEncodedImage(), "amqp://page_production_combined")->GetRecord());
    }
}

void PageProduction::CreateDataEntryTabs(UxArvexEyeTab& tab, bool right)
{
    NJob::NLens* lens = right ? &mTray->RightLens : &mTray->LeftLens;
    NJob::NEye* eye = right ? &mTray->Frame.RightEye : &mTray->Frame.LeftEye;
    const std::string base = right ? "amqp://page_production_right_eye" : "amqp://page_production_left_eye";
    const char* labels[] = {"Adjust", "Lens Blank", "Info", "Drill", "Load"};
    std::vector<UxDataTreeTab> tabs(5);
    // Uids count from 1 to match the choices of the sub-tab parameters: i = 3 is "Drill" with uid
    // "4". The order of the labels must therefore match the order of the builder calls below.
    for (int i = 0; i < 5; ++i) {
        UxDataTreeTab& t = tabs[static_cast<size_t>(i)];
        t.__set_tabUid(NBR2STR(i + 1));
        t.__set_tabIndex(static_cast<int16_t>(i + 1));
        t.__set_tabLabel(Text(labels[i]));
        t.__set_tabVisible(Flag(true));
        t.__set_tabEnabled(Flag(true));
    }
    CreateAdjustTab(tabs[0], lens, eye, base + "_adjust");
    CreateGeneratorInfoTab(tabs[1], lens, eye, base + "_generator");
    CreateLensInfoTab(tabs[2], lens, eye, mTray, base + "_lens");
    CreateDrillTab(tabs[3], lens, eye, base + "_drill");
    CreateLoadSelectionTab(tabs[4], lens, eye, base + "_load_selection");
    tab.__set_selectedTab((right ? mRightSubTabWidget : mLeftSubTabWidget)->GetRecord().currentValue);
    tab.__set_dataEntryTabs(tabs);
}

namespace {

struct Entry {
    // Not owned; the parameter belongs to the tray or the preferences and outlives the entry list.
    NParam* param;
    // Whether the field should follow the banker input setting, which applies to number fields
    // alone.
    bool banker;
};

} // namespace

// Turns a list of parameters into one column of widgets, in list order. The index serves as
// column, group index and uid at once, so it must differ between the groups of a tab.
static UxWidgetGroup MakeEntryGroup(NPage::NWidgetSet& widgets, int index, const std::string& label, bool enabled,
                                    const std::string& prefix, const std::vector<Entry>& entries,
                                    const UxBool& banker)
{
    UxWidgetGroup group;
    group.__set_col(static_cast<widgetGroupUseCol::type>(index));
    group.__set_groupIndex(static_cast<int16_t>(index));
    group.__set_groupUid(NBR2STR(index));
    group.__set_groupVisible(Flag(true));
    group.__set_groupLabel(Text(label));
    group.__set_groupEnabled(Flag(enabled));
    int16_t position = 1;
    for (const Entry& entry : entries) {
        UxWidget widget = widgets.Widget(entry.param, prefix);
        // An entry can be marked and still have no number widget; it is then left as it is.
        if (entry.banker && widget.doubleWidget)
            widget.doubleWidget->__set_bankerInput(banker);
        // Positions start at 1 and leave no gaps, so a group of seven entries gets 1 to 7.
        widget.__set_index(position++);
        group.widgets.push_back(widget);
    }
    return group;
}

// Two columns for the operator's adjustments. Edge style and groove size come from the eye, the
// rest from the lens, and UpdateObserver reacts to the edge style and material entered here.
void PageProduction::CreateAdjustTab(UxDataTreeTab& tab, NJob::NLens* lens, NJob::NEye* eye,
                                     const std::string& prefix)
{
    const UxBool banker = mBankerWidget->GetRecord().currentValue;
    tab.groups.push_back(MakeEntryGroup(mWidgets, 1, "Adjustments", true, prefix + "_group1",
                                        {{&lens->UserBoxSize, true},
                                         {&lens->UserCircSize, true},
                                         {&eye->EdgeStyle.Type, false},
                                         {&lens->Material, false},
                                         {&lens->AR, false},
                                         {&lens->Thick, false},
                                         {&lens->Polish, false}},
                                        banker));
    tab.groups.push_back(MakeEntryGroup(mWidgets, 2, "Adjustments", true, prefix + "_group2",
                                        {{&lens->BevelPosition.Type, false},
                                         {&lens->BevelPosition.Curve, true},
                                         {&lens->BevelPosition.Modifier, true},
                                         {&eye->Groove.Depth, true},
                                         {&eye->Groove.Width, true},
                                         {&lens->GrooveAngle.UseAux, false},
                                         {&lens->BackSBWidth, true}},
                                        banker));
}

void PageProduction::CreateGeneratorInfoTab(UxDataTreeTab& tab, NJob::NLens* lens, NJob::NEye* /*eye*/,
                                            const std::string& prefix)
{
    const UxBool banker = mBankerWidget->GetRecord().currentValue;
    // The two probe settings are machine preferences and not lens data, so both eyes' tabs show
    // and change the same ones.
    NPreferences* preferences = mMachine->GetPreferences();
    tab.groups.push_back(MakeEntryGroup(mWidgets, 1, "Generator", true, prefix + "_group1",
                                        {{&lens->BackCurve.BaseCurve, true},
                                         {&lens->BackCurve.CrossCurve, true},
                                         {&lens->Thickness, true},
                                         {&lens->Diameter, true},
                                         {&lens->BlankToBlockX, true},
                                         {&lens->BlankToBlockY, true}},
                                        banker));
    UxWidgetGroup second = MakeEntryGroup(mWidgets, 2, "Generator", true, prefix + "_group2",
                                          {{&lens->BackCurve.LayoutAxis, true},
                                           {&lens->BackCurve.Prism, true},
                                           {&lens->BackCurve.PrismAxis, true},
                                           {&lens->FrontCurve.BaseCurve, true},
                                           {&preferences->ActiveProbeOrder, false},
                                           {&preferences->InitProbeStyle, false}},
                                          banker);
    UxCommand clear;
    clear.__set_label(Text("Clear All"));
    clear.__set_commandType(UxCommandType::SET_VALUE);
    // The same command address as the buttons of the eye tab, so the press also ends up in
    // HandleCommand, with the word "CLEAR_GEN".
    clear.__set_value_URI(mCommandWidget->GetRecord().currentValue.value_URI);
    clear.__set_disable(Flag(false));
    clear.__set_valueData(Text("CLEAR_GEN"));
    UxWidget button;
    button.__set_actionWidget(clear);
    // Placed after the entries already in the group: with six entries the button gets index 7.
    button.__set_index(static_cast<int16_t>(second.widgets.size() + 1));
    second.widgets.push_back(button);
    tab.groups.push_back(second);
}

// Shows frame and job data in two disabled groups. Apart from the eye's curve, the values are
// common to the whole job, so both eyes' tabs show the same ones.
void PageProduction::CreateLensInfoTab(UxDataTreeTab& tab, NJob::NLens* /*lens*/, NJob::NEye* eye, NJob::NTray* tray,
                                       const std::string& prefix)
{
    const UxBool banker = mBankerWidget->GetRecord().currentValue;
    NJob::NFrame& frame = tray->Frame;
    tab.groups.push_back(MakeEntryGroup(mWidgets, 1, "Info", false, prefix + "_group1",
                                        {{&frame.Manufacturer, false},
                                         {&frame.Model, false},
                                         {&frame.EyeSize, false},
                                         {&frame.UPC, false},
                                         {&frame.DBL, false}},
                                        banker));
    tab.groups.push_back(MakeEntryGroup(mWidgets, 2, "Info", false, prefix + "_group2",
                                        {{&tray->Remarks, false}, {&tray->LastJobDuration, false}, {&eye->Curve, false}},
                                        banker));
}

void PageProduction::CreateDrillTab(UxDataTreeTab& tab, NJob::NLens* lens, NJob::NEye* eye, const std::string& prefix)
{
    const bool right = prefix.find("right") != std::string::npos;
    auto groups = std::make_unique<NDrillTabGroups>(prefix, &mMachine->GetUIPreferences()->DefaultDrillRef, eye, lens,
                                                    &mTray->Frame.DrillFeatureMgr, &mTray->JobDataReady);
    // The records are copied into the tab before ownership moves to the member, which keeps the
    // groups alive to serve their bindings.
    tab.__set_groups(groups->GetGroups());
    (right ? mRightDrill : mLeftDrill) = std::move(groups);
}

// Both eyes share one set of load groups. It is made on the first call, for the right eye, and so
// carries the right eye's address prefix; the left tab gets a copy of the same records.
void PageProduction::CreateLoadSelectionTab(UxDataTreeTab& tab, NJob::NLens* /*lens*/, NJob::NEye* /*eye*/,
                                            const std::string& prefix)
{
    if (!mLoaderGroups) {
        // All three databases are needed. If one is missing the tab stays without groups, and the
        // next call tests again.
        const NDBLoaderGroups::Databases databases = mMachine->GetDatabases();
        if (databases.frames == nullptr || databases.drills == nullptr || databases.framePreferences == nullptr)
            return;
        mLoaderGroups = std::make_unique<NDBLoaderGroups>(prefix, databases, mTray, mLink);
    }
    tab.__set_groups(*mLoaderGroups->GetGroups());
}

void PageProduction::LinkEyes()
{
    // Disabled at first; the tray's side link switches them on and off.
    for (const NJob::NTray::ParamPair& pair : mTray->GetSideLinkPairs())
        if (pair.first != nullptr && pair.second != nullptr)
            pair.first->LinkWith(pair.second, false);
}

// Finds the eye and lens of the current side. On false neither output is touched, so a caller must
// not use them; the callers start them at null and leave or take a default.
bool PageProduction::ActiveSide(NJob::NEye*& eye, NJob::NLens*& lens) const
{
    const int side = mStatus->eyeSide.GetValue();
    if (side == NEdgerCycleStatus::kRightEye) {
        eye = &mTray->Frame.RightEye;
        lens = &mTray->RightLens;
        return true;
    }
    if (side == NEdgerCycleStatus::kLeftEye) {
        eye = &mTray->Frame.LeftEye;
        lens = &mTray->LeftLens;
        return true;
    }
    return false;
}

// Needs both choices made: an edge style ID of 0 or a material ID of -1 fails. Style 4 with
// material 0 passes.
bool PageProduction::HasValidFrameAndMaterial(NJob::NEye* eye, NJob::NLens* lens)
{
    return eye->EdgeStyle.Type.GetId() != 0 && lens->Material.GetId() != -1;
}

// With no side chosen there is nothing to object to, so the answer is true.
bool PageProduction::ActiveJobValid() const
{
    NJob::NEye* eye = nullptr;
    NJob::NLens* lens = nullptr;
    return ActiveSide(eye, lens) ? HasValidFrameAndMaterial(eye, lens) : true;
}

bool PageProduction::IsReady() const
{
    return mStatus->GetCycleState() == "READY";
}

// Sends the request and returns to the first tabs. It does not wait for the job: the result shows
// up later as a change of the cycle state. Callers check for READY first.
void PageProduction::Download()
{
    const std::string number = mJobNumber.GetValue();
    std::cout << "PageProduction::UpdateObserver for JobNumber " << number << std::endl;
    if (mLink != nullptr)
        mLink->SendDownloadJobRequest(number);
    mRightSubTab.SetValue("1");
    mLeftSubTab.SetValue("1");
    // The page watches this parameter, so a change to "1" also makes the right eye the current
    // side.
    mMainTab.SetValue("1");
}

// Clears the generator values of the current side's lens and leaves the other lens alone. With no
// current side nothing happens.
void PageProduction::ClearGenerator()
{
    NJob::NEye* eye = nullptr;
    NJob::NLens* lens = nullptr;
    if (!ActiveSide(eye, lens))
        return;
    lens->BackCurve.Clear();
    lens->FrontCurve.Clear();
    // The two block offsets end at a plain 0, while diameter and thickness are also marked empty
    // below.
    for (NUIDoubleParam* param : {&lens->Diameter, &lens->Thickness, &lens->BlankToBlockX, &lens->BlankToBlockY})
        param->SetValue(0.0, false, nullptr, true, true);
    // Follows the writes above, so the fields end up marked as having no value and not merely as
    // zero.
    for (NParam* param : std::vector<NParam*>{&lens->Diameter, &lens->Thickness, &lens->BackCurve.BaseCurve,
                                              &lens->BackCurve.CrossCurve, &lens->FrontCurve.BaseCurve})
        param->SetEmpty(true);
}

// Runs one button word; an unknown word is logged and otherwise ignored. The state is tested here
// again for each action, whatever the buttons show.
void PageProduction::HandleCommand(const std::string& word)
{
    std::cout << "PageProduction::UpdateObserver Command " << word << std::endl;
    // A press that reaches the page while the cycle runs (the HMI greys the
    // buttons, but a write may already be on its way) does nothing.
    const bool running = mStatus->CycleRunning.GetValue();
    if (word == "Download_Job") {
        if (IsReady())
            Download();
    } else if (word == "Cycle_Clamp") {
        // Soft closed or open leads to a soft open, soft open leads to a soft close. If no flag is
        // set, or the clamp is missing, neither is sent.
        const NProductionMachine::ClampStatus clamp = mMachine->GetClampStatus();
        if (running || !IsReady()) {
            std::cout << "Clamp ignored while the cycle is " << mStatus->GetCycleState() << std::endl;
            // The press is not lost without a word: the operator is told why.
            if (mLink != nullptr)
                mLink->ReportPageError(kPageId, PageText("CLAMP_ONLY_WHEN_READY"));
        } else if ((clamp.isSoftClosed != nullptr && clamp.isSoftClosed->GetValue()) ||
                   (clamp.isOpen != nullptr && clamp.isOpen->GetValue())) {
            std::cout << "issue soft open " << std::endl;
            // Returns only when the clamp has finished, so the observer call that brought the
            // command lasts as long.
            mMachine->SoftOpenClamp();
        } else if (clamp.isSoftOpen != nullptr && clamp.isSoftOpen->GetValue()) {
            std::cout << "issue soft close " << std::endl;
            mMachine->SoftCloseClamp();
        }
    } else if (word == "CLEAR_GEN") {
        if (running || !IsReady())
            std::cout << "Clear ignored while the cycle is " << mStatus->GetCycleState() << std::endl;
        else
            ClearGenerator();
    }
}

// Works out CanBeStarted anew; go by the values written. True is written while the clamp is soft
// open, the machine is not ready or the job data is not ready. False is written when none of these
// holds and the job is valid. For an invalid job the earlier value stays.
void PageProduction::UpdateStart()
{
    const NProductionMachine::ClampStatus clamp = mMachine->GetClampStatus();
    const bool softOpen = clamp.isSoftOpen != nullptr && clamp.isSoftOpen->GetValue();
    if (softOpen || !IsReady() || !mTray->JobDataReady.GetValue())
        mStatus->CanBeStarted.SetValue(true, false, nullptr, true, true);
    else if (ActiveJobValid())
        mStatus->CanBeStarted.SetValue(false, false, nullptr, true, true);
}

// Fits the auxiliary spindle choice to the eye's edge style. A style other than groove hides the
// choice and switches it off, so a hidden setting cannot stay on from an earlier groove job.
void PageProduction::UpdateAuxGroove(NJob::NEye& eye, NJob::NLens& lens)
{
    NUIBoolParam& useAux = lens.GrooveAngle.UseAux;
    if (eye.EdgeStyle.Type.GetId() != kGroove) {
        useAux.SetVisible(false);
        useAux.SetValue(false, false, nullptr, true, true);
        return;
    }
    // The choice is offered only with exactly two tool assemblies installed; one or three hide it.
    useAux.SetVisible(mMachine->CountInstalledToolAssemblies() == 2);
    // On a real machine a simulated auxiliary spindle cannot cut, so the choice is disabled and
    // off. Otherwise a four-axis groove tool switches it on, and without one the present value is
    // kept.
    if (!mMachine->InSimulation() && mMachine->AuxSpindleSimulated()) {
        useAux.SetEnabled(false);
        useAux.SetValue(false, false, nullptr, true, true);
    } else if (mMachine->DefaultGrooveToolHasFourAxes()) {
        useAux.SetValue(true, false, nullptr, true, true);
    }
}

// Takes every notification of the page. The numbered steps are tested in turn for each call, and
// only step 5 is a chain in which the first match wins. Writing a watched parameter can call this
// method again before the outer call has finished, so the conditions below also serve to end such
// loops.
void PageProduction::UpdateObserver(NObservable* observable, void* data)
{
    // Choosing a nonzero entry in one preference sends the other to ID 0. The notification from
    // that change finds ID 0, fails the test and goes no further.
    NPreferences* preferences = mMachine->GetPreferences();
    // 1. The two probe styles are never both chosen.
    if (observable == &preferences->InitProbeStyle && preferences->InitProbeStyle.GetId() != 0)
        preferences->ActiveProbeOrder.GoToID(0, static_cast<NListParam::CHANGE_TYPE>(5));
    else if (observable == &preferences->ActiveProbeOrder && preferences->ActiveProbeOrder.GetId() != 0)
        preferences->InitProbeStyle.GoToID(0, static_cast<NListParam::CHANGE_TYPE>(5));

    // 2. Command words.
    if (observable == &mCommand && !mCommand.GetValue().empty()) {
        const std::string word = mCommand.GetValue();
        HandleCommand(word);
        // Cleared after the work so that the next press of the same button is a new value. The
        // empty test above keeps the clearing itself from running as a command.
        mCommand.SetValue("");
    }

    // 3. A scan: the scanned number becomes the job number (a repeat of the
    // same number downloads again).
    NStringParam* scanned = mMachine->GetScannedCode();
    // The download is not started here. A new number is written to mJobNumber, whose own
    // notification reaches step 4; an equal number is marked changed and announced by hand to take
    // the same way.
    if (scanned != nullptr && observable == scanned) {
        if (scanned->GetValue() != mJobNumber.GetValue()) {
            mJobNumber.SetValue(scanned->GetValue());
        } else {
            mJobNumber.SetChanged(true, nullptr);
            mJobNumber.NotifyObservers(this);
        }
    }

    // 4. A job number typed or scanned in READY downloads the job.
    if (observable == &mJobNumber && mJobNumber.IsVisible() && !mJobNumber.GetValue().empty() && IsReady())
        Download();

    // 5. The first that matches.
    const NProductionMachine::ClampStatus clamp = mMachine->GetClampStatus();
    // While the cycle runs the job number, the commands and the link switch are all disabled, and
    // all come back when it stops.
    if (observable == &mStatus->CycleRunning) {
        const bool running = mStatus->CycleRunning.GetValue();
        mJobNumber.SetEnabled(!running);
        mCommand.SetEnabled(!running);
        mTray->LinkSidesSwitch.SetEnabled(!running);
    } else if (observable == &mStatus->CycleState) {
        // The job number is cleared when the state leaves DOWNLOAD_JOB with no job data ready. For
        // example, DOWNLOAD_JOB followed by READY without data empties the field; the empty number
        // then fails the test of step 4, so no download follows.
        const std::string state = mStatus->GetCycleState();
        std::cout << "PageProduction::UpdateObserver CycleState " << state << std::endl;
        // The page names no job the download did not leave.
        if (mDownloadRan && state != "DOWNLOAD_JOB" && !mTray->JobDataReady.GetValue())
            mJobNumber.SetValue(std::string());
        // Updated after the test above, which needs to know the state before this one.
        mDownloadRan = state == "DOWNLOAD_JOB";
        if (state == "DOWNLOAD_JOB") {
            mStatus->CanBeStarted.SetValue(true, false, nullptr, true, true);
        } else if (state == "FINISH_PROCESS") {
            HandleUpdateAlarmState();
        } else if (state == "READY" && mTray->JobDataReady.GetValue()) {
            // Same grouping as the clamp button: soft closed or open counts here. Without either
            // flag the start state is left alone.
            const bool closed = (clamp.isSoftClosed != nullptr && clamp.isSoftClosed->GetValue()) ||
                                (clamp.isOpen != nullptr && clamp.isOpen->GetValue());
            if (closed && ActiveJobValid())
                mStatus->CanBeStarted.SetValue(false, false, nullptr, true, true);
            HandleUpdateAlarmState();
            // Brings the operator back to the tab of the eye in work, for instance from the pause
            // tab. With no side chosen the tab stays.
            const int side = mStatus->eyeSide.GetValue();
            if (side == NEdgerCycleStatus::kRightEye)
                mMainTab.SetValue("1");
            else if (side == NEdgerCycleStatus::kLeftEye)
                mMainTab.SetValue("2");
        } else if (state == "CYCLE_LOOP_DELAY") {
            // Both lenses lose their recut mark here, whichever side is current; the refresh below
            // then shows the current side's state.
            mTray->RightLens.Recut.SetValue(false, false, nullptr, true, true);
            mTray->LeftLens.Recut.SetValue(false, false, nullptr, true, true);
            HandleUpdateAlarmState();
        } else if (state == "PAUSE_PHASE" && mStatus->PauseModeActive.GetValue()) {
            mMainTab.SetValue("4");
        }
    } else if (observable == &mTray->LinkSidesSwitch) {
        // Switches the pairs prepared by LinkEyes on or off.
        if (mTray->LinkSidesSwitch.GetValue())
            mTray->LinkSides();
        else
            mTray->UnlinkSides();
    } else if (observable == &mMainTab && !mMainTab.GetValue().empty()) {
        // Only the two eye tabs choose a side. The combined view "3" and the pause tab "4" leave
        // the current side as it is.
        if (mMainTab.GetValue() == "1") {
            mStatus->eyeSide.SetValue(NEdgerCycleStatus::kRightEye);
            std::cout << "Switch To Right Eye " << std::endl;
            HandleUpdateAlarmState();
        } else if (mMainTab.GetValue() == "2") {
            mStatus->eyeSide.SetValue(NEdgerCycleStatus::kLeftEye);
            std::cout << "Switch To Left Eye " << std::endl;
            HandleUpdateAlarmState();
        }
    } else if (observable == &mStatus->eyeSide) {
        // The opposite direction of the branch above. The comparison with the present tab stops
        // the two from calling each other: tab "2" sets the left side, which finds tab "2" already
        // chosen and writes nothing.
        const int side = mStatus->eyeSide.GetValue();
        if (side == NEdgerCycleStatus::kRightEye && mMainTab.GetValue() != "1") {
            mMainTab.SetValue("1");
            std::cout << "Switch MainTab to Right" << std::endl;
        } else if (side == NEdgerCycleStatus::kLeftEye && mMainTab.GetValue() != "2") {
            mMainTab.SetValue("2");
            std::cout << "Switch MainTab to Left" << std::endl;
        }
    } else if (observable == &mHideRecut) {
        // Only an operator's change to true takes the lens out of recut. HandleUpdateAlarmState
        // announces its own refresh with the DONT_SELF_NOTIFY mark, which is recognised here;
        // without that test, merely showing a lens that is not in recut would clear its data. Both
        // sides are narrowed to 32 bits so that the pointer's width does not matter.
        if (mHideRecut.GetValue() &&
            static_cast<int32_t>(reinterpret_cast<intptr_t>(data)) != static_cast<int32_t>(DONT_SELF_NOTIFY))
            HandleTakeCurrentLensOutOfRecut();
    } else if ((clamp.isSoftClosed != nullptr && observable == clamp.isSoftClosed) ||
               (clamp.isSoftOpen != nullptr && observable == clamp.isSoftOpen) ||
               (clamp.isOpen != nullptr && observable == clamp.isOpen) ||
               observable == &mTray->Frame.RightEye.EdgeStyle.Type ||
               observable == &mTray->Frame.LeftEye.EdgeStyle.Type || observable == &mTray->RightLens.Material ||
               observable == &mTray->LeftLens.Material) {
        // The label names what the next press would do, not the present state. If no flag is set
        // the last label stays.
        if (clamp.isSoftOpen != nullptr && clamp.isSoftOpen->GetValue())
            mClampStatus.SetValue("Close Clamp");
        else if ((clamp.isSoftClosed != nullptr && clamp.isSoftClosed->GetValue()) ||
                 (clamp.isOpen != nullptr && clamp.isOpen->GetValue()))
            mClampStatus.SetValue("Open Clamp");
        // Edge style and material changes come here as well as clamp changes, since ActiveJobValid
        // depends on them.
        UpdateStart();
    }

    // 6. The auxiliary groove spindle follows each eye's edge style.
    if (observable == &mTray->Frame.RightEye.EdgeStyle.Type)
        UpdateAuxGroove(mTray->Frame.RightEye, mTray->RightLens);
    else if (observable == &mTray->Frame.LeftEye.EdgeStyle.Type)
        UpdateAuxGroove(mTray->Frame.LeftEye, mTray->LeftLens);
}

// Shows the current side's recut state in the size fields' format and in HideRecut, which holds
// the opposite: a lens in recut gives format 1 and HideRecut false. Call it after changing the
// side or a recut mark.
void PageProduction::HandleUpdateAlarmState()
{
    NJob::NEye* eye = nullptr;
    NJob::NLens* lens = nullptr;
    if (!ActiveSide(eye, lens))
        return;
    // A lens with an edge chem clip keeps its recut state in a separate flag, so the eye decides
    // which of the two is read.
    const bool recut = eye->Drill.EdgeChemClip.GetValue() ? lens->ChemClipRecut.GetValue() : lens->Recut.GetValue();
    std::cout << "PageProduction::HandleUpdateAlarmState (Recut = " << (recut ? 1 : 0) << ")" << std::endl;
    lens->UserBoxSize.SetFormatOptions(recut ? 1 : 0);
    lens->UserCircSize.SetFormatOptions(recut ? 1 : 0);
    // Set quietly and then announced by hand, because the notification must carry the mark that
    // tells UpdateObserver this is a refresh and not an operator's choice.
    mHideRecut.SetValue(!recut, false, this, false, false);
    mHideRecut.SetChanged(true, this);
    mHideRecut.NotifyObservers(reinterpret_cast<void*>(static_cast<intptr_t>(DONT_SELF_NOTIFY)));
}

// Reached when the operator sets HideRecut to true. It acts on the current side alone and does
// nothing when there is none.
void PageProduction::HandleTakeCurrentLensOutOfRecut()
{
    std::cout << "HandleTakeCurrentLensOutOfRecut" << std::endl;
    NJob::NEye* eye = nullptr;
    NJob::NLens* lens = nullptr;
    if (!ActiveSide(eye, lens))
        return;
    // Only the chem clip's own flag is cleared; the probed curves and the lens's Recut flag are
    // kept.
    if (eye->Drill.EdgeChemClip.GetValue()) {
        lens->ChemClipRecut.SetValue(false, false, nullptr, true, true);
        return;
    }
    // The sector curves probed for this lens are dropped with its recut state, while the initial
    // curves stay. StatusSurfaces then has no sector curves to give to the edge-profile view.
    mStatus->upperSectorCurve.reset();
    mStatus->lowerSectorCurve.reset();
    lens->Recut.SetValue(false, false, nullptr, true, true);
    // Out of recut, the material and the edge style may be chosen again.
    lens->Material.SetEnabled(true);
    // Enabling is part of NUIParam, so the cast asks for it at run time; a type that is not one is
    // skipped.
    if (auto* type = dynamic_cast<NUIParam*>(&eye->EdgeStyle.Type))
        type->SetEnabled(true);
}
