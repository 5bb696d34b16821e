#pragma once
// The operator's choice of user-interface language. The offered languages
// (with their flag icons) form a list kept in language.xml; the translator is
// set to the stored choice once, when the module is built, before anything
// translates a label. A choice made later takes effect at the next start.
//
// With "--xliff" the application asks the module to write the translation
// files of every text project for every language but English.

#include "nutils/param/NUIParam.h"
#include "nutils/setup/NSetupAddress.h"
#include "nutils/text/NWTranslator.h"

#include <string>
#include <vector>

class NEdgerLanguage {
public:
    static constexpr const char* SETUP_ADDRESS = "language.xml:/language/";
    static constexpr const char* TRANSLATION_FOLDER = "lang";

    // Builds the list, loads language.xml, sets the translator's language and
    // writes language.xml back at once.
    NEdgerLanguage();
    // Lets go of language.xml.
    ~NEdgerLanguage();
    NEdgerLanguage(const NEdgerLanguage&) = delete;
    NEdgerLanguage& operator=(const NEdgerLanguage&) = delete;

    void AddLanguage(NUtils::NWTranslator::LANG language);
    // The flag icon of a translator language; "" for one not offered.
    static std::string GetIconFor(int language);
    NUtils::NUIListParam* GetSelectionList() { return &mSelection; }
    // Writes lang/<project>.<code>.xliff for every project and language but English.
    void CreateTranslationFiles() const;
    void LoadAllTranslationClasses() {}

    // The text projects that have translation files.
    static const std::vector<std::string>& GetTranslationProjects();

private:
    NSetupAddress mSetupAddress{SETUP_ADDRESS};
    NUtils::NUIListParam mSelection;
};
