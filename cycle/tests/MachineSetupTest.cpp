// The machine setup: the five answers stored, the reboot marked exactly when
// the hardware configuration changes, and the technician password asked for
// in an empty field, stored hashed, never shown or logged, never empty.

#include "cycle/states/host/MACHINE_SETUP.h"
#include "cycle/engine/NEdgerCycleCommand.h"
#include "cycle/tests/HostStatesFixture.h"
#include "machine/core/NMachineParts.h"
#include "machine/hw/NMachineHardwareInterface.h"
#include "nutils/param/NStringParam.h"

#include <mutex>
#include <thread>

using namespace HostTest;
using NEdgerCycleStates::MACHINE_SETUP;

namespace {

// The technician's answers, by question.
struct Answers {
    // The defaults are those of a technician who leaves the simulated machine as it is: both text
    // questions cancelled, the three yes/no questions answered No. A test sets just the fields
    // that should differ, and `Answers{}` brings the neutral set back.
    int serial = NCycleMessage::RES_CANCEL;
    std::string serialText;
    int drill = NCycleMessage::RES_NO;
    int password = NCycleMessage::RES_CANCEL;
    std::string passwordText;
    int motor = NCycleMessage::RES_NO;
    int probe = NCycleMessage::RES_NO;
};

} // namespace

// Each test gets its own machine, status and user management from the fixture, while each Run
// builds a new state on them. Settings and the reboot mark therefore carry over between two Runs
// of one test, but not into another test.
class MachineSetup : public HostStates {
protected:
    // Runs the setup with the answers; records what the password field showed.
    void Run(const Answers& answers, NEdgerCycleState* followUp = nullptr)
    {
        // The responder keeps this script after Run has returned, so the answers are captured by
        // copy. Questions are matched by their exact wording: one whose text changes in the state
        // drops through to AnswerOk at the end, and its field in Answers is no longer used.
        responder.SetScript([this, answers](const CycleTest::SeenDialog& dialog) -> std::optional<CycleTest::Answer> {
            auto reply = [](int response, std::string text, std::string* shown) {
                return CycleTest::Answer{response,
                                         [text, shown](NCycleMessage& record) {
                                             // The field is read before it is overwritten;
                                             // afterwards it would hold the technician's text
                                             // instead of what the dialog had filled in.
                                             if (shown != nullptr)
                                                 *shown = record.stringValueA.GetValue();
                                             record.stringValueA.SetValue(text);
                                         },
                                         0};
            };
            if (dialog.text == "Enter Serial Number to Continue")
                return reply(answers.serial, answers.serialText, nullptr);
            if (dialog.text == "Is Drill Installed?")
                return CycleTest::Answer{answers.drill, {}, 0};
            if (dialog.text == "Set Tech User Management Password") {
                // Read while the question is open, since the same record serves the other dialogs
                // of the run too.
                passwordSecret = shared.IsSecret();
                return reply(answers.password, answers.passwordText, &passwordShown);
            }
            if (dialog.text == "Does this machine have FaulHaber motors?")
                return CycleTest::Answer{answers.motor, {}, 0};
            if (dialog.text == "Does this machine have a 2000 count probe instead of 500 count?")
                return CycleTest::Answer{answers.probe, {}, 0};
            return CycleTest::DialogResponder::AnswerOk(dialog);
        });
        state = std::make_unique<MACHINE_SETUP>(status.get(), machine.get(), followUp);
        // Attach hands the state the record that the responder watches, so it has to come before
        // ExecuteState asks its first question.
        Attach(*state);
        state->ExecuteState();
    }

    // Tries the password as the login dialog does.
    static bool TechLoginAccepts(const std::string& password)
    {
        NUserManagement* users = NUserManagement::GetInstance();
        users->GetUserSelection()->GoToID(NUserManagement::TECH);
        users->GetPasswordInput()->SetValue(password);
        // Emptied first, so that writing the OK button's value is a change of the field even if an
        // earlier login left the same text there.
        users->GetCommandText()->SetValue("");
        users->GetCommandText()->SetValue(users->GetOkBtn()->GetActionValue());
        const bool accepted = users->GetUserLevel()->GetValue() == NUserManagement::TECH;
        // Logged out only after the level has been read. A user left at TECH would make the next
        // call accept a wrong password.
        users->LogOut();
        return accepted;
    }

    bool RebootMarked() const { return machine->GetMachineParts()->DoesMachineNeedToReboot(); }
    std::vector<std::string> Texts() const
    {
        std::vector<std::string> texts;
        for (const auto& dialog : responder.Seen())
            texts.push_back(dialog.text);
        return texts;
    }

    // Kept after Run so that a test can still ask for the next state. As a member of the derived
    // class it is destroyed before the fixture's destructor releases the status and machine it was
    // given.
    std::unique_ptr<MACHINE_SETUP> state;
    // Starts with a marker text, so that a field shown empty can be told from a question that was
    // never asked.
    std::string passwordShown = "not shown";
    bool passwordSecret = false;
};

TEST_F(MachineSetup, AnswersThatMatchTheMachineChangeNothing)
{
    NMachineHardwareInterface* hardware = machine->GetHardwareInterface();
    const std::string factoryPassword = "516204";
    ASSERT_TRUE(TechLoginAccepts(factoryPassword));

    // Commands this thread runs (the setup files flush from threads of their own too).
    std::mutex mutex;
    std::vector<std::vector<std::string>> ours;
    const auto testThread = std::this_thread::get_id();
    runner->SetHandler([&](const std::vector<std::string>& argv) {
        // ExecuteState runs on the test's own thread, so the thread id separates the setup's
        // commands from those of the background flushes, whose number and timing are not fixed.
        if (std::this_thread::get_id() == testThread) {
            std::lock_guard<std::mutex> lock(mutex);
            ours.push_back(argv);
        }
        return NUtils::NCommandResult{0, ""};
    });
    Answers answers;
    // Both texts are typed but the response stays Cancel, so the checks below also cover an edited
    // field being dropped: the serial number remains the 0000 of the fixture's machine.xml.
    answers.serialText = "edited, then cancelled";
    answers.passwordText = "edited, then cancelled";
    Run(answers);
    // The handler refers to locals of this test, so it is taken out before they go out of scope.
    runner->SetHandler({});

    // The whole list is compared: the order counts, and an additional dialog such as an error
    // fails the test as well.
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Enter Serial Number to Continue", "Is Drill Installed?",
                                                 "Set Tech User Management Password",
                                                 "Does this machine have FaulHaber motors?",
                                                 "Does this machine have a 2000 count probe instead of 500 count?"}));
    for (const auto& dialog : responder.Seen())
        EXPECT_EQ(dialog.type, NCycleMessage::MSG_TYPE_INPUT);
    EXPECT_EQ(machine->GetSerialNumber()->GetValue(), "0000");
    EXPECT_TRUE(hardware->UsePortescap());
    EXPECT_FALSE(hardware->UseHighResProbe());
    EXPECT_FALSE(RebootMarked());
    EXPECT_TRUE(TechLoginAccepts(factoryPassword));
    // The written settings are flushed to the disk through the command runner.
    EXPECT_EQ(ours, (std::vector<std::vector<std::string>>{{"/usr/bin/sync"}}));

    // Without a follow-up state the setup ends in WAIT_FOR_RESET.
    NEdgerCycleCommand command;
    command.Post(9, NCycleCommand::Arguments{});
    std::unique_ptr<NCycleState> next(state->GetNextState(&command));
    EXPECT_EQ(EdgerTest::Describe(next.get()), "WAIT_FOR_RESET");
    EXPECT_TRUE(command.HasBeenProcessed());
}

TEST_F(MachineSetup, ANewBuildIsStoredAndMarksAReboot)
{
    NMachineHardwareInterface* hardware = machine->GetHardwareInterface();
    Answers answers;
    answers.serial = NCycleMessage::RES_OK;
    answers.serialText = "B777";
    answers.drill = NCycleMessage::RES_YES; // the simulated drill becomes installed
    answers.password = NCycleMessage::RES_OK;
    answers.passwordText = "s3cret-Tech";
    answers.motor = NCycleMessage::RES_YES;
    answers.probe = NCycleMessage::RES_YES;
    // The follow-up is passed as a raw pointer; GetNextState gives it back below, where a
    // unique_ptr takes it over.
    Run(answers, new EdgerTest::READY(status.get(), machine.get(), trace));

    EXPECT_EQ(machine->GetSerialNumber()->GetValue(), "B777");
    EXPECT_FALSE(hardware->UsePortescap());
    EXPECT_TRUE(hardware->UseHighResProbe());
    EXPECT_TRUE(RebootMarked());

    // The password field was empty and marked secret; the new password is
    // the technician's login from now on and appears in no log or file.
    EXPECT_EQ(passwordShown, "");
    EXPECT_TRUE(passwordSecret);
    EXPECT_TRUE(TechLoginAccepts("s3cret-Tech"));
    EXPECT_FALSE(TechLoginAccepts("516204"));
    // Saved before the search, so that the setup files in the working folder are written with the
    // new settings and not just read as they were earlier.
    NSetupSystem::Save(false);
    EXPECT_EQ(AllLogs().find("s3cret-Tech"), std::string::npos);
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.Path())) {
        if (!entry.is_regular_file())
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(content.find("s3cret-Tech"), std::string::npos) << entry.path();
    }

    // The follow-up state is handed on.
    std::unique_ptr<NCycleState> next(state->GetNextState(nullptr));
    EXPECT_EQ(EdgerTest::Describe(next.get()), "READY:home");
}

TEST_F(MachineSetup, EmptyPasswordIsRefusedAndEachHardwareChangeMarksTheReboot)
{
    NMachineHardwareInterface* hardware = machine->GetHardwareInterface();
    Answers answers;
    answers.password = NCycleMessage::RES_OK;
    answers.passwordText = "";
    Run(answers);
    const auto texts = Texts();
    // Five questions plus one error. The password is the third question (index 2), so the refusal
    // sits at index 3 and the motor and probe questions follow at 4 and 5. The assertion also
    // guards the indexing below.
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_EQ(texts[3], "The technician password cannot be empty. It was not changed.");
    EXPECT_EQ(responder.Seen()[3].type, NCycleMessage::MSG_TYPE_ERROR);
    EXPECT_TRUE(TechLoginAccepts("516204"));
    // Needed for the second run to mean anything: the machine is the same, so a mark set already
    // here would satisfy the later check.
    EXPECT_FALSE(RebootMarked());

    // FaulHaber motors on a machine set up for Portescap ones.
    answers = Answers{};
    // The motor is the one answer that differs from the neutral set, so the mark can be put down
    // to it alone.
    answers.motor = NCycleMessage::RES_YES;
    Run(answers);
    EXPECT_FALSE(hardware->UsePortescap());
    EXPECT_TRUE(RebootMarked());
}
