#include "ui/pages/system/PageLogFiles.h"

#include "nutils/file/NFolder.h"
#include "ui/binding/widgets/NUxString.h"
#include "ui/pages/common/PageCommon.h"

#include <iostream>

using namespace NUtils;

namespace {

struct LogEntry {
    const char* key;
    const char* file;
};

// The menu, in order: text key and the log's file name (the value sent).
constexpr LogEntry kLogs[] = {
    {"Machine", "machine.log"}, {"Cycle", "cycle.log"}, {"Tpl", "tpl.log"},
    {"Comm", "comm.log"},       {"DCS", "dcs.log"},
};

} // namespace

void PageLogFiles_Language::DefineText()
{
    SetText("Machine", "Machine");
    SetText("Cycle", "Cycle");
    SetText("Tpl", "ToolPath");
    SetText("Comm", "Communication");
    SetText("DCS", "DCS");
}

PageLogFiles::PageLogFiles() : UxPage(), NWLanguage(PageLogFiles_Language().GetClassID()), NObserver()
{
    commandWidget = NPage::MakeCommandParam(command, kPrefix, this);
    CreatePage();
}

PageLogFiles::~PageLogFiles()
{
    command.RemoveObserver(this);
    commandWidget.reset();
}

void PageLogFiles::CreatePage()
{
    static const char* const kIcon = "file://icons/manual.svg";
    __set_id(kPageId);
    __set_pageMenu(UxPageMenu());
    std::vector<UxCommand> buttons;
    for (const LogEntry& log : kLogs)
        buttons.push_back(NPage::CommandButton(GetTranslatedText(log.key).GetUTF8(), log.file,
                                               NPage::CommandAddress(kPrefix), kIcon));
    NPage::FillMenu(*pageMenu, buttons);
}

UxString PageLogFiles::GetCommandValue() const
{
    return commandWidget->GetRecord().currentValue;
}

std::optional<std::string> PageLogFiles::LogPathOf(const std::string& value)
{
    for (const LogEntry& log : kLogs)
        if (value == log.file)
            return NFolder::GetCurrentWorkingDirectory() + "/logs/" + log.file;
    return std::nullopt;
}

void PageLogFiles::UpdateObserver(NObservable* observable, void*)
{
    if (observable != static_cast<NObservable*>(static_cast<NStringParam*>(&command)))
        return;
    const std::string value = command.GetValue();
    if (value.empty())
        return;
    // The value is not emptied: the same log chosen again opens it again.
    const std::optional<std::string> path = LogPathOf(value);
    if (!path) {
        std::cout << "PageLogFiles: no log " << value << std::endl;
        return;
    }
    mLauncher.Start({{"xdg-open", *path}});
}
