#include "ui/pages/common/PageCommon.h"

#include <stdexcept>

namespace NPage {

namespace {

UxString Text(const std::string& value)
{
    UxString text;
    text.__set_value(value);
    return text;
}

void SetIcons(UxCommand& button, const std::string& icon)
{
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
    void (UxPageMenu::*const slots[])(const UxCommand&) = {
        &UxPageMenu::__set_button1, &UxPageMenu::__set_button2, &UxPageMenu::__set_button3,
        &UxPageMenu::__set_button4, &UxPageMenu::__set_button5, &UxPageMenu::__set_button6,
        &UxPageMenu::__set_button7, &UxPageMenu::__set_button8, &UxPageMenu::__set_button9,
    };
    if (buttons.size() > std::size(slots))
        throw std::length_error("a menu page holds at most nine buttons");
    for (size_t i = 0; i < buttons.size(); ++i)
        (menu.*slots[i])(buttons[i]);
}

UxDataTreeListItem& AddListItem(UxPageDataTree& tree, const std::string& label, bool numbered)
{
    UxDataTreeListItem item;
    item.__set_selectedTabUid(UxString());
    item.__set_itemLabel(Text(label));
    if (numbered) {
        const int position = static_cast<int>(tree.listItems.size()) + 1;
        item.__set_itemUid(NBR2STR(position));
        item.__set_itemIndex(static_cast<int16_t>(position));
    }
    tree.listItems.push_back(item);
    return tree.listItems.back();
}

std::unique_ptr<NUxString> MakeCommandParam(NUtils::NStringParam& command, const std::string& prefix,
                                            NUtils::NObserver* page)
{
    command.Init("", "Command");
    auto binding = std::make_unique<NUxString>(&command, prefix);
    command.AddObserver(page, NUtils::OBSERVER_NORMAL);
    return binding;
}

std::string ErrorText(const std::exception& error)
{
    if (const auto* keyed = dynamic_cast<const NUtils::NWException*>(&error)) {
        std::string text = keyed->GetStringTranslatedForUI(false);
        if (!text.empty())
            return text;
    }
    return error.what();
}

} // namespace NPage
