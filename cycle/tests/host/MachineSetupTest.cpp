// The machine setup: the technician's login first, the five answers stored,
// the reboot marked exactly when the hardware configuration changes, and the
// technician password asked for in an empty field, stored hashed, never
// shown or logged, never empty.

#include "cycle/states/host/MACHINE_SETUP.h"
#include "cycle/engine/NEdgerCycleCommand.h"
#include "cycle/tests/HostStatesFixture.h"
#include "machine/core/NMachineParts.h"
#include "machine/hw/NMachineHardwareInterface.h"
#include "nutils/param/NStringParam.h"

#include <deque>
#include <mutex>
#include <thread>

using namespace HostTest;
using NEdgerCycleStates::MACHINE_SETUP;

namespace {

constexpr const char* kLoginText = "Enter the technician password to set up the machine";
constexpr const char* kFactoryPassword = "516204";
const std::vector<std::string> kSetupTexts{"Enter Serial Number to Continue", "Is Drill Installed?",
                                           "Set Tech User Management Password",
                                           "Does this machine have FaulHaber motors?",
                                           "Does this machine have a 2000 count probe instead of 500 count?"};

struct Login {
    int response;
    std::string password;
};

// The technician's answers, by question.
struct Answers {
    // Answers to the login questions in turn; Cancel once they run out.
    std::vector<Login> logins{{NCycleMessage::RES_OK, kFactoryPassword}};
    int serial = NCycleMessage::RES_CANCEL;
    std::string serialText;
    int drill = NCycleMessage::RES_NO;
    int password = NCycleMessage::RES_CANCEL;
    std::string passwordText;
    int motor = NCycleMessage::RES_NO;
    int probe = NCycleMessage::RES_NO;
};

} // namespace

class MachineSetup : public HostStates {
protected:
    // Runs the setup with the answers; records what the password field showed.
    void Run(const Answers& answers, NEdgerCycleState* followUp = nullptr)
    {
        auto logins = std::make_shared<std::deque<Login>>(answers.logins.begin(), answers.logins.end());
        responder.SetScript([this, answers, logins](const CycleTest::SeenDialog& dialog)
                                -> std::optional<CycleTest::Answer> {
            auto reply = [](int response, std::string text, std::string* shown) {
                return CycleTest::Answer{response,
                                         [text, shown](NCycleMessage& record) {
                                             if (shown != nullptr)
                                                 *shown = record.stringValueA.GetValue();
                                             record.stringValueA.SetValue(text);
                                         },
                                         0};
            };
            if (dialog.text == kLoginText) {
                loginSecret = loginSecret && shared.IsSecret();
                Login login{NCycleMessage::RES_CANCEL, ""};
                if (!logins->empty()) {
                    login = logins->front();
                    logins->pop_front();
                }
                return reply(login.response, login.password, &loginShown);
            }
            if (dialog.text == "Enter Serial Number to Continue")
                return reply(answers.serial, answers.serialText, nullptr);
            if (dialog.text == "Is Drill Installed?")
                return CycleTest::Answer{answers.drill, {}, 0};
            if (dialog.text == "Set Tech User Management Password") {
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
        Attach(*state);
        state->ExecuteState();
    }

    // Tries the password as the login dialog does.
    static bool TechLoginAccepts(const std::string& password)
    {
        NUserManagement* users = NUserManagement::GetInstance();
        users->GetUserSelection()->GoToID(NUserManagement::TECH);
        users->GetPasswordInput()->SetValue(password);
        users->GetCommandText()->SetValue("");
        users->GetCommandText()->SetValue(users->GetOkBtn()->GetActionValue());
        const bool accepted = users->GetUserLevel()->GetValue() == NUserManagement::TECH;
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

    std::unique_ptr<MACHINE_SETUP> state;
    std::string passwordShown = "not shown";
    bool passwordSecret = false;
    std::string loginShown = "not shown";
    bool loginSecret = true;
};

TEST_F(MachineSetup, AnswersThatMatchTheMachineChangeNothing)
{
    NMachineHardwareInterface* hardware = machine->GetHardwareInterface();
    const std::string factoryPassword = kFactoryPassword;
    ASSERT_TRUE(TechLoginAccepts(factoryPassword));

    // Commands this thread runs (the setup files flush from threads of their own too).
    std::mutex mutex;
    std::vector<std::vector<std::string>> ours;
    const auto testThread = std::this_thread::get_id();
    runner->SetHandler([&](const std::vector<std::string>& argv) {
        if (std::this_thread::get_id() == testThread) {
            std::lock_guard<std::mutex> lock(mutex);
            ours.push_back(argv);
        }
        return NUtils::NCommandResult{0, ""};
    });
    Answers answers;
    answers.serialText = "edited, then cancelled";
    answers.passwordText = "edited, then cancelled";
    Run(answers);
    runner->SetHandler({});

    std::vector<std::string> expected{kLoginText};
    expected.insert(expected.end(), kSetupTexts.begin(), kSetupTexts.end());
    EXPECT_EQ(Texts(), expected);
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
    ASSERT_EQ(texts.size(), 7u);
    EXPECT_EQ(texts[4], "The technician password cannot be empty. It was not changed.");
    EXPECT_EQ(responder.Seen()[4].type, NCycleMessage::MSG_TYPE_ERROR);
    EXPECT_TRUE(TechLoginAccepts("516204"));
    EXPECT_FALSE(RebootMarked());

    // FaulHaber motors on a machine set up for Portescap ones.
    NUserManagement::GetInstance()->LogOut();
    answers = Answers{};
    answers.motor = NCycleMessage::RES_YES;
    Run(answers);
    EXPECT_FALSE(hardware->UsePortescap());
    EXPECT_TRUE(RebootMarked());
}

struct LoginCase {
    const char* name;
    bool loggedInBefore;      // a technician logged in at the HMI already
    std::vector<Login> logins; // the answers to the login questions
    int refusalsBefore;        // refused logins at the HMI just before
    int loginQuestions;        // login questions asked
    const char* error;         // the last error shown before the setup ends or goes on, "" none
    bool setupRuns;
};

TEST_F(MachineSetup, OnlyALoggedInTechnicianReachesTheSetup)
{
    using R = NCycleMessage;
    const char* refused = "The technician password was not accepted.";
    const char* locked = "Too many attempts. Try the machine setup again later.";
    const LoginCase cases[] = {
        {"the technician's password", false, {{R::RES_OK, kFactoryPassword}}, 0, 1, "", true},
        {"cancelled", false, {{R::RES_CANCEL, kFactoryPassword}}, 0, 1, "", false},
        {"a wrong password, then the right one", false, {{R::RES_OK, "wr0ng-Pass"}, {R::RES_OK, kFactoryPassword}}, 0, 2,
         refused, true},
        {"an empty password, then cancelled", false, {{R::RES_OK, ""}}, 0, 2, refused, false},
        {"three wrong passwords", false, {{R::RES_OK, "a"}, {R::RES_OK, "b"}, {R::RES_OK, "c"}}, 0, 3, refused,
         false},
        // The lock-out of the login dialog holds here too: the fifth refusal
        // in a row locks, and then even the right password is not looked at.
        {"locked out", false, {{R::RES_OK, "d"}, {R::RES_OK, kFactoryPassword}}, 4, 2, locked, false},
        {"logged in already", true, {}, 0, 0, "", true},
    };
    for (const LoginCase& c : cases) {
        SCOPED_TRACE(c.name);
        NUserManagement::Options options;
        options.hashCost = 1;
        options.runLogoutThread = false;
        NUserManagement::ReplaceInstance(std::make_unique<NUserManagement>(options));
        NUserManagement* users = NUserManagement::GetInstance();
        for (int i = 0; i < c.refusalsBefore; ++i)
            ASSERT_FALSE(TechLoginAccepts("not it"));
        if (c.loggedInBefore) {
            ASSERT_EQ(users->Login(NUserManagement::TECH, kFactoryPassword), NUserManagement::LoginResult::ACCEPTED);
        }
        const size_t seenBefore = responder.Count();
        loginShown = "not shown";
        loginSecret = true;
        Answers answers;
        answers.logins = c.logins;
        answers.serial = R::RES_OK;
        answers.serialText = "B900";
        answers.motor = R::RES_YES; // a change the setup would make
        Run(answers);

        std::vector<std::string> texts = Texts();
        texts.erase(texts.begin(), texts.begin() + static_cast<std::ptrdiff_t>(seenBefore));
        EXPECT_EQ(std::count(texts.begin(), texts.end(), kLoginText), c.loginQuestions);
        if (c.loginQuestions > 0) {
            EXPECT_EQ(texts.front(), kLoginText);
            EXPECT_EQ(loginShown, "") << "the login field starts empty";
            EXPECT_TRUE(loginSecret) << "every login question is marked secret";
        }
        const bool errorShown = std::string(c.error).empty() ||
                                std::find(texts.begin(), texts.end(), c.error) != texts.end();
        EXPECT_TRUE(errorShown) << c.error;
        const bool setupAsked = std::find(texts.begin(), texts.end(), kSetupTexts[0]) != texts.end();
        EXPECT_EQ(setupAsked, c.setupRuns);
        EXPECT_EQ(machine->GetSerialNumber()->GetValue(), c.setupRuns ? "B900" : "0000");
        EXPECT_EQ(machine->GetHardwareInterface()->UsePortescap(), !c.setupRuns);
        EXPECT_EQ(users->GetUserLevel()->GetValue(), c.setupRuns ? NUserManagement::TECH : NUserManagement::BASE);
        // Whatever was typed stays out of the logs.
        for (const Login& login : c.logins)
            if (login.password.size() > 1 && login.password != kFactoryPassword) {
                EXPECT_EQ(AllLogs().find(login.password), std::string::npos) << login.password;
            }
        // Back to the machine as it was for the next case.
        machine->GetSerialNumber()->SetValue("0000");
        machine->GetHardwareInterface()->SetUsePortescap(true);
    }
}
