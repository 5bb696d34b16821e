#include "nutils/text/NWLanguage.h"

#include <mutex>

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
    std::lock_guard lock(NWTranslator::Mutex());
    // A lookup made before the class registered its texts leaves unset
    // entries behind; those must not stop the registration.
    if (!NWTranslator::HasRegisteredTexts(&mClassID))
        DefineText();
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
