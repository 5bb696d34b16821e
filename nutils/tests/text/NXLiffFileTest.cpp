// Translation files: XLIFF written from the store and read back into it.

#include "nutils/text/NWTranslator.h"
#include "nutils/text/NXLiffFile.h"

#include "nutils/testing/TempFolder.h"
#include "nutils/tests/XmlCheck.h"

#include <gtest/gtest.h>

#include <fstream>
#include <cctype>
#include <unistd.h>

using namespace NUtils;

namespace {

// Runs a test inside a temporary working folder with the XLIFF files installed.
class XLiffTest : public ::testing::Test {
protected:
    // The tests load and save under relative names such as "lang/XlfRead.fr.xliff", so the working
    // directory has to be the temporary folder before a test body runs.
    void SetUp() override
    {
        char buffer[4096];
        ASSERT_NE(::getcwd(buffer, sizeof buffer), nullptr);
        mOldDir = buffer;
        ASSERT_EQ(::chdir(mTmp.Path().c_str()), 0);
        // The object that was installed before is kept, because the translator is reached through
        // static calls and TearDown has to put it back for later tests.
        mPrevious = NWTranslator::SetTranslationFiles(std::make_shared<NXLiffTranslationFiles>());
    }
    void TearDown() override
    {
        NWTranslator::SetTranslationFiles(mPrevious);
        // Leaves the temporary folder while it still exists: mTmp is destroyed with the fixture,
        // after TearDown.
        ASSERT_EQ(::chdir(mOldDir.c_str()), 0);
    }

    static void English(const std::string& project, const std::string& cls, const std::string& key, const char* text)
    {
        NWTranslator::SetText(NWStringID(project, cls, key), text, NWTranslator::ENGLISH);
    }
    static void French(const std::string& project, const std::string& cls, const std::string& key, const char* text)
    {
        NWTranslator::SetText(NWStringID(project, cls, key), text, NWTranslator::FRENCH);
    }
    // Gives a reference into the shared translator, not a copy. Code here that reads or changes
    // mClasses through it holds NWTranslator::Mutex() for as long as it does so.
    static NWTranslatorClassMap& Map(const std::string& project, NWTranslator::LANG language)
    {
        return NWTranslator::GetTranslator()->GetProjectMap(project, language);
    }
    // The French translation stored for a key, "(unset)" when there is none.
    static std::string Stored(const std::string& project, const std::string& cls, const std::string& key)
    {
        std::lock_guard lock(NWTranslator::Mutex());
        auto& classes = Map(project, NWTranslator::FRENCH).mClasses;
        // Searching with find leaves the store as it is; operator[] would add an empty class or
        // key just by asking.
        auto c = classes.find(cls);
        if (c == classes.end())
            return "(unset)";
        auto k = c->second.find(key);
        // An entry that exists with an empty text is reported in the same way as a missing one.
        return k == c->second.end() || k->second.IsEmpty() ? "(unset)" : k->second.GetUTF8();
    }
    // Forgets the French texts of the project so that the next use reads the file again.
    static void ForgetFrench(const std::string& project)
    {
        // Both changes happen under one lock, so no other thread that takes it can see an emptied
        // map that is still marked as loaded.
        std::lock_guard lock(NWTranslator::Mutex());
        Map(project, NWTranslator::FRENCH).mClasses.clear();
        Map(project, NWTranslator::FRENCH).mLoaded = false;
    }
    std::string ReadFile(const std::string& name) const { return mTmp.ReadFile(name); }

    TempFolder mTmp;
    std::string mOldDir;
    std::shared_ptr<NWTranslationFiles> mPrevious;
};

// Reads the expected text byte for byte; binary mode keeps line ends unconverted. A file that
// can't be opened gives an empty string, which then shows up as a failed comparison.
std::string Golden(const std::string& name)
{
    std::ifstream in(std::string(ARVEX_TEST_DATA) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST_F(XLiffTest, WrittenWithClassesAndKeysInOrderAndTheirCounts)
{
    // The fixture does not empty the translator's store, so each test works on a project name of
    // its own.
    const std::string project = "XlfLayout";
    // Y is stored before X, and X holds markup characters and quotes, so both the sorting and the
    // escaping have to show in the written file.
    English(project, "A", "Y", "Why");
    English(project, "A", "X", "Ex <1> & \"2\"");
    French(project, "A", "X", "Ixe");
    {
        // A class whose only key has no English text still gets its group.
        std::lock_guard lock(NWTranslator::Mutex());
        // The two operator[] calls create class B and key K with an empty text. The lock ends with
        // the block, before Save is called.
        Map(project, NWTranslator::ENGLISH).mClasses["B"]["K"];
    }
    NWTranslator::Save(project, NWTranslator::FRENCH);
    const std::string name = "lang/" + project + ".fr.xliff";
    std::string text = ReadFile(name);
    // The date is the local time of writing, "MM/DD/YYYY hh:mm:ss.mmm".
    const size_t at = text.find("date=\"");
    // Stops here when there is no date, since npos + 6 would wrap round to 5 and the checks below
    // would look at unrelated text.
    ASSERT_NE(at, std::string::npos) << text;
    // 6 is the length of date=" and 23 that of the stamp: 10 for the day, 1 blank, 12 for the
    // time.
    const std::string stamp = text.substr(at + 6, 23);
    const std::string shape = "00/00/0000 00:00:00.000";
    // A '0' in the shape stands for any digit; the other characters must match exactly.
    for (size_t i = 0; i < shape.size(); ++i)
        EXPECT_TRUE(shape[i] == '0' ? std::isdigit(static_cast<unsigned char>(stamp[i])) != 0 : stamp[i] == shape[i])
            << stamp;
    // The closing quote right behind the 23 characters shows that the stamp is not longer than the
    // shape.
    EXPECT_EQ(text[at + 6 + 23], '"');
    // The stamp differs from run to run, so a fixed word takes its place before the comparison;
    // the golden file has to hold the same word.
    text.replace(at + 6, 23, "DATE");
    EXPECT_EQ(text, Golden("xliff_layout.xliff"));
    EXPECT_TRUE(XmlCheck::WellFormed(mTmp / name));
    EXPECT_FALSE(std::filesystem::exists(mTmp / (name + ".tmp")));
    // English has no file.
    NWTranslator::Save(project, NWTranslator::ENGLISH);
    EXPECT_FALSE(std::filesystem::exists(mTmp / ("lang/" + project + ".en.xliff")));
}

TEST_F(XLiffTest, ReadingTakesOnlyMatchingApprovedOrTranslatedUnits)
{
    const std::string project = "XlfRead";
    // K1 and K2 match although blanks or line breaks differ, and K6 shows the target trimmed and
    // its line break turned into one blank. K3 has another source, K4 and K5 are neither approved
    // nor translated, K7 has no English text, and K9 has no target.
    struct Case {
        const char* key;
        const char* english;
        const char* unit; // inner XML of the trans-unit and its attributes
        const char* expected;
    } cases[] = {
        {"K1", "Open door", "approved=\"yes\"><source>Open door </source><target>Ouvrir</target>", "Ouvrir"},
        {"K2", "Open the door", "><source>Open\nthe door</source><target state=\"translated\">Porte</target>",
         "Porte"},
        {"K3", "Close door", "approved=\"yes\"><source>Close doors</source><target>Fermer</target>", "(unset)"},
        {"K4", "Stop", "><source>Stop</source><target>Arret</target>", "(unset)"},
        {"K5", "Go", "approved=\"no\"><source>Go</source><target state=\"new\">Aller</target>", "(unset)"},
        {"K6", "Start", "approved=\"yes\"><source>Start</source><target>  Mise\r\nen route  </target>",
         "Mise en route"},
        {"K7", "", "approved=\"yes\"><source></source><target>Vide</target>", "(unset)"},
        {"K8", "Known", "approved=\"yes\"><source>Known</source><target>Nouveau</target>", "Connu"},
        {"K9", "No target", "approved=\"yes\"><source>No target</source>", "(unset)"},
    };
    std::string units;
    for (const Case& c : cases) {
        English(project, "Door", c.key, c.english);
        // The unit text starts inside the opening tag, so K4 becomes <trans-unit id="K4"
        // ><source>Stop</source> and so on.
        units += std::string("<trans-unit id=\"") + c.key + "\" " + c.unit + "</trans-unit>\n";
    }
    // Stored before the file is read: the approved "Nouveau" in the file must not replace it.
    French(project, "Door", "K8", "Connu");
    std::filesystem::create_directories(mTmp.Path() / "lang");
    mTmp.WriteFile("lang/" + project + ".fr.xliff",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xliff version=\"1.0\">"
                   "<file source-language=\"en\" target-language=\"fr\" product-name=\"" + project + "\">"
                   "<body><group id=\"Door\">\n" + units + "</group><group id=\"Other\"/></body></file></xliff>\n");
    NWTranslator::Load(project, NWTranslator::FRENCH);
    EXPECT_TRUE(Map(project, NWTranslator::FRENCH).mLoaded);
    for (const Case& c : cases)
        EXPECT_EQ(Stored(project, "Door", c.key), c.expected) << c.key;

    // Writing after reading keeps every translation that was read.
    NWTranslator::Save(project, NWTranslator::FRENCH);
    EXPECT_TRUE(XmlCheck::WellFormed(mTmp / ("lang/" + project + ".fr.xliff")));
    const std::string written = ReadFile("lang/" + project + ".fr.xliff");
    // Four are K1, K2 and K6 from the file plus K8 from the store. The other five of the nine keys
    // are K3, K4, K5, K7 and K9; K7 counts although its English text is empty.
    EXPECT_NE(written.find("<note>Translated count = 4</note>"), std::string::npos) << written;
    EXPECT_NE(written.find("<note>Needs translation count = 5</note>"), std::string::npos) << written;
    // With the store emptied, the second round depends on the written file alone, K8 included. It
    // passes only if Save marks translations in a way that Load accepts.
    ForgetFrench(project);
    NWTranslator::Load(project, NWTranslator::FRENCH);
    for (const Case& c : cases)
        EXPECT_EQ(Stored(project, "Door", c.key), c.expected) << c.key;
}

TEST_F(XLiffTest, FilesThatCannotBeReadLoadNothing)
{
    const std::string project = "XlfBad";
    English(project, "C", "K", "Text");
    std::filesystem::create_directories(mTmp.Path() / "lang");
    const std::string name = "lang/" + project + ".fr.xliff";
    // This unit is approved and its source equals the stored English text, so where it is refused
    // the reason lies in what surrounds it.
    const std::string unit = "<body><group id=\"C\"><trans-unit id=\"K\" approved=\"yes\"><source>Text</source>"
                             "<target>Texte</target></trans-unit></group></body>";
    // The output is compared as a whole. A missing file, malformed XML and a missing body stay
    // silent; a header for another project or language prints the expected values, not the ones
    // found.
    struct Case {
        const char* what;
        std::string content; // empty: no file
        std::string output;
    } cases[] = {
        {"no file", "", ""},
        {"malformed", "<?xml version=\"1.0\"?>\n<xliff><file>", ""},
        {"other project",
         "<?xml version=\"1.0\"?>\n<xliff><file source-language=\"en\" target-language=\"fr\" product-name=\"Other\">"
             + unit + "</file></xliff>",
         "ERROR : The file doesn't contains expected data\nProject data:XlfBad from:en to:fr\n"},
        {"other language",
         "<?xml version=\"1.0\"?>\n<xliff><file source-language=\"en\" target-language=\"de\" product-name=\"XlfBad\">"
             + unit + "</file></xliff>",
         "ERROR : The file doesn't contains expected data\nProject data:XlfBad from:en to:fr\n"},
        {"no file element", "<?xml version=\"1.0\"?>\n<xliff>" + unit + "</xliff>", "Error Loading XlfBad\n"},
        {"attribute missing",
         "<?xml version=\"1.0\"?>\n<xliff><file source-language=\"en\" target-language=\"fr\">" + unit
             + "</file></xliff>",
         "Error Loading XlfBad\n"},
        {"no body",
         "<?xml version=\"1.0\"?>\n<xliff><file source-language=\"en\" target-language=\"fr\" "
         "product-name=\"XlfBad\"/></xliff>",
         ""},
    };
    for (const Case& c : cases) {
        // Takes away the file of the previous case; remove does not fail when there is none, as in
        // the first round.
        std::filesystem::remove(mTmp.Path() / name);
        if (!c.content.empty())
            mTmp.WriteFile(name, c.content);
        // The previous case left the project marked as loaded, so the mark has to go before Load
        // is tried again.
        ForgetFrench(project);
        // Capturing starts just before Load and ends right after it, which keeps other output out
        // of the comparison. Captures can't be nested, so each one must end before the next
        // begins.
        testing::internal::CaptureStdout();
        NWTranslator::Load(project, NWTranslator::FRENCH);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.output) << c.what;
        // A failed attempt also counts as loaded.
        EXPECT_TRUE(Map(project, NWTranslator::FRENCH).mLoaded) << c.what;
        EXPECT_EQ(Stored(project, "C", "K"), "(unset)") << c.what;
    }
    // The same file with the right header is taken, proving the cases above differ only in what they name.
    mTmp.WriteFile(name, "<?xml version=\"1.0\"?>\n<xliff><file source-language=\"en\" target-language=\"fr\" "
                         "product-name=\"XlfBad\">" + unit + "</file></xliff>");
    ForgetFrench(project);
    NWTranslator::Load(project, NWTranslator::FRENCH);
    EXPECT_EQ(Stored(project, "C", "K"), "Texte");
}

TEST_F(XLiffTest, TextLookupReadsTheFileOnFirstUse)
{
    const std::string project = "XlfLookup";
    English(project, "C", "HELLO", "Hello");
    NXLiffFile::Install();
    NWTranslator::Save(project, NWTranslator::FRENCH); // a file for the translator, nothing translated yet
    std::string text = ReadFile("lang/" + project + ".fr.xliff");
    // 22 is the length of <source>Hello</source>: 8 + 5 + 9. The state alone is enough for the
    // unit to be taken, without approved="yes". If Save wrote the source differently, find would
    // give npos and replace would throw.
    text.replace(text.find("<source>Hello</source>"), 22, "<source>Hello</source><target state=\"translated\">Bonjour</target>");
    mTmp.WriteFile("lang/" + project + ".fr.xliff", text);
    ForgetFrench(project);
    // Load is not called here, so GetText itself has to fetch the text from the edited file.
    EXPECT_STREQ(NWTranslator::GetText(NWStringID(project, "C", "HELLO"), NWTranslator::FRENCH).GetUTF8(), "Bonjour");
}

} // namespace
