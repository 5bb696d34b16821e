#include "ui/pages/system/PageExit.h"

#include "cycle/states/mode/NMachinePower.h"
#include "machine/users/NUserManagement.h"
#include "ui/binding/widgets/NUxCommand.h"
#include "ui/binding/widgets/NUxString.h"
#include "ui/pages/common/PageCommon.h"

#include <iostream>
#include <optional>

using namespace NUtils;

void PageExit_Language::DefineText()
{
    SetText("MESSAGE", "Shutdown, Restart, Exit Software or Back");
    SetText("SHUTDOWN", "Shutdown");
    SetText("RESTART", "Restart");
    SetText("EXIT", "Exit SW");
    SetText("BACK", "Back");
}

PageExit::PageExit(bool hostSimulated)
    : UxPage(), NWLanguage(PageExit_Language().GetClassID()), NObserver(), mHostSimulated(hostSimulated)
{
    mUserLevel = NUserManagement::GetInstance()->GetUserLevel();
    // The page is published with the exit button as the current level allows.
    FollowUserLevel(mUserLevel->GetValue());
    CreatePage();
    mUserLevel->AddObserver(this, OBSERVER_NORMAL);
}

PageExit::~PageExit()
{
    command.RemoveObserver(this);
    if (mUserLevel != nullptr)
        mUserLevel->RemoveObserver(this);
    exitWidget.reset();
    commandWidget.reset();
}

void PageExit::CreatePage()
{
    __set_id(kPageId);
    __set_pageMessage(UxPageMessage());
    UxPageMessage& message = *pageMessage;

    commandWidget = NPage::MakeCommandParam(command, kPrefix, this);
    // The HMI may write the buttons' words and the cleared command only.
    command.SetChoices({"", "SHUTDOWN", "RESTART", "EXIT"});
    const std::string address = NPage::CommandAddress(kPrefix);

    UxString text;
    text.__set_value(GetTranslatedText("MESSAGE").GetUTF8());
    message.__set_text(text);

    message.__set_buttonYes(UxCommand());
    message.__set_buttonNo(UxCommand());
    message.__set_buttonOk(UxCommand());
    message.__set_buttonCancel(UxCommand());

    for (auto [button, word] : {std::pair<UxCommand*, const char*>{&message.buttonYes, "SHUTDOWN"},
                                std::pair<UxCommand*, const char*>{&message.buttonNo, "RESTART"}}) {
        *button = NPage::CommandButton(GetTranslatedText(word).GetUTF8(), word, address);
        button->__set_eventId(word);
    }

    exitButton.Init(false, "ExitSW");
    exitButton.SetUILabel(GetTranslatedText("EXIT").GetUTF8());
    exitButton.SetActionValue("EXIT");
    // A press writes "EXIT" into the command parameter, as the other buttons do.
    exitWidget = std::make_unique<NUxCommand>(&exitButton, kPrefix, commandWidget.get());
    message.buttonOk = exitWidget->GetRecord();
    message.buttonOk.__set_value_URI(address);

    message.buttonCancel = NPage::PageChangeButton(GetTranslatedText("BACK").GetUTF8(), "back");
}

UxString PageExit::GetCommandValue() const
{
    return commandWidget->GetRecord().currentValue;
}

namespace {

std::optional<NMachinePower::Action> ActionOf(const std::string& word)
{
    if (word == "SHUTDOWN")
        return NMachinePower::Action::PowerOff;
    if (word == "RESTART")
        return NMachinePower::Action::Reboot;
    if (word == "EXIT")
        return NMachinePower::Action::EndApplication;
    return std::nullopt;
}

} // namespace

std::vector<NPage::CommandLine> PageExit::CommandsOf(const std::string& word) const
{
    const std::optional<NMachinePower::Action> action = ActionOf(word);
    if (!action)
        return {};
    return NMachinePower::Commands(*action, mHostSimulated);
}

int PageExit::RequiredUserLevel(const std::string& word)
{
    return word == "EXIT" ? NUserManagement::TECH : NUserManagement::BASE;
}

void PageExit::UpdateObserver(NObservable* observable, void*)
{
    if (observable == static_cast<NObservable*>(&command)) {
        const std::string word = command.GetValue();
        if (!word.empty())
            Execute(word);
        return;
    }
    if (mUserLevel != nullptr && observable == static_cast<NObservable*>(mUserLevel))
        FollowUserLevel(mUserLevel->GetValue());
}

void PageExit::Execute(const std::string& word)
{
    const std::optional<NMachinePower::Action> action = ActionOf(word);
    if (!action)
        return;
    const int level = mUserLevel != nullptr ? mUserLevel->GetValue() : NUserManagement::BASE;
    if (level < RequiredUserLevel(word)) {
        std::cout << "PageExit: " << word << " refused at user level " << level << std::endl;
        return;
    }
    // Saving and flushing take a while: the HMI's thread goes on at once.
    mLauncher.StartTask(word, [action = *action, simulated = mHostSimulated] { NMachinePower::Run(action, simulated); });
}

void PageExit::FollowUserLevel(int level)
{
    exitButton.SetEnabled(level > NUserManagement::BASE);
}
