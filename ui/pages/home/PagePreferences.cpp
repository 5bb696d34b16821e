#include "ui/pages/home/PagePreferences.h"

#include "ui/pages/common/PageCommon.h"

PagePreferences::PagePreferences() : UxPage(), NWLanguage(PagePreferences_Language().GetClassID())
{
    CreatePage();
}

void PagePreferences::CreatePage()
{
    static const char* const kIcon = "file://icons/manual.svg";
    __set_id(kPageId);
    __set_pageMenu(UxPageMenu());
    std::vector<UxCommand> buttons = {NPage::PageChangeButton("ToolMaterialProcess", "toolmaterialprocess", kIcon),
                                      NPage::PageChangeButton("Cycle", "cyclepreferences", kIcon)};
    for (UxCommand& button : buttons) {
        UxBool visible;
        visible.__set_value(true);
        button.__set_visible(visible);
        UxBool disable;
        disable.__set_value(false);
        button.__set_disable(disable);
    }
    NPage::FillMenu(*pageMenu, buttons);
}
