#include "nutils/text/NWException.h"
#include "nutils/text/NWLanguage.h"
#include "nutils/text/NWString.h"
#include "nutils/text/NWTranslator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace NUtils;

namespace {

class TextStore : public ::testing::Test {
protected:
    void SetUp() override { NWTranslator::Erase(); }
    void TearDown() override
    {
        NWTranslator::SetDefaultLanguage(NWTranslator::ENGLISH);
        NWTranslator::SetTranslationFiles(nullptr);
        NWTranslator::Erase();
    }
};

int gDefineCalls = 0;

class NSample_Language : public NWLanguageDefinition {
public:
    NSample_Language() : NWLanguageDefinition("NTest", "NSample") { LoadText(); }
    void DefineText() override
    {
        ++gDefineCalls;
        SetText("GREETING", "Hello %WHO%");
        SetText("COUNT", "Count %N% of %TOTAL%");
        SetText("ONLY_EN", "Only English");
    }
};

class NSample : private NWLanguage {
public:
    NSample() : NWLanguage(NSample_Language().GetClassID()) {}
    using NWLanguage::GetStringID;
    using NWLanguage::GetText;
    using NWLanguage::GetTranslatedText;
    void Fail() const { throw NWException(this, "GREETING", NWStringVar("WHO", "operator")); }
};

TEST(NWText, NormalisationOfKeysAndTexts)
{
    struct Case { const char* in; const char* out; } cases[] = {
        {"  KEY\r\n", "KEY"},
        {"first\r\nsecond\n", "first second"},
        {"a\rb", "a\rb"},
        {"\tindented", "\tindented"},
        {"  both ends  ", "both ends"},
        {"a\n\nb", "a  b"},
    };
    for (const auto& c : cases) {
        NWString s(c.in);
        EXPECT_STREQ(s.GetUTF8(), c.out) << c.in;
    }
    NWStringID id("NTest", "NSample", "  KEY\r\n");
    EXPECT_EQ(id.GetKey(), "KEY");
    EXPECT_EQ(NWStringID("NUtils", "NWException", "UNKNOWN_ERROR").ToString(), "NUtils_NWException_UNKNOWN_ERROR");
}

TEST(NWText, SetAndUnsetTexts)
{
    NWString unset;
    EXPECT_TRUE(unset.IsEmpty());
    EXPECT_STREQ(unset.GetUTF8(), "(NO MESSAGE DEFINED)");
    NWString copy(unset);
    EXPECT_TRUE(copy.IsEmpty());
    EXPECT_STREQ(copy.GetUTF8(), "(NO MESSAGE DEFINED)");

    NWString empty("");
    EXPECT_FALSE(empty.IsEmpty());
    EXPECT_STREQ(empty.GetUTF8(), "");
    NWString looksUnset("(NO MESSAGE DEFINED)");
    EXPECT_FALSE(looksUnset.IsEmpty());
    copy = looksUnset;
    EXPECT_FALSE(copy.IsEmpty());

    EXPECT_FALSE(NWString("MSG_ID#x").HasTranslatedText());
    EXPECT_TRUE(NWString("fine").HasTranslatedText());
}

TEST(NWText, VariableReplacement)
{
    struct Case {
        const char* text;
        NWStringVar vars;
        const char* out;
    };
    NWStringVar chained("A", "%B%");
    chained.Set("B", 3);
    NWStringVar both("X", 2.0);
    both.Set("Y", 2);
    both.Set("NEG", -7);
    NWStringVar mixedKinds("V", "text");
    mixedKinds.Set("V", 1.5);
    Case cases[] = {
        {"System error: %MSG%", NWStringVar("MSG", "disk full"), "System error: disk full"},
        {"System error: %MSG%", NWStringVar(), "System error: %MSG%"},
        {"%A% and %B%", chained, "3 and 3"},
        {"[%SELF%] %SELF%", NWStringVar("SELF", "%SELF%"), "[%SELF%] %SELF%"},
        {"%X% %Y% %NEG%", both, "2.0000 2 -7"},
        {"%msg% %MSG%", NWStringVar("MSG", "m"), "%msg% m"},
        {"%V%", mixedKinds, "text"},
        {"r=%R%", NWStringVar("R", -0.125), "r=-0.1250"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.vars.ReplaceVariables(c.text), c.out) << c.text;

    EXPECT_EQ(both.GetVariableAsString("%Y%"), "2.0000");
    EXPECT_EQ(both.GetVariableAsString("%X%"), "2.0000");
    EXPECT_EQ(mixedKinds.GetVariableAsString("%V%"), "text");
    EXPECT_EQ(both.GetVariableAsString("%NONE%"), "");
    EXPECT_EQ(NWStringVar::GetNDecimalString(1e20), "100000000000000000000.0000");
}

TEST_F(TextStore, LanguagesAndLabels)
{
    EXPECT_STREQ(NWTranslator::GetLanguageLabel(NWTranslator::CHINESE).GetUTF8(), "中國");
    EXPECT_STREQ(NWTranslator::GetLanguageID(NWTranslator::JAPANESE), "jp");
    EXPECT_STREQ(NWTranslator::GetLanguageID(NWTranslator::GREEK), "el");
    EXPECT_TRUE(NWTranslator::GetLanguageLabel(static_cast<NWTranslator::LANG>(10)).IsEmpty());
}

TEST_F(TextStore, RegistrationOnceAndLookup)
{
    gDefineCalls = 0;
    NSample a;
    NSample b;
    EXPECT_EQ(gDefineCalls, 1);
    EXPECT_STREQ(a.GetText("ONLY_EN").GetUTF8(), "Only English");

    NWStringIdVar greet(a.GetStringID("GREETING"), NWStringVar("WHO", "world"));
    EXPECT_STREQ(NWTranslator::GetText(greet, NWTranslator::ENGLISH).GetUTF8(), "Hello world");

    // A second registration of the same key replaces the text.
    NWTranslator::SetText(a.GetStringID("ONLY_EN"), "Replaced", NWTranslator::ENGLISH);
    EXPECT_STREQ(b.GetText("ONLY_EN").GetUTF8(), "Replaced");
}

// A thread that built objects of a class does not ask the store again for
// every new one, yet after the store is erased the next object registers the
// class's texts anew, on that thread and on others.
TEST_F(TextStore, TextsComeBackAfterTheStoreIsErased)
{
    gDefineCalls = 0;
    for (int i = 0; i < 3; ++i)
        EXPECT_STREQ(NSample().GetText("ONLY_EN").GetUTF8(), "Only English");
    EXPECT_EQ(gDefineCalls, 1);
    NWTranslator::Erase();
    EXPECT_STREQ(NSample().GetText("ONLY_EN").GetUTF8(), "Only English");
    EXPECT_EQ(gDefineCalls, 2);
    NWTranslator::Erase();
    std::thread other([] { EXPECT_STREQ(NSample().GetText("GREETING").GetUTF8(), "Hello %WHO%"); });
    other.join();
    EXPECT_STREQ(NSample().GetText("COUNT").GetUTF8(), "Count %N% of %TOTAL%");
    EXPECT_EQ(gDefineCalls, 3);
}

TEST_F(TextStore, FallBacksAcrossLanguages)
{
    NSample s;
    NWStringID greeting = s.GetStringID("GREETING");
    NWStringID onlyEn = s.GetStringID("ONLY_EN");
    NWStringID missing = s.GetStringID("NO_SUCH_KEY");
    NWTranslator::SetText(greeting, "Bonjour %WHO%", NWTranslator::FRENCH);
    NWTranslator::SetText(greeting, "Hallo %WHO%", NWTranslator::GERMAN);

    NWClassID cls("NTest", "NUnregistered");
    NWStringID unknown(&cls, "WHAT");
    EXPECT_TRUE(NWTranslator::IsEmpty(&cls));
    NWString miss = NWTranslator::GetText(unknown, NWTranslator::ENGLISH);
    EXPECT_STREQ(miss.GetUTF8(), "MSG_ID#NTest_NUnregistered_WHAT");
    EXPECT_FALSE(miss.HasTranslatedText());
    EXPECT_FALSE(NWTranslator::IsEmpty(&cls)); // the lookup left an entry behind

    struct Case {
        NWTranslator::LANG lang;
        NWStringID id;
        const char* out;
    } cases[] = {
        {NWTranslator::ENGLISH, greeting, "Hello %WHO%"},
        {NWTranslator::FRENCH, greeting, "Bonjour %WHO%"},
        {NWTranslator::GERMAN, greeting, "Hallo %WHO%"},
        {NWTranslator::ITALIAN, greeting, "#Hello %WHO%#"},
        {NWTranslator::FRENCH, onlyEn, "#Only English#"},
        {NWTranslator::FRENCH, missing, "#MSG_ID#NTest_NSample_NO_SUCH_KEY#"},
        {NWTranslator::ENGLISH, missing, "MSG_ID#NTest_NSample_NO_SUCH_KEY"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(NWTranslator::GetText(c.id, c.lang).GetUTF8(), c.out) << c.id.ToString() << " " << c.lang;

    // The current language drives GetTranslatedText; variables are filled in.
    NWStringIdVar withVar(greeting, NWStringVar("WHO", "Marie"));
    NWTranslator::SetDefaultLanguage(NWTranslator::FRENCH);
    EXPECT_STREQ(NWTranslator::GetTranslatedText(withVar).GetUTF8(), "Bonjour Marie");
    EXPECT_STREQ(s.GetTranslatedText("ONLY_EN").GetUTF8(), "#Only English#");
    EXPECT_STREQ(s.GetText("GREETING").GetUTF8(), "Hello %WHO%"); // English whatever the language
    NWTranslator::SetDefaultLanguage(NWTranslator::GERMAN);
    EXPECT_STREQ(NWTranslator::GetTranslatedText(withVar).GetUTF8(), "Hallo Marie");
}

TEST_F(TextStore, TranslationFileReadOncePerProjectAndLanguage)
{
    struct Files : NWTranslationFiles {
        std::vector<std::pair<std::string, int>> loads;
        void Load(const std::string& project, int language) override
        {
            loads.emplace_back(project, language);
            NWTranslator::SetText(NWStringID("NTest", "NSample", "ONLY_EN"), "Seulement anglais",
                                  static_cast<NWTranslator::LANG>(language));
        }
        void Save(const std::string&, int) override {}
    };
    auto files = std::make_shared<Files>();
    NWTranslator::SetTranslationFiles(files);
    NSample s;
    EXPECT_TRUE(files->loads.empty()); // English needs no file
    EXPECT_STREQ(NWTranslator::GetText(s.GetStringID("ONLY_EN"), NWTranslator::FRENCH).GetUTF8(), "Seulement anglais");
    NWTranslator::GetText(s.GetStringID("GREETING"), NWTranslator::FRENCH);
    ASSERT_EQ(files->loads.size(), 1u);
    EXPECT_EQ(files->loads[0].first, "NTest");
    EXPECT_EQ(files->loads[0].second, NWTranslator::FRENCH);
}

TEST_F(TextStore, LookupBeforeRegistrationDoesNotLoseTexts)
{
    // A key looked up before the first object of its class exists must still
    // get its text once the class registers.
    NWClassID cls("NTest", "NSample");
    EXPECT_STREQ(NWTranslator::GetText(NWStringID(&cls, "GREETING"), NWTranslator::ENGLISH).GetUTF8(),
                 "MSG_ID#NTest_NSample_GREETING");
    NSample s;
    EXPECT_STREQ(s.GetText("GREETING").GetUTF8(), "Hello %WHO%");
}

// Threads answer texts they looked up before without the store; every way
// the store changes must still reach them: a text set again, a map worked
// on under the lock, a language's file read, the store erased.
TEST_F(TextStore, RememberedTextsFollowEveryChangeOfTheStore)
{
    NSample s;
    const NWStringID id = s.GetStringID("ONLY_EN");
    auto onOtherThread = [&](NWTranslator::LANG language) {
        std::string text;
        std::thread([&] { text = NWTranslator::GetText(id, language).Str(); }).join();
        return text;
    };
    auto text = [&](NWTranslator::LANG language) { return std::string(NWTranslator::GetText(id, language).Str()); };
    ASSERT_EQ(text(NWTranslator::ENGLISH), "Only English");
    ASSERT_EQ(text(NWTranslator::SPANISH), "#Only English#");

    NWTranslator::SetText(id, "Set again", NWTranslator::ENGLISH);
    EXPECT_EQ(text(NWTranslator::ENGLISH), "Set again");
    EXPECT_EQ(text(NWTranslator::SPANISH), "#Set again#");
    EXPECT_EQ(onOtherThread(NWTranslator::ENGLISH), "Set again");

    {
        std::lock_guard lock(NWTranslator::Mutex());
        NWTranslator::GetTranslator()->GetClassMap(&id.GetClassID(), NWTranslator::SPANISH)["ONLY_EN"].SetText("Solo");
    }
    EXPECT_EQ(text(NWTranslator::SPANISH), "Solo");
    EXPECT_EQ(onOtherThread(NWTranslator::SPANISH), "Solo");

    {
        std::lock_guard lock(NWTranslator::Mutex());
        auto& project = NWTranslator::GetTranslator()->GetProjectMap("NTest", NWTranslator::SPANISH);
        project.mClasses.clear();
        project.mLoaded = false;
    }
    struct Files : NWTranslationFiles {
        void Load(const std::string&, int language) override
        {
            NWTranslator::SetText(NWStringID("NTest", "NSample", "ONLY_EN"), "Leido",
                                  static_cast<NWTranslator::LANG>(language));
        }
        void Save(const std::string&, int) override {}
    };
    NWTranslator::SetTranslationFiles(std::make_shared<Files>());
    EXPECT_EQ(text(NWTranslator::SPANISH), "Leido");

    NWTranslator::Erase();
    EXPECT_EQ(text(NWTranslator::ENGLISH), "MSG_ID#NTest_NSample_ONLY_EN");
    EXPECT_EQ(NSample().GetText("ONLY_EN").Str(), "Only English");
    EXPECT_EQ(text(NWTranslator::ENGLISH), "Only English");
    EXPECT_EQ(onOtherThread(NWTranslator::ENGLISH), "Only English");
}

// Many classes whose tables register many keys, built for the first time on
// several threads at once.
template <int N>
class NMany_Language : public NWLanguageDefinition {
public:
    NMany_Language() : NWLanguageDefinition("NTest", "NMany" + std::to_string(N)) { LoadText(); }
    void DefineText() override
    {
        for (int k = 0; k < 200; ++k)
            SetText(("K" + std::to_string(k)).c_str(), ("text " + std::to_string(N) + "/" + std::to_string(k)).c_str());
    }
};

template <int N>
class NMany : private NWLanguage {
public:
    NMany() : NWLanguage(NMany_Language<N>().GetClassID()) {}
    bool AllTextsThere() const
    {
        for (int k = 0; k < 200; ++k)
            if (GetText("K" + std::to_string(k)).Str() != "text " + std::to_string(N) + "/" + std::to_string(k))
                return false;
        return true;
    }
};

template <int... Ns>
bool BuildAll(std::integer_sequence<int, Ns...>)
{
    return (NMany<Ns>().AllTextsThere() && ...);
}

TEST_F(TextStore, FirstConstructionOnManyThreadsAtOnce)
{
    for (int round = 0; round < 5; ++round) {
        NWTranslator::Erase();
        std::atomic<int> ready{0};
        std::atomic<int> failures{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&] {
                ++ready;
                while (ready.load() < 8) {
                }
                if (!BuildAll(std::make_integer_sequence<int, 12>{}))
                    ++failures;
                if (!NWException().GetText().HasTranslatedText())
                    ++failures;
            });
        for (auto& th : threads)
            th.join();
        EXPECT_EQ(failures.load(), 0) << "round " << round;
    }
}

// ---- The keyed exception

TEST_F(TextStore, ExceptionConstructorsRender)
{
    EXPECT_EQ(NWException().ToString(), "NUtils_NWException_UNKNOWN_ERROR : Unknown error.");
    EXPECT_EQ(NWException("line one\nline two").ToString(), "NUtils_NWException_NON_TRANSLATED_ERROR : line one line two");
    EXPECT_EQ(NWException(std::runtime_error("boom")).ToString(), "NUtils_NWException_SYSTEM_ERROR : System error: boom");
    EXPECT_STREQ(NWException(std::runtime_error("boom")).GetText().GetUTF8(), "System error: boom");

    NSample s;
    try {
        s.Fail();
        FAIL();
    } catch (const NWException& e) {
        EXPECT_EQ(e.ToString(), "NTest_NSample_GREETING : Hello operator");
    }
    NWUtilsException u(NWStringID("NTest", "NSample", "ONLY_EN"));
    EXPECT_EQ(u.ToString(), "NTest_NSample_ONLY_EN : Only English");
}

TEST_F(TextStore, ExceptionChildrenAndRendering)
{
    NSample s;
    NWException root(s.GetStringID("GREETING"), NWStringVar("WHO", "root"));
    NWException child(NWException("grandchild"), NWStringIdVar(s.GetStringID("ONLY_EN")));
    root.AddChildException(child);
    root.AddChildException(NWException());
    EXPECT_EQ(root.GetNumberOfErrorStacked(), 2u);
    EXPECT_EQ(root.GetStackedErrorID(0).GetID().GetKey(), "ONLY_EN");
    EXPECT_EQ(root.ToString(),
              "NTest_NSample_GREETING : Hello root\n"
              ">>>NTest_NSample_ONLY_EN : Only English\n"
              ">>>NUtils_NWException_NON_TRANSLATED_ERROR : grandchild\n"
              ">>>NUtils_NWException_UNKNOWN_ERROR : Unknown error.");

    EXPECT_EQ(root.GetStringTranslatedForUI(false), "Hello root\nOnly English\ngrandchild\nUnknown error.");
    EXPECT_EQ(root.GetStringTranslatedForUI(true), "\n\ngrandchild\nOnly English\n\nUnknown error.\nHello root\n");

    NWTranslator::SetText(s.GetStringID("GREETING"), "Bonjour %WHO%", NWTranslator::FRENCH);
    NWTranslator::SetDefaultLanguage(NWTranslator::FRENCH);
    EXPECT_EQ(root.GetStringTranslatedForUI(false), "Bonjour root\n#Only English#\n#grandchild#\n#Unknown error.#");
    EXPECT_EQ(root.ToString().substr(0, 35), "NTest_NSample_GREETING : Hello root"); // logs stay English

    NWClassID other("NOther", "NElse");
    EXPECT_TRUE(root.IsExceptionNestedInCurrentException(NWStringIdVar(&other, "NON_TRANSLATED_ERROR")));
    EXPECT_TRUE(root.IsExceptionNestedInCurrentException(NWStringIdVar(&other, "GREETING")));
    EXPECT_FALSE(root.IsExceptionNestedInCurrentException(NWStringIdVar(&other, "SYSTEM_ERROR")));
}

TEST_F(TextStore, ExceptionDepthCut)
{
    NWException chain("level 10");
    for (int level = 9; level >= 0; --level)
        chain = NWException(chain, NWStringIdVar(NWStringID("NUtils", "NWException", "NON_TRANSLATED_ERROR"),
                                                 NWStringVar("MSG", "level " + std::to_string(level))));
    std::string ui = chain.GetStringTranslatedForUI(false);
    EXPECT_EQ(ui, "level 0\nlevel 1\nlevel 2\nlevel 3\nlevel 4\nlevel 5\nlevel 6\nlevel 7\nlevel 8\nlevel 9\n");
    std::string log = chain.ToString();
    EXPECT_NE(log.find("level 10"), std::string::npos);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 10);
}

TEST_F(TextStore, DebugPrintShowsOneLevelOfChildren)
{
    NWException chain(NWException(NWException("c"), NWStringIdVar(NWStringID("NUtils", "NWException", "UNKNOWN_ERROR"))),
                      NWStringIdVar(NWStringID("NUtils", "NWException", "UNKNOWN_ERROR")));
    testing::internal::CaptureStdout();
    chain.DebugPrint();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Exception ID = NUtils_NWException_UNKNOWN_ERROR TEXT = Unknown error.\n"
                   ">>>Exception ID = NUtils_NWException_UNKNOWN_ERROR TEXT = Unknown error.\n");
}

} // namespace
