#include "ui/pages/system/PageProcess.h"

#include "machine/core/NMachine.h"
#include "nutils/param/NListParam.h"
#include "nutils/text/NWException.h"
#include "tooling/NProcessData.h"
#include "tooling/NProcessDataLibrary.h"
#include "ui/pages/common/PageCommon.h"

#include <cctype>
#include <iostream>
#include <set>

using namespace NUtils;

void PageProcess_Language::DefineText()
{
    SetText("Cutter", "Cutter");
    SetText("Polish", "Polish");
    SetText("BackSB", "BackSB");
    SetText("Groove", "Groove");
    SetText("Drill", "Drill");
}

PageProcess::PageProcess(NMachine* machine)
    : UxPage(), NWLanguage(PageProcess_Language().GetClassID()), machine(machine)
{
    CreatePage(machine != nullptr ? machine->GetProcessData()->GetProcessDataLibrary(true) : nullptr);
}

PageProcess::PageProcess(NProcessDataLibrary* library) : UxPage(), NWLanguage(PageProcess_Language().GetClassID())
{
    CreatePage(library);
}

std::string PageProcess::PageNameOf(const std::string& toolTypeName)
{
    std::string name;
    for (const char c : toolTypeName) {
        if (c == ' ' || c == ',')
            continue;
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return name;
}

int PageProcess::StandardPlace(const std::string& pageName)
{
    static const char* const kStandard[] = {"edging", "polishing", "grooving", "bsb", "drilling"};
    for (int place = 0; place < 5; ++place)
        if (pageName == kStandard[place])
            return place;
    return -1;
}

std::vector<std::string> PageProcess::OrderPageNames(std::vector<std::string> names)
{
    std::vector<std::string> unique;
    std::set<std::string> seen;
    for (std::string& name : names) {
        if (!seen.insert(name).second) {
            std::cout << "DUPLICATE FILE FOUND FOR " << name << std::endl;
            continue;
        }
        unique.push_back(std::move(name));
    }

    // Each swap puts one standard name in its own place for good (names are
    // unique now), so the walk ends. A standard name whose place lies beyond
    // the end of a short list stays where it is.
    for (std::size_t position = 0; position < unique.size();) {
        const int place = StandardPlace(unique[position]);
        if (place >= 0 && static_cast<std::size_t>(place) != position &&
            static_cast<std::size_t>(place) < unique.size()) {
            std::swap(unique[position], unique[static_cast<std::size_t>(place)]);
            continue;
        }
        ++position;
    }
    return unique;
}

void PageProcess::CreatePage(NProcessDataLibrary* library)
{
    static const char* const kIcon = "file://icons/manual.svg";
    __set_id(kPageId);
    __set_pageMenu(UxPageMenu());

    std::vector<std::string> names;
    if (library != nullptr) {
        NListParam list;
        library->FillToolTypeList(list);
        for (unsigned i = 0; i < list.GetItemCount(); ++i) {
            auto* toolType = static_cast<NProcessToolType*>(list.GetListItem(i)->GetItem());
            if (toolType == nullptr)
                continue;
            const std::string uid = toolType->GetUID();
            // The type is looked up again by its uid, as the settings pages reach it.
            NProcessToolType* found = nullptr;
            try {
                found = library->GetToolType(uid);
            } catch (const NWException&) {
                continue;
            }
            std::cout << "Tool: " << uid << std::endl;
            names.push_back(PageNameOf(found->GetName()));
        }
    }

    if (names.empty()) {
        std::cout << "No Tools found" << std::endl;
        return;
    }
    for (const std::string& name : names)
        std::cout << "Process " << name << std::endl;

    mPageNames = OrderPageNames(std::move(names));
    std::vector<UxCommand> buttons;
    for (std::size_t i = 0; i < mPageNames.size() && i < kMaxButtons; ++i)
        buttons.push_back(NPage::PageChangeButton(mPageNames[i], mPageNames[i], kIcon));
    NPage::FillMenu(*pageMenu, buttons);
}
