// The cleaning menu: six buttons writing their words to the page's command
// value, the four moves sent to the cycle, the vacuum run directly, and
// every handled word cleared; any other word from the HMI is refused and told.

#include "ui/tests/pages/service/ServicePageFixture.h"

#include "cycle/engine/NEdgerCycle.h"
#include "cycle/states/NEdgerCycleState.h"
#include "cycle/states/NEdgerStateMaker.h"
#include "machine/io/vacuum/NVacuum.h"
#include "ui/pages/service/PageCleaning.h"

#include <algorithm>

using namespace NUtils;

namespace {

// Sends the cleaning page's command words as the HMI would and checks where they end up. The
// fixture builds a real cycle on the simulated machine, but with a state maker whose states do
// nothing, so a posted command stays in the cycle's command slot to be looked at. Moves must
// appear in that slot, vacuum words must switch the vacuum without posting, and unknown words must
// be refused with an error. In each case the command value must be empty afterwards.
const std::string kCleaningCommand = "amqp://pagecleaning_Command_Value";

// The cycle is never started here: its states do nothing.
class CleaningIdleState : public NEdgerCycleState {
public:
    CleaningIdleState(NEdgerCycleStatus* status, NMachine* machine) : NEdgerCycleState(status, machine) {}
    void ExecuteState() override {}
    // With no next state the cycle has nowhere to go from here.
    NCycleState* GetNextState(NCycleCommand*) override { return nullptr; }
};

// Answers the maker's requests with idle states, so no real cycle state, with its own actions,
// comes into play.
class CleaningIdleMaker : public NEdgerStateMaker {
public:
    template <class... Rest>
    NEdgerCycleState* Idle(NEdgerCycleStatus* s, NMachine* m, Rest...)
    {
        return new CleaningIdleState(s, m);
    }
    NEdgerCycleState* MachineStartup(NEdgerCycleStatus* s, NMachine* m, NEdgerCycleState* followUp) override
    {
        // The follow-up state is passed in for the new state to run later. An idle state moves on
        // to nothing, so it is deleted here or it would leak; deleting null does nothing.
        delete followUp;
        return Idle(s, m);
    }
    NEdgerCycleState* WaitForReset(NEdgerCycleStatus* s, NMachine* m, NEdgerCycleState* followUp) override
    {
        delete followUp;
        return Idle(s, m);
    }
    NEdgerCycleState* Reset(NEdgerCycleStatus* s, NMachine* m, NEdgerCycleState* followUp) override
    {
        delete followUp;
        return Idle(s, m);
    }
    NEdgerCycleState* Ready(NEdgerCycleStatus* s, NMachine* m, bool) override { return Idle(s, m); }
    NEdgerCycleState* CycleReady(NEdgerCycleStatus* s, NMachine* m) override { return Idle(s, m); }
    NEdgerCycleState* MaterialSettingsReady(NEdgerCycleStatus* s, NMachine* m) override { return Idle(s, m); }
    NEdgerCycleState* CalibrationReady(NEdgerCycleStatus* s, NMachine* m) override { return Idle(s, m); }
    NEdgerCycleState* CalibrationAutoSelect(NEdgerCycleStatus* s, NMachine* m) override { return Idle(s, m); }
    NEdgerCycleState* DiagnosticsReady(NEdgerCycleStatus* s, NMachine* m) override { return Idle(s, m); }
    NEdgerCycleState* MaintenanceReady(NEdgerCycleStatus* s, NMachine* m, NPartCommand*) override
    {
        return Idle(s, m);
    }
};

class PageCleaningTest : public ServicePageTest {
protected:
    void SetUp() override
    {
        ServicePageTest::SetUp();
        status = new NEdgerCycleStatus(nullptr);
        // Set before the cycle is built, so the cycle cannot meet another maker, not even in its
        // constructor.
        status->SetStateMaker(std::make_shared<CleaningIdleMaker>());
        cycle = std::make_unique<NEdgerCycle>(status, machine.get()); // takes the status
    }
    void TearDown() override
    {
        // The cycle works on the base fixture's machine, so it goes first. It also takes the
        // status with it, so the status pointer must not be used afterwards.
        cycle.reset();
        ServicePageTest::TearDown();
    }
    // The slot's sequence number serves as a mark: a test stores it, acts, and asks PostedSince
    // whether it moved.
    uint64_t Posts() const { return cycle->GetCommand()->Peek().sequence; }
    // Returns the command id if the slot moved on from the mark and its command is still new,
    // otherwise 0. For example, with mark 5, a slot at sequence 6 holding new command 16 gives 16,
    // while a slot still at 5 gives 0. One snapshot serves the whole test.
    int PostedSince(uint64_t posts) const
    {
        const NCycleCommand::Snapshot slot = cycle->GetCommand()->Peek();
        return slot.sequence != posts && slot.newCommand ? slot.commandId : 0;
    }

    // Not owned: the cycle has taken it over.
    NEdgerCycleStatus* status = nullptr;
    std::unique_ptr<NEdgerCycle> cycle;
};

} // namespace

TEST_F(PageCleaningTest, SixButtonsWriteTheirWordsToTheCommandValue)
{
    PageCleaning page(machine.get(), cycle.get());
    const UxPage read = RoundTrip(static_cast<const UxPage&>(page));
    EXPECT_EQ(read.id, "cleaning");
    ASSERT_TRUE(read.__isset.pageMenu);
    EXPECT_FALSE(read.__isset.pageDataTree);
    const UxPageMenu& m = *read.pageMenu;
    const struct {
        // Refers into the round-trip copy, which lives until the end of the test.
        const UxCommand& button;
        const char* word;
        const char* label;
    } buttons[] = {{m.button1, "POLISH_WHEEL", "PolishWheel"}, {m.button2, "VACUUM_ON", "Vacuum On"},
                   {m.button3, "VACUUM_OFF", "Vacuum Off"},    {m.button4, "MOVE_SIZE", "Move Y Size"},
                   {m.button5, "MOVE_BEVEL", "Move X Bevel"},  {m.button6, "HOME", "Move Home"}};
    for (const auto& b : buttons) {
        EXPECT_EQ(b.button.commandType, UxCommandType::SET_VALUE) << b.word;
        EXPECT_EQ(b.button.label.value, b.label);
        EXPECT_EQ(b.button.valueData.value, b.word);
        EXPECT_EQ(b.button.value_URI, kCleaningCommand);
        EXPECT_EQ(b.button.iconNormal.value, "file://icons/manual.svg");
        EXPECT_EQ(b.button.iconTouched.value, "file://icons/manual.svg");
        // The buttons write a value and do not lead to another page.
        EXPECT_FALSE(b.button.__isset.newPageId);
    }
    EXPECT_FALSE(m.__isset.button7 || m.__isset.button8 || m.__isset.button9);
    EXPECT_EQ(page.GetCommandValue().value_URI, kCleaningCommand);
}

TEST_F(PageCleaningTest, MovesGoToTheCycleAndEveryWordIsCleared)
{
    PageCleaning page(machine.get(), cycle.get());
    struct Case {
        const char* word;
        // The command id expected in the slot. The lower case "home" is among the refused words,
        // so the match is case-sensitive.
        int posted;
    } cases[] = {{"POLISH_WHEEL", 8}, {"MOVE_SIZE", 15},   {"MOVE_BEVEL", 14},
                 {"HOME", 16},        {"home", -1},        {"CLEAN_EVERYTHING", -1}}; // -1: refused and told
    // Declared before the object that is given its address, so it is destroyed after it.
    FakeHmiCycleLink link;
    RefusalsToldTo telling(&link);
    for (const Case& c : cases) {
        // The link's errors pile up over the cases, so each case counts from the number already
        // there.
        const size_t told = link.Errors().size();
        // Marks the previous case's command as done, so it cannot be taken for a new one.
        cycle->GetCommand()->SetHasBeenProcessed();
        const uint64_t posts = Posts();
        Drain();
        Write(kCleaningCommand, c.word);
        // A refused word posts nothing, for which PostedSince gives 0, so the -1 is raised to 0.
        EXPECT_EQ(PostedSince(posts), std::max(c.posted, 0)) << c.word;
        EXPECT_EQ(page.GetCommandParam().GetValue(), "") << c.word;
        EXPECT_EQ(LastSent(Drain(), kCleaningCommand), "") << c.word;
        const std::vector<std::string> errors = link.Errors();
        // Stops here if the count is wrong, because back() below needs at least one error.
        ASSERT_EQ(errors.size(), told + (c.posted < 0 ? 1 : 0)) << c.word;
        if (c.posted < 0) {
            EXPECT_NE(errors.back().find("is none of its choices"), std::string::npos) << errors.back();
        }
    }
}

TEST_F(PageCleaningTest, VacuumWordsRunTheVacuumInAnyState)
{
    PageCleaning page(machine.get(), cycle.get());
    NVacuum* vacuum = machine->GetVacuum();
    const uint64_t posts = Posts();
    // On, off and on again, so that both directions of the switch are seen. The first pair names
    // the type that the other two take over.
    for (const auto& [word, on] : {std::pair<const char*, bool>{"VACUUM_ON", true}, {"VACUUM_OFF", false},
                                   {"VACUUM_ON", true}}) {
        Write(kCleaningCommand, word);
        EXPECT_EQ(vacuum->mIsOn.GetValue(), on) << word;
        EXPECT_EQ(page.GetCommandParam().GetValue(), "") << word;
    }
    EXPECT_EQ(PostedSince(posts), 0) << "the vacuum does not go through the cycle";
}
