#include "nutils/text/NWLanguage.h"

#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

namespace NUtils {

NWLanguageDefinition::NWLanguageDefinition(const std::string& project, const std::string& className)
    : mClassID(project, className)
{
}

void NWLanguageDefinition::SetText(const char* key, const char* text)
{
    NWTranslator::SetText(NWStringID(mClassID, key), text, NWTranslator::ENGLISH);
}

void NWLanguageDefinition::LoadText()
{
    // Every object of a text-showing class comes here. Once a thread has seen
    // a class's texts registered it does not ask the shared store (and wait
    // for its lock) again, until the store is erased: threads that build
    // many objects at once (the drill import's workers) would otherwise take
    // turns at that lock.
    struct Known {
        unsigned generation = 0;
        std::unordered_map<std::string, std::unordered_set<std::string>> classes; // by project
    };
    thread_local Known known;
    const unsigned generation = NWTranslator::GetGeneration();
    if (known.generation != generation) {
        known.classes.clear();
        known.generation = generation;
    }
    const auto project = known.classes.find(mClassID.GetProjectName());
    if (project != known.classes.end() && project->second.count(mClassID.GetClassName()) != 0)
        return;
    {
        std::lock_guard lock(NWTranslator::Mutex());
        // A lookup made before the class registered its texts leaves unset
        // entries behind; those must not stop the registration.
        if (!NWTranslator::HasRegisteredTexts(&mClassID))
            DefineText();
    }
    known.classes[mClassID.GetProjectName()].insert(mClassID.GetClassName());
}

NWString NWLanguage::GetText(const std::string& key) const
{
    return NWTranslator::GetText(GetStringID(key), NWTranslator::ENGLISH);
}

NWString NWLanguage::GetTranslatedText(const std::string& key) const
{
    return NWTranslator::GetTranslatedText(GetStringID(key));
}

NWString NWLanguage::GetText(const NWLanguageDefinition* table, const std::string& key) const
{
    return NWTranslator::GetText(GetStringID(table, key), NWTranslator::ENGLISH);
}

NWString NWLanguage::GetTranslatedText(const NWLanguageDefinition* table, const std::string& key) const
{
    return NWTranslator::GetTranslatedText(GetStringID(table, key));
}

NWStringID NWLanguage::GetStringID(const NWLanguageDefinition* table, const char* key) const
{
    return NWStringID(table->GetClassID(), key);
}

NWStringID NWLanguage::GetStringID(const NWLanguageDefinition* table, const std::string& key) const
{
    return NWStringID(table->GetClassID(), key.c_str());
}

} // namespace NUtils
