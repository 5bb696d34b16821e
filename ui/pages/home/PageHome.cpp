#include "ui/pages/home/PageHome.h"

#include "cycle/engine/NEdgerCycle.h"
#include "machine/core/NMachine.h"
#include "machine/core/NMachineParts.h"
#include "machine/prefs/NEdgerLanguage.h"
#include "machine/prefs/NUIPreferences.h"
#include "machine/users/NUserManagement.h"
#include "ui/binding/widgets/NUxBool.h"
#include "ui/binding/widgets/NUxInteger.h"
#include "ui/binding/widgets/NUxList.h"
#include "ui/binding/widgets/NUxString.h"
#include "ui/binding/widgets/NUxUserManagement.h"
#include "ui/pages/common/PageCommon.h"
#include "ui/pages/common/PageFields.h"

#include <iostream>

using namespace NUtils;

namespace {

using NPageFields::kManualIcon;

using NPageFields::Flag;

} // namespace

void PageHome_Language::DefineText()
{
    SetText("", "");
}

PageHome::PageHome(NMachine* machine, NEdgerCycle* cycle)
    : UxPage(), NWLanguage(PageHome_Language().GetClassID()), NObserver(), machine(machine), cycle(cycle)
{
    DisableSetupBtn.Init(true, "DisableSetupBtn");
    ShowSetup.Init(false, "ShowSetup");
    CreatePage();
}

PageHome::~PageHome()
{
    Command.RemoveObserver(this);
    if (mUserLevel != nullptr)
        mUserLevel->RemoveObserver(this);
    mUserBinding.reset();
    mBirdViewTimeoutBinding.reset();
    mInactivityTimeoutBinding.reset();
    mInactivityStatusBinding.reset();
    mLanguageBinding.reset();
    mSetupDisableBinding.reset();
    mSetupVisibleBinding.reset();
    mResetDisableBinding.reset();
    mCommandBinding.reset();
}

void PageHome::CreatePage()
{
    mCommandBinding = NPage::MakeCommandParam(Command, kPrefix, this);
    // The HMI may write the buttons' words and the cleared command only.
    Command.SetChoices({"", "RESET_MACHINE", "SETUP_MACHINE"});
    mUserLevel = NUserManagement::GetInstance()->GetUserLevel();
    mUserLevel->AddObserver(this, OBSERVER_NORMAL);
    const std::string address = NPage::CommandAddress(kPrefix);

    __set_pageHome(UxPageHome());
    __set_id(kPageId);
    UxPageHome& home = *pageHome;

    home.button4.__set_newPageId("cyclepreferences");
    home.button2.__set_newPageId("diagnostic");

    auto shown = [](UxCommand button) {
        button.__set_visible(Flag(true));
        button.__set_disable(Flag(false));
        return button;
    };
    home.__set_button5(shown(NPage::PageChangeButton("CycleMessage", "cyclemessage", kManualIcon)));
    home.__set_button6(shown(NPage::PageChangeButton("ToolMaterialProcess", "toolmaterialprocess", kManualIcon)));

    UxCommand hidden = NPage::CommandButton("Should be Invisible", "RESET_MACHINE", address, kManualIcon);
    hidden.__set_eventId("RESET_MACHINE");
    hidden.__set_visible(Flag(false));
    hidden.__set_disable(UxBool());
    home.__set_button7(hidden);

    // The HMI greys the reset button while a cycle runs.
    UxCommand reset = NPage::CommandButton("Reset Machine", "RESET_MACHINE", address, kManualIcon);
    reset.__set_eventId("RESET_MACHINE");
    reset.__set_visible(Flag(true));
    if (cycle != nullptr) {
        mResetDisableBinding =
            std::make_unique<NUxBool>(&cycle->GetEdgerStatus()->CycleRunning, "amqp://pagehome_resetbtn");
        reset.__set_disable(mResetDisableBinding->GetRecord().currentValue);
    }
    home.__set_button8(reset);

    UxCommand setup = NPage::CommandButton("Setup Machine", "SETUP_MACHINE", address, kManualIcon);
    setup.__set_eventId("RESET_MACHINE");
    mSetupVisibleBinding = std::make_unique<NUxBool>(&ShowSetup, "amqp://pagehome_setup");
    setup.__set_visible(mSetupVisibleBinding->GetRecord().currentValue);
    mSetupDisableBinding = std::make_unique<NUxBool>(&DisableSetupBtn, "amqp://pagehome_resetbtn");
    setup.__set_disable(mSetupDisableBinding->GetRecord().currentValue);
    home.__set_button9(setup);

    UxString version;
    version.__set_value(kVersion);
    home.__set_version(version);
    // The version saved with the machine settings is the running one.
    if (machine != nullptr && machine->GetMachineParts() != nullptr)
        machine->GetMachineParts()->mSoftwareVersion.SetValue(kVersion);

    UxCommand power = NPage::PageChangeButton("", "exit", "file://icons/shutDown.svg");
    power.__set_visible(Flag(true));
    power.__set_disable(Flag(false));
    home.__set_buttonPower(power);

    if (machine != nullptr) {
        if (NEdgerLanguage* language = machine->GetLanguage()) {
            mLanguageBinding = std::make_unique<NUxList>(language->GetSelectionList(), "amqp://language_");
            home.__set_languageList(mLanguageBinding->GetRecord());
        }
        mInactivityStatusBinding = std::make_unique<NUxBool>(&machine->InactivityStatus, "amqp://pagehome_");
        home.__set_inactivityStatus(mInactivityStatusBinding->GetRecord().currentValue);
        mInactivityTimeoutBinding = std::make_unique<NUxInteger>(&machine->InactivityTimeout, "amqp://pagehome_");
        home.__set_inactivityTimeout(mInactivityTimeoutBinding->GetRecord().currentValue);
        if (NUIPreferences* preferences = machine->GetUIPreferences()) {
            mBirdViewTimeoutBinding =
                std::make_unique<NUxInteger>(&preferences->BirdViewTimeout, "amqp://pagehome_");
            home.__set_birdviewTimeout(mBirdViewTimeoutBinding->GetRecord().currentValue);
        }
    }
    home.__set_hideHeaderBar(Flag(false));
    mUserBinding = std::make_unique<NUxUserManagement>(NUserManagement::GetInstance(), "amqp://pagehome_usr");
    home.__set_userMgmt(mUserBinding->GetRecord());
}

UxString PageHome::GetCommandValue() const
{
    return mCommandBinding->GetRecord().currentValue;
}

UxUserManagement PageHome::GetUserValue() const
{
    return mUserBinding->GetRecord();
}

void PageHome::UpdateObserver(NObservable* observable, void*)
{
    if (observable == static_cast<NObservable*>(&Command)) {
        const std::string word = Command.GetValue();
        if (word == "RESET_MACHINE" || word == "SETUP_MACHINE")
            Execute(word);
        return;
    }
    if (mUserLevel != nullptr && observable == static_cast<NObservable*>(mUserLevel))
        FollowUserLevel(mUserLevel->GetValue());
}

void PageHome::Execute(const std::string& word)
{
    const bool reset = word == "RESET_MACHINE";
    std::cout << (reset ? "Issue reset command, todo :)" : "Issue setup command, todo :)") << std::endl;
    Command.SetValue("");
    if (cycle == nullptr || cycle->GetEdgerStatus()->GetCycleState() != "READY")
        return;
    if (reset) {
        cycle->GetEdgerStatus()->operatorResetRequest = true;
        cycle->SendCommand(kResetCommand, false);
        return;
    }
    const int level = mUserLevel != nullptr ? mUserLevel->GetValue() : NUserManagement::BASE;
    if (level < NUserManagement::TECH) {
        std::cout << "PageHome: machine set-up refused at user level " << level << std::endl;
        return;
    }
    cycle->SendCommand(kSetupCommand, false);
}

void PageHome::FollowUserLevel(int level)
{
    ShowSetup.SetValue(level > 0);
    DisableSetupBtn.SetValue(level < 1);
}
