/*
 * Offers the user a choice of eight languages, keeps that choice in the setup system and makes it
 * the translator's default. Construction does all of this in a fixed order: fill the list,
 * register it, load the stored choice, apply it, save, then load the texts. Separately,
 * CreateTranslationFiles loads and saves every project in every language through the translator's
 * installed file handler.
 */
#include "machine/prefs/NEdgerLanguage.h"

#include "nutils/setup/NSetupSystem.h"
#include "nutils/text/NXLiffFile.h"

#include <filesystem>

using NUtils::NListItem;
using NUtils::NWTranslator;

NEdgerLanguage::NEdgerLanguage()
{
    for (NWTranslator::LANG language :
         {NWTranslator::ENGLISH, NWTranslator::GERMAN, NWTranslator::FRENCH, NWTranslator::SPANISH,
          NWTranslator::PORTUGUESE, NWTranslator::ITALIAN, NWTranslator::CHINESE, NWTranslator::JAPANESE})
        AddLanguage(language);
    mSelection.SetName("current");

    // The list must be filled and registered before the load, since the id read back afterwards
    // comes from mSelection.
    NSetupSystem::Add(mSetupAddress.GetAddress(), &mSelection);
    NSetupSystem::Load(mSetupAddress.GetAddress());
    // An id the list does not hold (Korean, Greek, anything else) left the
    // list where it was: English.
    NWTranslator::SetDefaultLanguage(static_cast<NWTranslator::LANG>(mSelection.GetId()));
    // The file always exists afterwards and holds the language in force.
    NSetupSystem::Save(false, mSetupAddress.GetAddress());
    // Runs last, when the default language is already set.
    LoadAllTranslationClasses();
}

NEdgerLanguage::~NEdgerLanguage()
{
    // The setup system was given a raw pointer to this member, so it has to let go before
    // mSelection is destroyed.
    NSetupSystem::Remove(mSetupAddress.GetAddress(), &mSelection);
}

void NEdgerLanguage::AddLanguage(NWTranslator::LANG language)
{
    // The enum value doubles as the item's id; the constructor casts the selected id straight back
    // to LANG.
    mSelection.AddItem(std::make_unique<NListItem>(NWTranslator::GetLanguageLabel(language).Str(),
                                                   GetIconFor(language), static_cast<int>(language), true,
                                                   nullptr));
}

std::string NEdgerLanguage::GetIconFor(int language)
{
    switch (language) {
    case NWTranslator::ENGLISH:
        return "file://icons//EnglishFlag.svg";
    case NWTranslator::FRENCH:
        return "file://icons//FrenchFlag.svg";
    case NWTranslator::GERMAN:
        return "file://icons//GermanFlag.svg";
    case NWTranslator::ITALIAN:
        return "file://icons//ItalianFlag.svg";
    case NWTranslator::SPANISH:
        return "file://icons//SpanishFlag.svg";
    case NWTranslator::PORTUGUESE:
        return "file://icons//PortugueseFlag.svg";
    case NWTranslator::CHINESE:
        return "file://icons//ChineseFlag.svg";
    case NWTranslator::JAPANESE:
        return "file://icons//JapaneseFlag.svg";
    default:
        return "";
    }
}

const std::vector<std::string>& NEdgerLanguage::GetTranslationProjects()
{
    static const std::vector<std::string> projects{"NUtils", "Kv4", "NJob", "NDcs",
                                                   "NTechnosoft", "NToolPath", "NTool", "kv4UI"};
    return projects;
}

void NEdgerLanguage::CreateTranslationFiles() const
{
    // With an error_code the call does not throw on a file system error, and an existing folder is
    // fine.
    std::error_code ec;
    std::filesystem::create_directories(TRANSLATION_FOLDER, ec);
    // The files are XLIFF unless the application installed its own reader and writer.
    std::shared_ptr<NUtils::NWTranslationFiles> files = NWTranslator::SetTranslationFiles(nullptr);
    if (!files)
        files = std::make_shared<NUtils::NXLiffTranslationFiles>();
    // Puts back the handler taken out above, or installs the new one, which stays in place after
    // the return.
    NWTranslator::SetTranslationFiles(files);
    // Counts through the translator's languages, not the selection list.
    for (int language = 0; language < NWTranslator::kLanguageCount; ++language) {
        for (const std::string& project : GetTranslationProjects()) {
            // English is the source: the translator writes nothing for it.
            NWTranslator::Load(project, static_cast<NWTranslator::LANG>(language));
            NWTranslator::Save(project, static_cast<NWTranslator::LANG>(language));
        }
    }
}
