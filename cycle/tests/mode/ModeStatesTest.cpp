// The machine-mode states on a simulated machine: start-up (start counter,
// CSV rotation, second start-up), wait-for-reset (its answers, the at-load
// path, an invalid setup, the critical error and its commands), reset (full
// and quick, the probe that the lens keeps pushing, the rotated probe, the
// C calibration links), the ready state's command table and the screen
// states, the states that are not available yet, and the whole road from
// start-up to READY in a running cycle.

#include <algorithm>
#include <atomic>
#include <iterator>
#include <mutex>
#include <thread>
#include "cycle/engine/NCycleMessage.h"
#include "cycle/engine/NEdgerCycle.h"
#include "cycle/states/mode/EStopRelease.h"
#include "cycle/states/mode/MACHINE_STARTUP.h"
#include "cycle/states/mode/NEdgerModeStateMaker.h"
#include "cycle/states/mode/NMachinePower.h"
#include "nutils/system/NApplicationExit.h"
#include "cycle/states/mode/READY.h"
#include "machine/core/NMachineParts.h"
#include "machine/io/common/NIoDaemonWatch.h"
#include "machine/io/common/NSafetyInput.h"
#include "cycle/states/mode/RESET.h"
#include "cycle/states/mode/ScreenStates.h"
#include "cycle/states/mode/WAIT_FOR_RESET.h"
#include "cycle/tests/EdgerStates.h"
#include "machine/axis/NAxisPart.h"
#include "machine/axis/NXzcAxes.h"
#include "machine/core/NMachine.h"
#include "machine/core/NMachineParts.h"
#include "machine/drill/NAuxSpindle.h"
#include "machine/io/clamp/NLensClamp.h"
#include "machine/io/door/NOperatorDoor.h"
#include "machine/io/mister/NMister.h"
#include "machine/io/safety/NSafety.h"
#include "machine/io/vacuum/NVacuum.h"
#include "machine/part/NCycleExceptions.h"
#include "machine/probe/NProbe.h"
#include "machine/spindle/NSpindle.h"
#include "nutils/setup/NSetupDamage.h"
#include "nutils/setup/NSetupSystem.h"
#include "nutils/system/NCommandRunner.h"
#include "nutils/testing/ErrorKeys.h"
#include "nutils/testing/TempFolder.h"
#include "nutils/testing/TestSupport.h"
#include "nutils/text/NWException.h"
#include "tooling/NTool.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace ModeStatesTests {

namespace fs = std::filesystem;
using CycleTest::Answer;
using CycleTest::DialogResponder;
using CycleTest::SeenDialog;
using CycleTest::Trace;
using EdgerTest::Describe;
using EdgerTest::MadeState;

namespace {

// Each use defines a complete class that takes over the constructors of MadeState and adds a job
// name, which DownloadJob alone fills in. The semicolon is part of the macro, so the uses below
// carry none. The macro is undefined after the last use to keep its name out of the tests.
#define MODE_TEST_STATE(NAME)                                                                                  \
    class NAME : public MadeState {                                                                            \
    public:                                                                                                    \
        using MadeState::MadeState;                                                                            \
        std::string jobName;                                                                                   \
    };
MODE_TEST_STATE(MACHINE_SETUP)
MODE_TEST_STATE(DOWNLOAD_JOB)
MODE_TEST_STATE(PREPARE_PROCESS)
MODE_TEST_STATE(PROBE_XYZ)
MODE_TEST_STATE(CLEAN_POLISH_WHEEL)
MODE_TEST_STATE(CLEAN_MOVE_BEVEL)
MODE_TEST_STATE(CLEAN_MOVE_SIZE)
MODE_TEST_STATE(CLEAN_MOVE_HOME)
#undef MODE_TEST_STATE

// The application's maker with every successor replaced by a stand-in that
// records how it was made.
class RecordingMaker : public NEdgerModeStateMaker {
public:
    // Keeps a reference to the trace and passes the same one to the inner maker, so everything
    // both of them make is recorded in one place. The trace must outlive this maker; in the
    // fixture it is declared before the maker and is therefore destroyed after it.
    explicit RecordingMaker(Trace& trace) : mTrace(trace), mStandIns(trace) {}

    NEdgerCycleState* MachineStartup(NEdgerCycleStatus* s, NMachine* m, NEdgerCycleState* f) override
    {
        return mStandIns.MachineStartup(s, m, f);
    }
    NEdgerCycleState* WaitForReset(NEdgerCycleStatus* s, NMachine* m, NEdgerCycleState* f) override
    {
        return mStandIns.WaitForReset(s, m, f);
    }
    NEdgerCycleState* Reset(NEdgerCycleStatus* s, NMachine* m, NEdgerCycleState* f) override
    {
        return mStandIns.Reset(s, m, f);
    }
    NEdgerCycleState* Ready(NEdgerCycleStatus* s, NMachine* m, bool production) override
    {
        return mStandIns.Ready(s, m, production);
    }
    NEdgerCycleState* CycleReady(NEdgerCycleStatus* s, NMachine* m) override { return mStandIns.CycleReady(s, m); }
    NEdgerCycleState* MaterialSettingsReady(NEdgerCycleStatus* s, NMachine* m) override
    {
        return mStandIns.MaterialSettingsReady(s, m);
    }
    NEdgerCycleState* CalibrationReady(NEdgerCycleStatus* s, NMachine* m) override
    {
        return mStandIns.CalibrationReady(s, m);
    }
    NEdgerCycleState* CalibrationAutoSelect(NEdgerCycleStatus* s, NMachine* m) override
    {
        return mStandIns.CalibrationAutoSelect(s, m);
    }
    NEdgerCycleState* DiagnosticsReady(NEdgerCycleStatus* s, NMachine* m) override
    {
        return mStandIns.DiagnosticsReady(s, m);
    }
    NEdgerCycleState* MaintenanceReady(NEdgerCycleStatus* s, NMachine* m, NPartCommand* c) override
    {
        return mStandIns.MaintenanceReady(s, m, c);
    }
    NEdgerCycleState* MachineSetup(NEdgerCycleStatus* s, NMachine* m, NEdgerCycleState* f) override
    {
        auto* state = new ModeStatesTests::MACHINE_SETUP(s, m, mTrace);
        state->followUp.reset(f);
        return state;
    }
    // The job name is stored because it is the one argument a test checks: the command table posts
    // "JOB42" and reads it back from here. The flag after it is ignored, as are the two flags of
    // ProbeXyz.
    NEdgerCycleState* DownloadJob(NEdgerCycleStatus* s, NMachine* m, const std::string& job, bool) override
    {
        auto* state = new ModeStatesTests::DOWNLOAD_JOB(s, m, mTrace);
        state->jobName = job;
        return state;
    }
    NEdgerCycleState* PrepareProcess(NEdgerCycleStatus* s, NMachine* m) override
    {
        return new ModeStatesTests::PREPARE_PROCESS(s, m, mTrace);
    }
    NEdgerCycleState* ProbeXyz(NEdgerCycleStatus* s, NMachine* m, bool, bool) override
    {
        return new ModeStatesTests::PROBE_XYZ(s, m, mTrace);
    }
    NEdgerCycleState* CleanPolishWheel(NEdgerCycleStatus* s, NMachine* m) override
    {
        return new ModeStatesTests::CLEAN_POLISH_WHEEL(s, m, mTrace);
    }
    NEdgerCycleState* CleanMoveBevel(NEdgerCycleStatus* s, NMachine* m) override
    {
        return new ModeStatesTests::CLEAN_MOVE_BEVEL(s, m, mTrace);
    }
    NEdgerCycleState* CleanMoveSize(NEdgerCycleStatus* s, NMachine* m) override
    {
        return new ModeStatesTests::CLEAN_MOVE_SIZE(s, m, mTrace);
    }
    NEdgerCycleState* CleanMoveHome(NEdgerCycleStatus* s, NMachine* m) override
    {
        return new ModeStatesTests::CLEAN_MOVE_HOME(s, m, mTrace);
    }

private:
    Trace& mTrace;
    EdgerTest::TestStateMaker mStandIns;
};

// Answers dialogs whose text holds a key with its response, others as AnswerOk.
DialogResponder::Script Answers(std::vector<std::pair<std::string, int>> rules)
{
    // The rules are captured by copy, since the script is called long after Answers has returned.
    // They are tried in the order given and the first key found in the text decides. With the
    // rules "critical error" and then "Press OK to reset", a text holding both gets the response
    // of the first.
    return [rules](const SeenDialog& dialog) -> std::optional<Answer> {
        // An empty key is skipped: find would report it at position 0 of every text, and that rule
        // would then answer all dialogs.
        for (const auto& [key, response] : rules)
            if (!key.empty() && dialog.text.find(key) != std::string::npos)
                return Answer{response, {}, 0};
        return DialogResponder::AnswerOk(dialog);
    };
}

// Searches every dialog seen since the responder was made, not just those of the last step. A test
// that runs several states and needs to know what one of them asked must compare counts taken
// before and after. An empty text counts as not shown, so a missing string cannot make a check
// pass.
bool Shown(const DialogResponder& hmi, const std::string& text)
{
    for (const SeenDialog& dialog : hmi.Seen())
        if (!text.empty() && dialog.text.find(text) != std::string::npos)
            return true;
    return false;
}

// Gives the screen numbers in the order they were requested, with repeats kept. The result is
// empty when no screen was requested, so a caller that uses back() must know that at least one
// request has been made.
std::vector<int> Screens(const DialogResponder& hmi)
{
    std::vector<int> screens;
    for (const SeenDialog& dialog : hmi.Seen())
        if (dialog.type == NCycleMessage::MSG_TYPE_SHOW_SCREEN)
            screens.push_back(dialog.intValue);
    return screens;
}

// A simulated machine with the factory process data in a private working
// folder, the edger's status with recording successors, and an HMI.
class ModeStates : public ::testing::Test {
protected:
    // The fake runner is installed by the member initialisers, before the body makes the machine,
    // so that commands started during construction are recorded and not executed. This relies on
    // runner being declared ahead of scopedRunner, because members are initialised in the order of
    // their declaration.
    ModeStates() : runner(std::make_shared<NUtils::NFakeCommandRunner>()), scopedRunner(runner)
    {
        // Read before SetPath changes it below; the destructor puts it back for the tests that
        // follow in the same process.
        previousSetup = NSetupSystem::GetPath();
        // A copy, not the source folder itself, because tests change what they find here: the
        // invalid-setup test deletes the whole defaults folder.
        fs::copy(std::string(ARVEX_SOURCE_DIR) + "/defaults", folder.Path() / "defaults",
                 fs::copy_options::recursive);
        // Written before the machine is made, so that it starts in simulation. Tests that want the
        // behaviour of a real machine switch the mode off on the finished machine instead of
        // changing this file.
        folder.WriteFile("setup/machine.xml", "<?xml version=\"1.0\"?>\n<root>\n<hardware>\n"
                                              "<SimulationMode valid=\"yes\" empty=\"no\">true</SimulationMode>\n"
                                              "<SerialNumber valid=\"yes\" empty=\"no\">0000</SerialNumber>\n"
                                              "</hardware>\n</root>\n");
        NSetupSystem::SetPath(folder.Path().string() + "/setup/");
        machine = std::make_unique<NMachine>(false);
        status = std::make_unique<NEdgerCycleStatus>(nullptr);
        maker = std::make_shared<RecordingMaker>(trace);
        status->SetStateMaker(maker);
        // Saving the setup becomes an entry in the trace, which lets a test check whether it was
        // asked for. The callback captures the fixture, so it has to be taken out again before the
        // fixture goes away.
        previousCloseSetup = NMachinePower::ReplaceCloseSetup([this] { trace.Add("close setup"); });
    }
    ~ModeStates() override
    {
        // The order matters. The responder stops first, so nobody answers dialogs while the rest
        // is taken down. The close-setup callback goes next, as it points into this fixture. The
        // status is deleted before the machine its states work on, and the setup path changes back
        // last, so the machine still sees the private folder while it closes. In tests that handed
        // the status to a cycle, status is already null and its reset does nothing.
        hmi.StopAnswering();
        hmi.Detach();
        NMachinePower::ReplaceCloseSetup(previousCloseSetup);
        status.reset();
        machine.reset();
        NSetupSystem::SetPath(previousSetup);
    }

    // Runs the state as the engine does and returns its successor for the command.
    NCycleState* Run(NEdgerCycleState& state, NCycleCommand* command = nullptr)
    {
        // The message and log pointers have to be set before ExecuteState, which shows dialogs
        // through them. An exception from the state goes straight to the test and GetNextState is
        // not asked; tests that expect an error therefore set the pointers themselves and call
        // ExecuteState under ErrorOf. The caller owns the returned state, and null means that the
        // state stays.
        state.SetMessagePointer(&shared);
        state.SetLogSourcePointer(&source);
        state.ExecuteState();
        // Nothing has been posted to this command, so it stands for an operator who has pressed
        // nothing. It lives only until the successor has been chosen.
        NEdgerCycleCommand none;
        return state.GetNextState(command != nullptr ? command : &none);
    }

    // The simulated axes stand at the load position already (their moves
    // run in real time; tests that need no long move skip them).
    void AxesNearLoad()
    {
        // The targets must be set first, because the loop below copies each axis's target into its
        // actual position. Without this line it would copy whatever target was there before, and
        // the machine would not count as standing at load.
        machine->GetXzcAxes()->SetTargetPosition(NMultiAxisMotion::TARGET_POSITION_LOAD,
                                                 NMultiAxisMotion::SPEED_PROFILE_STANDARD);
        for (NAxisPart* axis : {machine->GetAxis_X(), machine->GetAxis_Z(), machine->GetAxis_C()})
            axis->GetActualPosition().SetValue(axis->GetTargetPosition().GetValue());
    }

    // The machine as a finished start-up and reset leave it.
    void StartedAndReset()
    {
        // Only the status flags are set; no part of the machine is touched. Tests that need a
        // started machine still waiting for its reset call this and then clear resetDone again.
        status->startupDone = true;
        status->axesHomed = true;
        status->resetDone = true;
    }

    // Declared first and so destroyed last: the folder stays on disk until every other member, the
    // machine included, is gone.
    WorkingFolder folder;
    std::shared_ptr<NUtils::NFakeCommandRunner> runner;
    NUtils::NScopedCommandRunner scopedRunner;
    std::string previousSetup;
    std::function<void()> previousCloseSetup;
    Trace trace;
    std::unique_ptr<NMachine> machine;
    std::unique_ptr<NEdgerCycleStatus> status;
    std::shared_ptr<RecordingMaker> maker;
    // The message object the states write to and hmi answers from. It is declared before hmi,
    // which is constructed with a reference to it.
    NCycleMessage shared;
    NLogSource source{"ModeStates"};
    DialogResponder hmi{shared};
};

// ---------------------------------------------------------------- start-up

TEST_F(ModeStates, StartupCounterReportsRepeatedFailedStartsOnceAndIsDeletedAtTheEnd)
{
    // What the report says is what the start counter did: the settings are
    // set aside only after more failed starts than are reported.
    const std::string kept = "The software did not complete its last 3 starts. Its settings were kept as they are.";
    // This wording depends on the status flag the case sets and not on anything the state does
    // itself: the setting aside has already happened or failed before this state runs, and the
    // state only tells of it.
    const std::string setAside =
        "The software did not complete its last 4 starts, so its settings were set aside (kept in setup_Error): this "
        "start uses the factory settings, with only the machine's own settings (machine.xml) kept. Please check the "
        "settings or restore a backup.";
    const std::string notSetAside = "The software did not complete its last 17 starts. Its settings could not be set "
                                    "aside (setup/ could not be renamed) and stay in use.";
    struct Case {
        const char* content; // nullptr: no file
        bool setAside;
        const char* notSetAsideBecause;
        const std::string* reported; // nullptr: not reported
    };
    // Two failed starts are not yet reported, three are. A line end after the number is accepted,
    // as the row with 17 shows, and a content that is no number counts as nothing to report. Rows
    // 3, 4 and 17 reach the three different texts through the two set-aside fields.
    const Case cases[] = {{nullptr, false, "", nullptr},
                          {"2", false, "", nullptr},
                          {"3", false, "", &kept},
                          {"4", true, "", &setAside},
                          {"17\n", false, "setup/ could not be renamed", &notSetAside},
                          {"not a number", false, "", nullptr}};
    status->startupDone = true; // only the counter check runs
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content ? c.content : "no file");
        // Each case begins without a counter, also when an earlier one left its file behind
        // because a check failed. Removing a file that does not exist is no error.
        fs::remove(NEdgerCycleStates::MACHINE_STARTUP::kStartupCounterPath);
        if (c.content)
            folder.WriteFile("logs/StartupLog.log", c.content);
        status->setupSetAside = c.setAside;
        status->setupNotSetAsideBecause = c.notSetAsideBecause;
        const size_t before = hmi.Count();
        NEdgerCycleStates::MACHINE_STARTUP state(status.get(), machine.get(), nullptr);
        std::unique_ptr<NCycleState> next(Run(state));
        const auto seen = hmi.Seen();
        // The size is compared first. If the state showed nothing, back() would be the report of
        // the case before, or there would be no element at all.
        const bool reported = seen.size() > before && seen.back().text.find("The software did not complete") == 0;
        EXPECT_EQ(reported, c.reported != nullptr);
        if (c.reported != nullptr && reported)
            EXPECT_EQ(seen.back().text, *c.reported);
        // Holds for every row: the counter is deleted whether or not it was reported, and also
        // when its content could not be read as a number.
        EXPECT_FALSE(folder.Exists("logs/StartupLog.log"));
        // A second start-up changes no screen and touches no part.
        EXPECT_EQ(hmi.Count() - before, c.reported != nullptr ? 1u : 0u);
    }
}

TEST_F(ModeStates, StartupTellsEachSetupFileSetAsideAndWhatIsUsedInItsPlace)
{
    // The damage records are kept for the whole process. Taking them here throws away what earlier
    // tests or the making of this machine recorded, so that the list compared below holds just the
    // three records that follow.
    NSetupDamage::Take();
    // The arguments are the damaged file, the name it was set aside under and the file used in its
    // place. The expected texts show what the empty ones mean: without a third argument the
    // built-in settings are used, and without a second the file could not be set aside. The
    // leading "./" does not appear in what the operator reads.
    NSetupDamage::Record("./setup/toolsLifeTime.xml", "./setup/toolsLifeTime.xml.20260304100000007.bad",
                         "./defaults/toolsLifeTime.xml");
    NSetupDamage::Record("./setup/machine.xml", "./setup/machine.xml.20260304100000008.bad", "");
    // The path is given here without the "./" of the record above and still finds it:
    // SimulationMode turns up in the text for machine.xml and in no other.
    NSetupDamage::AddKept("setup/machine.xml", "SimulationMode");
    NSetupDamage::Record("./setup/toolstore/rough.xml", "", "");
    NEdgerCycleStates::MACHINE_STARTUP state(status.get(), machine.get(), nullptr);
    std::unique_ptr<NCycleState> next(Run(state));
    std::vector<std::string> told;
    // The start-up shows other messages and screens as well, so only errors that begin with these
    // words are collected. The comparison below then checks wording, number and order together.
    for (const SeenDialog& dialog : hmi.Seen())
        if (dialog.type == NCycleMessage::MSG_TYPE_ERROR && dialog.text.rfind("The setup file", 0) == 0)
            told.push_back(dialog.text);
    EXPECT_EQ(told, (std::vector<std::string>{
                        "The setup file setup/toolsLifeTime.xml was damaged and has been set aside as "
                        "setup/toolsLifeTime.xml.20260304100000007.bad.\nThe factory settings of "
                        "defaults/toolsLifeTime.xml are used in its place.\nPlease check these settings or restore a "
                        "backup.",
                        "The setup file setup/machine.xml was damaged and has been set aside as "
                        "setup/machine.xml.20260304100000008.bad.\nThe built-in settings are used in its place.\n"
                        "Taken from the damaged file all the same: SimulationMode.\nPlease check these settings or "
                        "restore a backup.",
                        "The setup file setup/toolstore/rough.xml is damaged and could not be set aside.\nThe built-in "
                        "settings are used in its place.\nPlease check these settings or restore a backup."}));
    // Take hands over the records and empties the list, so an empty result here means that the
    // start-up has already taken them. A second start-up would have nothing left to tell.
    EXPECT_TRUE(NSetupDamage::Take().empty()) << "told once";
}

TEST_F(ModeStates, StartupRotatesCsvLogsAboveHalfAMegabyteKeepingOneOlderGeneration)
{
    // Size is what tells the files apart afterwards. The letters merely fill them and are not
    // checked.
    auto sized = [&](const std::string& name, size_t bytes, char fill) {
        folder.WriteFile(name, std::string(bytes, fill));
    };
    // The two sizes around the limit differ by one byte. In whole thousands 513000 gives 513 and
    // 512999 gives 512, and only the first is above 512. Changing the comparison or the rounding
    // would move one of the two files to the other side.
    sized("logs/job.csv", 513000, 'n');       // 513 thousand: rotated
    sized("logs/job.old.csv", 10, 'o');       // replaced by the rotated one
    sized("logs/errors.csv", 512999, 'e');    // 512 thousand: stays
    sized("logs/big.old.csv", 900000, 'b');   // never rotated
    sized("logs/trace.log", 900000, 't');     // not a table
    NEdgerCycleStates::MACHINE_STARTUP state(status.get(), machine.get(), nullptr);

    state.ClearOldCSV();

    EXPECT_FALSE(folder.Exists("logs/job.csv"));
    ASSERT_TRUE(folder.Exists("logs/job.old.csv"));
    // The size proves which file this is: 513000 bytes is the former job.csv, while the older
    // generation that stood under this name had 10 bytes and must be gone.
    EXPECT_EQ(fs::file_size(folder.Path() / "logs/job.old.csv"), 513000u);
    EXPECT_EQ(fs::file_size(folder.Path() / "logs/errors.csv"), 512999u);
    EXPECT_FALSE(folder.Exists("logs/errors.old.csv"));
    EXPECT_TRUE(folder.Exists("logs/big.old.csv"));
    // An old generation is not rotated again, however large it is. Otherwise each start-up would
    // add one more ".old" to the name and the folder would keep growing.
    EXPECT_FALSE(folder.Exists("logs/big.old.old.csv"));
    EXPECT_TRUE(folder.Exists("logs/trace.log"));

    // Without a log folder there is nothing to do.
    fs::remove_all(folder.Path() / "logs");
    EXPECT_NO_THROW(state.ClearOldCSV());
}

TEST_F(ModeStates, SimulatedStartupAsksForTheDoorAndHandsOverToItsFollowUp)
{
    // The follow-up is made with new and handed to the state, which passes it on as its successor.
    // From then on the unique_ptr below owns it, so nothing is deleted by hand here.
    auto* followUp = new EdgerTest::CYCLE_READY(status.get(), machine.get(), trace);
    NEdgerCycleStates::MACHINE_STARTUP state(status.get(), machine.get(), followUp);
    std::unique_ptr<NCycleState> next(Run(state));

    EXPECT_TRUE(status->startupDone);
    // The whole list is compared, so the start-up must ask for screen 8 and then screen 7, with no
    // other screen before, between or after them.
    EXPECT_EQ(Screens(hmi), (std::vector<int>{8, 7}));
    EXPECT_TRUE(Shown(hmi, "Getting ready..."));
    EXPECT_TRUE(Shown(hmi, "Press OK to close operator door and finish machine startup"));
    EXPECT_TRUE(Shown(hmi, "Initializing..."));
    // No drive, reboot or loaded-lens question in simulation, and the serial
    // number "0000" asks for the machine setup only on a real machine.
    EXPECT_FALSE(Shown(hmi, "Is there a lens currently loaded?"));
    EXPECT_EQ(Describe(next.get()), "CYCLE_READY");

    // Without a follow-up: WAIT_FOR_RESET; an error starts the start-up again.
    NEdgerCycleStates::MACHINE_STARTUP again(status.get(), machine.get(), nullptr);
    next.reset(Run(again));
    EXPECT_EQ(Describe(next.get()), "WAIT_FOR_RESET");
    // HandleError is asked on the same state after it has already given a successor. Its answer is
    // a new start-up, as homing or a reset cannot be trusted to work after one that failed. The
    // reset of next deletes the earlier successor.
    next.reset(again.HandleError("failed"));
    EXPECT_EQ(Describe(next.get()), "MACHINE_STARTUP");
}

// ---------------------------------------------------------------- wait for reset

TEST_F(ModeStates, WaitForResetLeadsToResetOrDiagnosticsAsTheOperatorAnswers)
{
    // In the expected text the brackets hold the follow-up.
    // "MACHINE_STARTUP(WAIT_FOR_RESET(CYCLE_READY))" means that the start-up runs first, then a
    // new wait for the reset, and then what was asked for originally. DIAGNOSTICS_READY has no
    // brackets: Cancel drops the follow-up.
    struct Case {
        const char* name;
        bool startupDone;
        bool resetDone;
        int answer;
        bool withFollowUp;
        const char* expected;
        bool asked;
    };
    // Only the rows with a finished start-up and no reset reach the question. The last row has
    // Cancel prepared as its answer and still leads to RESET, which shows that the answer is not
    // asked for once a simulated machine has been reset.
    const Case cases[] = {
        {"before start-up", false, false, NCycleMessage::RES_OK, true, "MACHINE_STARTUP(WAIT_FOR_RESET(CYCLE_READY))",
         false},
        {"OK", true, false, NCycleMessage::RES_OK, true, "RESET(CYCLE_READY)", true},
        {"Cancel", true, false, NCycleMessage::RES_CANCEL, true, "DIAGNOSTICS_READY", true},
        {"simulation after a reset", true, true, NCycleMessage::RES_CANCEL, false, "RESET", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        status->startupDone = c.startupDone;
        status->resetDone = c.resetDone;
        hmi.SetScript(Answers({{"Press OK to reset the machine.", c.answer}}));
        trace.Clear();
        const size_t before = hmi.Count();
        NEdgerCycleState* followUp =
            c.withFollowUp ? new EdgerTest::CYCLE_READY(status.get(), machine.get(), trace) : nullptr;
        {
            NEdgerCycleStates::WAIT_FOR_RESET state(status.get(), machine.get(), followUp);
            std::unique_ptr<NCycleState> next(Run(state));
            EXPECT_EQ(Describe(next.get()), c.expected);
        }
        bool asked = false;
        // Starts at the count taken before the state ran, because the responder keeps the dialogs
        // of all cases and an earlier question would otherwise count for this one.
        for (size_t i = before; i < hmi.Count(); ++i)
            asked = asked || hmi.Seen()[i].text.find("Press Cancel for Diagnostics.") != std::string::npos;
        EXPECT_EQ(asked, c.asked);
        // The cases share one machine. A stop request left over from this one would reach into the
        // next.
        machine->ClearStopRequest();
    }
}

TEST_F(ModeStates, ACriticalErrorSavesSyncsAndEndsTheApplicationWithoutKillingByName)
{
    StartedAndReset();
    // With the reset still open, the state goes on to its reset-or-diagnostics question after the
    // critical error, which is what the end of each pass relies on.
    status->resetDone = false;
    // Set once for both passes. Refusing with Cancel in the first pass does not clear it, so the
    // second pass is asked about the critical error again.
    machine->GetMachineParts()->SetMachineNeedToReboot();
    for (int answer : {NCycleMessage::RES_CANCEL, NCycleMessage::RES_OK}) {
        SCOPED_TRACE(answer);
        trace.Clear();
        runner->SetHandler({});
        const size_t callsBefore = runner->Calls().size();
        // The loop changes the answer to the critical error alone. The reset question gets Cancel
        // in both passes, so both must end in diagnostics whatever was done about the error.
        hmi.SetScript(Answers({{"critical error", answer}, {"Press OK to reset", NCycleMessage::RES_CANCEL}}));
        NEdgerCycleStates::WAIT_FOR_RESET state(status.get(), machine.get(), nullptr);
        std::unique_ptr<NCycleState> next(Run(state));

        const auto calls = runner->Calls();
        // The barcode reader looks for its device in the background at any time; only the
        // commands of the reset matter here.
        std::vector<std::vector<std::string>> made;
        // Leaves out a call when one of its arguments begins with "/dev/input". The count taken
        // before the state ran cannot do this alone, since the reader may look for its device
        // while the state is running.
        std::copy_if(calls.begin() + callsBefore, calls.end(), std::back_inserter(made), [](const auto& call) {
            return std::none_of(call.begin(), call.end(),
                                [](const std::string& arg) { return arg.rfind("/dev/input", 0) == 0; });
        });
        if (answer == NCycleMessage::RES_CANCEL) {
            EXPECT_TRUE(made.empty());
            EXPECT_FALSE(trace.Has("close setup"));
            EXPECT_FALSE(NUtils::NApplicationExit::IsRequested());
        } else {
            // Setup files saved first, sync waited for, then the application
            // is asked to end: a simulation never powers its host off, and
            // nothing is killed, by name or otherwise.
            EXPECT_TRUE(trace.Has("close setup"));
            const std::vector<std::vector<std::string>> expected{{"/usr/bin/sync"}};
            EXPECT_EQ(made, expected);
            EXPECT_TRUE(NUtils::NApplicationExit::IsRequested());
            EXPECT_EQ(NUtils::NApplicationExit::Reason(), "power-off asked for in simulation");
            // The request to end is kept for the whole process and would otherwise still be there
            // for the tests that follow.
            NUtils::NApplicationExit::Reset();
        }
        // The reset-or-diagnostics question follows in both cases.
        EXPECT_EQ(Describe(next.get()), "DIAGNOSTICS_READY");
        machine->ClearStopRequest();
    }
}

TEST(MachinePower, OnlyAMachineOnRealHardwarePowersOffOrRestartsItsHost)
{
    using Action = NMachinePower::Action;
    using Commands = std::vector<std::vector<std::string>>;
    // Commands and EndsTheApplication only say what an action would do, so the rows for real
    // hardware can be checked without running anything. Sync comes first in every row, and every
    // simulated row consists of sync alone and ends the application.
    const struct {
        Action action;
        bool hostSimulated;
        Commands commands;
        bool endsTheApplication;
    } cases[] = {
        // On the machine the power goes off (or the computer restarts) after the sync.
        {Action::PowerOff, false, {{"/usr/bin/sync"}, {"shutdown", "now"}}, false},
        {Action::Reboot, false, {{"/usr/bin/sync"}, {"systemctl", "reboot"}}, false},
        {Action::EndApplication, false, {{"/usr/bin/sync"}, {"pkill", "firefox"}, {"pkill", "firefox-esr"}}, true},
        // In simulation the host is left alone: the application ends instead.
        {Action::PowerOff, true, {{"/usr/bin/sync"}}, true},
        {Action::Reboot, true, {{"/usr/bin/sync"}}, true},
        {Action::EndApplication, true, {{"/usr/bin/sync"}}, true},
    };
    for (const auto& c : cases) {
        // Gives each row its own number in a failure message: the action's value doubled, plus one
        // for a simulated host. An action of value 1 gives 2 on the machine and 3 in simulation.
        SCOPED_TRACE(static_cast<int>(c.action) * 2 + c.hostSimulated);
        EXPECT_EQ(NMachinePower::Commands(c.action, c.hostSimulated), c.commands);
        EXPECT_EQ(NMachinePower::EndsTheApplication(c.action, c.hostSimulated), c.endsTheApplication);
    }

    // Run: saved, synced, then the end asked for; no host command.
    auto runner = std::make_shared<NUtils::NFakeCommandRunner>();
    // Has to be in place before Run is called below, so that its commands go to the fake and not
    // to the computer running the tests.
    NUtils::NScopedCommandRunner scoped(runner);
    std::vector<std::string> order;
    // The handler notes the program's name in the same list that the save step writes to. That
    // makes the order between the two visible: the files must be saved before sync, or sync would
    // not cover them.
    runner->SetHandler([&](const std::vector<std::string>& argv) {
        order.push_back(argv[0]);
        return NUtils::NCommandResult{0, ""};
    });
    auto previous = NMachinePower::ReplaceCloseSetup([&] { order.push_back("save"); });
    // Whatever Run prints is caught and dropped, to keep it out of the test output.
    testing::internal::CaptureStdout();
    NMachinePower::Run(Action::Reboot, true);
    testing::internal::GetCapturedStdout();
    NMachinePower::ReplaceCloseSetup(previous);
    EXPECT_EQ(order, (std::vector<std::string>{"save", "/usr/bin/sync"}));
    EXPECT_TRUE(NUtils::NApplicationExit::IsRequested());
    EXPECT_EQ(NUtils::NApplicationExit::Reason(), "restart asked for in simulation");
    NUtils::NApplicationExit::Reset();
}

TEST_F(ModeStates, AnInvalidSetupIsReportedAndNeverLeadsToAReset)
{
    // A plain file takes the place of the process folder, and the factory files to copy from are
    // removed as well. Both must be done before the next machine is made.
    fs::remove_all(folder.Path() / "setup/process");
    folder.WriteFile("setup/process", "not a folder"); // the process files cannot be copied
    fs::remove_all(folder.Path() / "defaults");
    // A second machine is needed, as the fixture's own was made while the folders were still
    // whole. The state below gets this one together with the fixture's status.
    NMachine broken(false);
    ASSERT_FALSE(broken.IsMachineSetupValid());
    StartedAndReset();
    // A started machine without a reset would normally be asked about the reset. The missing
    // question checked below is therefore due to the invalid setup and not to these flags.
    status->resetDone = false;
    NEdgerCycleStates::WAIT_FOR_RESET state(status.get(), &broken, nullptr);
    std::unique_ptr<NCycleState> next(Run(state));
    EXPECT_TRUE(Shown(hmi, "One or more of the machine setup files are invalid."));
    EXPECT_FALSE(Shown(hmi, "Press OK to reset the machine."));
    EXPECT_EQ(Describe(next.get()), "DIAGNOSTICS_READY");
}

// ---------------------------------------------------------------- reset

TEST_F(ModeStates, AFullResetHomesOnceAndAMachineAtLoadOnlyGetsTheProductionScreen)
{
    status->startupDone = true;
    status->resetRequired = true;
    machine->GetProbe()->mHasBeenCalibrated.SetValue(true);
    AxesNearLoad();
    NSpindle* spindle = machine->GetSpindle();
    // A reference to the live calibration and not a copy, so the later reads see what the reset or
    // the link has done to it.
    NUtils::NUIAngleParam& spindleC = spindle->GetSpindleCoordinateSystem().GetCOffset();
    // The drill is optional; when fitted, its own C calibration stays its own.
    NAuxSpindle* drill = machine->GetAuxSpindle();
    NUtils::NUIAngleParam* drillC = drill != nullptr ? &drill->GetAuxSpindleCoordinateSystem().mCOffset : nullptr;
    // The spindle and the drill get clearly different angles. If the link wrote one calibration
    // into the other, or the load position back into either, the 12 or the 40 checked below would
    // change.
    spindleC.SetDegrees(12.0);
    if (drillC != nullptr)
        drillC->SetDegrees(40.0);

    {
        NEdgerCycleStates::RESET reset(status.get(), machine.get(), nullptr);
        std::unique_ptr<NCycleState> next(Run(reset));
        EXPECT_EQ(Describe(next.get()), "READY:home");
    }
    EXPECT_TRUE(status->axesHomed);
    EXPECT_TRUE(status->resetDone);
    EXPECT_FALSE(status->resetRequired);
    EXPECT_TRUE(Shown(hmi, "Init Spindle"));
    EXPECT_TRUE(Shown(hmi, "Machine ready for operations."));
    EXPECT_EQ(Screens(hmi).back(), 1);
    // The load position's C follows the spindle's calibration; neither
    // calibration was overwritten by the link.
    EXPECT_NEAR(spindleC.GetDegrees(), 12.0, 1e-9);
    if (drillC != nullptr) {
        EXPECT_NEAR(drillC->GetDegrees(), 40.0, 1e-9);
    }
    EXPECT_NEAR(machine->GetXzcAxes()->GetLoadPositionOffsetC().GetDegrees(), 12.0, 1e-9);
    // Changes the calibration after the reset has finished. That the load offset goes from 12 to
    // 15 shows a lasting link and not a value copied once during the reset.
    spindleC.SetDegrees(15.0);
    EXPECT_NEAR(machine->GetXzcAxes()->GetLoadPositionOffsetC().GetDegrees(), 15.0, 1e-9);
    spindleC.SetDegrees(12.0);

    // The quick reset: already at load, nothing running.
    // The simulated door does not report the end of its opening: set it as the I/O daemon does.
    machine->GetOperatorDoor()->mDoorOpenFinished.SetValue(true);
    // Checked with an assertion because everything below depends on it: away from load the reset
    // would take its full path, and the single dialog expected next would mean nothing.
    ASSERT_TRUE(NEdgerCycleStates::RESET::IsMachineAtLoad(machine.get()));
    // Set against what the full reset left behind, so that the checks after the quick reset can
    // show whether it touches the two flags.
    status->resetRequired = true;
    status->resetDone = false;
    const size_t before = hmi.Count();
    auto* followUp = new EdgerTest::CYCLE_READY(status.get(), machine.get(), trace);
    NEdgerCycleStates::RESET quick(status.get(), machine.get(), followUp);
    std::unique_ptr<NCycleState> next(Run(quick));
    const auto seen = hmi.Seen();
    // Exactly one message, the request for screen 1. No door question and no spindle or ready text
    // may appear when there is nothing to move.
    ASSERT_EQ(seen.size() - before, 1u);
    EXPECT_EQ(seen.back().type, NCycleMessage::MSG_TYPE_SHOW_SCREEN);
    EXPECT_EQ(seen.back().intValue, 1);
    // The quick reset leaves both flags as it found them, unlike the full one above. It is the
    // waiting state, tried in the cases below, that marks a machine at load as reset.
    EXPECT_TRUE(status->resetRequired);
    EXPECT_FALSE(status->resetDone);
    EXPECT_EQ(Describe(next.get()), "CYCLE_READY");

    // Waiting for a reset at load: no question, the machine counts as reset,
    // unless the operator asked for the reset or the clamp reports nothing.
    struct Case {
        const char* name;
        bool operatorRequest;
        const char* clampState;
        bool followUp;
        const char* expected;
    };
    const Case cases[] = {
        {"at load", false, nullptr, false, "READY:home"},
        // The request that waited for the reset runs: the machine counts as reset.
        {"at load with a follow-up", false, nullptr, true, "CYCLE_READY"},
        {"operator's reset", true, nullptr, false, "RESET"},
        {"clamp off", false, "OFF", false, "RESET"},
    };
    NLensClamp* clamp = machine->GetLensClamp();
    const std::string clampState = clamp->mCurrentState.GetValue();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        status->resetDone = false;
        status->resetRequired = true;
        status->operatorResetRequest = c.operatorRequest;
        // A case without its own clamp state uses the one the machine had at the start, or "OPEN"
        // if that was "OFF". This way the clamp reports something in all rows except the one that
        // is about a clamp that does not.
        clamp->mCurrentState.SetValue(c.clampState ? c.clampState : (clampState == "OFF" ? "OPEN" : clampState));
        const size_t asked = hmi.Count();
        {
            NEdgerCycleStates::WAIT_FOR_RESET waiting(
                status.get(), machine.get(),
                c.followUp ? new EdgerTest::CYCLE_READY(status.get(), machine.get(), trace) : nullptr);
            next.reset(Run(waiting));
        }
        EXPECT_EQ(Describe(next.get()), c.expected);
        // The expected successor decides all the checks that follow. Anything but RESET means the
        // machine was accepted at load: no dialog, resetDone set and resetRequired cleared. With
        // RESET there is one dialog, answered with OK, and the flags still say that a reset is to
        // come.
        const bool atLoad = std::string(c.expected) != "RESET";
        EXPECT_EQ(hmi.Count() - asked, atLoad ? 0u : 1u);
        EXPECT_EQ(status->resetDone.load(), atLoad);
        EXPECT_EQ(status->resetRequired.load(), !atLoad);
        // Cleared in every row, also where nobody had asked. A request that stayed set would force
        // the question again the next time the machine waits at load.
        EXPECT_FALSE(status->operatorResetRequest);
        machine->ClearStopRequest();
    }
}

TEST_F(ModeStates, AResetFailsOnALensThatKeepsPushingTheProbeOrARotatedProbeAndEndsOnAStop)
{
    status->startupDone = true;
    status->axesHomed = true;
    NAxisPart* c = machine->GetAxis_C();
    // Kept to measure how far the lens is turned in all. Eleven turns of 30 degrees make 330
    // degrees, so the reset tries positions almost all the way round and gives up before the lens
    // is back where it began.
    const double cBefore = c->GetActualPosition().GetValue();
    // The lens keeps pushing the probe tip.
    machine->GetProbe()->mProbeReading.SetValue(-3.0);
    NEdgerCycleStates::RESET pushed(status.get(), machine.get(), nullptr);
    pushed.SetMessagePointer(&shared);
    pushed.SetLogSourcePointer(&source);
    // ErrorOf hands the exception back to the test, which then compares its key. Run is not used
    // here, as a state that fails is not asked for a successor.
    const NUtils::NWException tooLarge = ArvexTest::ErrorOf([&] { pushed.ExecuteState(); });
    EXPECT_EQ(ArvexTest::KeyOf(tooLarge), "ERR_LENS_TOO_LARGE");
    // Eleven back-offs, each turning the lens by 30 degrees.
    EXPECT_NEAR(c->GetActualPosition().GetValue() - cBefore, 11 * 30.0, 1e-6);
    EXPECT_FALSE(status->resetDone);

    // The probe reads free again, so the failure expected next can come only from the rotate
    // switch set in the line below.
    machine->GetProbe()->mProbeReading.SetValue(0.0);
    machine->GetAxis_Z()->GetProbeRotateSwitch().SetValue(true);
    // The rotated probe is put to the operator as a question first. Cancel is the answer that
    // turns it into the error checked below.
    hmi.SetScript(Answers({{"Probe Is Rotated", NCycleMessage::RES_CANCEL}}));
    NEdgerCycleStates::RESET rotated(status.get(), machine.get(), nullptr);
    rotated.SetMessagePointer(&shared);
    rotated.SetLogSourcePointer(&source);
    const NUtils::NWException rotatedError = ArvexTest::ErrorOf([&] { rotated.ExecuteState(); });
    EXPECT_EQ(ArvexTest::KeyOf(rotatedError), "ERR_PROBE_ROTATE_SWITCH");
    EXPECT_FALSE(status->resetDone);
    machine->GetAxis_Z()->GetProbeRotateSwitch().SetValue(false);

    // The operator's stop ends the descent past the probe at its next poll.
    hmi.SetScript(DialogResponder::AnswerOk);
    NEdgerCycleStates::RESET stopped(status.get(), machine.get(), nullptr);
    stopped.SetMessagePointer(&shared);
    stopped.SetLogSourcePointer(&source);
    // The stop is requested before the move begins, so the first poll must already find it.
    // MoveToLoadPosition is called directly, without the rest of the reset around it.
    status->SetStopRequested(true);
    bool stopRaised = false;
    try {
        stopped.MoveToLoadPosition();
    } catch (const NCycleStopException&) {
        stopRaised = true;
    }
    EXPECT_TRUE(stopRaised);
    status->SetStopRequested(false);
    // Ends what the interrupted move may have left running. The stop request is cleared
    // afterwards, so that one made by this Stop is gone too.
    machine->Stop();
    machine->ClearStopRequest();
}

// The drill reports its engaged flag through its own updates, which may still
// be catching up when a reset begins: the reset decides on the flag it reads
// once the door is closed and the machine has settled.
class EngagedWhenClosed : public NUtils::NObserver {
public:
    // Registers itself with the door's sensor and takes itself off again in the destructor. Door
    // and drill are held by reference and must outlive it. Copying is ruled out, as a copy would
    // not be registered and its destructor would still try to remove it.
    EngagedWhenClosed(NOperatorDoor& door, NAuxSpindle& drill) : mDoor(door), mDrill(drill)
    {
        mDoor.mSensorClose.AddObserver(this);
    }
    ~EngagedWhenClosed() override { mDoor.mSensorClose.RemoveObserver(this); }
    EngagedWhenClosed(const EngagedWhenClosed&) = delete;
    EngagedWhenClosed& operator=(const EngagedWhenClosed&) = delete;
    void UpdateObserver(NUtils::NObservable*, void*) override
    {
        // Reacts to the closed sensor alone. Opening the door does not take the flag back, so the
        // drill stays engaged until the test clears it.
        if (mDoor.mSensorClose.GetValue())
            mDrill.mIsEngaged.SetValue(true);
    }

private:
    NOperatorDoor& mDoor;
    NAuxSpindle& mDrill;
};

TEST_F(ModeStates, AFirstResetReadsTheDrillOnceTheDoorIsClosedAndRefusesToHomeWhenEngaged)
{
    status->startupDone = true;
    status->resetRequired = true;
    status->axesHomed = false;
    NAuxSpindle* drill = machine->GetAuxSpindle();
    ASSERT_NE(drill, nullptr);
    NOperatorDoor* door = machine->GetOperatorDoor();
    // At the start the drill reads free and the door is not closed. A reset that read the drill
    // before closing the door would find it free and begin to home; only a read after the door has
    // closed can see the flag that the watcher sets.
    drill->mIsEngaged.SetValue(false);
    door->mSensorClose.SetValue(false);
    // The positions are compared for exact equality at the end. That works for floating-point
    // values here because an axis that has not moved still holds the very same number.
    const double x = machine->GetAxis_X()->GetActualPosition().GetValue();
    const double z = machine->GetAxis_Z()->GetActualPosition().GetValue();
    NUtils::NWException error;
    {
        // Lives only in this block, so it is taken off the sensor before the test goes on and long
        // before the machine is destroyed.
        EngagedWhenClosed watcher(*door, *drill);
        // The homing path of a real machine, on the simulated parts.
        machine->GetMachineParts()->mSimulationMode.SetValue(false);
        NEdgerCycleStates::RESET reset(status.get(), machine.get(), nullptr);
        reset.SetMessagePointer(&shared);
        reset.SetLogSourcePointer(&source);
        error = ArvexTest::ErrorOf([&] { reset.ExecuteState(); });
        // Reached although the reset fails, because ErrorOf returns the error instead of letting
        // it through. The rest of the test and the taking down of the machine then run in
        // simulation again.
        machine->GetMachineParts()->mSimulationMode.SetValue(true);
    }
    // Shows that the reset did close the door, and so that the watcher had its chance to set the
    // flag. Without this the error below could have another cause.
    EXPECT_TRUE(door->mSensorClose.GetValue());
    EXPECT_EQ(ArvexTest::KeyOf(error), "AUX_SPINDLE_ENGAGE_MANUAL_HOME");
    // No axis has moved.
    EXPECT_FALSE(status->axesHomed);
    EXPECT_EQ(machine->GetAxis_X()->GetActualPosition().GetValue(), x);
    EXPECT_EQ(machine->GetAxis_Z()->GetActualPosition().GetValue(), z);
    drill->mIsEngaged.SetValue(false);
    machine->Stop();
    machine->ClearStopRequest();
}

// ---------------------------------------------------------------- ready and screens

TEST_F(ModeStates, ReadyCommandTable)
{
    // For code 0 the wanted screen travels in the command's first integer argument; in the other
    // rows that argument is 0. "none" stands for a null successor, which means READY stays.
    struct Case {
        int code;
        int screen;
        bool resetDone;
        bool resetRequired;
        const char* expected;
    };
    // The same command leads to different states depending on the two flags. Code 1 starts the
    // download after a reset and leads to WAIT_FOR_RESET without one. Code 9 opens the set-up even
    // while a reset is required, and screen 2 can be reached without any reset. Screen 1 goes to
    // WAIT_FOR_RESET when a reset is required and is suppressed when it is not.
    const Case cases[] = {
        {1, 0, true, false, "DOWNLOAD_JOB"},
        {2, 0, true, false, "PREPARE_PROCESS"},
        {17, 0, true, false, "WAIT_FOR_RESET"},
        {3, 0, true, false, "none"},
        {11, 0, true, false, "none"},
        {9, 0, true, true, "MACHINE_SETUP"},
        {1, 0, false, false, "WAIT_FOR_RESET"},
        {2, 0, true, true, "WAIT_FOR_RESET"},
        {3, 0, true, true, "WAIT_FOR_RESET"},
        {0, 2, false, false, "CYCLE_READY"},
        {0, 1, true, true, "WAIT_FOR_RESET"},
        // Back to READY from READY is suppressed.
        {0, 7, true, false, "none"},
        {0, 1, true, false, "none"},
        {10, 0, true, false, "CALIBRATION_AUTO_SELECT"},
    };
    StartedAndReset();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " screen " << c.screen << " resetDone "
                                        << c.resetDone << " resetRequired " << c.resetRequired);
        status->resetDone = c.resetDone;
        status->resetRequired = c.resetRequired;
        // Any number but 0 would do: it makes visible which command sets the counter back.
        status->cyclesCompleted = 5;
        NEdgerCycleCommand command;
        NCycleCommand::Arguments arguments;
        arguments.intParameterA = c.screen;
        arguments.stringParameterA = "JOB42";
        command.Post(c.code, arguments);
        NEdgerCycleStates::READY ready(status.get(), machine.get(), false);
        ready.SetLogSourcePointer(&source);
        // GetNextState is asked without running the state first, so the table checks the choice of
        // the successor alone.
        std::unique_ptr<NCycleState> next(ready.GetNextState(&command));
        EXPECT_EQ(Describe(next.get()), c.expected);
        EXPECT_TRUE(command.HasBeenProcessed());
        if (auto* download = dynamic_cast<DOWNLOAD_JOB*>(next.get())) {
            EXPECT_EQ(download->jobName, "JOB42");
        }
        // The counter goes to 0 only when the preparation really follows. Code 2 with a reset
        // required leads to WAIT_FOR_RESET instead and keeps the 5.
        EXPECT_EQ(status->cyclesCompleted.load(), std::string(c.expected) == "PREPARE_PROCESS" ? 0 : 5);
        // No command: stay.
        EXPECT_EQ(ready.GetNextState(&command), nullptr);
    }
    // Made as a home READY on purpose. After a stop the successor is still the production one, so
    // the screen shown after a stop does not depend on the one before it.
    NEdgerCycleStates::READY ready(status.get(), machine.get(), false);
    std::unique_ptr<NCycleState> afterStop(ready.HandleStop(true));
    EXPECT_EQ(Describe(afterStop.get()), "READY:production");
}

TEST_F(ModeStates, AProductionReadyOnAMachineNeverHomedRestartsItsStartup)
{
    // The start-up counts as done while the axes have not been homed by this machine. The
    // production screen notices that and goes back to the start-up with one dialog; the home
    // screen needs no axes, so it shows nothing and stays.
    status->startupDone = true;
    for (bool production : {true, false}) {
        SCOPED_TRACE(production ? "production" : "home");
        const size_t before = hmi.Count();
        NEdgerCycleStates::READY ready(status.get(), machine.get(), production);
        std::unique_ptr<NCycleState> next(Run(ready));
        EXPECT_EQ(Describe(next.get()), production ? "MACHINE_STARTUP" : "none");
        EXPECT_EQ(hmi.Count() - before, production ? 1u : 0u);
    }
    // A ready machine: the run's values are prepared for the next job.
    StartedAndReset();
    // A value left over from an earlier run. READY sets it back to 0, so the next job does not
    // begin with the 40 of the last one.
    status->SetEstimatedCycleTime(40);
    machine->GetSpindle()->GetSpindleCoordinateSystem().OffsetZCalibration(0.5);
    NEdgerCycleStates::READY ready(status.get(), machine.get(), true);
    std::unique_ptr<NCycleState> next(Run(ready));
    EXPECT_EQ(next, nullptr);
    EXPECT_EQ(status->GetEstimatedCycleTime(), 0);
    EXPECT_TRUE(status->IsShowPauseButton());
}

// A running command whose stop hangs until the test releases it: meanwhile
// the machine reports itself stopping.
class JammedStop : public NPartCommand {
public:
    // The name is a key that the reset's language table already has, so the command needs no texts
    // of its own. The same key serves as its error and its timeout error.
    JammedStop() : NPartCommand(NUtils::NWStringID(NEdgerCycleStates::RESET_Language().GetClassID(), "RESET_MACHINE"),
                                "JAMMED")
    {
        DisablePowerLineCheck();
    }
    void ExecuteCommand() override {}
    void InitIfNeeded() override {}
    void PostExecution() override {}
    // Throws every time it is asked and so never reports the command as done. Together with the
    // empty ExecuteCommand this keeps the command running until it is stopped.
    void CheckIsDone() override { throw NUtils::NWException(GetName()); }
    void CheckPrecondition() override {}
    uint32_t GetTimeoutValueMS() override { return 20000; }
    void ExecuteStop() override
    {
        // Blocks the thread that stops the machine until the test sets released. After 10 seconds
        // it gives up by itself, so a test that failed earlier cannot hang here for good.
        ArvexTest::WaitUntil([this] { return released.load(); }, 10000);
    }
    NUtils::NWStringID GetDoError() override { return GetName(); }
    NUtils::NWStringID GetTimeoutError() override { return GetName(); }

    // Written by the test's thread while the stopping thread reads it, hence atomic.
    std::atomic<bool> released{false};
};

TEST_F(ModeStates, AMachineThatIsSlowToStopDoesNotHoldReadyAgainstAStop)
{
    StartedAndReset();
    auto* jammed = new JammedStop;
    machine->GetVacuum()->AddCommand(jammed, false);
    jammed->Do(false);
    ASSERT_TRUE(jammed->IsRunning());
    // Stop does not return while the command is jammed, so it needs a thread of its own; called
    // directly it would hold up the test.
    std::thread stopper([this] { machine->Stop(); });
    // READY may be run only once the machine reports that it is stopping. If it were started
    // earlier, it could find nothing to wait for and the test would show nothing.
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return machine->IsMachineStopping(); }, 5000));

    // The operator's stop ends the wait; READY then starts again on the production screen.
    status->SetStopRequested(true);
    NEdgerCycleStates::READY ready(status.get(), machine.get(), false);
    ready.SetMessagePointer(&shared);
    bool stopRaised = false;
    try {
        ready.ExecuteState();
    } catch (const NCycleStopException&) {
        stopRaised = true;
    }
    EXPECT_TRUE(stopRaised);
    // The machine is still stopping at this point. READY was therefore ended by the operator's
    // request and not by the machine coming to rest.
    EXPECT_TRUE(machine->IsMachineStopping());
    std::unique_ptr<NCycleState> next(ready.HandleStop(false));
    EXPECT_EQ(Describe(next.get()), "READY:production");
    status->SetStopRequested(false);

    // Must come before the join, which waits for the thread that is held by this flag. The command
    // may be taken out of the vacuum only after that, when nobody is running its stop any more.
    jammed->released = true;
    stopper.join();
    machine->ClearStopRequest();
    machine->GetVacuum()->DeleteCommand(jammed);
}

TEST_F(ModeStates, ScreenStatesConsumeEveryCommandAndTheCleaningScreenStartsItsMoves)
{
    NCylinderTool tool("T1");
    // The tool is a local of this test. Opening the material settings has to set the pointer back
    // to null, so that no tool of an earlier calibration stays selected.
    status->calibrationTool = &tool;
    NEdgerCycleStates::MATERIAL_SETTINGS_READY materials(status.get(), machine.get());
    NEdgerCycleCommand unrelated;
    // Code 2 starts a job from READY but means nothing on this screen. It is marked as processed
    // all the same, so that it does not wait and start a job later.
    unrelated.Post(2);
    std::unique_ptr<NCycleState> next(Run(materials, &unrelated));
    EXPECT_EQ(next, nullptr);
    EXPECT_TRUE(unrelated.HasBeenProcessed());
    EXPECT_EQ(status->calibrationTool.load(), nullptr);
    EXPECT_EQ(Screens(hmi).back(), 3);

    struct Case {
        int code;
        int screen;
        bool resetRequired;
        const char* expected;
        bool marked;
    };
    // Code 17 is the one row that leaves its command unmarked. A required reset is put in front of
    // the polish wheel cleaning (code 8) only; the moves with codes 14 and 15 start directly even
    // then. The last row leads nowhere and its command is still used up.
    const Case cases[] = {
        {17, 0, false, "WAIT_FOR_RESET", false},
        {8, 0, false, "CLEAN_POLISH_WHEEL", true},
        {8, 0, true, "RESET(CLEAN_POLISH_WHEEL)", true},
        {14, 0, true, "CLEAN_MOVE_BEVEL", true},
        {15, 0, true, "CLEAN_MOVE_SIZE", true},
        {16, 0, false, "CLEAN_MOVE_HOME", true},
        {11, 0, false, "MAINTENANCE_READY[part command]", true},
        {0, 2, false, "CYCLE_READY", true},
        {2, 0, false, "none", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code);
        status->resetRequired = c.resetRequired;
        NEdgerCycleCommand command;
        NCycleCommand::Arguments arguments;
        arguments.intParameterA = c.screen;
        // Code 11 carries a part command and needs its own way of posting. The other codes have at
        // most a screen number.
        if (c.code == 11)
            command.PostPartCommand(machine->GetVacuum()->mCommandTurnOn);
        else
            command.Post(c.code, arguments);
        NEdgerCycleStates::MAINTENANCE_READY cleaning(status.get(), machine.get(), nullptr);
        std::unique_ptr<NCycleState> state(cleaning.GetNextState(&command));
        EXPECT_EQ(Describe(state.get()), c.expected);
        EXPECT_EQ(command.HasBeenProcessed(), c.marked);
    }

    // The cleaning screen runs its part command when it starts.
    NEdgerCycleStates::MAINTENANCE_READY withCommand(status.get(), machine.get(), machine->GetVacuum()->mCommandTurnOn);
    next.reset(Run(withCommand));
    // Running the state is enough to switch the vacuum on, as the part command was given to its
    // constructor. In the rows above the state was only asked for its successor, so nothing was
    // run there.
    EXPECT_TRUE(machine->GetVacuum()->mIsOn.GetValue());
    EXPECT_EQ(Screens(hmi).back(), 6);
}

// ---------------------------------------------------------------- states not built yet

TEST_F(ModeStates, AStateThatIsNotAvailableFailsWithAKeyedErrorNamingIt)
{
    NEdgerModeStateMaker plain;
    struct Case {
        std::function<NEdgerCycleState*()> make;
        const char* missing;
    };
    NEdgerCycleStatus* s = status.get();
    NMachine* m = machine.get();
    const Case cases[] = {
        {[&] { return plain.Calibration(s, m, "NO_SUCH_CALIBRATION", true, false); }, "NO_SUCH_CALIBRATION"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.missing);
        std::unique_ptr<NEdgerCycleState> state(c.make());
        // An unknown name yields neither null nor an exception from the maker. It yields a state
        // that fails when it is run, so the error takes the same way as that of any other state.
        EXPECT_EQ(state->GetStateID(), "STATE_NOT_AVAILABLE");
        const NUtils::NWException error = ArvexTest::ErrorOf([&] { state->ExecuteState(); });
        EXPECT_EQ(ArvexTest::KeyOf(error), "ERR_STATE_NOT_AVAILABLE");
        EXPECT_EQ(error.GetStringTranslatedForUI(false),
                  std::string(c.missing) + " is not available in this version of the software.");
    }
    // The application's own states are all there, the set-up calibrations included.
    for (const char* id : {"PROBE_XYZ", "PROBE_X_REFINEMENT", "X_POSITION_AND_Y_OFFSET", "ROUGH_CUTTER_Z",
                           "RIMLESS_CUTTER_DIAMETER", "RIMLESS_POLISH_DIAMETER", "ROUGH_DRILL_PLACEMENT",
                           "FINE_DRILL_PLACEMENT", "BACK_SB_Z_LOCATION", "AUX_SPINDLE_Z_DEPTH",
                           "POLISH_BEVEL_LOCATION_AND_DIAMETER"}) {
        // The states are made and asked for their ID but not run. This is enough to show that the
        // name is known, as an unknown one would answer "STATE_NOT_AVAILABLE".
        std::unique_ptr<NEdgerCycleState> calibration(plain.Calibration(s, m, id, false, false));
        EXPECT_EQ(calibration->GetStateID(), id);
    }
    std::unique_ptr<NEdgerCycleState> probe(plain.ProbeXyz(s, m, true, false));
    EXPECT_EQ(probe->GetStateID(), "PROBE_XYZ");
    std::unique_ptr<NEdgerCycleState> made(plain.Reset(s, m, nullptr));
    EXPECT_EQ(made->GetStateID(), "RESET");
    made.reset(plain.MaintenanceReady(s, m, nullptr));
    EXPECT_EQ(made->GetStateID(), "MAINTENANCE_READY");
    made.reset(plain.PrepareProcess(s, m));
    EXPECT_EQ(made->GetStateID(), "PREPARE_PROCESS");
    made.reset(plain.DownloadJob(s, m, "JOB", false));
    EXPECT_EQ(made->GetStateID(), "DOWNLOAD_JOB");
    made.reset(plain.MachineSetup(s, m, new EdgerTest::CYCLE_READY(s, m, trace)));
    EXPECT_EQ(made->GetStateID(), "MACHINE_SETUP");
    made.reset(plain.DiagnosticsReady(s, m));
    EXPECT_EQ(made->GetStateID(), "DIAGNOSTICS_READY");
    made.reset(plain.CalibrationReady(s, m));
    EXPECT_EQ(made->GetStateID(), "CALIBRATION_READY");
    made.reset(plain.CalibrationAutoSelect(s, m));
    EXPECT_EQ(made->GetStateID(), "CALIBRATION_AUTO_SELECT");
    made.reset(plain.CleanPolishWheel(s, m));
    EXPECT_EQ(made->GetStateID(), "CLEAN_POLISH_WHEEL");
    made.reset(plain.CleanMoveBevel(s, m));
    EXPECT_EQ(made->GetStateID(), "CLEAN_MOVE_BEVEL");
    made.reset(plain.CleanMoveSize(s, m));
    EXPECT_EQ(made->GetStateID(), "CLEAN_MOVE_SIZE");
    made.reset(plain.CleanMoveHome(s, m));
    EXPECT_EQ(made->GetStateID(), "CLEAN_MOVE_HOME");
}

// ---------------------------------------------------------------- the whole road

TEST_F(ModeStates, ACycleGoesFromStartupThroughResetToReadyAndReportsARefusedRun)
{
    machine->GetProbe()->mHasBeenCalibrated.SetValue(true);
    machine->GetOperatorDoor()->mDoorOpenFinished.SetValue(true);
    AxesNearLoad();
    // Real successors are needed here, as the cycle runs them one after the other. The maker has
    // to be set before the status is released below, since status is null from then on.
    status->SetStateMaker(std::make_shared<NEdgerModeStateMaker>());
    // The fixture's responder listens to the shared message, but the cycle brings a message of its
    // own and gets its own responder.
    hmi.StopAnswering();
    hmi.Detach();
    // The cycle takes over the status, so the fixture must not delete it as well. The plain
    // pointer kept here can be used to read the flags until the cycle is destroyed.
    NEdgerCycleStatus* owned = status.release();
    auto cycle = std::make_unique<NEdgerCycle>(owned, machine.get());
    auto responder = std::make_unique<DialogResponder>(*cycle->GetMessagePointer());
    // The cycle starts only now, with the responder already attached, so the first question finds
    // somebody to answer it.
    cycle->Resume();

    EXPECT_TRUE(cycle->WaitForState("READY", 20000));
    // Waited for on its own: the name of the state alone does not say that the reset has been
    // completed.
    EXPECT_TRUE(ArvexTest::WaitUntil([&] { return owned->resetDone.load(); }, 20000));
    EXPECT_TRUE(owned->startupDone);
    EXPECT_TRUE(owned->axesHomed);
    EXPECT_FALSE(owned->resetRequired);
    EXPECT_TRUE(Shown(*responder, "Press OK to reset the machine."));
    EXPECT_TRUE(Shown(*responder, "Machine ready for operations."));

    // Command 2 without a job: the preparation refuses it, the operator is
    // told, and the cycle comes back to READY through its error handling (a
    // quick reset: the machine stands at load).
    const size_t before = responder->Count();
    cycle->SendCommand(2, true);
    EXPECT_TRUE(ArvexTest::WaitUntil(
        [&] { return Shown(*responder, "No job to process"); },
        20000));
    // The cycle is in READY when the command is sent, so the state alone could be true too early.
    // The second condition asks for more than one new dialog: the refusal and at least one that
    // comes after it on the way back.
    EXPECT_TRUE(ArvexTest::WaitUntil(
        [&] { return responder->Count() > before + 1 && cycle->IsInState("READY"); }, 20000));
    // The refusal must also be kept in the error history, where it can be read after the dialog is
    // gone.
    std::ifstream history(NCycle::kErrorHistoryPath);
    std::stringstream text;
    text << history.rdbuf();
    EXPECT_NE(text.str().find("No job to process"), std::string::npos) << text.str();

    // The answering ends before the cycle is destroyed, so no dialog is being answered while the
    // cycle goes down.
    responder->StopAnswering();
    cycle.reset();
    responder.reset();
}

} // namespace

// The I/O daemon took the application for gone (it was silent) and switched
// the machine's outputs off; it hears the application again and its inputs
// read safe. READY does not go on as if nothing happened: the operator is
// told what the daemon did and why, and the machine waits for a reset, after
// which it is ready again.
TEST_F(ModeStates, ReadyTellsOfOutputsTheDaemonSwitchedOffAndWaitsForAReset)
{
    // The probe, the door and the axes are prepared so that the first reset can finish without
    // long moves. Only a machine that is really READY can show how it reacts to the daemon.
    machine->GetProbe()->mHasBeenCalibrated.SetValue(true);
    machine->GetOperatorDoor()->mDoorOpenFinished.SetValue(true);
    AxesNearLoad();
    status->SetStateMaker(std::make_shared<NEdgerModeStateMaker>());
    hmi.StopAnswering();
    hmi.Detach();
    NEdgerCycleStatus* owned = status.release();
    auto cycle = std::make_unique<NEdgerCycle>(owned, machine.get());
    auto responder = std::make_unique<DialogResponder>(*cycle->GetMessagePointer());
    cycle->Resume();
    ASSERT_TRUE(cycle->WaitForState("READY", 20000));
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return owned->resetDone.load(); }, 20000));

    NIoDaemonWatch& watch = machine->GetMachineParts()->GetDaemonWatch();
    DataGroup& daemonWatch = watch.GetApplicationWatchGroup();
    const size_t before = responder->Count();
    // These three values play the daemon: it takes the application for gone, gives its reason, and
    // then watches again. READY must still react although the last state reads normal, so the
    // switching off has to be remembered beyond the return to WATCHING.
    daemonWatch.GetValue("_currentState")->DeserializeFromRemote(NIoDaemonWatch::APPLICATION_GONE_STATE);
    daemonWatch.GetValue("_lastError")->DeserializeFromRemote("no heartbeat from the application for 2012 ms");
    daemonWatch.GetValue("_currentState")->DeserializeFromRemote("WATCHING");
    EXPECT_TRUE(ArvexTest::WaitUntil(
        [&] { return Shown(*responder, "switched the machine's outputs off while it took the application for gone"); },
        20000));
    EXPECT_TRUE(Shown(*responder, "no heartbeat from the application for 2012 ms"));
    // Reset, and ready again: what the daemon did is told once.
    EXPECT_TRUE(ArvexTest::WaitUntil(
        [&] { return Shown(*responder, "Press OK to reset the machine."); }, 20000));
    // Both conditions are needed. The cycle was in READY before all this as well, and only the
    // cleared mark of the watch shows that the reset has been through since then.
    EXPECT_TRUE(ArvexTest::WaitUntil([&] { return cycle->IsInState("READY") && !watch.OutputsSwitchedOff(); }, 20000));
    EXPECT_GT(responder->Count(), before + 1);
    EXPECT_FALSE(owned->resetRequired);
    // Counts the dialogs and then lets 200 ms pass. A notice that was told again at each poll of
    // READY would raise the count in that time.
    const size_t after = responder->Count();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(cycle->IsInState("READY"));
    EXPECT_EQ(responder->Count(), after);

    responder->StopAnswering();
    cycle.reset();
    responder.reset();
}


// A pressed e-stop is asked about until released; one whose reading cannot
// be trusted (the daemon not heard, its reading stale) is told as what is
// missing, once, and waited for without asking again.
TEST_F(ModeStates, AnEStopThatCannotBeReadIsToldAsThatOnceNotAsPressed)
{
    NIoDaemonWatch& watch = machine->GetMachineParts()->GetDaemonWatch();
    NUtils::NBoolParam& eStop = machine->GetSafety()->mEStop;
    // The daemon's e-stop reading, on the machine's watch.
    NUtils::NBoolParam reading;
    // Ties a separate reading to the machine's watch. The test sets the machine's e-stop value by
    // hand, while this input decides whether the watch has heard the daemon about it.
    NSafetyInput input("eStopPressed", &reading, true);
    input.SetDaemonWatch(&watch);
    const std::string release = "Release the E-STOP Button to continue";

    // The order of the cases matters: they share one watch, and once the second has delivered a
    // reading, it would no longer be true that nothing has come. Each entry in told is one call of
    // the question function, so the number of entries is checked as well as their beginnings.
    const struct {
        const char* what;
        bool heard;
        std::vector<std::string> told; // before the e-stop reads released
    } cases[] = {
        {"nothing heard from the daemon", false,
         {"Nothing has come from the I/O daemon", "Nothing has come from the I/O daemon"}},
        {"the daemon heard, its reading fresh", true, {release, release, release}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.heard)
            input.ReceiveFromRemote("true", DataReceipt{});
        eStop.SetValue(true);
        // Guards the list of questions, which is filled by the waiting thread and read by the test
        // while that thread is still running.
        std::mutex lock;
        std::vector<std::string> asked;
        std::atomic<bool> done{false};
        // The wait returns only when the e-stop reads released, so it runs beside the test, which
        // can then watch it and release the button.
        std::thread state([&] {
            ::ModeStates::WaitForEStopRelease(
                *machine, *status,
                [&](int, int, const std::string& text) {
                    std::lock_guard<std::mutex> guard(lock);
                    asked.push_back(text);
                    // The operator releases the button after the third question.
                    if (c.heard && asked.size() == 3)
                        eStop.SetValue(false);
                    return 0;
                },
                release);
            done = true;
        });
        if (!c.heard) {
            // Told, then quiet however long it waits.
            ASSERT_TRUE(ArvexTest::WaitUntil(
                [&] {
                    std::lock_guard<std::mutex> guard(lock);
                    return asked.size() >= 2;
                },
                20000));
            // Gives the wait time to ask again if it were going to. A third message in these 500
            // ms would break the comparison of the counts below. Only then is the e-stop released
            // from here, as nobody answers with a release in this case.
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            eStop.SetValue(false);
        }
        ASSERT_TRUE(ArvexTest::WaitUntil([&] { return done.load(); }, 20000));
        state.join();
        // An assertion, because the loop below uses the same index for both lists and needs them
        // to be equally long. The loop compares beginnings only, so details that follow in the
        // text may vary.
        ASSERT_EQ(asked.size(), c.told.size());
        // The operator reads the text alone, no key of it.
        for (size_t i = 0; i < asked.size(); ++i)
            EXPECT_EQ(asked[i].rfind(c.told[i], 0), 0u) << asked[i];
    }
    watch.WaitTold();
}

} // namespace ModeStatesTests
