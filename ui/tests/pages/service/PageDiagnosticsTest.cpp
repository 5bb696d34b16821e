// The diagnostics page: one item per part shown in diagnostics with its
// tabs, command buttons whose words find their commands again (also for
// names with blanks and colons), the column split of long lists, and the
// selection following the part whose command failed last.

#include "ui/tests/pages/service/ServicePageFixture.h"

#include "machine/axis/NAxisPart.h"
#include "machine/part/NPart.h"
#include "machine/part/NPartCommand.h"
#include "nutils/param/NUIDoubleParam.h"
#include "ui/pages/service/NPartCommandWord.h"
#include "ui/pages/service/PageDiagnostics.h"

#include <algorithm>
#include <sstream>

using namespace NUtils;

namespace {

// Checks the diagnostics page against the machine's own list of parts, and the command words that
// link its buttons to part commands. The tests filter the parts as the page should, then compare
// item by item, so position i in that list is item i + 1 on the page. A word made for a command
// must lead back to the same command object through Find. The selection is driven by a shared
// helper object that outlives the page, so the page has to leave it on destruction. Handmade parts
// and texts supply names with blanks and colons.
class Diag_Language : public NWLanguageDefinition {
public:
    // The text is loaded here and not left to the base constructor, from which a virtual call
    // would not yet reach the DefineText below.
    Diag_Language() : NWLanguageDefinition("Kv4", "DiagTestPart") { LoadText(); }
    void DefineText() override
    {
        // Key and text differ on purpose: the command words are expected to contain the key,
        // "Drill: head 2" in cleaned form, and not "Drill head".
        SetText("Drill: head 2", "Drill head");
        SetText("Go now: fast", "Go fast");
        SetText("Stop", "Stop");
    }
};

// Takes the class id from a temporary definition, so the keys above can be used without keeping a
// language object around.
NWStringID Key(const char* key) { return NWStringID(Diag_Language().GetClassID(), key); }

// A command that does nothing when run; the tests need just its name and its identity.
class PlainCommand : public NPartCommand {
public:
    PlainCommand(const char* key, const std::string& uid) : NPartCommand(Key(key), uid) {}
    void ExecuteCommand() override {}
    void InitIfNeeded() override {}
    void PostExecution() override {}
    void CheckIsDone() override {}
    void CheckPrecondition() override {}
    uint32_t GetTimeoutValueMS() override { return 100; }
    void ExecuteStop() override {}
    NWStringID GetDoError() override { return Key("Stop"); }
    NWStringID GetTimeoutError() override { return Key("Stop"); }
};

// Keeps the order of the machine's parts, on which the comparisons by position below depend.
std::vector<NPart*> Listed(NMachine& machine)
{
    std::vector<NPart*> listed;
    for (NPart* part : machine.GetParts())
        if (part->IsShownInDiagnostics())
            listed.push_back(part);
    return listed;
}

// Finds the first tab whose uid ends with the suffix, or null. The length is compared first,
// because subtracting a longer suffix from a shorter uid would wrap around. The result points into
// the item and is valid as long as the item is.
const UxDataTreeTab* FindTab(const UxDataTreeListItem& item, const std::string& suffix)
{
    for (const UxDataTreeTab& tab : item.tabs)
        if (tab.tabUid.size() >= suffix.size() && tab.tabUid.compare(tab.tabUid.size() - suffix.size(), suffix.size(), suffix) == 0)
            return &tab;
    return nullptr;
}

} // namespace

TEST(PartCommandWord, CleansBlanksAndColonsAndFindsTheCommandAgain)
{
    // Blanks and colons become one underscore apiece and runs are not merged: the two blanks
    // before "d" give two underscores, and so do the two colons after it.
    EXPECT_EQ(NPartCommandWord::Clean("a b:c  d::"), "a_b_c__d__");
    EXPECT_EQ(NPartCommandWord::Clean("PLAIN_WORD"), "PLAIN_WORD");

    NPart part("DRILL 2", Key("Drill: head 2"), "Sim", true);
    auto* go = new PlainCommand("Go now: fast", "DRILL 2");
    auto* stop = new PlainCommand("Stop", "DRILL 2");
    part.AddCommand(go, true);
    part.AddCommand(stop, true);
    const std::string word = NPartCommandWord::Make(part, *go);
    // Made up of the part's class id and key and the command's key, joined by underscores: "Drill:
    // head 2" becomes "Drill__head_2" and "Go now: fast" becomes "Go_now__fast".
    EXPECT_EQ(word, "Kv4_DiagTestPart_Drill__head_2_Go_now__fast");
    EXPECT_EQ(word.find_first_of(" :"), std::string::npos);
    // The null entry comes first, so Find must step over it to reach the part.
    const std::vector<NPart*> parts{nullptr, &part};
    EXPECT_EQ(NPartCommandWord::Find(parts, word), go);
    // The second command of the same part shows that Find does not settle for the first command it
    // meets.
    EXPECT_EQ(NPartCommandWord::Find(parts, NPartCommandWord::Make(part, *stop)), stop);
    // The raw names, a word of another part and the empty word find nothing.
    EXPECT_EQ(NPartCommandWord::Find(parts, "Kv4_DiagTestPart_Drill: head 2_Go now: fast"), nullptr);
    EXPECT_EQ(NPartCommandWord::Find(parts, ""), nullptr);
    EXPECT_EQ(NPartCommandWord::Find(parts, "Kv4_Other_Go_now__fast"), nullptr);
}

TEST_F(ServicePageTest, DiagnosticsListsTheFlaggedPartsWithTheirTabs)
{
    PageDiagnostics page(machine.get(), nullptr);
    const UxPage read = RoundTrip(static_cast<const UxPage&>(page));
    EXPECT_EQ(read.id, "diagnostic");
    ASSERT_TRUE(read.__isset.pageDataTree);
    EXPECT_FALSE(read.__isset.pageMenu || read.__isset.pageHome || read.__isset.pageMessage);
    const UxPageDataTree& tree = *read.pageDataTree;
    EXPECT_EQ(tree.selectedItemUid.value, "");
    EXPECT_EQ(tree.selectedItemUid.value_URI, "amqp://pagediagnostics_selectedListUID_DiagListUID_Value");

    const std::vector<NPart*> listed = Listed(*machine);
    ASSERT_LT(listed.size(), machine->GetParts().size()) << "the fixture needs a part hidden from diagnostics";
    // From here on the same index is used for both lists.
    ASSERT_EQ(tree.listItems.size(), listed.size());
    int axes = 0;
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const UxDataTreeListItem& item = tree.listItems[i];
        NPart* part = listed[i];
        const std::string name = part->GetName().ToString();
        SCOPED_TRACE(name);
        // The uid is the position counted from 1, as text; the selection test below relies on this
        // when it expects "3" for the third part.
        EXPECT_EQ(item.itemUid, std::to_string(i + 1));
        EXPECT_EQ(item.itemIndex, static_cast<int>(i + 1));
        EXPECT_EQ(item.itemLabel.value, part->GetTranslatedName());
        EXPECT_TRUE(item.itemVisible.value && item.itemEnabled.value);
        EXPECT_EQ(item.selectedTabUid.value, "");
        // The tab selection is empty and bound to no address, so nothing sent later can change it.
        EXPECT_FALSE(item.selectedTabUid.__isset.value_URI);

        const bool axis = dynamic_cast<NAxisPart*>(part) != nullptr;
        axes += axis ? 1 : 0;
        // Axes have a fourth tab, Movement, after the three that each part has.
        ASSERT_EQ(item.tabs.size(), axis ? 4u : 3u);
        const char* words[] = {"Settings", "Status", "Commands", "Movement"};
        // Display positions in the order of the words, first for plain parts, then for axes. With
        // an axis, Movement takes position 1 and the others move up by one, so Settings goes from
        // 2 to 3. The last 0 of the first row is not read, as such a part has three tabs.
        const int indices[2][4] = {{2, 3, 1, 0}, {3, 4, 2, 1}};
        for (std::size_t t = 0; t < item.tabs.size(); ++t) {
            EXPECT_EQ(item.tabs[t].tabUid, name + "_" + words[t]);
            EXPECT_EQ(item.tabs[t].tabLabel.value, words[t]);
            EXPECT_EQ(item.tabs[t].tabIndex, indices[axis ? 1 : 0][t]);
        }

        // Settings: widget indices run on over both columns.
        const UxDataTreeTab& settings = item.tabs[0];
        const std::size_t nSettings = part->GetListOfSettings().size();
        ASSERT_EQ(settings.groups.size(), nSettings > 10 ? 2u : 1u);
        // Not reset between the groups, so the second column must carry on where the first one
        // stopped.
        int next = 0;
        for (const UxWidgetGroup& g : settings.groups) {
            EXPECT_EQ(g.groupUid, "Settings");
            EXPECT_FALSE(g.__isset.groupIndex);
            for (const UxWidget& w : g.widgets)
                EXPECT_EQ(w.index, next++);
        }
        // Together with the running check this shows that no setting is lost or shown twice by the
        // split.
        EXPECT_EQ(next, static_cast<int>(nSettings));
        if (nSettings > 10) {
            // With 12 settings the first column gets 7 and the second the remaining 5; with 10
            // there is no split.
            EXPECT_EQ(settings.groups[0].widgets.size(), nSettings / 2 + 1);
            EXPECT_EQ(settings.groups[1].col, widgetGroupUseCol::SECOND_COL);
        }
        EXPECT_EQ(item.tabs[1].groups.size(), 1u);
        EXPECT_EQ(item.tabs[1].groups[0].widgets.size(), part->GetListOfStatus().size());

        // Commands: words the cycle interface finds, greyed by the command's own flag.
        const UxDataTreeTab& commands = item.tabs[2];
        const auto& list = part->GetListOfCommands();
        ASSERT_EQ(commands.groups.size(), list.size() > 4 ? 2u : 1u);
        for (std::size_t k = 0; k < list.size(); ++k) {
            // The first five commands, k = 0 to 4, sit in the first group; the sixth, k = 5, is
            // widget 0 of the second.
            const UxWidget& w = k <= 4 ? commands.groups[0].widgets[k] : commands.groups[1].widgets[k - 5];
            EXPECT_EQ(w.index, k <= 4 ? static_cast<int>(k) : 5 - static_cast<int>(k));
            ASSERT_TRUE(w.actionWidget);
            const UxCommand& b = *w.actionWidget;
            EXPECT_EQ(b.commandType, UxCommandType::SET_VALUE);
            EXPECT_EQ(b.label.value, list[k]->GetTranslatedName());
            EXPECT_EQ(b.value_URI, "amqp://system_Command_Value");
            // Searches the parts of the whole machine, so a word shared with an earlier command
            // would turn up the wrong object here.
            EXPECT_EQ(NPartCommandWord::Find(machine->GetParts(), b.valueData.value), list[k]);
            // The address joins the part's name with the name of the command's own disabled
            // parameter, so buttons are greyed one by one.
            EXPECT_EQ(b.disable.value_URI, "amqp://diag_command" + name + "__" +
                                               list[k]->GetDisabledParam().GetName() + "_Value");
        }
    }
    // Makes sure that the axis branch above was really taken, once for each of three axes.
    EXPECT_EQ(axes, 3);
}

TEST_F(ServicePageTest, DiagnosticsMovesTheAxesFromTheirMovementTab)
{
    PageDiagnostics page(machine.get(), nullptr);
    const UxPageDataTree& tree = *page.pageDataTree;
    const std::vector<NPart*> listed = Listed(*machine);
    // The expected buttons in display order. The C axis has the modulo command as an extra, so it
    // shows six actions where X shows five.
    struct Case {
        NAxisPart* axis;
        std::vector<NPartCommand*> actions;
    } cases[] = {
        {machine->GetAxis_C(),
         {machine->GetAxis_C()->GetHomeCommand(), machine->GetAxis_C()->GetModuloCommand(),
          machine->GetAxis_C()->GetMoveToCommand(), machine->GetAxis_C()->GetIncMoveDownCommand(),
          machine->GetAxis_C()->GetIncMoveUpCommand(), machine->GetAxis_C()->GetStopCommand()}},
        {machine->GetAxis_X(),
         {machine->GetAxis_X()->GetHomeCommand(), machine->GetAxis_X()->GetMoveToCommand(),
          machine->GetAxis_X()->GetIncMoveDownCommand(), machine->GetAxis_X()->GetIncMoveUpCommand(),
          machine->GetAxis_X()->GetStopCommand()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.axis->GetUID());
        // The position among the listed parts is also the position in the tree. The cast gives the
        // search value the element type of the list.
        const auto at = std::find(listed.begin(), listed.end(), static_cast<NPart*>(c.axis));
        ASSERT_NE(at, listed.end());
        const UxDataTreeListItem& item = tree.listItems[static_cast<std::size_t>(at - listed.begin())];
        const UxDataTreeTab* movement = FindTab(item, "_Movement");
        ASSERT_NE(movement, nullptr);
        // Must hold before the references to both groups are taken.
        ASSERT_EQ(movement->groups.size(), 2u);
        const UxWidgetGroup& position = movement->groups[0];
        const UxWidgetGroup& action = movement->groups[1];
        EXPECT_EQ(position.groupUid, "Position");
        EXPECT_EQ(action.groupUid, "Action");
        EXPECT_EQ(action.col, widgetGroupUseCol::SECOND_COL);
        ASSERT_EQ(position.widgets.size(), 5u);
        for (std::size_t i = 0; i < 5; ++i)
            EXPECT_EQ(position.widgets[i].index, static_cast<int>(i + 1));
        ASSERT_TRUE(position.widgets[0].doubleWidget);
        // The first widget shows the axis's actual position, and its address is made from the
        // translated axis name and the parameter's name.
        EXPECT_EQ(position.widgets[0].doubleWidget->currentValue.value_URI,
                  "amqp://page_diagnostic_" + c.axis->GetTranslatedName() + "_" +
                      c.axis->GetActualPosition().GetName() + "_Value");
        ASSERT_EQ(action.widgets.size(), c.actions.size());
        for (std::size_t i = 0; i < c.actions.size(); ++i) {
            EXPECT_EQ(action.widgets[i].index, static_cast<int>(i + 1));
            // Comparing with the word made for the command at the same place checks the order of
            // the buttons as well as their words.
            EXPECT_EQ(action.widgets[i].actionWidget->valueData.value,
                      NPartCommandWord::Make(*c.axis, *c.actions[i]));
        }
    }
}

TEST_F(ServicePageTest, DiagnosticsSelectsThePartWhoseCommandFailed)
{
    NPartCommandDiagHelper* helper = NPartCommandDiagHelper::GetInstance();
    // The helper is shared by the whole process, so a part left active by an earlier test is
    // cleared before the page is built.
    helper->SetLastActive("");
    PageDiagnostics page(machine.get(), nullptr);
    const std::vector<NPart*> listed = Listed(*machine);
    ASSERT_GE(listed.size(), 3u);
    Drain();

    std::ostringstream out;
    // Standard output is caught just for the one call and given back before the checks. The buffer
    // is a local, and the stream must not be left pointing to it when the test ends.
    std::streambuf* previous = std::cout.rdbuf(out.rdbuf());
    // Index 2 is the third listed part, so the selection must become "3".
    helper->SetLastActive(listed[2]->GetUID());
    std::cout.rdbuf(previous);
    EXPECT_EQ(page.GetSelection().GetValue(), "3");
    // The line end is part of the search, so a number such as 30 would not match.
    EXPECT_NE(out.str().find("Set Active List = 3\n"), std::string::npos) << out.str();
    EXPECT_EQ(LastSent(Drain(), "amqp://pagediagnostics_selectedListUID_DiagListUID_Value"), "3");

    // A part the page does not list, and another observable, change nothing.
    helper->SetLastActive("NO SUCH PART");
    // The page is notified with its own selection as the sender instead of the helper, which must
    // not move the selection.
    page.UpdateObserver(&page.GetSelection(), nullptr);
    EXPECT_EQ(page.GetSelection().GetValue(), "3");
    // Shows that the page still follows the helper after the two notifications it ignored.
    helper->SetLastActive(listed[0]->GetUID());
    EXPECT_EQ(page.GetSelection().GetValue(), "1");
}

TEST_F(ServicePageTest, DiagnosticsPageLeavesTheHelperWhenItGoes)
{
    NPartCommandDiagHelper* helper = NPartCommandDiagHelper::GetInstance();
    // Others may already observe the shared helper, so the counts are compared with this number
    // and not with 0.
    const unsigned before = helper->GetNumberOfObserver();
    {
        // The inner block ends the page's life while the helper lives on.
        PageDiagnostics page(machine.get(), nullptr);
        EXPECT_EQ(helper->GetNumberOfObserver(), before + 1u);
    }
    EXPECT_EQ(helper->GetNumberOfObserver(), before);
    // Notifies once more with the page gone; a page still registered would be called after its
    // destruction.
    helper->SetLastActive("X AXIS AFTER");
}

TEST(PageDiagnosticsLabels, OnlyUiParametersTakeALabel)
{
    NUIDoubleParam ui;
    ui.Init(0, 0, 1, "Ui");
    // A parameter of the plain kind, which has no label to set; the call with it has to pass
    // without effect.
    NDoubleParam plain(false);
    plain.Init(0, 0, 1, "Plain");
    PageDiagnostics::SetUILabelIfNeeded(&ui, "Shown");
    PageDiagnostics::SetUILabelIfNeeded(&plain, "Shown");
    // A null parameter must be accepted too. This call and the one before have no result to read,
    // so they just have to return.
    PageDiagnostics::SetUILabelIfNeeded(nullptr, "Shown");
    EXPECT_EQ(ui.GetUILabel(), "Shown");
}
