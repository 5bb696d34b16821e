#include "ui/pages/service/PagePID.h"

#include "machine/axis/NAxisPart.h"
#include "machine/axis/NPIDSettings.h"
#include "machine/core/NMachine.h"
#include "nutils/param/NUIIntParam.h"
#include "ui/pages/common/PageCommon.h"
#include "ui/pages/common/PageFields.h"

#include <algorithm>
#include <vector>

using namespace NUtils;

namespace {

using NPageFields::Flag;
using NPageFields::Text;

} // namespace

PagePID::PagePID(NMachine* machine, NEdgerCycle* cycle)
    : UxPage(), NWLanguage(PagePID_Language().GetClassID()), machine(machine), cycle(cycle)
{
    CreatePage();
}

void PagePID::CreatePage()
{
    __set_id(kPageId);
    __set_pageDataTree(UxPageDataTree());
    UxPageDataTree& tree = *pageDataTree;
    for (NAxisPart* axis : {machine->GetAxis_Z(), machine->GetAxis_X(), machine->GetAxis_C()}) {
        if (axis == nullptr)
            continue;
        tree.listItems.emplace_back();
        UxDataTreeListItem& item = tree.listItems.back();
        const int position = static_cast<int>(tree.listItems.size());
        item.__set_selectedTabUid(UxString());
        item.__set_itemUid(NBR2STR(position));
        item.__set_itemIndex(static_cast<int16_t>(position));
        CreateTabsForPart(axis, &item);
    }
    tree.__set_selectedItemUid(UxString());
}

void PagePID::CreateTabsForPart(NAxisPart* axis, UxDataTreeListItem* item)
{
    const std::string nameText = axis->GetName().ToString();
    item->__set_itemEnabled(Flag(true));
    item->__set_itemVisible(Flag(true));
    item->__set_itemLabel(Text(axis->GetTranslatedName()));
    item->__set_itemUid(nameText);

    struct Loop {
        const char* word;
        const char* prefix;
        std::vector<NUIIntParam*> (NPIDSettings::*params)();
    };
    static const Loop kLoops[] = {
        {"Current", "amqp://page_pid_current_", &NPIDSettings::GetCurrentLoopParams},
        {"Speed", "amqp://page_pid_speed_", &NPIDSettings::GetSpeedLoopParams},
        {"Position", "amqp://page_pid_position_", &NPIDSettings::GetPositionLoopParams},
    };
    NPIDSettings* settings = axis->GetPIDSettings();
    for (const Loop& loop : kLoops) {
        item->tabs.emplace_back();
        UxDataTreeTab& tab = item->tabs.back();
        tab.__set_tabEnabled(Flag(true));
        tab.__set_tabVisible(Flag(true));
        tab.__set_tabIndex(static_cast<int16_t>(item->tabs.size()));
        tab.__set_tabLabel(Text(loop.word));
        tab.__set_tabUid(nameText + "_" + loop.word);

        UxWidgetGroup group;
        group.__set_groupUid(loop.word);
        group.__set_groupLabel(Text(loop.word));
        group.__set_groupVisible(Flag(true));
        group.__set_groupEnabled(Flag(true));
        group.__set_col(widgetGroupUseCol::FIRST_COL);

        const std::vector<NUIIntParam*> params =
            settings != nullptr ? (settings->*loop.params)() : std::vector<NUIIntParam*>();
        const std::string prefix = std::string(loop.prefix) + nameText + "_";
        for (std::size_t i = 0; i < params.size(); ++i) {
            if (params[i] == nullptr)
                continue;
            // A write from the HMI is checked against this level by the binding,
            // so a gain never changes below it, whatever a client shows.
            if (params[i]->GetRequiredUserLevel() < kGainUserLevel)
                params[i]->SetRequiredUserLevel(kGainUserLevel);
            UxWidget widget = mWidgets.Widget(params[i], prefix);
            widget.__set_index(static_cast<int16_t>(i));
            group.widgets.push_back(std::move(widget));
        }
        tab.groups.push_back(std::move(group));
    }
}
