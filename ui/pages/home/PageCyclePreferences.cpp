/*
 * Builds the preferences screen from the machine's parameter tree and carries out the commands its
 * buttons send. CreatePage makes a list item per top-level group, with tabs and bound widgets;
 * button widgets write to the page's Command parameter, whose changes arrive in UpdateObserver.
 * Connecting and disconnecting the host run there on the calling thread under mConnectMutex. Rule
 * edits go to a worker thread because they wait for the operator's answers, one command at a time,
 * and the destructor waits for that worker.
 */
#include "ui/pages/home/PageCyclePreferences.h"

#include "cycle/engine/NCycleMessage.h"
#include "cycle/engine/NEdgerCycleStatus.h"
#include "cycle/states/host/CONNECT_TO_HOST.h"
#include "dcs/convert/NDcsInterpreter.h"
#include "dcs/convert/NDcsOptions.h"
#include "machine/core/NMachine.h"
#include "machine/part/NCycleExceptions.h"
#include "machine/prefs/NPreferences.h"
#include "nutils/param/NParamGroup.h"
#include "nutils/param/NUIParam.h"
#include "nutils/thread/NLog.h"
#include "ui/binding/widgets/NUxAngle.h"
#include "ui/binding/widgets/NUxBool.h"
#include "ui/binding/widgets/NUxComboEntryList.h"
#include "ui/binding/widgets/NUxCommand.h"
#include "ui/binding/widgets/NUxDouble.h"
#include "ui/binding/widgets/NUxInteger.h"
#include "ui/binding/widgets/NUxList.h"
#include "ui/binding/widgets/NUxString.h"
#include "ui/pages/common/PageCommon.h"
#include "ui/pages/common/PageFields.h"
#include "nutils/thread/NThreadStart.h"

#include <iostream>
#include <stdexcept>

using namespace NUtils;

namespace {

using NPageFields::Flag;
using NPageFields::Text;

// Sets the address alone and leaves the value at its default, so the page prescribes no selection
// itself.
UxString Addressed(const std::string& address)
{
    UxString text;
    text.__set_value_URI(address);
    return text;
}

UxWidgetGroup PreferencesGroup(int index, const std::string& label, const std::string& uid,
                               widgetGroupUseCol::type column)
{
    UxWidgetGroup group;
    group.__set_groupIndex(static_cast<int16_t>(index));
    group.__set_groupLabel(Text(label));
    group.__set_groupUid(uid);
    group.__set_groupVisible(Flag(true));
    group.__set_groupEnabled(Flag(true));
    group.__set_col(column);
    return group;
}

// The returned reference points into item.tabs and may dangle once another tab is added, so a tab
// is filled before the next one is requested.
UxDataTreeTab& AddPreferencesTab(UxDataTreeListItem& item, const std::string& uid, const std::string& label)
{
    item.tabs.emplace_back();
    UxDataTreeTab& tab = item.tabs.back();
    // The size already counts the new tab, so the first tab gets index 1.
    tab.__set_tabIndex(static_cast<int16_t>(item.tabs.size()));
    tab.__set_tabUid(uid);
    tab.__set_tabLabel(Text(label));
    tab.__set_tabVisible(Flag(true));
    tab.__set_tabEnabled(Flag(true));
    return tab;
}

using NPageFields::Append;

} // namespace

PageCyclePreferences::PageCyclePreferences(NMachine* machine, NEdgerCycleStatus* status, NCycleMessage* message,
                                           NHmiCycleLink* link)
    : UxPage(), NWLanguage(PageCyclePreferences_Language().GetClassID()), NObserver(), machine(machine),
      status(status), message(message), link(link)
{
    CreatePage();
}

PageCyclePreferences::~PageCyclePreferences()
{
    // The order matters. Leaving Command first keeps new words from coming in, then the worker,
    // which uses this page, is waited for. The widgets go before the command binding because
    // button widgets hold a pointer to it.
    Command.RemoveObserver(this);
    WaitForRuleCommand();
    mWidgets.Clear();
    mCommandBinding.reset();
}

std::string PageCyclePreferences::DisplayName(const NParamGroup& group)
{
    // The result also goes into uids and addresses, so for a group called "root" a changed
    // description changes those as well.
    return group.GetName() == "root" ? group.GetDescription() : group.GetName();
}

void PageCyclePreferences::CreatePage()
{
    __set_id(kPageId);
    __set_pageDataTree(UxPageDataTree());
    // The binding has to exist before the groups are added, since MakeWidget passes it to button
    // widgets. The test keeps a repeated call from binding and observing Command twice.
    if (!mCommandBinding) {
        mCommandBinding = NPage::MakeCommandParam(Command, kPrefix, this);
        std::cout << "Add CyclePref Command Observer" << std::endl;
    }
    pageDataTree->__set_selectedItemUid(Addressed(std::string(kPrefix) + "_selectedItemUid"));

    // Without a machine the page keeps an empty tree, with its command parameter already bound.
    if (machine == nullptr)
        return;
    // The root gets no list item of its own; its direct subgroups do, and parameters held by the
    // root itself are not shown.
    NParamGroup* root = machine->GetPreferencesRoot();
    for (unsigned i = 0; i < root->GetNumberOfGroup(); ++i)
        AddListItemAndTabForGroup(&root->GetGroup(i));
}

UxWidget PageCyclePreferences::MakeWidget(NParam* param, const std::string& prefix)
{
    // The type code says which kind the parameter is; the cast checks it, so
    // a parameter whose code does not match its class gives an empty widget.
    UxWidget widget;
    switch (param->GetType()) {
    case NParam::BOOL_PARAM:
    case NParam::UI_BOOL_PARAM:
        if (auto* p = dynamic_cast<NBoolParam*>(param))
            widget.__set_boolWidget(mWidgets.Add<NUxBool>(p, prefix)->GetRecord());
        break;
    case NParam::INT_PARAM:
    case NParam::UI_INT_PARAM:
        if (auto* p = dynamic_cast<NIntParam*>(param))
            widget.__set_intWidget(mWidgets.Add<NUxInteger>(p, prefix)->GetRecord());
        break;
    case NParam::DOUBLE_PARAM:
    case NParam::UI_DOUBLE_PARAM:
        if (auto* p = dynamic_cast<NDoubleParam*>(param))
            widget.__set_doubleWidget(mWidgets.Add<NUxDouble>(p, prefix)->GetRecord());
        break;
    case NParam::STRING_PARAM:
    case NParam::UI_STRING_PARAM:
        if (auto* p = dynamic_cast<NStringParam*>(param))
            widget.__set_stringWidget(mWidgets.Add<NUxString>(p, prefix)->GetRecord());
        break;
    case NParam::LIST_PARAM:
    case NParam::UI_LIST_PARAM:
        if (auto* p = dynamic_cast<NListParam*>(param))
            widget.__set_selectionWidget(mWidgets.Add<NUxList>(p, prefix)->GetRecord());
        break;
    // Angles are drawn by the double widget but bound through their own class.
    case NParam::ANGLE_PARAM:
    case NParam::UI_ANGLE_PARAM:
        if (auto* p = dynamic_cast<NAngleParam*>(param))
            widget.__set_doubleWidget(mWidgets.Add<NUxAngle>(p, prefix)->GetRecord());
        break;
    case NParam::UI_BUTTON_PARAM:
        // The binding used as the target was made earlier in CreatePage, so it is not null here.
        if (auto* p = dynamic_cast<NUIButtonParam*>(param)) {
            std::cout << "Convert \033[033m" << p->GetName() << "\033[0m To Button Command" << std::endl;
            // A press writes the button's action word to the page's command address.
            auto* target = static_cast<UxDataString*>(mCommandBinding.get());
            widget.__set_actionWidget(mWidgets.Add<NUxCommand>(p, prefix, target)->GetRecord());
        }
        break;
    // Unlisted kinds give an empty widget, which the caller still appends and which still takes up
    // an index.
    default:
        break;
    }
    return widget;
}

// Adds one list item: the group's own parameters go into a first tab named after the group, then
// each direct subgroup gets a tab. Groups nested deeper are not visited.
void PageCyclePreferences::AddListItemAndTabForGroup(NParamGroup* group)
{
    if (group == nullptr)
        return;
    UxPageDataTree& tree = *pageDataTree;
    const std::string display = DisplayName(*group);

    tree.listItems.emplace_back();
    // The reference stays valid because nothing below adds another item to the tree.
    UxDataTreeListItem& item = tree.listItems.back();
    // Counted after the item was added, so positions start at 1.
    const int position = static_cast<int>(tree.listItems.size());
    // For a group shown as "Cycle" the address is the page prefix followed by
    // "_Cycle_selectedtabUid".
    item.__set_selectedTabUid(Addressed(std::string(kPrefix) + "_" + display + "_selectedtabUid"));
    item.__set_itemUid(NBR2STR(position));
    item.__set_itemIndex(static_cast<int16_t>(position));
    item.__set_itemLabel(Text(display));
    item.__set_itemVisible(Flag(true));
    item.__set_itemEnabled(Flag(true));

    const unsigned count = group->GetNumberOfParam();
    if (count > 0) {
        UxDataTreeTab& tab = AddPreferencesTab(item, display, display);
        UxWidgetGroup first = PreferencesGroup(0, display, display, widgetGroupUseCol::FIRST_COL);
        UxWidgetGroup second = PreferencesGroup(1, display, display, widgetGroupUseCol::SECOND_COL);
        // Item, tab and widget group share one name here, so it appears three times: "Cycle" gives
        // the page prefix followed by "_Cycle_Cycle_Cycle_".
        const std::string prefix = std::string(kPrefix) + "_" + display + "_" + display + "_" + display + "_";
        for (unsigned i = 0; i < count; ++i) {
            NParam* param = group->GetParam(i);
            if (param == nullptr)
                continue;
            // The column follows from the parameter's position i, and null entries count towards
            // it. The index follows from the widgets already in the column, so a null entry leaves
            // no gap: if parameter 0 is null, parameter 1 gets index 1.
            UxWidgetGroup& target = i < kFirstColumnParams ? first : second;
            const int index = static_cast<int>(target.widgets.size()) + 1;
            Append(target, MakeWidget(param, prefix), index);
        }
        tab.groups.push_back(std::move(first));
        // With exactly kFirstColumnParams parameters the second column would be empty, so it is
        // left out.
        if (count > kFirstColumnParams)
            tab.groups.push_back(std::move(second));

        // The machine preferences also choose the phases that run the vacuum.
        if (display == "Cycle" && machine != nullptr && machine->GetPreferences() != nullptr) {
            // Index 2 follows the two columns' 0 and 1. This block sits inside the count test, so
            // a "Cycle" group without parameters of its own gets no vacuum entry.
            UxWidgetGroup vacuum = PreferencesGroup(2, "Vacuum", display, widgetGroupUseCol::FIRST_COL);
            auto* combo = mWidgets.Add<NUxComboEntryList>(&machine->GetPreferences()->VacuumPhases,
                                                          std::string(kPrefix) + "_Vacuum");
            // This is a copy of the binding's record, so the label has to be set before the copy
            // goes into the widget.
            UxComboEntryList record = combo->GetRecord();
            record.__set_label(Text("State: "));
            UxWidget widget;
            widget.__set_comboEntryWidget(record);
            Append(vacuum, std::move(widget), 1);
            tab.groups.push_back(std::move(vacuum));
        }
    }

    for (unsigned j = 0; j < group->GetNumberOfGroup(); ++j) {
        NParamGroup& sub = group->GetGroup(j);
        const std::string name = sub.GetName();
        UxDataTreeTab& tab = AddPreferencesTab(item, name, name);
        // Group indexes start at 1 here: the first subgroup, j = 0, gets 1.
        UxWidgetGroup widgets = PreferencesGroup(static_cast<int>(j) + 1, name, name, widgetGroupUseCol::FIRST_COL);
        // The last part is the parent's own name, not its display name. Group "Cycle" with
        // subgroup "Door" gives "_Cycle_Door_Cycle_" after the page prefix; for a parent called
        // "root" the first part is its description and the last is "root".
        const std::string prefix = std::string(kPrefix) + "_" + display + "_" + name + "_" + group->GetName() + "_";
        const unsigned subCount = sub.GetNumberOfParam();
        for (unsigned k = 0; k < subCount; ++k) {
            NParam* param = sub.GetParam(k);
            if (param == nullptr)
                continue;
            // Indexes here are the zero-based parameter positions, unlike in the columns above:
            // with a null entry at k = 1 the widgets get 0 and 2.
            Append(widgets, MakeWidget(param, prefix), static_cast<int>(k));
        }
        // A subgroup without parameters keeps its tab, but the tab holds no widget group.
        if (subCount > 0)
            tab.groups.push_back(std::move(widgets));
    }
}

void PageCyclePreferences::UpdateObserver(NObservable* observable, void*)
{
    if (observable != static_cast<NObservable*>(&Command))
        return;
    const std::string word = Command.GetValue();
    // This also ends the notification that clearing Command further down can cause.
    if (word.empty())
        return;
    std::cout << "PageCyclePreferences::UpdateObserver" << std::endl;
    std::cout << "Command value to process " << word << std::endl;
    // The word was copied above, so the parameter can be cleared before the work starts. It is
    // cleared even when there is no status to act on.
    Command.SetValue("");
    if (status == nullptr)
        return;

    if (word == "CONNECT_TO_HOST") {
        // ConnectToHost passes its errors on, so it needs the guard; DisconnectFromHost swallows
        // its own and is called directly.
        NPage::RunHandler(link, kPageId, [this] { ConnectToHost(); });
        return;
    }
    if (word == "DISCONNECT_FROM_HOST") {
        DisconnectFromHost();
        return;
    }
    // Any other word ends up here, unknown ones included; HandleCommand returns for those without
    // doing anything.
    StartRuleCommand(word);
}

void PageCyclePreferences::ShowConnected(bool connected)
{
    NDcsOptions* options = machine != nullptr ? machine->GetDcsOptions() : nullptr;
    if (options == nullptr)
        return;
    // The two buttons are kept opposite, so one of them is enabled at a time: when connected is
    // true, Connect is disabled and Disconnect enabled.
    options->Connect.SetEnabled(!connected);
    options->Disconnect.SetEnabled(connected);
    options->ConnectedToHost.SetValue(connected);
}

void PageCyclePreferences::ConnectToHost()
{
    std::cout << "Connect to host " << std::endl;
    // Held until the connect has ended, so a disconnect pressed meanwhile waits and the connection
    // and its buttons change together.
    std::lock_guard<std::mutex> lock(mConnectMutex);
    if (machine == nullptr)
        return;
    try {
        NEdgerCycleStates::CONNECT_TO_HOST state(status, machine, nullptr);
        // The state gets the address of this local, so it has to live until ExecuteState has
        // returned.
        NLogSource source = status->GetLogSource();
        state.SetLogSourcePointer(&source);
        state.SetMessagePointer(message);
        state.ExecuteState();
        // Success is judged by the connection the status now holds: a state that returns without
        // having set one is shown as not connected.
        ShowConnected(status->GetHostConnection() != nullptr);
    } catch (...) {
        // A link left behind by a failed connect is not trusted: it is
        // dropped, and the page shows the host as not connected.
        status->SetHostConnection(nullptr);
        ShowConnected(false);
        if (link != nullptr)
            link->SetCurrentPage(kPageId);
        // Passed on after the clean-up, so RunHandler reports the error when the buttons and the
        // current page are already set back.
        throw;
    }
    if (link != nullptr)
        link->SetCurrentPage(kPageId);
}

void PageCyclePreferences::DisconnectFromHost()
{
    std::cout << "Reset ConnectionToHost " << std::endl;
    // The same lock as in ConnectToHost, so the link is not dropped in the middle of a connect.
    std::lock_guard<std::mutex> lock(mConnectMutex);
    try {
        status->SetHostConnection(nullptr);
        ShowConnected(false);
    } catch (...) {
        // Letting go of the link never fails towards the operator.
    }
}

void PageCyclePreferences::StartRuleCommand(const std::string& word)
{
    // Guards the thread object and makes the test and the setting of mRuleRunning one step for
    // callers on different threads.
    std::lock_guard<std::mutex> lock(mRuleMutex);
    if (mRuleRunning.load()) {
        // One dialog at a time: the operator answers the one shown first.
        std::cout << "PageCyclePreferences: " << word << " refused, a rule command waits for the operator"
                  << std::endl;
        return;
    }
    // The previous worker has cleared the flag and is about to end, so this wait is short. It is
    // needed because assigning to a joinable std::thread terminates the process.
    if (mRuleWorker.joinable())
        mRuleWorker.join();
    // Set before the thread starts; set afterwards, it could overwrite the false of a worker that
    // had already finished and block later commands.
    mRuleRunning = true;
    // The thread takes its own copy of the word, since the caller's string may be gone by then.
    // The inner handler can refer to that copy because RunHandler returns before the thread ends.
    mRuleWorker = NUtils::StartThread([this, word] {
        NPage::RunHandler(link, kPageId, [this, &word] {
            // A stop or exit of the cycle is an expected end and is just logged here; other errors
            // go on to RunHandler and reach the operator.
            try {
                HandleCommand(word);
            } catch (const NCycleStopException&) {
                std::cout << "PageCyclePreferences: " << word << " stopped, no rule changed" << std::endl;
            } catch (const NCycleExitException&) {
                std::cout << "PageCyclePreferences: " << word << " ended by the cycle's exit, no rule changed"
                          << std::endl;
            }
        });
        // RunHandler lets no handler error out, so the flag is cleared after a failure too. It is
        // atomic and cleared without mRuleMutex: WaitForRuleCommand holds that mutex while it
        // joins, and locking it here would deadlock.
        mRuleRunning = false;
    });
}

void PageCyclePreferences::WaitForRuleCommand()
{
    // Holding the lock during the join keeps another command from starting meanwhile. The wait
    // lasts as long as the worker's dialog stays unanswered.
    std::lock_guard<std::mutex> lock(mRuleMutex);
    if (mRuleWorker.joinable())
        mRuleWorker.join();
}

std::string PageCyclePreferences::Ask(NCycleMessage& dialog, const std::string& prompt, std::size_t maxLength)
{
    // One dialog object serves several questions, so prompt and entry are set anew each time;
    // otherwise the second question would open with the first answer.
    dialog.text.SetValue(prompt);
    dialog.type.SetValue(NCycleMessage::MSG_TYPE_INPUT);
    dialog.stringValueA.SetValue("");
    dialog.stringValueA.SetVisible(true);
    dialog.buttons.SetValue(NCycleMessage::MSG_BUTTONS_OK);
    // Without a link no question is shown and the answer is the empty text.
    if (link != nullptr)
        link->SendCycleMessage(dialog);
    std::string answer = dialog.stringValueA.GetValue();
    // An entry of exactly maxLength bytes passes, one more throws. HandleCommand asks its
    // questions before it touches a list, so the rules are still unchanged at this point.
    if (answer.size() > maxLength)
        throw std::length_error("the entry is longer than " + std::to_string(maxLength) +
                                " characters: no rule changed");
    return answer;
}

void PageCyclePreferences::HandleCommand(const std::string& word)
{
    if (machine == nullptr)
        return;
    NDcsInterpreter* interpreter = machine->GetInterpreter();
    NCycleMessage dialog;
    // The words that add a rule ask the operator first and then run on to the page change at the
    // end. The words that remove one show no dialog and return early.
    if (word == "Suppress_Add") {
        const std::string label = Ask(dialog, "Enter DCS label to Suppress", kMaxLabelLength);
        std::cout << "Supressing DCS label " << label << std::endl;
        interpreter->GetSupressionList()->GetDcsSuppressValue(label, true, false);
    } else if (word == "Equate_Add") {
        // Both labels are requested before the list is touched, so a stop during the second
        // question leaves no half-made rule.
        const std::string source = Ask(dialog, "Enter DCS label to Equate (Source)", kMaxLabelLength);
        const std::string destination = Ask(dialog, "Enter DCS label to Equate (Destination)", kMaxLabelLength);
        interpreter->GetEquateList()->GetDcsEquateValue(source, destination, true, false);
    } else if (word == "Override_Add") {
        const std::string label = Ask(dialog, "Enter DCS label to Override", kMaxLabelLength);
        // The value has its own length limit, separate from the label's.
        const std::string value =
            Ask(dialog, "Enter the value that is used to override the DCS label", kMaxValueLength);
        interpreter->GetOverrideList()->GetDcsOverrideValue(label, value, true, false);
    } else if (word == "Suppress_Remove") {
        NDcsSuppressLabelList* list = interpreter->GetSupressionList();
        // The unchecked cast relies on this list holding nothing but NDcsSuppressLabel items; the
        // two other remove branches rely on the same for their own item class.
        list->RemoveDcsSuppressValue(static_cast<NDcsSuppressLabel*>(list->GetList()->GetItem()));
        return;
    } else if (word == "Equate_Remove") {
        NDcsEquateValueList* list = interpreter->GetEquateList();
        list->RemoveDcsEquateValue(static_cast<NDcsEquateValue*>(list->GetList()->GetItem()));
        return;
    } else if (word == "Override_Remove") {
        NDcsOverrideValueList* list = interpreter->GetOverrideList();
        list->RemoveDcsOverrideValue(static_cast<NDcsOverrideValue*>(list->GetList()->GetItem()));
        return;
    } else {
        return;
    }
    // Reached after an add: the dialogs may have taken the operator to another screen, so this
    // page is made current again.
    if (link != nullptr)
        link->SetCurrentPage(kPageId);
}

UxString PageCyclePreferences::GetCommandValue() const
{
    return mCommandBinding->GetRecord().currentValue;
}
