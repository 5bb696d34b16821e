// The operator's suppress, equate and override rules: keys and rows, their
// application to packets in order, and their setup file across restarts.

#include "dcs/convert/NDcsInterpreter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;

// Exercises one interpreter per scenario on a setup file in a temporary folder of the test's own.
// Rules go in through the suppress, equate and override lists, then Apply runs packet text through
// them and the result is compared as text. A restart is played by letting one interpreter go out
// of scope and building the next on the same path, so the setup file is all the two share. The
// last two tests run a second thread against the same interpreter, and join it before they look at
// the final state.
class NDcsInterpreterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Test name and process id together keep tests that run at the same time out of each
        // other's folders.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        mDir = fs::temp_directory_path() / (std::string("dcs_interp_") + info->name() + "_" +
                                            std::to_string(::getpid()));
        // Process ids are reused, so a folder left by a run that never reached TearDown could
        // still be here; old rules in it would be loaded as if this test had made them.
        fs::remove_all(mDir);
        fs::create_directories(mDir);
        mPath = (mDir / "DCSInterpreter.xml").string();
    }
    void TearDown() override { fs::remove_all(mDir); }

    // Reads the file from disk on each call, so a test sees what has been written so far while the
    // interpreter is still alive. A file that can't be opened gives an empty string.
    std::string FileText() const
    {
        std::ifstream in(mPath);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path mDir;
    std::string mPath;
};

namespace {

std::string Apply(NDcsInterpreter& interpreter, const std::string& lines)
{
    // The rules change the packet in place, so the text returned is the input after all three
    // kinds of rule.
    NDcsPacket packet(lines);
    interpreter.ApplyInterpreter(&packet);
    return packet.toString(false);
}

} // namespace

TEST_F(NDcsInterpreterTest, RulesApplyInOrderSuppressEquateOverride)
{
    NDcsInterpreter interpreter(mPath);
    auto* equate = interpreter.GetEquateList();
    // With true as the third argument a missing rule is created; with false the call only looks
    // one up. The labels are given as source, then destination.
    ASSERT_NE(equate->GetDcsEquateValue("a", "b", true, false), nullptr);

    struct Case {
        const char* in;
        const char* out;
    };
    // The source's values go out under the destination label in a record added at the end: B=9
    // disappears and B=1;2 follows C. Without a source, B=9 stays as it was. Of two B records only
    // the first is replaced, so B=9 survives ahead of the new B=1.
    const Case equates[] = {
        {"A=1;2\r\nB=9\r\nC=3\r\n", "A=1;2\r\nC=3\r\nB=1;2\r\n"},
        {"B=9\r\nC=3\r\n", "B=9\r\nC=3\r\n"},
        {"A=1;2\r\n", "A=1;2\r\nB=1;2\r\n"},
        {"A=1\r\nB=8\r\nB=9\r\n", "A=1\r\nB=9\r\nB=1\r\n"},
    };
    for (const auto& c : equates) {
        EXPECT_EQ(Apply(interpreter, c.in), c.out) << c.in;
    }

    // Equates chain in list order; a suppressed source makes its equate idle,
    // a suppressed destination comes back through the equate.
    equate->GetDcsEquateValue("B", "D", true, false);
    interpreter.GetSupressionList()->GetDcsSuppressValue("b", true, false);
    // Suppression takes out both B records. A to B then adds B=1;2, and B to D finds that new
    // record and adds D=1;2.
    EXPECT_EQ(Apply(interpreter, "A=1;2\r\nB=9\r\nB=7\r\n"), "A=1;2\r\nB=1;2\r\nD=1;2\r\n");
    // With A and B both suppressed neither equate has a source, so D=5 is not replaced.
    interpreter.GetSupressionList()->GetDcsSuppressValue("A", true, false);
    EXPECT_EQ(Apply(interpreter, "A=1;2\r\nB=9\r\nD=5\r\n"), "D=5\r\n");

    // A path of its own gives this interpreter no rules from the one above, so only overrides act
    // on its packets.
    NDcsInterpreter plain((mDir / "other.xml").string());
    auto* overrides = plain.GetOverrideList();
    overrides->GetDcsOverrideValue("SPH", "a;b", true, false);
    overrides->GetDcsOverrideValue("CYL", "7", true, false);
    overrides->GetDcsOverrideValue("AX", "a;", true, false);
    overrides->GetDcsOverrideValue("FCRV", "1;2;3", true, false);
    // A single value fills each field, so 7 over 1;2 gives 7;7. Otherwise the part before the
    // first semicolon goes to the first field and the rest to each later one: 1;2;3 over three
    // fields gives 1, then 2;3, then 2;3. With nothing after the semicolon the whole text is
    // repeated, which turns AX into A; and A; joined by a semicolon.
    EXPECT_EQ(Apply(plain, "SPH=1;2\r\nCYL=1;2\r\nAX=1;2\r\nFCRV=1;2;3\r\n"),
              "SPH=A;B\r\nCYL=7;7\r\nAX=A;;A;\r\nFCRV=1;2;3;2;3\r\n");
    EXPECT_EQ(Apply(plain, "LNAM=x\r\n"), "LNAM=x\r\n");

    // The override rebuilds the record's source line as well.
    NDcsPacket packet("SPH=1;2\r\n");
    plain.ApplyInterpreter(&packet);
    EXPECT_EQ(packet.GetRecords()[0]->mLine, "SPH=A;B");
    // A null packet must be tolerated; the test passes here by not crashing.
    plain.ApplyInterpreter(nullptr);
}

TEST_F(NDcsInterpreterTest, KeysRowsAndRefusedRules)
{
    NDcsInterpreter interpreter(mPath);
    auto* equate = interpreter.GetEquateList();
    NDcsEquateValue* ab = equate->GetDcsEquateValue("a", "b", true, false);
    ASSERT_NE(ab, nullptr);
    // The key names the destination first, the reverse of the argument order.
    EXPECT_EQ(ab->GetKey(), "B_EQU_TO_A");
    EXPECT_EQ(ab->Source.GetValue(), "A");
    EXPECT_EQ(ab->Destination.GetValue(), "B");
    // Labels are compared in upper case, so the same pair yields the existing rule and no
    // duplicate.
    EXPECT_EQ(equate->GetDcsEquateValue("A", "B", true, false), ab);
    // The opposite direction is a rule of its own, and the two may stand side by side.
    NDcsEquateValue* ba = equate->GetDcsEquateValue("b", "a", true, false);
    ASSERT_NE(ba, nullptr);
    EXPECT_EQ(ba->GetKey(), "A_EQU_TO_B");
    EXPECT_EQ(equate->GetDcsEquateValue("x", "y", false, false), nullptr);

    // A rule copying a label onto itself is refused.
    EXPECT_EQ(equate->GetDcsEquateValue("sph", " SPH", true, false), nullptr);
    EXPECT_EQ(equate->GetRules().size(), 2u);

    // Rows: the first rule in the row with id 2, the row with id 1 stays hidden.
    NUtils::NUIListParam* list = equate->GetList();
    EXPECT_FALSE(list->GetListItem(0)->IsDisplayed());
    EXPECT_EQ(list->GetListItem(1)->GetId(), 2);
    EXPECT_EQ(list->GetListItem(1)->GetLabel(), "B_EQU_TO_A");
    EXPECT_EQ(list->GetListItem(1)->GetItem(), ab);
    EXPECT_TRUE(list->GetListItem(1)->IsDisplayed());
    EXPECT_TRUE(equate->GetRemoveButton()->IsEnabled());
    EXPECT_EQ(equate->GetAddButton()->GetActionValue(), "Equate_Add");

    auto* overrides = interpreter.GetOverrideList();
    NDcsOverrideValue* first = overrides->GetDcsOverrideValue("sph", "abc", true, false);
    EXPECT_EQ(first->Value.GetValue(), "ABC");
    // Overrides are found by label alone. Asking again with another value returns the old rule and
    // leaves its ABC in place.
    EXPECT_EQ(overrides->GetDcsOverrideValue("SPH", "9", true, false), first);
    EXPECT_EQ(first->Value.GetValue(), "ABC");

    // Removing hides the row; a rule not in the list or none changes nothing.
    equate->RemoveDcsEquateValue(ab);
    EXPECT_FALSE(list->GetListItem(1)->IsDisplayed());
    // The row has to let go of the rule, which the list owns through a smart pointer; ab is not
    // used after its removal.
    EXPECT_EQ(list->GetListItem(1)->GetItem(), nullptr);
    equate->RemoveDcsEquateValue(nullptr);
    NDcsEquateValue stray("A", "B");
    equate->RemoveDcsEquateValue(&stray);
    // The rule left is the one from B to A.
    EXPECT_EQ(equate->GetRules().size(), 1u);

    NUtils::NListParam rows;
    interpreter.UpdateEquateList(rows);
    // This list is filled with the remaining rules only and numbered from 0, unlike the list's own
    // rows, which begin with a hidden one.
    ASSERT_EQ(rows.GetItemCount(), 1u);
    EXPECT_EQ(rows.GetListItem(0)->GetLabel(), "A_EQU_TO_B");
    EXPECT_EQ(rows.GetListItem(0)->GetId(), 0);
}

TEST_F(NDcsInterpreterTest, RulesSurviveRestartAddAndRemove)
{
    {
        NDcsInterpreter interpreter(mPath);
        interpreter.GetOverrideList()->GetDcsOverrideValue("sph", "1;2", true, false);
        interpreter.GetEquateList()->GetDcsEquateValue("LNAM", "LMFR", true, false);
        for (int i = 0; i < 12; ++i) {
            interpreter.GetSupressionList()->GetDcsSuppressValue("L" + std::to_string(i), true, false);
        }
    }
    {
        NDcsInterpreter interpreter(mPath);
        const auto& suppressed = interpreter.GetSupressionList()->GetRules();
        ASSERT_EQ(suppressed.size(), 12u); // more rules than the ten rows show are kept
        EXPECT_EQ(suppressed[11]->GetKey(), "L11");
        // Row 0 is the hidden one, so the rule at index 11 is shown in row 12.
        EXPECT_EQ(interpreter.GetSupressionList()->GetList()->GetListItem(12)->GetLabel(), "L11");
        ASSERT_EQ(interpreter.GetOverrideList()->GetRules().size(), 1u);
        EXPECT_EQ(interpreter.GetOverrideList()->GetRules()[0]->Value.GetValue(), "1;2");
        ASSERT_EQ(interpreter.GetEquateList()->GetRules().size(), 1u);
        EXPECT_EQ(interpreter.GetEquateList()->GetRules()[0]->GetKey(), "LMFR_EQU_TO_LNAM");
        EXPECT_NE(FileText().find("Override"), std::string::npos);

        // The last override removed takes its group out of the file.
        auto* overrides = interpreter.GetOverrideList();
        overrides->RemoveDcsOverrideValue(overrides->GetRules()[0].get());
        // The interpreter is still alive here, so the removal itself must have updated the file,
        // not the destructor.
        EXPECT_EQ(FileText().find("Override"), std::string::npos);
        EXPECT_EQ(overrides->GetListGroup(), nullptr);
        // Index 3 holds L3. Once it is gone L4 moves up to that index and eleven rules remain,
        // which the next load checks.
        interpreter.GetSupressionList()->RemoveDcsSuppressValue(interpreter.GetSupressionList()->GetRules()[3].get());
        interpreter.GetEquateList()->RemoveAllEntries();
        EXPECT_EQ(FileText().find("Equate"), std::string::npos);
    }
    NDcsInterpreter interpreter(mPath);
    EXPECT_EQ(interpreter.GetSupressionList()->GetRules().size(), 11u);
    EXPECT_EQ(interpreter.GetSupressionList()->GetRules()[3]->GetKey(), "L4");
    EXPECT_TRUE(interpreter.GetOverrideList()->GetRules().empty());
    EXPECT_TRUE(interpreter.GetEquateList()->GetRules().empty());
    // L0 is still suppressed, while L3 and SPH pass because their rules were removed before the
    // restart.
    EXPECT_EQ(Apply(interpreter, "L0=1\r\nL3=2\r\nSPH=1\r\n"), "L3=2\r\nSPH=1\r\n");
}

TEST_F(NDcsInterpreterTest, DamagedFileIsSetAsideNotTruncated)
{
    {
        std::ofstream out(mPath);
        // The text stops inside an open DCSField element. The inner scope closes the stream, so
        // the interpreter finds these bytes complete on disk.
        out << "<?xml version=\"1.0\"?><root><Suppress><DCSField><Label>SPH</Label>";
    }
    NDcsInterpreter interpreter(mPath);
    EXPECT_TRUE(interpreter.GetSupressionList()->GetRules().empty());
    int aside = 0;
    for (const auto& entry : fs::directory_iterator(mDir)) {
        const std::string name = entry.path().filename().string();
        if (name != "DCSInterpreter.xml" && name.find("DCSInterpreter") != std::string::npos) {
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            // A file counts only if it still holds the original text, so an empty or shortened
            // copy would leave the count at 0.
            aside += text.str().find("<Label>SPH</Label>") != std::string::npos;
        }
    }
    EXPECT_EQ(aside, 1);
}

TEST_F(NDcsInterpreterTest, EditsAndApplicationDoNotOverlap)
{
    NDcsInterpreter interpreter(mPath);
    std::thread editor([&] {
        for (int i = 0; i < 40; ++i) {
            // Three destinations take turns, so rules for B0, B1 and B2 come and go while packets
            // are being processed. Only this thread edits the list, which keeps the returned
            // pointer valid until the next line removes it.
            auto* rule = interpreter.GetEquateList()->GetDcsEquateValue("A", "B" + std::to_string(i % 3), true, false);
            interpreter.GetEquateList()->RemoveDcsEquateValue(rule);
        }
    });
    for (int i = 0; i < 200; ++i) {
        NDcsPacket packet("A=1;2\r\nB0=3\r\nB1=4\r\n");
        interpreter.ApplyInterpreter(&packet);
        // What happens to B0 and B1 depends on timing, but A is only ever a source and must come
        // through unchanged.
        EXPECT_EQ(packet.findRecord("A")->ToString(), "A=1;2");
    }
    // The rules may be read only after the join; by then each one added has been removed.
    editor.join();
    EXPECT_TRUE(interpreter.GetEquateList()->GetRules().empty());
}

TEST_F(NDcsInterpreterTest, AutosaveDuringEditsKeepsAReadableFile)
{
    {
        NDcsInterpreter interpreter(mPath);
        std::atomic<bool> done{false};
        std::thread autosave([&] {
            while (!done.load()) {
                interpreter.GetSetupFile().Save(true);
            }
        });
        for (int i = 0; i < 60; ++i) {
            auto* suppress = interpreter.GetSupressionList();
            auto* rule = suppress->GetDcsSuppressValue("L" + std::to_string(i % 7), true, false);
            // Labels repeat every seven passes and every third pass removes its rule. The last
            // seven passes, 53 to 59, decide what stays: L5 and L1 are removed at 54 and 57,
            // leaving five rules.
            if (i % 3 == 0) {
                suppress->RemoveDcsSuppressValue(rule);
            }
            interpreter.GetOverrideList()->GetDcsOverrideValue("O" + std::to_string(i % 4), "1", true, false);
            NDcsPacket packet("L1=1\r\nO1=5\r\n");
            interpreter.ApplyInterpreter(&packet);
        }
        done = true;
        // The saving thread uses the interpreter, so it must end before the interpreter is
        // destroyed at the close of this scope.
        autosave.join();
        interpreter.GetSetupFile().Save(false);
    }
    NDcsInterpreter reloaded(mPath);
    // The loop names only O0 to O3, and repeated requests return the existing rule.
    EXPECT_EQ(reloaded.GetOverrideList()->GetRules().size(), 4u);
    EXPECT_FALSE(reloaded.GetSupressionList()->GetRules().empty());
    for (const auto& entry : fs::directory_iterator(mDir)) {
        EXPECT_EQ(entry.path().filename().string().find(".bad"), std::string::npos) << entry.path();
    }
}
