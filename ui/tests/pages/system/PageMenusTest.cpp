// The two menu pages of the tool side: the hub of the tool, material and
// process pages, and the process menu with one button per tool type.

#include "ui/tests/pages/PageFixture.h"

#include "tooling/NProcessDataLibrary.h"
#include "ui/pages/system/PageProcess.h"
#include "ui/pages/system/PageToolMaterialProcess.h"

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <sstream>

namespace {

using PageTest::RoundTrip;

// The menu's buttons that are set, in slot order (the first two always
// travel: they count when filled in).
std::vector<UxCommand> Buttons(const UxPageMenu& menu)
{
    // Buttons 3 to 9 are judged by their __isset flag; 1 and 2 count as set when they differ from
    // a default UxCommand. An empty menu therefore gives an empty list rather than two blank
    // buttons.
    const std::pair<bool, const UxCommand*> slots[] = {
        {!(menu.button1 == UxCommand()), &menu.button1}, {!(menu.button2 == UxCommand()), &menu.button2},
        {menu.__isset.button3, &menu.button3}, {menu.__isset.button4, &menu.button4},
        {menu.__isset.button5, &menu.button5}, {menu.__isset.button6, &menu.button6},
        {menu.__isset.button7, &menu.button7}, {menu.__isset.button8, &menu.button8},
        {menu.__isset.button9, &menu.button9}};
    // Holds copies, not pointers: a caller may pass the menu of a temporary page, as the
    // nine-button test does.
    std::vector<UxCommand> buttons;
    for (const auto& [set, button] : slots)
        if (set)
            buttons.push_back(*button);
    return buttons;
}

using Names = std::vector<std::string>;

} // namespace

TEST(PageToolMaterialProcess, FiveButtonsLeadToTheToolMaterialAndProcessPages)
{
    PageToolMaterialProcess page;
    const UxPage read = RoundTrip(static_cast<const UxPage&>(page));
    EXPECT_EQ(read.id, "toolmaterialprocess");
    ASSERT_TRUE(read.__isset.pageMenu);
    const std::vector<UxCommand> buttons = Buttons(*read.pageMenu);
    const std::vector<std::pair<std::string, std::string>> expected = {{"Tool", "tool"},
                                                                       {"Tool Library", "toollibrary"},
                                                                       {"Material", "material"},
                                                                       {"Material Library", "materiallibrary"},
                                                                       {"Process", "process"}};
    // Stops on a wrong count, since the loop indexes expected by the position in buttons.
    ASSERT_EQ(buttons.size(), expected.size());
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        EXPECT_EQ(buttons[i].commandType, UxCommandType::CHANGE_PAGE);
        EXPECT_EQ(buttons[i].label.value, expected[i].first);
        EXPECT_EQ(buttons[i].newPageId, expected[i].second);
        for (const UxString* icon : {&buttons[i].iconNormal, &buttons[i].iconDisabled, &buttons[i].iconRunning,
                                     &buttons[i].iconTouched})
            EXPECT_EQ(icon->value, "file://icons/manual.svg");
    }
    EXPECT_FALSE(read.__isset.pageMessage || read.__isset.pageDataTree);
}

TEST(PageProcess, PageNamesAreLowerCaseWithoutBlanksAndCommas)
{
    // Blanks and commas go wherever they stand, at the ends too: " A,B C " gives abc. Different
    // tool names can thus share one page name.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Edging", "edging"}, {"BSB", "bsb"}, {"Back Safety, Bevel", "backsafetybevel"}, {" A,B C ", "abc"}, {"", ""}};
    for (const auto& [name, page] : cases)
        EXPECT_EQ(PageProcess::PageNameOf(name), page) << name;
}

TEST(PageProcess, StandardNamesTakeTheirPlacesAndRepeatsGo)
{
    // The places from 0 are edging, polishing, grooving, bsb, drilling. A standard name changes
    // places with whatever holds its own: alpha, beta, edging becomes edging, beta, alpha, not
    // edging, alpha, beta. In the six-name case edging swaps with bsb, then bsb, now at 4, swaps
    // with c at 3. A repeat is dropped and reported in the printed line.
    struct Case {
        Names in;
        Names out;
        const char* printed;
    } cases[] = {
        {{"drilling", "edging", "bsb", "grooving", "polishing"},
         {"edging", "polishing", "grooving", "bsb", "drilling"},
         ""},
        {{"grooving", "special", "edging"}, {"edging", "special", "grooving"}, ""},
        {{"alpha", "beta", "edging"}, {"edging", "beta", "alpha"}, ""},
        {{"edging", "cutter", "edging"}, {"edging", "cutter"}, "DUPLICATE FILE FOUND FOR edging\n"},
        // A standard name whose place lies beyond the end stays where it is.
        {{"drilling", "edging"}, {"edging", "drilling"}, ""},
        {{"drilling"}, {"drilling"}, ""},
        {{"bsb", "a", "b", "c", "edging", "x"}, {"edging", "a", "b", "bsb", "c", "x"}, ""},
        {{}, {}, ""},
    };
    for (const Case& c : cases) {
        // Capture starts anew for each case, so one that expects no output fails if a message
        // appears.
        testing::internal::CaptureStdout();
        EXPECT_EQ(PageProcess::OrderPageNames(c.in), c.out) << testing::PrintToString(c.in);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    }
}

// Builds a real library from small XML files in a temporary folder, so the page gets its tool
// types through the library's own import.
class PageProcessTest : public testing::Test {
protected:
    // Tool types made in this order, the library's order.
    void Load(const Names& toolTypeNames)
    {
        library = std::make_unique<NProcessDataLibrary>(folder / "setup/process/", folder / "defaults/process/");
        for (std::size_t i = 0; i < toolTypeNames.size(); ++i) {
            // The index goes into both file name and uid, so the first tool type is t0.xml with
            // uid U0, which the page prints as "Tool: U0".
            const std::string file = "t" + std::to_string(i) + ".xml";
            folder.WriteFile("setup/process/" + file,
                             "<?xml version=\"1.0\"?>\n<root><ToolType><uid>U" + std::to_string(i) + "</uid><name>" +
                                 toolTypeNames[i] + "</name></ToolType></root>\n");
            library->ImportFile(folder / ("setup/process/" + file), folder / ("defaults/process/" + file));
        }
    }
    // Declared before library, so that it is destroyed after it and the files outlast the library.
    TempFolder folder;
    std::unique_ptr<NProcessDataLibrary> library;
};

TEST_F(PageProcessTest, OneButtonPerToolTypeLeadsToItsSettingsPage)
{
    // Drilling is loaded first, though its button comes fifth; Special Cut has no standard place
    // and stays sixth.
    Load({"Drilling", "Edging", "BSB", "Grooving", "Polishing", "Special Cut"});
    testing::internal::CaptureStdout();
    PageProcess page(library.get());
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Tool: U0\n"), std::string::npos);
    EXPECT_NE(printed.find("Process specialcut\n"), std::string::npos);

    const UxPage read = RoundTrip(static_cast<const UxPage&>(page));
    EXPECT_EQ(read.id, "process");
    Names shown;
    for (const UxCommand& button : Buttons(*read.pageMenu)) {
        EXPECT_EQ(button.commandType, UxCommandType::CHANGE_PAGE);
        EXPECT_EQ(button.label.value, button.newPageId);
        EXPECT_EQ(button.iconTouched.value, "file://icons/manual.svg");
        shown.push_back(button.newPageId);
    }
    EXPECT_EQ(shown, (Names{"edging", "polishing", "grooving", "bsb", "drilling", "specialcut"}));

    std::ostringstream text;
    read.printTo(text);
    EXPECT_TRUE(MatchesGoldenText("pages/process_page.txt", text.str()));
}

TEST_F(PageProcessTest, TheMenuHoldsNineButtonsAtMostAndRepeatsOnce)
{
    Load({"A", "B", "C", "D", "E", "F", "G", "H", "I", "K", "k,"});
    testing::internal::CaptureStdout();
    PageProcess page(library.get());
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("DUPLICATE FILE FOUND FOR k\n"), std::string::npos) << "K and \"k,\" share a page";
    EXPECT_EQ(page.GetPageNames().size(), 10u);
    const std::vector<UxCommand> buttons = Buttons(*RoundTrip(static_cast<const UxPage&>(page)).pageMenu);
    ASSERT_EQ(buttons.size(), 9u);
    EXPECT_EQ(buttons.back().newPageId, "i");
}

TEST_F(PageProcessTest, AnEmptyLibraryGivesAnEmptyMenu)
{
    Load({});
    // A null library and one without tool types must give the same page. The cast makes both
    // entries one pointer type, which the braced list needs.
    for (NProcessDataLibrary* source : {library.get(), static_cast<NProcessDataLibrary*>(nullptr)}) {
        testing::internal::CaptureStdout();
        PageProcess page(source);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "No Tools found\n");
        const UxPage read = RoundTrip(static_cast<const UxPage&>(page));
        EXPECT_EQ(read.id, "process");
        // The menu is sent even when it is empty; the flag is checked before the pointer is
        // followed.
        ASSERT_TRUE(read.__isset.pageMenu);
        EXPECT_TRUE(Buttons(*read.pageMenu).empty());
    }
}
