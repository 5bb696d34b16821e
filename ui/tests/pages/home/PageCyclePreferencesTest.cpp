// The cycle preferences page: the tree of the machine's preference groups
// and its addresses, the split of a group's widgets over two columns, the
// interpreter's rules added and removed through dialogs (and kept in the
// interpreter's file), errors on the rule worker, and the host link's
// connect and disconnect with the indications they leave.

#include "ui/tests/pages/service/ServicePageFixture.h"

#include "cycle/engine/NCycleMessage.h"
#include "cycle/engine/NEdgerCycleStatus.h"
#include "cycle/states/host/CONNECT_TO_HOST.h"
#include "dcs/convert/NDcsInterpreter.h"
#include "dcs/convert/NDcsOptions.h"
#include "machine/part/NCycleExceptions.h"
#include "machine/prefs/NPreferences.h"
#include "nutils/param/NParamGroup.h"
#include "nutils/param/NUIParam.h"
#include "ui/pages/home/PageCyclePreferences.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>
#include <fstream>
#include <functional>
#include <sstream>

using namespace NUtils;

namespace {

// Drives a real preferences page through its command address and checks what changes behind it. A
// test writes a word with Write; the page runs rule commands on a worker, whose dialogs reach
// DialogResponder through the link. RunRule waits for that worker, so the interpreter's lists, its
// file and the link's records can be read afterwards without a race. LoopbackHost is the remote
// end for the connect command, and DumpPreferencesTree turns the published tree into text for the
// golden comparison. Answers must be queued before the command is written, because the worker may
// ask at once.
const std::string kPreferencesCommand = "amqp://page_cycle_preferences_Command_Value";

// The HMI's dialog page as the rule commands meet it: records each dialog as
// it is sent and answers it from a queue (or fails as told).
class DialogResponder : public FakeHmiCycleLink {
public:
    // Holds copies of the dialog's values at the moment of sending. The answer goes into the same
    // message afterwards, so reading the message later would show the answered state and not the
    // prompt the operator met.
    struct Seen {
        std::string text;
        int type;
        int buttons;
        bool inputShown;
        std::string inputWhenSent;
    };

    // Runs on the page's worker. One call draws on one queue: a queued failure goes first and
    // leaves the answers untouched, and with both queues empty the dialog is confirmed with an
    // empty text. A failure that throws leaves the message unanswered, since the lines that set
    // the text and RES_OK are not reached.
    void SendCycleMessage(NCycleMessage& message) override
    {
        std::function<void()> failure;
        std::string answer;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            seen.push_back({message.text.GetValue(), message.type.GetValue(), message.buttons.GetValue(),
                            message.stringValueA.IsVisible(), message.stringValueA.GetValue()});
            if (!failures.empty()) {
                failure = failures.front();
                failures.pop_front();
            } else if (!answers.empty()) {
                answer = answers.front();
                answers.pop_front();
            }
        }
        // Called after the lock is released, because a failure may wait for seconds or throw, and
        // Dialogs() would be held up for as long as the lock was kept.
        if (failure)
            failure();
        message.stringValueA.SetValue(answer);
        message.responseId.SetValue(NCycleMessage::RES_OK);
    }
    // Hands out a copy made under the lock, so a test can look through the dialogs even while the
    // worker may add another.
    std::vector<Seen> Dialogs()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return seen;
    }

    // The tests fill both queues without taking the lock, so do that while no rule command is
    // running. The front is used first: {"A", "B"} answers an equate's source dialog with A and
    // its destination dialog with B.
    std::deque<std::string> answers;
    std::deque<std::function<void()>> failures;

private:
    // Separate from the mutex of FakeHmiCycleLink, which is private there and guards the switches
    // and errors. The dialog record and those two lists are therefore locked independently.
    std::mutex mMutex;
    std::vector<Seen> seen;
};

// A file that cannot be opened reads as empty text and raises no error. Checking that a word is
// absent therefore means something only together with a check that finds another word in the same
// file.
std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The tree as the HMI reads it: items, tabs, groups and each widget's kind
// and value address.
std::string DumpPreferencesTree(const UxPageDataTree& tree)
{
    // The result is compared byte by byte with a golden file, so a change of spacing, order or
    // wording here needs that file written again with ARVEX_UPDATE_GOLDEN=1.
    std::ostringstream out;
    out << "selected " << tree.selectedItemUid.value_URI << "\n";
    for (const UxDataTreeListItem& item : tree.listItems) {
        out << "item " << item.itemUid << " " << item.itemIndex << " '" << item.itemLabel.value << "' "
            << item.selectedTabUid.value_URI << "\n";
        for (const UxDataTreeTab& tab : item.tabs) {
            out << "  tab " << tab.tabIndex << " " << tab.tabUid << " '" << tab.tabLabel.value << "'\n";
            for (const UxWidgetGroup& group : tab.groups) {
                out << "    group " << group.groupIndex << " " << group.groupUid << " '" << group.groupLabel.value
                    << "' col " << static_cast<int>(group.col) << "\n";
                for (const UxWidget& w : group.widgets) {
                    out << "      " << w.index << " ";
                    // The first member that is set names the widget's kind. A widget with none of
                    // these set still gets its line, as "empty", so a kind that goes missing shows
                    // up as a difference and not as a shorter list.
                    if (w.boolWidget)
                        out << "bool " << w.boolWidget->currentValue.value_URI;
                    else if (w.intWidget)
                        out << "int " << w.intWidget->currentValue.value_URI;
                    else if (w.doubleWidget)
                        out << "double " << w.doubleWidget->currentValue.value_URI;
                    else if (w.stringWidget)
                        out << "string " << w.stringWidget->currentValue.value_URI;
                    else if (w.selectionWidget)
                        out << "list " << w.selectionWidget->currentUID.value_URI;
                    else if (w.actionWidget)
                        out << "button '" << w.actionWidget->valueData.value << "' -> " << w.actionWidget->value_URI;
                    else if (w.comboEntryWidget)
                        out << "combo '" << w.comboEntryWidget->label.value << "' "
                            << w.comboEntryWidget->selection.currentUID.value_URI;
                    else
                        out << "empty";
                    out << "\n";
                }
            }
        }
    }
    return out.str();
}

// A TCP listener on loopback that takes every connection offered.
class LoopbackHost {
public:
    LoopbackHost()
    {
        mFd = ::socket(AF_INET, SOCK_STREAM, 0);
        // The zeroed address leaves the port at 0, which asks the system for a free one, so the
        // test depends on no fixed port. After the bind, getsockname tells which port was given,
        // and ntohs brings it into host order for the test to configure.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(mFd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(mFd, 8);
        socklen_t length = sizeof address;
        ::getsockname(mFd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        // Started last, when the socket already listens and the port is known. A client may
        // connect before the thread's first pass, since the backlog holds the connection until it
        // is accepted.
        mThread = std::thread([this] {
            while (!mStop) {
                // The time and the set are built anew in each pass, because select changes the set
                // and on Linux the time as well. The 50 ms limit lets the loop notice mStop when
                // nobody connects.
                timeval wait{0, 50000};
                fd_set set;
                FD_ZERO(&set);
                FD_SET(mFd, &set);
                if (::select(mFd + 1, &set, nullptr, nullptr, &wait) > 0) {
                    // The accepted socket is kept open until the destructor runs. Closing it here
                    // would look to the client like a host that hangs up.
                    const int peer = ::accept(mFd, nullptr, nullptr);
                    if (peer >= 0)
                        mPeers.push_back(peer);
                }
            }
        });
    }
    ~LoopbackHost()
    {
        // The thread uses mFd and mPeers without a lock, so it has to be joined before the
        // descriptors are closed and the list is read here.
        mStop = true;
        mThread.join();
        for (int peer : mPeers)
            ::close(peer);
        ::close(mFd);
    }
    unsigned short port = 0;

private:
    int mFd = -1;
    std::atomic<bool> mStop{false};
    std::vector<int> mPeers;
    std::thread mThread;
};

class PageCyclePreferencesTest : public ServicePageTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first because it supplies the machine. The status is built from
        // the machine's preferences, and the page takes pointers to both, so the order cannot be
        // changed.
        ServicePageTest::SetUp();
        // The dialog record is watched, as the cycle-message page does.
        shared.AddObserver(&messagePage, OBSERVER_NORMAL);
        status = std::make_unique<NEdgerCycleStatus>(machine->GetPreferences());
        page = std::make_unique<PageCyclePreferences>(machine.get(), status.get(), &shared, &link);
    }
    void TearDown() override
    {
        // The reverse of SetUp: the page points to the status, the dialog record and the machine,
        // so it goes while they still exist, and the base fixture is taken down at the end.
        page.reset();
        status.reset();
        shared.RemoveObserver(&messagePage);
        ServicePageTest::TearDown();
    }

    // A rule command from the HMI, run to its end.
    void RunRule(const std::string& word)
    {
        // The bounded wait comes before WaitForRuleCommand, so a dialog nobody answers is reported
        // with its word after 10 s. ASSERT_TRUE returns from this helper only; the calling test
        // goes on after such a failure.
        Write(kPreferencesCommand, word);
        ASSERT_TRUE(ArvexTest::WaitUntil([this] { return !page->IsRuleCommandRunning(); }, 10000))
            << word << " still waits for the operator";
        page->WaitForRuleCommand();
    }
    NDcsInterpreter& Interpreter() { return *machine->GetInterpreter(); }
    std::string InterpreterFile() { return ReadText(folder.Path() / NDcsInterpreter::kDefaultPath); }
    std::vector<std::string> Keys(NUIListParam* list)
    {
        // Lists the labels in row order and leaves out rows that are hidden or carry no item, so a
        // test compares just the entries an operator would see.
        std::vector<std::string> keys;
        for (unsigned i = 0; i < list->GetItemCount(); ++i) {
            NListItem* row = list->GetListItem(static_cast<int>(i));
            if (row->IsDisplayed() && row->GetItem() != nullptr)
                keys.push_back(row->GetLabel());
        }
        return keys;
    }

    struct Watcher : NObserver {
        void UpdateObserver(NObservable*, void*) override {}
    } messagePage;
    // Members are destroyed from last to first, so the page goes before the status, the link and
    // this record even if TearDown did not reset it.
    NCycleMessage shared;
    DialogResponder link;
    std::unique_ptr<NEdgerCycleStatus> status;
    std::unique_ptr<PageCyclePreferences> page;
};

} // namespace

TEST_F(PageCyclePreferencesTest, ShowsEveryPreferenceGroupWithItsAddresses)
{
    // The cast makes RoundTrip work on the plain UxPage. Without it the template would take the
    // page class itself and try to default-construct one to read into.
    const UxPage read = RoundTrip(static_cast<const UxPage&>(*page));
    EXPECT_EQ(read.id, "cyclepreferences");
    ASSERT_TRUE(read.__isset.pageDataTree);
    const UxPageDataTree& tree = *read.pageDataTree;
    EXPECT_TRUE(MatchesGoldenText("pages/cyclepreferences_tree.txt", DumpPreferencesTree(tree)));

    ASSERT_EQ(tree.listItems.size(), 5u);
    const char* labels[] = {"Cycle", "LensProfile", "ToHost", "Frame", "UIPreferences"};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(tree.listItems[i].itemLabel.value, labels[i]);
        // Uid and index carry the same position, counted from 1, once as text and once as a
        // number: "Cycle" has "1" and 1, "UIPreferences" has "5" and 5.
        EXPECT_EQ(tree.listItems[i].itemUid, std::to_string(i + 1));
        EXPECT_EQ(tree.listItems[i].itemIndex, static_cast<int16_t>(i + 1));
    }

    // The machine preferences: shown under their description, with the vacuum phases.
    const UxDataTreeListItem& cycle = tree.listItems[0];
    ASSERT_EQ(cycle.tabs.size(), 1u);
    EXPECT_EQ(cycle.tabs[0].tabUid, "Cycle");
    ASSERT_EQ(cycle.tabs[0].groups.size(), 3u);
    // The address is made of the item's group, the tab, the item's group again and, after two
    // underscores, the parameter. Here the first three are all "Cycle", because the tab is the
    // group's own.
    EXPECT_EQ(cycle.tabs[0].groups[0].widgets[0].boolWidget->currentValue.value_URI,
              "amqp://page_cycle_preferences_Cycle_Cycle_Cycle__SimulateProbing_Value");
    const UxWidgetGroup& vacuum = cycle.tabs[0].groups[2];
    EXPECT_EQ(vacuum.groupLabel.value, "Vacuum");
    ASSERT_EQ(vacuum.widgets.size(), 1u);
    ASSERT_TRUE(vacuum.widgets[0].comboEntryWidget);
    EXPECT_EQ(vacuum.widgets[0].comboEntryWidget->label.value, "State: ");
    // The label is fixed text: without an address the HMI has nothing to follow for it, while the
    // selection beside it is bound.
    EXPECT_FALSE(vacuum.widgets[0].comboEntryWidget->label.__isset.value_URI);
    EXPECT_FALSE(vacuum.widgets[0].comboEntryWidget->selection.items.empty());

    // The interpreter's buttons write their word to the page's command address.
    const UxDataTreeListItem& dcs = tree.listItems[2];
    // Looked up by its uid, so the check does not depend on where the tab stands among the others
    // of this item.
    const UxDataTreeTab* rules = nullptr;
    for (const UxDataTreeTab& tab : dcs.tabs)
        if (tab.tabUid == "DCSInterpreter")
            rules = &tab;
    ASSERT_NE(rules, nullptr) << "no tab of the interpreter's rules";
    std::vector<std::string> words;
    for (const UxWidgetGroup& group : rules->groups)
        for (const UxWidget& w : group.widgets)
            if (w.actionWidget) {
                EXPECT_EQ(w.actionWidget->value_URI, kPreferencesCommand) << w.actionWidget->valueData.value;
                words.push_back(w.actionWidget->valueData.value);
            }
    // The words are compared in the order shown, Add before Remove for each kind of rule. They are
    // the same words the other tests write to the command address.
    EXPECT_EQ(words, (std::vector<std::string>{"Suppress_Add", "Suppress_Remove", "Override_Add",
                                               "Override_Remove", "Equate_Add", "Equate_Remove"}));
}

TEST_F(PageCyclePreferencesTest, GroupsSplitTheirWidgetsAndShowOneLevelOfSubgroups)
{
    struct Case {
        unsigned params;
        size_t firstColumn;
        size_t secondColumn; // 0: no second widget group
    };
    // The counts lie on both sides of the limit of ten widgets in the first column: 10 still fit
    // into one widget group, 11 put one into a second group, and 14 are split into 10 and 4.
    const Case cases[] = {{1, 1, 0}, {10, 10, 0}, {11, 10, 1}, {14, 10, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        NParamGroup group("Group" + std::to_string(c.params));
        std::vector<std::unique_ptr<NUIIntParam>> params;
        for (unsigned i = 0; i < c.params; ++i) {
            params.push_back(std::make_unique<NUIIntParam>());
            params.back()->Init(static_cast<int>(i), 0, 100, "P" + std::to_string(i));
            group.Add(params.back().get());
        }
        NParamGroup empty("Empty");
        group.Add(&empty);
        NParamGroup sub("Sub");
        NUIBoolParam a, b;
        a.Init(false, "A");
        b.Init(true, "B");
        sub.Add(&a);
        sub.Add(&b);
        NParamGroup deeper("Deeper");
        NUIBoolParam hidden;
        hidden.Init(false, "Hidden");
        deeper.Add(&hidden);
        sub.Add(&deeper);
        group.Add(&sub);

        // The page goes before the parameters it binds.
        PageCyclePreferences own(nullptr, nullptr, nullptr, nullptr);
        // A null group must add nothing. The size of 1 checked below proves it, as the second call
        // accounts for the one item there.
        own.AddListItemAndTabForGroup(nullptr);
        own.AddListItemAndTabForGroup(&group);
        ASSERT_EQ(own.pageDataTree->listItems.size(), 1u);
        const UxDataTreeListItem& item = own.pageDataTree->listItems[0];
        // One tab for the group itself, one for "Empty" and one for "Sub". "Deeper" lies two
        // levels down and gets none, which is why its parameter is named "Hidden".
        ASSERT_EQ(item.tabs.size(), 3u);
        const UxDataTreeTab& main = item.tabs[0];
        ASSERT_EQ(main.groups.size(), c.secondColumn == 0 ? 1u : 2u);
        EXPECT_EQ(main.groups[0].widgets.size(), c.firstColumn);
        EXPECT_EQ(main.groups[0].col, widgetGroupUseCol::FIRST_COL);
        // In the group's own tab the widget index counts from 1, so the last index in a column
        // equals the column's size, 10 for a full one.
        EXPECT_EQ(main.groups[0].widgets.back().index, static_cast<int16_t>(c.firstColumn));
        if (c.secondColumn != 0) {
            EXPECT_EQ(main.groups[1].col, widgetGroupUseCol::SECOND_COL);
            ASSERT_EQ(main.groups[1].widgets.size(), c.secondColumn);
            // The index starts again at 1 in the second column, although the parameter there is
            // the eleventh: P0 to P9 fill the first column and P10 opens the second.
            EXPECT_EQ(main.groups[1].widgets[0].index, 1);
            EXPECT_EQ(main.groups[1].widgets[0].intWidget->currentValue.value_URI,
                      "amqp://page_cycle_preferences_" + group.GetName() + "_" + group.GetName() + "_" +
                          group.GetName() + "__P10_Value");
        }
        // The empty subgroup gets its tab without widgets; the other lists its
        // own parameters from index 0 and nothing of its subgroup.
        EXPECT_EQ(item.tabs[1].tabUid, "Empty");
        EXPECT_EQ(item.tabs[1].tabIndex, 2);
        EXPECT_TRUE(item.tabs[1].groups.empty());
        const UxDataTreeTab& subTab = item.tabs[2];
        EXPECT_EQ(subTab.tabIndex, 3);
        ASSERT_EQ(subTab.groups.size(), 1u);
        EXPECT_EQ(subTab.groups[0].groupIndex, 2);
        ASSERT_EQ(subTab.groups[0].widgets.size(), 2u);
        EXPECT_EQ(subTab.groups[0].widgets[0].index, 0);
        // The tab's name takes the middle place while the item's group stands on both sides: for
        // "Group11" the address holds Group11_Sub_Group11__B.
        EXPECT_EQ(subTab.groups[0].widgets[1].boolWidget->currentValue.value_URI,
                  "amqp://page_cycle_preferences_" + group.GetName() + "_Sub_" + group.GetName() + "__B_Value");
    }
}

TEST_F(PageCyclePreferencesTest, RulesAreAddedThroughDialogsAndKeptInTheInterpretersFile)
{
    // Five answers for three commands: suppress asks once, equate asks for source and destination,
    // override asks for label and value. The order of the commands below must match this list, or
    // the answers land in the wrong dialogs.
    link.answers = {"lmattype", "A", "B", "LNAM", "XYZ;1"};
    RunRule("Suppress_Add");
    RunRule("Equate_Add");
    RunRule("Override_Add");

    const auto dialogs = link.Dialogs();
    std::vector<std::string> prompts;
    for (const auto& d : dialogs) {
        prompts.push_back(d.text);
        EXPECT_EQ(d.type, NCycleMessage::MSG_TYPE_INPUT) << d.text;
        EXPECT_EQ(d.buttons, NCycleMessage::MSG_BUTTONS_OK) << d.text;
        EXPECT_TRUE(d.inputShown) << d.text;
        // The input is empty when the dialog is sent, so no answer of an earlier dialog is offered
        // again in a later one.
        EXPECT_EQ(d.inputWhenSent, "") << d.text;
    }
    EXPECT_EQ(prompts, (std::vector<std::string>{"Enter DCS label to Suppress", "Enter DCS label to Equate (Source)",
                                                 "Enter DCS label to Equate (Destination)",
                                                 "Enter DCS label to Override",
                                                 "Enter the value that is used to override the DCS label"}));

    ASSERT_EQ(Interpreter().GetSupressionList()->GetRules().size(), 1u);
    // The label was typed as "lmattype" and is kept in capitals. This is also why the later
    // "LMATTYPE" counts as the same label.
    EXPECT_EQ(Interpreter().GetSupressionList()->GetRules()[0]->GetKey(), "LMATTYPE");
    ASSERT_EQ(Interpreter().GetEquateList()->GetRules().size(), 1u);
    const NDcsEquateValue& equate = *Interpreter().GetEquateList()->GetRules()[0];
    EXPECT_EQ(equate.Source.GetValue(), "A");
    EXPECT_EQ(equate.Destination.GetValue(), "B");
    ASSERT_EQ(Interpreter().GetOverrideList()->GetRules().size(), 1u);
    EXPECT_EQ(Interpreter().GetOverrideList()->GetRules()[0]->Value.GetValue(), "XYZ;1");

    const std::string file = InterpreterFile();
    // An equate is filed with its destination first: source A and destination B become B_EQU_TO_A.
    // The semicolon in "XYZ;1" has to survive the writing.
    for (const char* text : {"LMATTYPE", "B_EQU_TO_A", "LNAM", "XYZ;1"})
        EXPECT_NE(file.find(text), std::string::npos) << text << " is not in the interpreter's file:\n" << file;
    // One switch back to the page for each of the three commands, not one for each of the five
    // dialogs.
    EXPECT_EQ(link.Switches(), (std::vector<std::string>{"cyclepreferences", "cyclepreferences", "cyclepreferences"}));
    EXPECT_EQ(page->GetCommandParam().GetValue(), "");

    // A label the list holds already adds nothing.
    link.answers = {"LMATTYPE"};
    RunRule("Suppress_Add");
    EXPECT_EQ(Interpreter().GetSupressionList()->GetRules().size(), 1u);
    EXPECT_TRUE(link.Errors().empty());
}

TEST_F(PageCyclePreferencesTest, RemoveTakesTheCurrentEntryAndDoesNothingOnAnEmptyList)
{
    // Nothing to remove: no dialog, no error.
    for (const char* word : {"Suppress_Remove", "Equate_Remove", "Override_Remove", "NotACommand"})
        RunRule(word);
    // The unknown word ends the same way as a removal on an empty list, so the page neither asks
    // nor reports anything for it.
    EXPECT_TRUE(link.Dialogs().empty());
    EXPECT_TRUE(link.Errors().empty());

    NDcsSuppressLabelList* suppress = Interpreter().GetSupressionList();
    suppress->GetDcsSuppressValue("FIRST", true, false);
    NDcsSuppressLabel* second = suppress->GetDcsSuppressValue("SECOND", true, false);
    NDcsOverrideValueList* overrides = Interpreter().GetOverrideList();
    NDcsOverrideValue* only = overrides->GetDcsOverrideValue("LNAM", "X", true, false);
    // Makes sure the label was in the file beforehand; otherwise its absence after the removal
    // would prove nothing.
    ASSERT_NE(InterpreterFile().find("SECOND"), std::string::npos);

    // The removal works on the list's current row, so the row is searched by its item and made
    // current first. Comparing the item avoids relying on the order of the rows.
    for (unsigned i = 0; i < suppress->GetList()->GetItemCount(); ++i)
        if (suppress->GetList()->GetListItem(static_cast<int>(i))->GetItem() == second)
            suppress->GetList()->GoToIndex(static_cast<int>(i));
    RunRule("Suppress_Remove");
    EXPECT_EQ(Keys(suppress->GetList()), (std::vector<std::string>{"FIRST"}));
    for (unsigned i = 0; i < overrides->GetList()->GetItemCount(); ++i)
        if (overrides->GetList()->GetListItem(static_cast<int>(i))->GetItem() == only)
            overrides->GetList()->GoToIndex(static_cast<int>(i));
    RunRule("Override_Remove");
    EXPECT_TRUE(overrides->GetRules().empty());

    const std::string file = InterpreterFile();
    EXPECT_EQ(file.find("SECOND"), std::string::npos) << file;
    EXPECT_EQ(file.find("LNAM"), std::string::npos) << file;
    EXPECT_NE(file.find("FIRST"), std::string::npos) << file;
}

TEST_F(PageCyclePreferencesTest, ErrorsOnTheRuleWorkerAreCaughtAndChangeNoRule)
{
    struct Case {
        const char* name;
        std::function<void()> failure;
        std::vector<std::string> answers;
        bool reported;
    };
    const std::string longest(PageCyclePreferences::kMaxLabelLength, 'L');
    // A stop by the operator and a cycle exit are ordinary ends and stay quiet, while the other
    // two cases must reach ReportPageError. Each case runs Equate_Add, which needs two answers, so
    // a failure at its first dialog must leave no half-made rule behind.
    const Case cases[] = {
        {"operator stop", [] { throw NCycleStopException(); }, {}, false},
        {"cycle exit", [] { throw NCycleExitException(); }, {}, false},
        {"dialog failure", [] { throw std::runtime_error("dialog broke"); }, {}, true},
        {"label too long", {}, {longest + "X", "B"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The link keeps its errors over all cases, so the growth is checked and not the total.
        const size_t errorsBefore = link.Errors().size();
        if (c.failure)
            link.failures.push_back(c.failure);
        link.answers.assign(c.answers.begin(), c.answers.end());
        RunRule("Equate_Add");
        EXPECT_TRUE(Interpreter().GetEquateList()->GetRules().empty());
        EXPECT_EQ(link.Errors().size(), errorsBefore + (c.reported ? 1 : 0));
        // Drops whatever the case left in the queue, so a leftover "B" cannot answer a dialog of
        // the next command.
        link.answers.clear();
    }
    // The over-long label is the last case, so the newest error is the one that has to name the
    // limit.
    EXPECT_NE(link.Errors().back().find("longer than 32"), std::string::npos) << link.Errors().back();

    // The worker is free again, and a label of the longest length goes in.
    link.answers = {longest, "B"};
    RunRule("Equate_Add");
    EXPECT_EQ(Interpreter().GetEquateList()->GetRules().size(), 1u);
}

TEST_F(PageCyclePreferencesTest, ASecondRuleCommandWhileOneWaitsIsRefused)
{
    std::atomic<bool> release{false};
    std::atomic<bool> waiting{false};
    // Holds the worker inside its first dialog until the test sets release, or for 10 s at most.
    // The lambda refers to the two local flags, so the worker must be finished before the test
    // returns; WaitForRuleCommand below sees to that.
    link.failures.push_back([&] {
        waiting = true;
        ArvexTest::WaitUntil([&] { return release.load(); }, 10000);
    });
    link.answers = {"FIRST"};
    Write(kPreferencesCommand, "Suppress_Add");
    // The second command may be written only once the worker is known to be inside the dialog.
    // Written earlier, it might not meet a running command at all.
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return waiting.load(); }, 5000));
    Write(kPreferencesCommand, "Override_Add");
    release = true;
    ASSERT_TRUE(ArvexTest::WaitUntil([this] { return !page->IsRuleCommandRunning(); }, 10000));
    page->WaitForRuleCommand();
    EXPECT_EQ(link.Dialogs().size(), 1u);
    EXPECT_TRUE(Interpreter().GetOverrideList()->GetRules().empty());
    EXPECT_EQ(Interpreter().GetSupressionList()->GetRules().size(), 1u);
}

TEST_F(PageCyclePreferencesTest, ConnectAndDisconnectSetTheButtonsAndTheFlag)
{
    NDcsOptions& options = *machine->GetDcsOptions();
    // Checks the four indications together, as they must agree: the flag, the two buttons enabled
    // in opposition and the link held by the status. It is called right after Write with no
    // waiting, so connect and disconnect must be complete when Write returns.
    auto expectShown = [&](bool connected) {
        EXPECT_EQ(options.ConnectedToHost.GetValue(), connected);
        EXPECT_EQ(options.Connect.IsEnabled(), !connected);
        EXPECT_EQ(options.Disconnect.IsEnabled(), connected);
        EXPECT_EQ(status->GetHostConnection() != nullptr, connected);
    };

    // No host configured: the state ends without a link, the page shows itself again.
    options.Connection.GoToID(NDcsOptions::CONNECTION_NONE);
    Write(kPreferencesCommand, "CONNECT_TO_HOST");
    expectShown(false);
    EXPECT_EQ(link.Switches(), (std::vector<std::string>{"cyclepreferences"}));
    EXPECT_NE(status->GetLocalFileConnection(), nullptr);

    // A host on loopback.
    NEdgerCycleStates::CONNECT_TO_HOST::SetLinkTimings(
        NEdgerCycleStates::CONNECT_TO_HOST::LinkTimings{0, 3000, 3000});
    {
        // The listener outlives the disconnect, so the link ends through the page's command and
        // not because the host went away.
        LoopbackHost host;
        options.ConnectionPortType.GoToID(NDcsOptions::PORT_ETHERNET);
        options.Connection.GoToID(NDcsOptions::CONNECTION_REMOTE);
        options.IpAddress.SetValue("127.0.0.1");
        options.Port.SetValue(host.port);
        options.Initialization.GoToID(NDcsOptions::INIT_PRESET);
        Write(kPreferencesCommand, "CONNECT_TO_HOST");
        expectShown(true);
        EXPECT_EQ(link.Switches().size(), 2u);

        Write(kPreferencesCommand, "DISCONNECT_FROM_HOST");
        expectShown(false);
        // Still two switches: connecting shows the page again, disconnecting does not.
        EXPECT_EQ(link.Switches().size(), 2u);
    }
    // The timings are set on the class and not on an object, so they would carry over into later
    // tests if they were not taken back here.
    NEdgerCycleStates::CONNECT_TO_HOST::SetLinkTimings(std::nullopt);
    EXPECT_TRUE(link.Errors().empty());
}

TEST_F(PageCyclePreferencesTest, WithoutACycleStatusEveryCommandIsIgnored)
{
    // The old page goes first. Assigning the new one directly would build it while the old one
    // still exists, and both would be bound to the same addresses.
    page.reset();
    page = std::make_unique<PageCyclePreferences>(machine.get(), nullptr, &shared, &link);
    // An answer lies ready so that a rule command wrongly carried out would run through and leave
    // a rule, which the last check would find.
    link.answers = {"X"};
    for (const char* word : {"CONNECT_TO_HOST", "DISCONNECT_FROM_HOST", "Suppress_Add"}) {
        Write(kPreferencesCommand, word);
        EXPECT_EQ(page->GetCommandParam().GetValue(), "") << word;
    }
    page->WaitForRuleCommand();
    EXPECT_TRUE(link.Dialogs().empty());
    EXPECT_TRUE(link.Switches().empty());
    EXPECT_TRUE(Interpreter().GetSupressionList()->GetRules().empty());
}

TEST_F(PageCyclePreferencesTest, APreferenceTakesOnlyFiniteNumbersFromTheHmi)
{
    NUIDoubleParam& brush = machine->GetPreferences()->WheelCleaningBrushDia;
    const std::string address = "amqp://page_cycle_preferences_Cycle_Cycle_Cycle__" + brush.GetName() + "_Value";
    const double before = brush.GetValue();
    for (const char* text : {"nan", "-nan", "inf", "-inf", "1e999"}) {
        Write(address, text);
        // A stored NaN would fail this as well, since NaN is not equal to anything. "1e999" is a
        // well-formed number but too large for a double, so it belongs with the infinities.
        EXPECT_EQ(brush.GetValue(), before) << text << " reached the preference";
    }
    // The ordinary value shows that the address does reach the preference, so the refusals above
    // are not due to a wrong address.
    const double next = before + 1.5;
    Write(address, std::to_string(next));
    EXPECT_DOUBLE_EQ(brush.GetValue(), next);
}
