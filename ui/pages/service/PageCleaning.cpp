/*
 * Builds a menu of six buttons and turns the word a pressed button writes into a cycle command or
 * a vacuum command. The word arrives in Command, whose change calls UpdateObserver; that passes it
 * to Execute and then empties Command for the next press. kWords feeds both the accepted values
 * and the buttons, so a new word goes there, into DefineText for its label and into Execute for
 * its effect.
 */
#include "ui/pages/service/PageCleaning.h"

#include "cycle/engine/NCycle.h"
#include "machine/core/NMachine.h"
#include "machine/io/vacuum/NVacuum.h"
#include "machine/part/NPartCommand.h"
#include "ui/pages/common/PageCommon.h"

#include <iterator>
#include <string>
#include <utility>
#include <vector>

using namespace NUtils;

namespace {

const char* const kWords[] = {"POLISH_WHEEL", "VACUUM_ON", "VACUUM_OFF", "MOVE_SIZE", "MOVE_BEVEL", "HOME"};

} // namespace

void PageCleaning_Language::DefineText()
{
    SetText("POLISH_WHEEL", "PolishWheel");
    SetText("VACUUM_ON", "Vacuum On");
    SetText("VACUUM_OFF", "Vacuum Off");
    SetText("MOVE_SIZE", "Move Y Size");
    SetText("MOVE_BEVEL", "Move X Bevel");
    SetText("HOME", "Move Home");
}

PageCleaning::PageCleaning(NMachine* machine, NCycle* cycle)
    : UxPage(), NWLanguage(PageCleaning_Language().GetClassID()), NObserver(), machine(machine), cycle(cycle)
{
    CreatePage();
}

PageCleaning::~PageCleaning()
{
    // Stop observing first, so that no command change reaches the page once its binding is gone.
    Command.RemoveObserver(this);
    mCommandBinding.reset();
}

UxString PageCleaning::GetCommandValue() const
{
    return mCommandBinding->GetRecord().currentValue;
}

void PageCleaning::CreatePage()
{
    __set_id(kPageId);
    __set_pageMenu(UxPageMenu());
    mCommandBinding = NPage::MakeCommandParam(Command, kPrefix, this);
    // The HMI may write the buttons' words and the cleared command only.
    std::vector<std::string> choices = {""};
    choices.insert(choices.end(), std::begin(kWords), std::end(kWords));
    Command.SetChoices(std::move(choices));
    std::vector<UxCommand> buttons;
    for (const char* word : kWords)
        buttons.push_back(
            NPage::CommandButton(GetTranslatedText(word).GetUTF8(), word, NPage::CommandAddress(kPrefix), kIcon));
    NPage::FillMenu(*pageMenu, buttons);
}

void PageCleaning::UpdateObserver(NObservable* observable, void*)
{
    if (observable != static_cast<NObservable*>(&Command))
        return;
    const std::string word = Command.GetValue();
    if (word.empty())
        return;
    Execute(word);
    // Clearing is itself a change of Command: a call it causes finds the empty word and returns
    // above, so this cannot loop.
    Command.SetValue("");
}

void PageCleaning::Execute(const std::string& word)
{
    if (word == "POLISH_WHEEL") {
        cycle->SendCommand(kCleanPolishWheel, false);
    } else if (word == "VACUUM_ON" || word == "VACUUM_OFF") {
        NVacuum* vacuum = machine->GetVacuum();
        NPartCommand* command = word == "VACUUM_ON" ? vacuum->mCommandTurnOn : vacuum->mCommandTurnOff;
        // Without such a command the press does nothing, and the word is still cleared afterwards.
        if (command != nullptr)
            command->Do(true);
    } else if (word == "MOVE_SIZE") {
        cycle->SendCommand(kCleanMoveSize, false);
    } else if (word == "MOVE_BEVEL") {
        cycle->SendCommand(kCleanMoveBevel, false);
    } else if (word == "HOME") {
        cycle->SendCommand(kCleanMoveHome, false);
    }
}
