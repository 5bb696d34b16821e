// The language module and the user-interface preferences: the start-up
// language from language.xml, uipreferences.xml, and the translation files.
#include "../core/CoreTestSupport.h"

#include "machine/prefs/NEdgerLanguage.h"
#include "machine/prefs/NUIPreferences.h"
#include "machine/tests/MachineTestSupport.h"
#include "nutils/text/NWTranslator.h"

#include <gtest/gtest.h>

#include <filesystem>

using CoreTest::MachineFolder;
using NUtils::NWTranslator;

namespace {

// Stores a language id in setup/language.xml, constructs the language module on it, and checks
// what the translator, the offered list and the preference labels make of it. The constructor
// itself sets the translator's current language, so the file has to be in place before the object
// is made. That language is shared by the whole process. The preferences receive the module's
// selection list as a pointer, so each test declares the language object first and lets it outlive
// them.
std::string LanguageXml(const std::string& id)
{
    return "<?xml version=\"1.0\"?>\n<root><language><current valid=\"yes\" empty=\"no\">" + id +
           "</current></language></root>\n";
}

using MachineTestSupport::Element;

// Every test leaves the translator in English, as the next test expects it.
class Language : public ::testing::Test {
protected:
    // Runs after a failed ASSERT as well, so a test that ends early in German or Japanese does not
    // change the labels the next one compares.
    void TearDown() override { NWTranslator::SetDefaultLanguage(NWTranslator::ENGLISH); }
    MachineFolder folder;
};

TEST_F(Language, OfferedLanguagesInTheirOrder)
{
    NEdgerLanguage language;
    NUtils::NUIListParam* list = language.GetSelectionList();
    EXPECT_EQ(list->GetName(), "current");
    // Position and id differ: position 1 holds id 2 (Deutsch) and position 7 holds id 9. The
    // settings file stores the id, so reordering the list leaves stored choices intact, while
    // renumbering changes their meaning.
    const int ids[] = {0, 2, 1, 4, 5, 3, 6, 9};
    ASSERT_EQ(list->GetItemCount(), 8u);
    for (unsigned i = 0; i < 8; ++i) {
        EXPECT_EQ(list->GetListItem(static_cast<int>(i))->GetId(), ids[i]);
        EXPECT_EQ(list->GetListItem(static_cast<int>(i))->GetImageLocation(), NEdgerLanguage::GetIconFor(ids[i]));
    }
    EXPECT_EQ(list->GetListItem(1)->GetLabel(), "Deutsch");
    EXPECT_EQ(list->GetListItem(7)->GetLabel(), "日本語");
    EXPECT_EQ(NEdgerLanguage::GetIconFor(9), "file://icons//JapaneseFlag.svg");
    // 7 and 8 lie between offered ids, -1 and 10 outside them; each gives an empty location rather
    // than another language's flag.
    for (int notOffered : {7, 8, -1, 10})
        EXPECT_EQ(NEdgerLanguage::GetIconFor(notOffered), "");
}

TEST_F(Language, StartUpLanguageComesFromLanguageXml)
{
    struct Case {
        const char* stored; // nullptr: no file
        NWTranslator::LANG language;
        const char* written;
    };
    // An id that is not offered counts like a missing file: English, with 0 written back. Case "7"
    // follows Japanese, so English there must be set actively and cannot be left over.
    const Case cases[] = {{nullptr, NWTranslator::ENGLISH, "0"}, {"2", NWTranslator::GERMAN, "2"},
                          {"9", NWTranslator::JAPANESE, "9"},   {"7", NWTranslator::ENGLISH, "0"},
                          {"8", NWTranslator::ENGLISH, "0"},    {"42", NWTranslator::ENGLISH, "0"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "no file");
        // The previous case's constructor wrote this file; removing it keeps the cases independent
        // of their order.
        std::filesystem::remove(folder.Path() / "setup/language.xml");
        if (c.stored)
            folder.WriteFile("setup/language.xml", LanguageXml(c.stored));
        NEdgerLanguage language;
        EXPECT_EQ(NWTranslator::GetCurrentLanguage(), c.language);
        const std::string written = folder.ReadFile("setup/language.xml");
        // The bracket before the id and the closing tag after it pin the whole value, so a stored
        // 10 would not pass for 0.
        EXPECT_NE(written.find(std::string(">") + c.written + "</current>"), std::string::npos) << written;
    }
}

TEST_F(Language, JapaneseLabelsFallBackToMarkedEnglish)
{
    folder.WriteFile("setup/language.xml", LanguageXml("9"));
    NEdgerLanguage language;
    NUIPreferences prefs(language.GetSelectionList(), nullptr);
    // A text without a Japanese translation shows its English between # signs, which makes the gap
    // visible on screen.
    EXPECT_EQ(prefs.EyeToggle.GetUILabel(), "#Eye Toggle#");
    EXPECT_EQ(prefs.DefaultDrillRef.GetListItem(2)->GetLabel(), "#Box#");
}

TEST_F(Language, UiPreferencesGroupAndRoundTrip)
{
    folder.WriteFile("setup/language.xml", LanguageXml("2"));
    // The two files disagree on purpose: language.xml says 2, while "current" here says 4.
    folder.WriteFile("setup/uipreferences.xml",
                     "<?xml version=\"1.0\"?>\n<root>" + Element("current", "4") + Element("DefaultDrillRef", "2") +
                         Element("BirdViewTimeout", "-1") + Element("LinkEyes", "false") + "</root>\n");
    NEdgerLanguage language;
    {
        NUIPreferences prefs(language.GetSelectionList(), nullptr);
        std::vector<std::string> names;
        for (unsigned i = 0; i < prefs.GetNumberOfParam(); ++i)
            names.push_back(prefs.GetParam(i)->GetName());
        EXPECT_EQ(names, (std::vector<std::string>{"PauseEnabled", "current", "EyeToggle", "DefaultDrillRef",
                                                   "NumericalKeyPad", "LinkEyes", "WarnHalfEyes",
                                                   "BirdViewTimeout", "BankerInput"}));
        EXPECT_EQ(prefs.GetDescription(), "UIPreferences");
        EXPECT_TRUE(prefs.NumericalKeyPad.GetValue());
        // Still the default: stored values arrive with AddToSetupSystem, not with the constructor.
        EXPECT_EQ(prefs.DefaultDrillRef.GetId(), 1);
        prefs.AddToSetupSystem();
        // The stored values; the list takes Spanish, the translator keeps German.
        EXPECT_EQ(prefs.DefaultDrillRef.GetId(), 2);
        EXPECT_EQ(prefs.DefaultDrillRef.GetLabel(), "#Box#");
        EXPECT_EQ(prefs.BirdViewTimeout.GetValue(), -1);
        EXPECT_FALSE(prefs.LinkEyes.GetValue());
        EXPECT_EQ(prefs.UILanguage->GetId(), 4);
        EXPECT_EQ(NWTranslator::GetCurrentLanguage(), NWTranslator::GERMAN);

        prefs.BirdViewTimeout.SetValue(31); // outside -1 to 30: reads the default
        EXPECT_EQ(prefs.BirdViewTimeout.GetValue(), 5);
        prefs.BirdViewTimeout.SetValue(12);
        prefs.BankerInput.SetValue(true);
        NSetupSystem::Save(false);
    }
    const std::string text = folder.ReadFile("setup/uipreferences.xml");
    EXPECT_NE(text.find(">12</BirdViewTimeout>"), std::string::npos) << text;
    EXPECT_LT(text.find("<PauseEnabled"), text.find("<BankerInput"));
    // A second group on the same list can get 12 and true only from the saved file, since its own
    // defaults are fresh.
    NUIPreferences again(language.GetSelectionList(), nullptr);
    again.AddToSetupSystem();
    EXPECT_TRUE(again.BankerInput.GetValue());
    EXPECT_EQ(again.BirdViewTimeout.GetValue(), 12);
}

TEST_F(Language, TranslationFilesForEveryProjectAndLanguageButEnglish)
{
    NEdgerLanguage language;
    NUIPreferences prefs(language.GetSelectionList(), nullptr); // registers its texts
    // With no folder beforehand, every file counted below comes from the one call.
    ASSERT_FALSE(std::filesystem::exists("lang"));
    language.CreateTranslationFiles();
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator("lang")) {
        ++files;
        EXPECT_EQ(entry.path().string().find(".en.xliff"), std::string::npos) << entry.path();
    }
    // Counts all entries in the folder, so adding a project or a language changes this number.
    EXPECT_EQ(files, 72u);
    for (const char* name : {"lang/Kv4.jp.xliff", "lang/kv4UI.ko.xliff", "lang/NUtils.fr.xliff"})
        EXPECT_TRUE(std::filesystem::exists(name)) << name;
    EXPECT_NE(folder.ReadFile("lang/Kv4.de.xliff").find("Screen Idle Timeout"), std::string::npos);
}

} // namespace
