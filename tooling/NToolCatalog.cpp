/*
 * Loads the assembly types and offers them by id or as a selection list. Load prints a failure to
 * standard output and returns normally, so a caller sees it in the contents and not as an
 * exception.
 */
#include "tooling/NToolCatalog.h"

#include "nutils/text/NWException.h"

#include <cstdio>
#include <stdexcept>

void NToolCatalog_Language::DefineText()
{
    SetText("NONE_AVAILABLE", "NONE AVAILABLE");
}

NToolCatalog::NToolCatalog(const std::string& folder)
    : NWLanguage(NToolCatalog_Language().GetClassID()), mEntries(&mLogSource, folder, nullptr, nullptr, "")
{
}

void NToolCatalog::Load()
{
    try {
        mEntries.Load();
    } catch (const NUtils::NWException& e) {
        std::printf("Unable to load tools:\n%s\n", e.ToString().c_str());
    } catch (...) {
        std::printf("Unable to load tools.\n");
    }
    std::fflush(stdout);
}

NToolAssembly* NToolCatalog::GetAssemblyID(const std::string& id) const
{
    const std::vector<NToolAssembly*> found = mEntries.GetAssemblyID(id);
    // No match and several matches are refused alike, so an id has to be unique to be usable.
    if (found.size() != 1)
        throw std::runtime_error("Tool assembly doesn't exist or duplicates.");
    return found.front();
}

void NToolCatalog::GetListOfToolAssemblyTypes(NUtils::NListParam& list) const
{
    list.ClearItems();
    // The disabled placeholder has id -1 while the types use their index from 0 up, so the two
    // cannot clash.
    list.AddItem(std::make_unique<NUtils::NListItem>(GetTranslatedText("NONE_AVAILABLE").Str(), "", -1, false));
    for (unsigned i = 0; i < mEntries.Size(); ++i)
        list.AddItem(std::make_unique<NUtils::NListItem>(mEntries.Get(i)->GetName(), mEntries.Get(i)->GetImage(),
                                                         static_cast<int>(i), true, mEntries.Get(i)));
    // A count of 1 means that just the placeholder is there, so it is selected; otherwise the
    // first type, id 0, is.
    list.GoToID(list.GetItemCount() == 1 ? -1 : 0, NUtils::NListParam::CURRENT_MOVED);
}
