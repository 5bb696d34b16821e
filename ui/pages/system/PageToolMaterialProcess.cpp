#include "ui/pages/system/PageToolMaterialProcess.h"

#include "ui/pages/common/PageCommon.h"

void PageToolMaterialProcess_Language::DefineText()
{
    SetText("TOOL", "Tool");
    SetText("TOOL_LIBRARY", "Tool Library");
    SetText("MATERIAL", "Material");
    SetText("MATERIAL_LIBRARY", "Material Library");
    SetText("PROCESS", "Process");
}

PageToolMaterialProcess::PageToolMaterialProcess()
    : UxPage(), NWLanguage(PageToolMaterialProcess_Language().GetClassID())
{
    CreatePage();
}

void PageToolMaterialProcess::CreatePage()
{
    static const char* const kIcon = "file://icons/manual.svg";
    // Text key and the page each button leads to.
    static const std::pair<const char*, const char*> kTargets[] = {
        {"TOOL", "tool"},
        {"TOOL_LIBRARY", "toollibrary"},
        {"MATERIAL", "material"},
        {"MATERIAL_LIBRARY", "materiallibrary"},
        {"PROCESS", "process"},
    };

    __set_id(kPageId);
    __set_pageMenu(UxPageMenu());
    std::vector<UxCommand> buttons;
    for (const auto& [key, pageId] : kTargets)
        buttons.push_back(NPage::PageChangeButton(GetTranslatedText(key).GetUTF8(), pageId, kIcon));
    NPage::FillMenu(*pageMenu, buttons);
}
