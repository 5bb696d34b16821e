/*
 * Builds the pieces pages fill their HMI structures with: page-change and set-value buttons, menu
 * slots, tree items and the command parameter. A command button made with the address from
 * CommandAddress writes its word to the parameter that MakeCommandParam binds under the same
 * prefix, and that parameter notifies the page. ErrorText supplies the text RunHandler reports
 * when a handler throws.
 */
#include "ui/pages/common/PageCommon.h"

#include "ui/pages/common/PageFields.h"

#include <stdexcept>

namespace NPage {

namespace {

using NPageFields::Text;

void SetIcons(UxCommand& button, const std::string& icon)
{
    // Without a path the four icon fields stay untouched instead of being set to an empty text.
    if (icon.empty())
        return;
    button.__set_iconNormal(Text(icon));
    button.__set_iconDisabled(Text(icon));
    button.__set_iconRunning(Text(icon));
    button.__set_iconTouched(Text(icon));
}

} // namespace

std::string CommandAddress(const std::string& prefix)
{
    // The middle part must match the name "Command" given in MakeCommandParam.
    return prefix + "_Command_Value";
}

UxCommand PageChangeButton(const std::string& label, const std::string& pageId, const std::string& icon)
{
    UxCommand button;
    button.__set_commandType(UxCommandType::CHANGE_PAGE);
    button.__set_label(Text(label));
    button.__set_newPageId(pageId);
    SetIcons(button, icon);
    return button;
}

UxCommand CommandButton(const std::string& label, const std::string& word, const std::string& address,
                        const std::string& icon)
{
    UxCommand button;
    button.__set_commandType(UxCommandType::SET_VALUE);
    button.__set_label(Text(label));
    button.__set_valueData(Text(word));
    button.__set_value_URI(address);
    SetIcons(button, icon);
    return button;
}

void FillMenu(UxPageMenu& menu, const std::vector<UxCommand>& buttons)
{
    // Checked before the first slot is set, so a list that is too long leaves the menu unchanged.
    if (buttons.size() > 9)
        throw std::length_error("a menu page holds at most nine buttons");
    for (size_t i = 0; i < buttons.size(); ++i) {
        const UxCommand& button = buttons[i];
        switch (i) {
        case 0:
            menu.__set_button1(button);
            break;
        case 1:
            menu.__set_button2(button);
            break;
        case 2:
            menu.__set_button3(button);
            break;
        case 3:
            menu.__set_button4(button);
            break;
        case 4:
            menu.__set_button5(button);
            break;
        case 5:
            menu.__set_button6(button);
            break;
        case 6:
            menu.__set_button7(button);
            break;
        case 7:
            menu.__set_button8(button);
            break;
        // Only index 8 gets here, because the size check rules out anything larger.
        default:
            menu.__set_button9(button);
            break;
        }
    }
}

UxDataTreeListItem& AddListItem(UxPageDataTree& tree, const std::string& label, bool numbered)
{
    UxDataTreeListItem item;
    item.__set_selectedTabUid(UxString());
    item.__set_itemLabel(Text(label));
    if (numbered) {
        // The size is read before the push: a tree that holds two items gives the new one position
        // 3.
        const int position = static_cast<int>(tree.listItems.size()) + 1;
        item.__set_itemUid(NBR2STR(position));
        item.__set_itemIndex(static_cast<int16_t>(position));
    }
    tree.listItems.push_back(item);
    // The reference points into the tree's list; adding another item may move the items, so finish
    // with this one first.
    return tree.listItems.back();
}

std::unique_ptr<NUxString> MakeCommandParam(NUtils::NStringParam& command, const std::string& prefix,
                                            NUtils::NObserver* page)
{
    command.Init("", "Command");
    auto binding = std::make_unique<NUxString>(&command, prefix);
    // Registered last, so naming and binding the parameter do not call the page.
    command.AddObserver(page, NUtils::OBSERVER_NORMAL);
    return binding;
}

std::string ErrorText(const std::exception& error)
{
    // A keyed error gives its translated text; an empty translation falls back to what().
    if (const auto* keyed = dynamic_cast<const NUtils::NWException*>(&error)) {
        std::string text = keyed->GetStringTranslatedForUI(false);
        if (!text.empty())
            return text;
    }
    return error.what();
}

} // namespace NPage
