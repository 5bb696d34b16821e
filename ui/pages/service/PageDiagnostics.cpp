/*
 * Lists the machine's parts that are marked for diagnostics, each with tabs for its settings,
 * statuses and commands, and a movement tab for the C, X and Z axes. CreatePage fills the tree
 * once, and the bindings in mWidgets link its values to the parts' parameters. Afterwards the page
 * only follows NPartCommandDiagHelper: when that reports a part, UpdateObserver finds its position
 * in mPositions and writes it to DiagListUID, which selects the item. Command buttons bypass the
 * page and write their word to the system command address.
 */
#include "ui/pages/service/PageDiagnostics.h"

#include "machine/axis/NAxisPart.h"
#include "machine/core/NMachine.h"
#include "machine/part/NPart.h"
#include "machine/part/NPartCommand.h"
#include "nutils/param/NUIParam.h"
#include "ui/binding/widgets/NUxBool.h"
#include "ui/binding/widgets/NUxString.h"
#include "ui/pages/common/PageCommon.h"
#include "ui/pages/common/PageFields.h"
#include "ui/pages/service/NPartCommandWord.h"

#include <iostream>

using namespace NUtils;

namespace {

using NPageFields::Flag;
using NPageFields::Text;

// The name serves as both id and label, so the two halves of a split tab share them and differ
// only in their column.
UxWidgetGroup DiagnosticsGroup(const std::string& name, widgetGroupUseCol::type column)
{
    UxWidgetGroup group;
    group.__set_groupUid(name);
    group.__set_groupLabel(Text(name));
    group.__set_groupVisible(Flag(true));
    group.__set_groupEnabled(Flag(true));
    group.__set_col(column);
    return group;
}

// The returned reference points into item.tabs, and adding another tab may move the tabs in
// memory. Finish filling one tab before asking for the next, as the blocks in CreateTabsForPart
// do.
UxDataTreeTab& AddDiagnosticsTab(UxDataTreeListItem& item, const std::string& nameText, const std::string& word,
                                 int index)
{
    item.tabs.emplace_back();
    UxDataTreeTab& tab = item.tabs.back();
    tab.__set_tabUid(nameText + "_" + word);
    tab.__set_tabLabel(Text(word));
    tab.__set_tabIndex(static_cast<int16_t>(index));
    tab.__set_tabVisible(Flag(true));
    tab.__set_tabEnabled(Flag(true));
    return tab;
}

using NPageFields::Append;

} // namespace

PageDiagnostics::PageDiagnostics(NMachine* machine, NEdgerCycle* cycle)
    : UxPage(), NWLanguage(PageDiagnostics_Language().GetClassID()), NObserver(), machine(machine), cycle(cycle)
{
    CreatePage();
}

PageDiagnostics::~PageDiagnostics()
{
    // Set only after the page has registered with the shared helper, which outlives it; a page
    // left registered there would be called after its destruction.
    if (mObserving)
        NPartCommandDiagHelper::GetInstance()->RemoveObserver(this);
    mSelectionBinding.reset();
    mWidgets.Clear();
}

void PageDiagnostics::CreatePage()
{
    __set_id(kPageId);
    __set_pageDataTree(UxPageDataTree());
    UxPageDataTree& tree = *pageDataTree;
    for (NPart* part : machine->GetParts()) {
        if (part == nullptr || !part->IsShownInDiagnostics())
            continue;
        tree.listItems.emplace_back();
        UxDataTreeListItem& item = tree.listItems.back();
        // Counts shown parts only, starting at 1: if the second of three parts is hidden, the
        // third gets position 2. The same number is the item's id, so it is also what
        // UpdateObserver must write to select it.
        const int position = static_cast<int>(tree.listItems.size());
        item.__set_selectedTabUid(UxString());
        item.__set_itemUid(NBR2STR(position));
        item.__set_itemIndex(static_cast<int16_t>(position));
        CreateTabsForPart(part, &item);
        mPositions.emplace(part->GetUID(), position); // a repeated UID keeps its first item
    }

    // The parameter is set up before the page registers, because a report from the helper writes
    // to it.
    DiagListUID.Init("", "DiagListUID");
    NPartCommandDiagHelper::GetInstance()->AddObserver(this, OBSERVER_NORMAL);
    mObserving = true;
    mSelectionBinding = std::make_unique<NUxString>(&DiagListUID, kSelectionPrefix);
    tree.__set_selectedItemUid(mSelectionBinding->GetRecord().currentValue);
}

// Matches by name, since the list of parts holds plain NPart pointers while the movement tab needs
// the axis interface. An axis the machine lacks is skipped, and any other part gives null.
NAxisPart* PageDiagnostics::AxisOf(NPart* part) const
{
    const std::string name = part->GetName().ToString();
    for (NAxisPart* axis : {machine->GetAxis_C(), machine->GetAxis_X(), machine->GetAxis_Z()})
        if (axis != nullptr && axis->GetName().ToString() == name)
            return axis;
    return nullptr;
}

void PageDiagnostics::CreateTabsForPart(NPart* part, UxDataTreeListItem* item)
{
    NAxisPart* axis = AxisOf(part);
    // Makes room for the movement tab at index 1. An axis has Movement 1, Commands 2, Settings 3
    // and Status 4; other parts have Commands 1, Settings 2 and Status 3. The indexes set these
    // numbers, not the order in which the tabs are added below.
    const int shift = axis != nullptr ? 1 : 0;
    const std::string nameText = part->GetName().ToString();

    item->__set_itemEnabled(Flag(true));
    item->__set_itemVisible(Flag(true));
    item->__set_itemLabel(Text(part->GetTranslatedName()));

    // Settings: one column, or two when there are many.
    {
        UxDataTreeTab& tab = AddDiagnosticsTab(*item, nameText, "Settings", 2 + shift);
        UxWidgetGroup first = DiagnosticsGroup("Settings", widgetGroupUseCol::FIRST_COL);
        UxWidgetGroup second = DiagnosticsGroup("Settings", widgetGroupUseCol::SECOND_COL);
        const auto& settings = part->GetListOfSettings();
        const std::size_t count = settings.size();
        const bool split = count > kOneColumnSettings;
        const std::string prefix = "amqp://page_diagnostic_setting_" + nameText + "_";
        for (std::size_t i = 0; i < count; ++i) {
            // When split, the first column takes the middle entry too: 21 settings give 11 and 10,
            // and 20 give 11 and 9. The widget index runs on across both columns.
            UxWidgetGroup& group = !split || i <= count / 2 ? first : second;
            Append(group, ConvertSettingToWidget(settings[i], prefix), static_cast<int>(i));
        }
        tab.groups.push_back(std::move(first));
        // Added only when split, so a short list leaves no empty second group.
        if (split)
            tab.groups.push_back(std::move(second));
    }
    // Statuses.
    {
        UxDataTreeTab& tab = AddDiagnosticsTab(*item, nameText, "Status", 3 + shift);
        UxWidgetGroup group = DiagnosticsGroup("Status", widgetGroupUseCol::FIRST_COL);
        const auto& statuses = part->GetListOfStatus();
        const std::string prefix = "amqp://page_diagnostic_status_" + nameText + "_";
        for (std::size_t i = 0; i < statuses.size(); ++i)
            Append(group, ConvertStatusToWidget(statuses[i], prefix), static_cast<int>(i));
        tab.groups.push_back(std::move(group));
    }
    // Commands: the first five in column 1, the rest in column 2.
    {
        UxDataTreeTab& tab = AddDiagnosticsTab(*item, nameText, "Commands", 1 + shift);
        UxWidgetGroup first = DiagnosticsGroup("Command", widgetGroupUseCol::FIRST_COL);
        UxWidgetGroup second = DiagnosticsGroup("Command", widgetGroupUseCol::SECOND_COL);
        const auto& commands = part->GetListOfCommands();
        const std::string prefix = nameText + "_";
        for (std::size_t k = 0; k < commands.size(); ++k) {
            if (k <= kLastFirstColumnCommand)
                Append(first, ConvertCommandToWidget(part, commands[k], prefix), static_cast<int>(k));
            else
                Append(second, ConvertCommandToWidget(part, commands[k], prefix),
                       static_cast<int>(kLastFirstColumnCommand + 1) - static_cast<int>(k));
        }
        tab.groups.push_back(std::move(first));
        if (commands.size() > kLastFirstColumnCommand)
            tab.groups.push_back(std::move(second));
    }
    if (axis == nullptr)
        return;
    // Movement of an axis: its positions and motions.
    UxDataTreeTab& tab = AddDiagnosticsTab(*item, nameText, "Movement", 1);
    UxWidgetGroup position = DiagnosticsGroup("Position", widgetGroupUseCol::FIRST_COL);
    UxWidgetGroup action = DiagnosticsGroup("Action", widgetGroupUseCol::SECOND_COL);
    const std::string positionPrefix = "amqp://page_diagnostic_" + axis->GetTranslatedName();
    // The casts give the list one element type, as the axis parameters need not share one.
    for (NParam* param : {static_cast<NParam*>(&axis->GetActualPosition()),
                          static_cast<NParam*>(&axis->GetTargetPosition()), static_cast<NParam*>(&axis->GetTargetSpeed()),
                          static_cast<NParam*>(&axis->GetTargetAccel()), static_cast<NParam*>(&axis->GetIncPosition())}) {
        UxWidget widget = mWidgets.Widget(param, positionPrefix);
        Append(position, std::move(widget), static_cast<int>(position.widgets.size()) + 1);
    }
    NAxisPart* axisC = machine->GetAxis_C();
    // Only the C axis gets the modulo button, placed right after the home button.
    const bool isC = axisC != nullptr && axisC->GetName().ToString() == nameText;
    std::vector<NPartCommand*> motions{axis->GetHomeCommand()};
    if (isC)
        motions.push_back(axis->GetModuloCommand());
    motions.insert(motions.end(), {axis->GetMoveToCommand(), axis->GetIncMoveDownCommand(), axis->GetIncMoveUpCommand(),
                                   axis->GetStopCommand()});
    for (NPartCommand* command : motions) {
        // A command the axis does not have is left out. The index comes from the widgets already
        // in the group, so the remaining buttons are numbered without a gap.
        if (command == nullptr)
            continue;
        UxWidget widget = ConvertCommandToWidget(part, command, nameText + "_");
        Append(action, std::move(widget), static_cast<int>(action.widgets.size()) + 1);
    }
    tab.groups.push_back(std::move(position));
    tab.groups.push_back(std::move(action));
}

void PageDiagnostics::SetUILabelIfNeeded(NParam* param, const std::string& label)
{
    // The range test relies on the UI types lying together in the enum, from UI_BOOL_PARAM to
    // UI_ANGLE_PARAM. A new UI type must go between them to get its label. Other parameters keep
    // what they have.
    if (param == nullptr || param->GetType() < NParam::UI_BOOL_PARAM || param->GetType() > NParam::UI_ANGLE_PARAM)
        return;
    if (NUIParam* ui = NUIParam::FromParam(param))
        ui->SetUILabel(label);
}

UxWidget PageDiagnostics::ConvertSettingToWidget(NPartSetting* setting, const std::string& prefix)
{
    // The label is set before the widget is made, so it is already in place when the parameter is
    // bound.
    SetUILabelIfNeeded(setting->Get(), setting->GetTranslatedName());
    return mWidgets.Widget(setting->Get(), prefix + setting->GetName().ToString());
}

UxWidget PageDiagnostics::ConvertStatusToWidget(NPartStatus* status, const std::string& prefix)
{
    SetUILabelIfNeeded(status->Get(), status->GetTranslatedName());
    return mWidgets.Widget(status->Get(), prefix + status->GetName().ToString());
}

// Makes a button that follows the command's disabled parameter through a binding kept in mWidgets.
// It needs the part as well as the command, because the word is made from both. Pressing it runs
// nothing here.
UxWidget PageDiagnostics::ConvertCommandToWidget(NPart* part, NPartCommand* command, const std::string& prefix)
{
    UxCommand button;
    button.__set_label(Text(command->GetTranslatedName()));
    NUxBool* disabled = mWidgets.Add<NUxBool>(&command->GetDisabledParam(), "amqp://diag_command" + prefix);
    button.__set_disable(disabled->GetRecord().currentValue);
    button.__set_commandType(UxCommandType::SET_VALUE);
    // The same builder makes the word the cycle interface looks the command up by.
    button.__set_valueData(Text(NPartCommandWord::Make(*part, *command)));
    button.__set_value_URI(kSystemCommand);
    UxWidget widget;
    widget.__set_actionWidget(button);
    return widget;
}

void PageDiagnostics::UpdateObserver(NObservable* observable, void*)
{
    NPartCommandDiagHelper* helper = NPartCommandDiagHelper::GetInstance();
    if (observable != static_cast<NObservable*>(helper))
        return;
    // A part that is not on the page has no position, and the current selection then stays. For a
    // part at position 3 the parameter becomes "3", the id its item was given in CreatePage.
    const auto found = mPositions.find(helper->GetLastActivePart());
    if (found == mPositions.end())
        return;
    DiagListUID.SetValue(std::to_string(found->second));
    std::cout << "Set Active List = " << DiagListUID.GetValue() << std::endl;
}
