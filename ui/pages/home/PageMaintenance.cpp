#include "ui/pages/home/PageMaintenance.h"

#include "ui/pages/common/PageCommon.h"

void PageMaintenance_Language::DefineText()
{
    SetText("Cleaning", "Cleaning");
    SetText("Counters", "Counters");
    SetText("Backup", "Backup & Restore");
    SetText("Calibration", "Calibration");
    SetText("Diagnostic", "Diagnostic");
    SetText("Logs", "Logs");
    SetText("Support", "Support");
    SetText("PID", "PID Tuning");
    SetText("SW_UPDATE", "Software Update");
}

PageMaintenance::PageMaintenance() : UxPage(), NWLanguage(PageMaintenance_Language().GetClassID())
{
    CreatePage();
}

void PageMaintenance::CreatePage()
{
    static const char* const kManual = "file://icons/manual.svg";
    static const char* const kMaintenance = "file://icons/maintenance.svg";
    struct Target {
        const char* key;
        const char* pageId;
        const char* icon;
    };
    static const Target kTargets[] = {
        {"Cleaning", "cleaning", kManual},          {"Counters", "counters", kMaintenance},
        {"Backup", "backup", kMaintenance},         {"Calibration", "calibration", kManual},
        {"Diagnostic", "diagnostic", kManual},      {"Logs", "logs", kMaintenance},
        {"Support", "support", kMaintenance},       {"PID", "pid", kMaintenance},
        {"SW_UPDATE", "update", kManual},
    };

    __set_id(kPageId);
    __set_pageMenu(UxPageMenu());
    std::vector<UxCommand> buttons;
    for (const Target& target : kTargets)
        buttons.push_back(NPage::PageChangeButton(GetTranslatedText(target.key).GetUTF8(), target.pageId, target.icon));
    NPage::FillMenu(*pageMenu, buttons);
}
