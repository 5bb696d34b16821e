// The first states of an edging run: the factory that turns the planner's
// phases into queued process states, the start of a run (life counters,
// half-eye lenses, the reset mark) and the delay between two cycles of an
// unattended loop.

#include "cycle/engine/NCycleCommand.h"
#include "cycle/states/mode/NEdgerModeStateMaker.h"
#include "cycle/states/process/CYCLE_LOOP_DELAY.h"
#include "cycle/states/process/NEdgerCycleProcessStateFactory.h"
#include "cycle/states/process/PREPARE_PROCESS.h"
#include "cycle/states/process/ProcessSuccessors.h"
#include "cycle/states/process/START_PROCESS.h"
#include "cycle/tests/HostStatesFixture.h"
#include "dcs/tests/PseudoTerminal.h"
#include "machine/counters/NCounters.h"
#include "nutils/system/NDiskSpace.h"
#include "nutils/thread/NLog.h"
#include "machine/counters/NMachineCounters.h"
#include "machine/io/clamp/NLensClamp.h"
#include "machine/part/NCycleExceptions.h"
#include "machine/prefs/NPreferences.h"
#include "machine/prefs/NUIPreferences.h"
#include "machine/probe/NProbe.h"
#include "tooling/NChuckStore.h"
#include "tooling/NMaterialLibrary.h"
#include "tooling/NProcessData.h"
#include "tooling/NToolStore.h"
#include "tooling/NToolAssembly.h"
#include "tooling/NTool.h"
#include "machine/counters/NToolCounters.h"
#include "job/drill/NDrillFeature.h"
#include "cycle/states/phase/PAUSE_PHASE.h"
#include "job/lens/NLensToolSelection.h"
#include "toolpath/point/NCycleParams.h"
#include "toolpath/phase/NCyclePhase.h"
#include "toolpath/planner/NToolPath.h"

#include <poll.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <thread>

using namespace HostTest;
using NEdgerCycleStates::CYCLE_LOOP_DELAY;
using NEdgerCycleStates::PREPARE_PROCESS;
using NEdgerCycleStates::START_PROCESS;

namespace {

// A phase of a given type that needs no calculation.
class TypedPhase : public NCyclePhase {
public:
    explicit TypedPhase(int type) { mPhaseType = type; }
    void Calculate() override {}
};

// A phase state stand-in: copies itself, names its prototype.
class CopyableState : public NEdgerCycleProcessState {
public:
    CopyableState(NEdgerCycleStatus* s, NMachine* m, ProcessQueue* q, std::string kind)
        : NEdgerCycleProcessState(s, m, q), kind(std::move(kind))
    {
    }
    std::unique_ptr<NEdgerCycleProcessState> Clone() const override { return std::make_unique<CopyableState>(*this); }
    void ExecuteState() override {}
    NCycleState* GetNextState(NCycleCommand*) override { return nullptr; }
    std::string kind;
};

class TestFactory : public NEdgerCycleProcessStateFactory {
public:
    TestFactory(NEdgerCycleStatus* s, NMachine* m, ProcessQueue* q) : NEdgerCycleProcessStateFactory(s, m, q)
    {
        AddPrototype(2, std::make_unique<CopyableState>(s, m, q, "probe"));
        AddPrototype(3, std::make_unique<CopyableState>(s, m, q, "spindle"));
        AddPrototype(13, std::make_unique<CopyableState>(s, m, q, "spindle"));
    }
};

// The application's maker with the preparation replaced by a marker state.
class PrepareMarkerMaker : public NEdgerModeStateMaker {
public:
    NEdgerCycleState* PrepareProcess(NEdgerCycleStatus* s, NMachine* m) override
    {
        return new NEdgerCycleStates::STATE_NOT_AVAILABLE(s, m, "PREPARE_PROCESS_MARK");
    }
};

// An outline of the given height (B) and width 50 around the origin.
void MakeOvalOfHeight(NJob::NShape& shape, double height)
{
    shape.Clear();
    for (int i = 0; i < 72; ++i) {
        const double a = i * NAngle::TWO_PI / 72;
        shape.AddPoint(25.0 * std::cos(a), height / 2.0 * std::sin(a), 0.0);
    }
}

} // namespace

class ProcessStates : public HostStates {
protected:
    ProcessStates()
    {
        status->processStates = &queue;
        status->eyeSide.SetValue(NEdgerCycleStatus::kRightEye);
        machine->GetUIPreferences()->WarnHalfEyes.SetValue(false);
    }
    ~ProcessStates() override
    {
        queue.clear();
    }

    NCounters& Counters() { return *machine->GetCounters(); }

    // Counter at `share` of its life.
    static void Wear(NPartCounter& counter, double share)
    {
        counter.GetLifeParam().SetValue(1000);
        counter.GetCounterParam().SetValue(static_cast<int>(1000 * share));
    }

    NEdgerCycleProcessState::ProcessQueue queue;
    NCycleCommand command;
};

// ---------------------------------------------------------------- factory

TEST_F(ProcessStates, FactoryQueuesOneCopyPerKnownPhaseInOrder)
{
    std::vector<std::unique_ptr<TypedPhase>> owned;
    std::vector<NCyclePhase*> phases;
    for (int type : {1, 2, 3, 17, 18, 30, 13})
        phases.push_back(owned.emplace_back(std::make_unique<TypedPhase>(type)).get());
    {
        TestFactory factory(status.get(), machine.get(), &queue);
        factory.AddStatesFor(phases);
        // Each call is a new object.
        std::unique_ptr<NEdgerCycleProcessState> a(factory.GetState(3));
        std::unique_ptr<NEdgerCycleProcessState> b(factory.GetState(3));
        EXPECT_NE(a.get(), b.get());
        EXPECT_EQ(factory.GetState(17), nullptr);
    }
    // The copies outlive the factory, share the queue and carry their phase.
    ASSERT_EQ(queue.size(), 3u);
    const std::vector<std::pair<std::string, int>> expected{{"probe", 2}, {"spindle", 3}, {"spindle", 13}};
    for (size_t i = 0; i < queue.size(); ++i) {
        auto* state = dynamic_cast<CopyableState*>(queue[i].get());
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(state->kind, expected[i].first);
        ASSERT_NE(state->GetPhase(), nullptr);
        EXPECT_EQ(state->GetPhase()->GetPhaseType(), expected[i].second);
        EXPECT_EQ(state->GetProcessStates(), &queue);
    }
}

TEST_F(ProcessStates, FactoryQueuesNoPhaseWithoutItsState)
{
    NEdgerCycleProcessStateFactory factory(status.get(), machine.get(), &queue);
    for (int type : {0, 1, 17, 18, 30})
        EXPECT_EQ(factory.GetState(type), nullptr) << type;
    // Probing, pause and drill phases have their states.
    const std::map<int, std::string> withState{{2, "PROBE_PHASE"}, {8, "PROBE_PHASE"}, {31, "PROBE_PHASE"},
                                               {11, "PAUSE_PHASE"}, {27, "DRILL_PHASE"}};
    for (int type = 0; type <= 31; ++type) {
        std::unique_ptr<NEdgerCycleProcessState> state(factory.GetState(type));
        const auto expected = withState.find(type);
        if (expected != withState.end()) {
            ASSERT_NE(state, nullptr) << type;
            EXPECT_EQ(state->GetStateID(), expected->second) << type;
        }
    }
    // Without a grooving tool the drill does not groove: the main spindle does.
    std::unique_ptr<NEdgerCycleProcessState> groove(factory.GetState(15));
    ASSERT_NE(groove, nullptr);
    EXPECT_EQ(groove->GetStateID(), "SPINDLE_PHASE");
    // Without a tool path nothing is added.
    factory.AddCyclePhases();
    EXPECT_TRUE(queue.empty());
}

// ---------------------------------------------------------------- start

TEST_F(ProcessStates, StartCountsTheCycleMarksResetAndShowsProduction)
{
    MakeOvalOfHeight(tray->RightLens.EdgeShape, 40.0);
    START_PROCESS start(status.get(), machine.get(), &queue);
    Attach(start);
    status->SetEstimatedCycleTime(77);
    const unsigned started = Counters().GetCycleNumber();
    start.ExecuteState();
    EXPECT_TRUE(status->resetRequired);
    EXPECT_EQ(status->GetEstimatedCycleTime(), 0);
    EXPECT_EQ(Counters().GetCycleNumber(), started + 1);
    ASSERT_TRUE(responder.WaitForCount(2));
    const auto seen = responder.Seen();
    EXPECT_EQ(seen[0].text, "Edging in process...");
    EXPECT_EQ(seen[1].type, NCycleMessage::MSG_TYPE_SHOW_SCREEN);
    EXPECT_EQ(seen[1].intValue, 1);

    std::unique_ptr<NCycleState> next(start.GetNextState(&command));
    EXPECT_TRUE(command.HasBeenProcessed());
    ASSERT_NE(next, nullptr);
}

// A lens whose LMATID this machine does not know was given its LMATTYPE's
// material at the download: the start says so beside its announcement, so
// the operator sees that a thick or AR variant is fed as a regular lens.
TEST_F(ProcessStates, StartTellsOfAMaterialTakenFromItsLmattype)
{
    MakeOvalOfHeight(tray->RightLens.EdgeShape, 40.0);
    struct Case {
        int lmatId;
        int lmatType;
        std::string shown;
    };
    // The lens as the download leaves it: the material of its class.
    NMaterialLibrary* library = machine->GetProcessData()->GetMaterialLibrary(false);
    NMaterial* first = library->AddNewMaterial("CR-39");
    ASSERT_NE(first, nullptr);
    first->regular.LMATID.SetValue(4711);
    tray->RightLens.Material.ClearItems();
    library->UpdateMaterialList(tray->RightLens.Material);
    const int type = first->lmatType.GetValue();
    tray->RightLens.Material.GoToID(type);
    const std::string label = tray->RightLens.Material.GetLabel();
    ASSERT_NE(label, "?");
    const std::vector<Case> cases = {
        {987654, type,
         "Edging in process...\nThe lens material LMATID 987654 is not known on this machine: the lens is edged as " +
             label + ", its LMATTYPE " + std::to_string(type) +
             ", with the regular settings (not as a thick or AR lens the LMATID may name)."},
        {4711, type, "Edging in process..."},   // a known LMATID
        {987654, -1, "Edging in process..."},   // no LMATTYPE: the material is the operator's choice
        {-1, type, "Edging in process..."},     // no LMATID
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lmatId);
        tray->RightLens.LMATID.SetValue(c.lmatId);
        tray->RightLens.LMATTYPE.SetValue(c.lmatType);
        const size_t before = responder.Seen().size();
        START_PROCESS start(status.get(), machine.get(), &queue);
        Attach(start);
        start.ExecuteState();
        ASSERT_TRUE(responder.WaitForCount(before + 2));
        EXPECT_EQ(responder.Seen()[before].text, c.shown);
    }
}

TEST_F(ProcessStates, StartLifeCountersRefuseOrWarn)
{
    MakeOvalOfHeight(tray->RightLens.EdgeShape, 40.0);
    struct Case {
        double probe, vacuum;
        const char* errorKey;
        const char* info;
    };
    const Case cases[] = {
        {1.0, 0.0, "ERR_PROBE_LIFE", ""},
        {0.0, 1.0, "ERR_VACUUM_FULL", ""},
        {0.95, 0.0, nullptr, "Warning Probe Tips Lifetime"},
        {0.95, 0.95, nullptr, "Warning Vacuum Near Full"},
        {0.95, 1.0, "ERR_VACUUM_FULL", "Warning Probe Tips Lifetime"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.info);
        Wear(*Counters().GetProbeCounter(), c.probe);
        Wear(*Counters().GetVacuumCounter(), c.vacuum);
        status->SetStateInfo("");
        status->resetRequired = false;
        START_PROCESS start(status.get(), machine.get(), &queue);
        Attach(start);
        // The checks in the order the start runs them; a warning only shows.
        auto checks = [&] {
            start.CheckProbe();
            start.CheckVacuum();
            start.CheckTools();
        };
        if (c.errorKey != nullptr) {
            EXPECT_EQ(ArvexTest::KeyOf(ArvexTest::ErrorOf(checks)), c.errorKey);
            EXPECT_EQ(ArvexTest::KeyOf(ArvexTest::ErrorOf([&] { start.ExecuteState(); })), c.errorKey);
            EXPECT_FALSE(status->resetRequired);
        } else {
            checks();
        }
        EXPECT_EQ(status->GetStateInfo(), c.info);
    }
}

// A lens killed mid-phase has used its wheel until then, whether a stop or
// an error ends the run: the run's end books the phase on the wheel's
// counter, once (a second end has no phase left to book).
TEST_F(ProcessStates, ARunEndedMidPhaseBooksTheWheelItWasCutting)
{
    // The machine again, with the catalogue's main wheel stack in its store.
    std::string stack = CycleTest::ReadFile(std::string(ARVEX_SOURCE_DIR) + "/defaults/toolCatalog/07-316-852.xml");
    const std::string uid = "<uid>07-316-852</uid>";
    ASSERT_NE(stack.find(uid), std::string::npos);
    stack.replace(stack.find(uid), uid.size(), "<uid>T0001</uid>");
    folder.WriteFile("setup/toolstore/07-316-852 T0001.xml", stack);
    std::filesystem::copy(std::string(ARVEX_SOURCE_DIR) + "/defaults", folder.Path() / "defaults",
                          std::filesystem::copy_options::recursive);
    status.reset();
    machine.reset();
    machine = std::make_unique<NMachine>(false);
    status = std::make_unique<NEdgerCycleStatus>(machine->GetPreferences());
    status->SetStateMaker(maker);
    status->tray = tray.get();
    status->processStates = &queue;
    status->eyeSide.SetValue(NEdgerCycleStatus::kRightEye);

    NToolStore* store = machine->GetProcessData()->GetToolStore(true);
    NTool* wheel = nullptr;
    for (unsigned a = 0; wheel == nullptr && a < store->GetNumberOfTools(); ++a)
        for (unsigned t = 0; wheel == nullptr && t < store->GetToolAssembly(a)->GetNumberOfTool(); ++t)
            if (!store->GetToolAssembly(a)->GetTool(t)->GetToolCounterID().empty())
                wheel = store->GetToolAssembly(a)->GetTool(t);
    ASSERT_NE(wheel, nullptr) << "no wheel with a counter in the store";
    NToolAssembly* assembly = store->FindToolAssembly(wheel);
    NToolCounter* counter = Counters()
                                .GetToolCounters()
                                .GetToolAssembly(assembly->GetAssemblyID(), assembly->GetAssemblyUID())
                                ->GetCounter(wheel->GetToolCounterID());

    struct Case {
        const char* name;
        std::function<NCycleState*(NEdgerCycleProcessState&)> end;
    };
    const Case cases[] = {
        {"stop", [](NEdgerCycleProcessState& s) { return s.HandleStop(false); }},
        {"error", [](NEdgerCycleProcessState& s) { return s.HandleError("The spindle drive faulted"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = counter->GetCycleCounterParam()->GetValue();
        Counters().CycleStarted();
        Counters().StartSpindlePhase(nullptr, wheel, "Roughing");
        START_PROCESS running(status.get(), machine.get(), &queue);
        Attach(running);
        delete c.end(running);
        EXPECT_EQ(counter->GetCycleCounterParam()->GetValue(), before + 1) << "the cut wheel was not counted";
        // The next run, ended before any phase, books nothing.
        Counters().CycleStarted();
        delete c.end(running);
        EXPECT_EQ(counter->GetCycleCounterParam()->GetValue(), before + 1);
        machine->ClearStopRequest();
    }
}

TEST_F(ProcessStates, StartHalfEyeLensAgainstTheChuck)
{
    NChuck* installed = machine->GetProcessData()->GetChuckStore()->GetCurrentlyInstalledChuck(true);
    ASSERT_NE(installed, nullptr);
    installed->SetBSize(20);
    struct Case {
        double height;
        int edgeType;
        const char* error; // null: accepted
    };
    const Case cases[] = {
        {25.0, NJob::FRAME_PLASTIC, nullptr}, // not a half-eye lens
        {21.0, NJob::FRAME_PLASTIC, "Unsupported lens size"},
        {22.5, NJob::FRAME_PLASTIC, nullptr},
        {20.5, NJob::FRAME_RIMLESS, nullptr}, // no margin for a rimless edge
        {19.5, NJob::FRAME_RIMLESS, "Unsupported lens size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        MakeOvalOfHeight(tray->RightLens.EdgeShape, c.height);
        tray->Frame.RightEye.EdgeStyle.Type.GoToID(c.edgeType);
        START_PROCESS start(status.get(), machine.get(), &queue);
        Attach(start);
        if (c.error != nullptr)
            EXPECT_EQ(ArvexTest::ErrorOf([&] { start.ExecuteState(); }).GetText().Str(), c.error);
        else
            EXPECT_NO_THROW(start.ExecuteState());
    }
    // Nothing says a small lens can be held without a chuck: refused.
    installed->SetInstalled(false);
    MakeOvalOfHeight(tray->RightLens.EdgeShape, 24.0);
    START_PROCESS start(status.get(), machine.get(), &queue);
    Attach(start);
    EXPECT_EQ(ArvexTest::ErrorOf([&] { start.ExecuteState(); }).GetText().Str(), "Unsupported lens size");
}

TEST_F(ProcessStates, StartHalfEyeQuestionWaitsForResumeOrStop)
{
    machine->GetUIPreferences()->WarnHalfEyes.SetValue(true);
    NChuck* installed = machine->GetProcessData()->GetChuckStore()->GetCurrentlyInstalledChuck(true);
    ASSERT_NE(installed, nullptr);
    installed->SetBSize(15);
    MakeOvalOfHeight(tray->RightLens.EdgeShape, 20.0);
    for (bool resume : {true, false}) {
        SCOPED_TRACE(resume);
        START_PROCESS start(status.get(), machine.get(), &queue);
        Attach(start);
        status->resetRequired = false;
        std::thread operatorThread([&] {
            ArvexTest::WaitUntil([&] { return status->GetStateInfo().rfind("Half Eye", 0) == 0; }, 10000);
            EXPECT_FALSE(status->CanBeResumed.GetValue());
            if (resume)
                status->SetResumeRequested(true);
            else
                status->SetStopRequested(true);
        });
        if (resume) {
            start.ExecuteState();
            EXPECT_FALSE(status->IsResumeRequested());
            EXPECT_TRUE(status->resetRequired);
        } else {
            EXPECT_THROW(start.ExecuteState(), NCycleStopException);
            EXPECT_FALSE(status->resetRequired);
        }
        operatorThread.join();
        EXPECT_TRUE(status->CanBeResumed.GetValue());
        status->SetStopRequested(false);
        status->SetStateInfo("");
    }
}

// ---------------------------------------------------------------- loop delay

class LoopDelay : public ProcessStates {
protected:
    LoopDelay() { CYCLE_LOOP_DELAY::SetTickMs(5); }
    ~LoopDelay() override { CYCLE_LOOP_DELAY::SetTickMs(1000); }
};

TEST_F(LoopDelay, CountsDownClearsRecutMarksAndPreparesTheNextCycle)
{
    machine->GetPreferences()->SimulateProbing.SetValue(false);
    Options().SimulationSerialPort.SetValue("/nonexistent/tty");
    tray->RightLens.Recut.SetValue(true);
    tray->LeftLens.Recut.SetValue(true);
    status->cyclesCompleted = 4;
    CYCLE_LOOP_DELAY delay(status.get(), machine.get());
    Attach(delay);
    delay.ExecuteState();

    EXPECT_EQ(status->cyclesCompleted.load(), 5);
    EXPECT_FALSE(tray->RightLens.Recut.GetValue());
    EXPECT_FALSE(tray->LeftLens.Recut.GetValue());
    ASSERT_TRUE(responder.WaitForCount(11));
    const auto seen = responder.Seen();
    ASSERT_EQ(seen.size(), 11u);
    for (int n = 10; n >= 1; --n)
        EXPECT_EQ(seen[10 - n].text, "Starting next cycle in " + std::to_string(n) + " seconds.");
    EXPECT_EQ(seen[10].text, "Starting next cycle.");
    for (const auto& dialog : seen)
        EXPECT_EQ(dialog.buttons, NCycleMessage::MSG_BUTTONS_NONE);

    // The next cycle starts with the preparation the application's maker makes.
    status->SetStateMaker(std::make_shared<PrepareMarkerMaker>());
    std::unique_ptr<NCycleState> next(delay.GetNextState(&command));
    EXPECT_TRUE(command.HasBeenProcessed());
    auto* marker = dynamic_cast<NEdgerCycleStates::STATE_NOT_AVAILABLE*>(next.get());
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->GetMissingState(), "PREPARE_PROCESS_MARK");
}

TEST_F(LoopDelay, SimulatedProbingMirrorsTheCountdownOnTheConfiguredLine)
{
    dcstest::PseudoTerminal terminal;
    ASSERT_FALSE(terminal.Device().empty());
    machine->GetPreferences()->SimulateProbing.SetValue(true);
    Options().SimulationSerialPort.SetValue(terminal.Device());
    CYCLE_LOOP_DELAY delay(status.get(), machine.get());
    Attach(delay);
    delay.ExecuteState();

    std::string received;
    char buffer[512];
    pollfd fd{terminal.Master(), POLLIN, 0};
    while (::poll(&fd, 1, 200) > 0) {
        const ssize_t n = ::read(terminal.Master(), buffer, sizeof buffer);
        if (n <= 0)
            break;
        received.append(buffer, static_cast<size_t>(n));
    }
    EXPECT_EQ(received.rfind("Starting next cycle in 10 seconds.", 0), 0u);
    EXPECT_NE(received.find("Starting next cycle in 1 seconds."), std::string::npos);
    // The texts go out as they are, no line ends added.
    EXPECT_EQ(received.find('\n'), std::string::npos);
}

TEST_F(LoopDelay, StopEndsTheCountdownEarly)
{
    machine->GetPreferences()->SimulateProbing.SetValue(false);
    CYCLE_LOOP_DELAY::SetTickMs(200);
    CYCLE_LOOP_DELAY delay(status.get(), machine.get());
    Attach(delay);
    std::thread stopper([&] {
        responder.WaitForCount(2, 10000);
        status->SetStopRequested(true);
    });
    EXPECT_THROW(delay.ExecuteState(), NCycleStopException);
    stopper.join();
    for (const auto& dialog : responder.Seen())
        EXPECT_NE(dialog.text, "Starting next cycle.");
}

namespace {

// The clamp's soft-open state when the first count is posted, read on the
// posting thread.
class CountdownTap : public NUtils::NObserver {
public:
    CountdownTap(NCycleMessage& shared, NLensClamp& clamp) : mShared(shared), mClamp(clamp)
    {
        auto lock = mShared.Lock();
        mShared.AddObserver(this);
    }
    ~CountdownTap() override
    {
        auto lock = mShared.Lock();
        mShared.RemoveObserver(this);
    }
    void UpdateObserver(NUtils::NObservable*, void*) override
    {
        std::string text;
        {
            auto lock = mShared.Lock();
            text = mShared.text.GetValue();
        }
        if (text == "Starting next cycle in 10 seconds.") {
            openAtFirstCount = mClamp.mIsSoftOpen.GetValue();
            seen = true;
        }
    }
    std::atomic<bool> openAtFirstCount{false};
    std::atomic<bool> seen{false};

private:
    NCycleMessage& mShared;
    NLensClamp& mClamp;
};

} // namespace

TEST_F(LoopDelay, UlModeOpensTheClampSoftlyAroundTheCountdown)
{
    machine->GetPreferences()->SimulateProbing.SetValue(false);
    NLensClamp* clamp = machine->GetLensClamp();
    ASSERT_NE(clamp, nullptr);
    for (bool ul : {false, true}) {
        SCOPED_TRACE(ul);
        status->ulMode = ul;
        clamp->mIsSoftOpen.SetValue(false);
        clamp->mIsSoftClosed.SetValue(false);
        // Read as the first count is posted: the responder's own thread may
        // come to it only after the countdown and the closing.
        CountdownTap tap(shared, *clamp);
        const size_t before = responder.Count();
        CYCLE_LOOP_DELAY delay(status.get(), machine.get());
        Attach(delay);
        delay.ExecuteState();
        ASSERT_TRUE(responder.WaitForCount(before + 11));
        ASSERT_TRUE(tap.seen.load());
        EXPECT_EQ(tap.openAtFirstCount.load(), ul);
        EXPECT_EQ(clamp->mIsSoftClosed.GetValue(), ul);
    }
}

TEST_F(LoopDelay, LineThatCannotBeOpenedLeavesTheCountdownToTheScreen)
{
    machine->GetPreferences()->SimulateProbing.SetValue(true);
    for (const char* device : {"/nonexistent/tty", ""}) {
        SCOPED_TRACE(device);
        Options().SimulationSerialPort.SetValue(device);
        const size_t before = responder.Count();
        CYCLE_LOOP_DELAY delay(status.get(), machine.get());
        Attach(delay);
        EXPECT_NO_THROW(delay.ExecuteState());
        ASSERT_TRUE(responder.WaitForCount(before + 11));
        EXPECT_EQ(responder.Seen().back().text, "Starting next cycle.");
    }
}

// ---------------------------------------------------------------- preparation

namespace {

// Whether the planners below find the lens's polish left out.
bool gPolishLeftOut = false;
// The cutting radius (mm) of the planners' finishing phases below.
double gFinishingWheelRadius = 0.0;

class FinishingWheelPhase : public TypedPhase {
public:
    FinishingWheelPhase() : TypedPhase(PHASE_FINISHING) {}
    double GetCuttingRadius() const override { return gFinishingWheelRadius; }
};

// A planner whose phase list is the blank phase and phases of the given types.
class PlannedPhases : public NToolPath {
public:
    PlannedPhases(NJob::NLens* lens, NJob::NEye* eye, NCycleParams* params, NJob::NLensToolSelection* selection,
                  NEdgeProfile::NLensProfileOptions* options, double hysteresis, NChuck* chuck,
                  NTopSideClamp* clamp, std::vector<int> types)
        : NToolPath(lens, eye, params, selection, options, hysteresis, chuck, clamp, false), types(std::move(types))
    {
    }
    ~PlannedPhases() override { StopAndWait(); }

protected:
    void DetermineCyclePhases(std::unique_ptr<NCyclePhase> startPhase) override
    {
        NCyclePhase* link = nullptr;
        AddPhase(std::move(startPhase), &link);
        for (int type : types)
            AddPhase(type == NCyclePhase::PHASE_FINISHING ? std::make_unique<FinishingWheelPhase>()
                                                          : std::make_unique<TypedPhase>(type),
                     &link);
        mPolishLeftOut = gPolishLeftOut;
    }

private:
    std::vector<int> types;
};

} // namespace

class Prepare : public ProcessStates {
protected:
    Prepare()
    {
        PREPARE_PROCESS::SetPlannerTimeoutMs(20000);
        PlanPhases({3, 13});
        MakeOvalOfHeight(tray->RightLens.EdgeShape, 40.0);
        MakeOvalOfHeight(tray->LeftLens.EdgeShape, 40.0);
        // As the application does: one tool selection per eye over the tool store.
        NToolStore* store = machine->GetProcessData()->GetToolStore(true);
        rightTools = std::make_unique<NJob::NLensToolSelection>(store, &tray->RightLens.Material,
                                                                &tray->Frame.RightEye.EdgeStyle.Type);
        leftTools = std::make_unique<NJob::NLensToolSelection>(store, &tray->LeftLens.Material,
                                                               &tray->Frame.LeftEye.EdgeStyle.Type);
        tray->Frame.RightEye.SetToolSelection(rightTools.get());
        tray->Frame.LeftEye.SetToolSelection(leftTools.get());
        // A lens material the machine knows: a lens without one is refused.
        for (NJob::NLens* lens : {&tray->RightLens, &tray->LeftLens}) {
            lens->Material.AddItem(std::make_unique<NUtils::NListItem>("CR-39", "", 1, true));
            lens->Material.GoToID(1);
        }
    }
    ~Prepare() override
    {
        tray->Frame.RightEye.SetToolSelection(nullptr);
        tray->Frame.LeftEye.SetToolSelection(nullptr);
        delete status->toolPath;
        status->toolPath = nullptr;
        PREPARE_PROCESS::SetPlannerTimeoutMs(PREPARE_PROCESS::kDefaultPlannerTimeoutMs);
        PREPARE_PROCESS::SetToolPathMaker(nullptr);
        gPolishLeftOut = false;
        gFinishingWheelRadius = 0.0;
    }

    // Runs the preparation with its yes/no question answered `answer`:
    // checks how many were asked (and the first one's text), and that the
    // lens went back to READY with nothing planned, or on to its phases.
    void PrepareAnswering(int answer, size_t dialogs, const std::string& question, bool backToReady)
    {
        const size_t before = responder.Count();
        responder.SetScript([answer](const CycleTest::SeenDialog& dialog) -> std::optional<CycleTest::Answer> {
            if (dialog.buttons == NCycleMessage::MSG_BUTTONS_YES_NO)
                return CycleTest::Answer{answer, {}, 0};
            return CycleTest::DialogResponder::AnswerOk(dialog);
        });
        PREPARE_PROCESS prepare(status.get(), machine.get());
        Attach(prepare);
        prepare.ExecuteState();
        std::vector<CycleTest::SeenDialog> questions;
        const std::vector<CycleTest::SeenDialog> seen = responder.Seen();
        for (size_t i = before; i < seen.size(); ++i)
            if (seen[i].buttons == NCycleMessage::MSG_BUTTONS_YES_NO)
                questions.push_back(seen[i]);
        ASSERT_EQ(questions.size(), dialogs);
        if (dialogs > 0) {
            EXPECT_EQ(questions[0].text, question);
        }
        EXPECT_EQ(prepare.IsBackToReady(), backToReady);
        if (backToReady) {
            EXPECT_EQ(status->toolPath, nullptr);
            EXPECT_FALSE(status->IsCycleRunning());
            EXPECT_TRUE(queue.empty());
        } else {
            EXPECT_TRUE(status->IsCycleRunning());
            EXPECT_EQ(queue.size(), 4u);
        }
        std::unique_ptr<NCycleState> next(prepare.GetNextState(&command));
        EXPECT_EQ(next->GetStateID(), backToReady ? "READY" : "SELECT_NEXT_PHASE");
    }
    static void PlanPhases(std::vector<int> types)
    {
        PREPARE_PROCESS::SetToolPathMaker([types](NJob::NLens* lens, NJob::NEye* eye, NCycleParams* params,
                                                  NJob::NLensToolSelection* selection,
                                                  NEdgeProfile::NLensProfileOptions* options, double hysteresis,
                                                  NChuck* chuck, NTopSideClamp* clamp) -> NToolPath* {
            return new PlannedPhases(lens, eye, params, selection, options, hysteresis, chuck, clamp, types);
        });
    }
    std::unique_ptr<NJob::NLensToolSelection> rightTools;
    std::unique_ptr<NJob::NLensToolSelection> leftTools;
};

TEST_F(Prepare, DeclinedRecutGoesBackToReadyAndChangesNothing)
{
    tray->RightLens.Recut.SetValue(true);
    status->SetEstimatedCycleTime(77);
    status->jobLogFlags.fill("Y");
    responder.SetScript([](const CycleTest::SeenDialog& dialog) -> std::optional<CycleTest::Answer> {
        if (dialog.buttons == NCycleMessage::MSG_BUTTONS_YES_NO)
            return CycleTest::Answer{NCycleMessage::RES_NO, {}, 0};
        return CycleTest::DialogResponder::AnswerOk(dialog);
    });
    PREPARE_PROCESS prepare(status.get(), machine.get());
    Attach(prepare);
    prepare.ExecuteState();
    ASSERT_EQ(responder.Count(), 1u);
    EXPECT_EQ(responder.Seen()[0].text,
              "Currently in Recut mode.\nDO NOT LOAD A FULL LENS BLANK.\nIs this a recut lens?");
    EXPECT_EQ(status->GetEstimatedCycleTime(), 77);
    EXPECT_EQ(status->jobLogFlags[0], "Y");
    EXPECT_FALSE(status->IsCycleRunning());
    std::unique_ptr<NCycleState> next(prepare.GetNextState(&command));
    EXPECT_EQ(next->GetStateID(), "READY");
}

// A working folder whose disk lacks a lens's room: the lens is not started,
// a dialog says why (the folder, what is free, what a lens needs) and the
// cycle goes back to READY with nothing changed; once there is room the next
// start prepares the lens.
TEST_F(Prepare, ALensIsNotStartedWhileTheDiskLacksItsRoomAndIsOnceTheRoomIsBack)
{
    const std::uint64_t needed = PREPARE_PROCESS::RoomForALens();
    EXPECT_GE(needed, PREPARE_PROCESS::kJobFilesBytes);
    EXPECT_LE(needed, PREPARE_PROCESS::kJobFilesBytes + 1000ull * 512 * NLog::LOG_CATEGORY_COUNT);
    auto disk = std::make_shared<NUtils::NFakeDiskSpace>();
    NUtils::NScopedDiskSpace scoped(disk);
    status->SetEstimatedCycleTime(77);
    for (const std::uint64_t free : {std::uint64_t{0}, needed - 1}) {
        SCOPED_TRACE(free);
        disk->SetFreeBytes(free);
        const size_t before = responder.Count();
        PREPARE_PROCESS prepare(status.get(), machine.get());
        Attach(prepare);
        prepare.ExecuteState();
        ASSERT_EQ(responder.Count(), before + 1);
        const CycleTest::SeenDialog dialog = responder.Seen().back();
        EXPECT_EQ(dialog.buttons, NCycleMessage::MSG_BUTTONS_OK);
        EXPECT_NE(dialog.text.find("The lens is not started: the disk of the working folder " +
                                   std::filesystem::current_path().string()),
                  std::string::npos)
            << dialog.text;
        EXPECT_NE(dialog.text.find(" MB free, and a lens needs "), std::string::npos) << dialog.text;
        EXPECT_TRUE(prepare.IsBackToReady());
        EXPECT_FALSE(status->IsCycleRunning());
        EXPECT_EQ(status->GetEstimatedCycleTime(), 77);
        EXPECT_EQ(status->toolPath, nullptr);
        EXPECT_TRUE(queue.empty());
        std::unique_ptr<NCycleState> next(prepare.GetNextState(&command));
        EXPECT_EQ(next->GetStateID(), "READY");
    }

    disk->SetFreeBytes(needed);
    PrepareAnswering(NCycleMessage::RES_YES, 0, "", false);
}

// The room a lens needs, worked out here from the figures themselves: 4 MB
// for its job files, and for every log what it may still grow before it
// rolls over, its bound (512 kB, the tools' log 60 kB; 1 kB = 1000 bytes)
// less what the log holds, nothing for a log at or past its bound. One byte
// less free refuses the lens, naming what it needs; that room prepares it.
TEST_F(Prepare, ALensNeedsRoomForItsJobFilesAndWhatEveryLogMayStillGrow)
{
    // The logs write into a folder of the test's own, where they have the
    // sizes below; nothing is logged meanwhile, so that they keep them.
    const TempFolder logs;
    struct Restore {
        std::string path = NLog::GetLogPath();
        int level = NLog::mMinLogLevel.load();
        ~Restore()
        {
            NLog::SetLogPath(path);
            NLog::mMinLogLevel = level;
        }
    } restore;
    NLog::mMinLogLevel = 0;
    NLog::GetInstance()->WriteAll();
    NLog::SetLogPath(logs.Path().string() + "/");
    const std::map<int, size_t> sizes = {
        {NLog::LOG_INIT, 511999},   // 1 byte to go
        {NLog::LOG_CYCLE, 100000},  // 412 kB to go
        {NLog::LOG_PARAMS, 600000}, // past its bound: it rolls over at the next write
        {NLog::LOG_TOOLS, 60000},   // at its bound of 60 kB
    };
    for (const auto& [category, size] : sizes)
        logs.WriteFile(std::string(NLog::GetCategoryFileName(category)) + ".log", std::string(size, 'x'));
    // 15 logs are empty: 512 kB each.
    const std::uint64_t needed = 4000000ull + 15ull * 512000 + 1 + 412000 + 0 + 0;
    ASSERT_EQ(needed, 12092001ull);
    EXPECT_EQ(PREPARE_PROCESS::RoomForALens(), needed);

    auto disk = std::make_shared<NUtils::NFakeDiskSpace>();
    NUtils::NScopedDiskSpace scoped(disk);
    disk->SetFreeBytes(needed - 1);
    {
        const size_t before = responder.Count();
        PREPARE_PROCESS prepare(status.get(), machine.get());
        Attach(prepare);
        prepare.ExecuteState();
        ASSERT_EQ(responder.Count(), before + 1);
        const std::string text = responder.Seen().back().text;
        EXPECT_NE(text.find("has 12.1 MB free, and a lens needs 12.1 MB for its job files and the logs."),
                  std::string::npos)
            << text;
        EXPECT_TRUE(prepare.IsBackToReady());
        EXPECT_TRUE(queue.empty());
    }
    disk->SetFreeBytes(needed);
    PrepareAnswering(NCycleMessage::RES_YES, 0, "", false);
}

// A lens that asks for polish the machine cannot give is not cut without a
// word: the operator is asked before anything is cut, and taking the lens
// back leaves nothing planned.
TEST_F(Prepare, PolishTheMachineCannotGiveIsAskedBeforeTheCut)
{
    struct Case {
        bool leftOut;
        int answer;
        size_t dialogs;
        bool backToReady;
    };
    const std::vector<Case> cases = {
        {false, NCycleMessage::RES_NO, 0, false},
        {true, NCycleMessage::RES_NO, 1, true},
        {true, NCycleMessage::RES_YES, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "left out " << c.leftOut << ", answer " << c.answer);
        gPolishLeftOut = c.leftOut;
        PrepareAnswering(c.answer, c.dialogs,
                         "This lens asks for polishing, but no wheel of this machine can polish it.\n"
                         "Edge the lens without polishing?",
                         c.backToReady);
    }
}

// A lens whose job asks for a step is not edged without it unasked: no
// state of the machine cuts the planned shelf passes, so the operator is
// asked before anything is cut, and taking the lens back leaves nothing
// planned.
TEST_F(Prepare, AStepTheMachineDoesNotCutIsAskedBeforeTheCut)
{
    struct Case {
        bool step;
        int answer;
        size_t dialogs;
        bool backToReady;
    };
    const std::vector<Case> cases = {
        {false, NCycleMessage::RES_NO, 0, false},
        {true, NCycleMessage::RES_NO, 1, true},
        {true, NCycleMessage::RES_YES, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "step " << c.step << ", answer " << c.answer);
        tray->RightLens.StepBevel.SetValue(c.step);
        PrepareAnswering(c.answer, c.dialogs,
                         "This lens asks for a step (shelf), but this machine does not cut steps.\n"
                         "Edge the lens without the step?",
                         c.backToReady);
        queue.clear();
    }
}

// A lens whose outline has a notch narrower than the finishing wheel is not
// cut to another shape without a word: before anything is cut the operator
// hears how far the finished edge will stand outside the ordered outline,
// and taking the lens back leaves nothing planned. A lens the wheel follows
// all round is not asked about.
TEST_F(Prepare, AnOutlineTheFinishingWheelCannotFollowIsAskedBeforeTheCut)
{
    struct Case {
        bool notch;
        int answer;
        size_t dialogs;
        bool backToReady;
    };
    const std::vector<Case> cases = {
        {false, NCycleMessage::RES_NO, 0, false},
        {true, NCycleMessage::RES_NO, 1, true},
        {true, NCycleMessage::RES_YES, 1, false},
    };
    gFinishingWheelRadius = 10.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "notch " << c.notch << ", answer " << c.answer);
        // A 24 mm round lens; the notch is ordered at 13 mm, 7 degrees wide.
        NJob::NShape& outline = tray->RightLens.EdgeShape;
        outline.Clear();
        for (int i = 0; i < 400; ++i) {
            const double degrees = i * 0.9;
            const bool notch = c.notch && (degrees < 3.5 || degrees > 356.5);
            outline.AddPoint(notch ? 13.0 : 24.0, NAngle(degrees, NAngle::DEGREES), 0.0);
        }
        const size_t before = responder.Count();
        responder.SetScript([&c](const CycleTest::SeenDialog& dialog) -> std::optional<CycleTest::Answer> {
            if (dialog.buttons == NCycleMessage::MSG_BUTTONS_YES_NO)
                return CycleTest::Answer{c.answer, {}, 0};
            return CycleTest::DialogResponder::AnswerOk(dialog);
        });
        PREPARE_PROCESS prepare(status.get(), machine.get());
        Attach(prepare);
        prepare.ExecuteState();
        std::vector<std::string> questions;
        const std::vector<CycleTest::SeenDialog> seen = responder.Seen();
        for (size_t i = before; i < seen.size(); ++i)
            if (seen[i].buttons == NCycleMessage::MSG_BUTTONS_YES_NO)
                questions.push_back(seen[i].text);
        ASSERT_EQ(questions.size(), c.dialogs);
        if (c.dialogs > 0) {
            // The 10 mm wheel stays at the notch's mouth: about 10.9 mm above its bottom.
            EXPECT_TRUE(std::regex_match(questions[0],
                                         std::regex("The lens outline curves in more tightly than the finishing wheel "
                                                    "can follow: the finished edge will stand up to 10\\.[5-9][0-9] "
                                                    "mm outside the ordered outline\\.\nEdge the lens anyway\\?")))
                << questions[0];
        }
        EXPECT_EQ(prepare.IsBackToReady(), c.backToReady);
        if (c.backToReady) {
            EXPECT_EQ(status->toolPath, nullptr);
            EXPECT_FALSE(status->IsCycleRunning());
            EXPECT_TRUE(queue.empty()) << "nothing is cut";
        } else {
            EXPECT_TRUE(status->IsCycleRunning());
            EXPECT_EQ(queue.size(), 4u);
        }
        std::unique_ptr<NCycleState> next(prepare.GetNextState(&command));
        EXPECT_EQ(next->GetStateID(), c.backToReady ? "READY" : "SELECT_NEXT_PHASE");
        queue.clear();
    }
}

TEST_F(Prepare, UnknownEyeIsAnError)
{
    status->eyeSide.SetValue(0);
    PREPARE_PROCESS prepare(status.get(), machine.get());
    Attach(prepare);
    EXPECT_EQ(ArvexTest::ErrorOf([&] { prepare.ExecuteState(); }).GetText().Str(), "Unknown eye selected");
}

TEST_F(Prepare, QueueMustStartAndEndTheRun)
{
    PREPARE_PROCESS prepare(status.get(), machine.get());
    Attach(prepare);
    EXPECT_NO_THROW(prepare.VerifyProcess()); // empty
    queue.push_back(std::make_unique<START_PROCESS>(status.get(), machine.get(), &queue));
    EXPECT_EQ(ArvexTest::KeyOf(ArvexTest::ErrorOf([&] { prepare.VerifyProcess(); })), "INVALID_LAST_STATE");
    queue.push_back(NEdgerCycleStates::MakeFinishProcess(status.get(), machine.get(), &queue));
    EXPECT_NO_THROW(prepare.VerifyProcess());
    queue.insert(queue.begin(), std::make_unique<CopyableState>(status.get(), machine.get(), &queue, "probe"));
    EXPECT_EQ(ArvexTest::KeyOf(ArvexTest::ErrorOf([&] { prepare.VerifyProcess(); })), "INVALID_FIRST_STATE");
}

TEST_F(Prepare, PreparesTheRunAndQueuesStartAndFinish)
{
    status->roughingOffsetActive = true;
    status->roughingOffset = -1.5;
    status->lastPhaseKind = 2;
    status->jobLogFlags.fill("Y");
    machine->GetPreferences()->InitProbeStyle.GoToID(2);
    queue.push_back(std::make_unique<START_PROCESS>(status.get(), machine.get(), &queue)); // a leftover of an earlier run
    PREPARE_PROCESS prepare(status.get(), machine.get());
    Attach(prepare);
    try {
        prepare.ExecuteState();
    } catch (const NUtils::NWException& e) {
        FAIL() << e.GetStringTranslatedForUI(false);
    }

    // Nothing of the previous job carries over.
    EXPECT_FALSE(status->roughingOffsetActive);
    EXPECT_EQ(status->roughingOffset.load(), 0.0);
    EXPECT_EQ(status->lastPhaseKind.load(), 0);
    for (const std::string& flag : status->jobLogFlags)
        EXPECT_EQ(flag, "N");
    EXPECT_TRUE(status->IsCycleRunning());
    EXPECT_TRUE(tray->RightLens.ForceInitialProbing.GetValue());
    EXPECT_TRUE(tray->LeftLens.ForceInitialProbing.GetValue());
    ASSERT_NE(status->cycleParams, nullptr);
    EXPECT_TRUE(status->cycleParams->GetProbeBlankOffset());
    ASSERT_NE(status->toolPath, nullptr);
    EXPECT_TRUE(status->toolPath->ArePhasesPrepared());

    // The planned roughing and finishing run on the spindle, between start and finish.
    ASSERT_EQ(queue.size(), 4u);
    EXPECT_EQ(queue.front()->GetStateID(), "START_PROCESS");
    EXPECT_EQ(queue[1]->GetStateID(), "SPINDLE_PHASE");
    EXPECT_EQ(queue[1]->GetPhase()->GetPhaseType(), 3);
    EXPECT_EQ(queue[2]->GetStateID(), "SPINDLE_PHASE");
    EXPECT_EQ(queue[2]->GetPhase()->GetPhaseType(), 13);
    EXPECT_EQ(NEdgerCycleStates::ProcessStateId(*queue.back()), "FINISH_PROCESS");
    std::unique_ptr<NCycleState> next(prepare.GetNextState(&command));
    EXPECT_TRUE(command.HasBeenProcessed());
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->GetStateID(), "SELECT_NEXT_PHASE");
}

TEST_F(Prepare, AcceptedDrillAngleIsKeptAndOtherFeaturesGetTheStandardAngle)
{
    tray->RightLens.FrontCurve.BaseCurve.SetValue(6.0);
    auto hole = [](double x) {
        NJob::NDrillFeature feature("", nullptr);
        feature.Type.GoToID(NJob::NDrillFeature::TYPE_HOLE);
        feature.Diameter.SetValue(1.0);
        feature.StartX.SetValue(x);
        feature.StartY.SetValue(0.0);
        feature.AngleMode.GoToID(NJob::NDrillFeature::ANGLE_ANGLE);
        feature.Angle.SetDegrees(0.0);
        return feature;
    };
    NJob::NDrill& drill = tray->Frame.RightEye.Drill;
    drill.AddFeature(hole(14.5)); // too close to the chuck at 0 degrees
    drill.AddFeature(hole(25.0)); // clear
    for (int answer : {NCycleMessage::RES_YES, NCycleMessage::RES_NO}) {
        SCOPED_TRACE(answer);
        drill.GetFeature(0).Angle.SetDegrees(0.0);
        drill.GetFeature(1).Angle.SetDegrees(0.0);
        std::string asked;
        responder.SetScript([&](const CycleTest::SeenDialog& dialog) -> std::optional<CycleTest::Answer> {
            if (dialog.type == NCycleMessage::MSG_TYPE_ERROR) {
                asked = dialog.text;
                return CycleTest::Answer{answer, {}, 0};
            }
            return CycleTest::DialogResponder::AnswerOk(dialog);
        });
        PREPARE_PROCESS prepare(status.get(), machine.get());
        Attach(prepare);
        if (answer == NCycleMessage::RES_NO) {
            EXPECT_THROW(prepare.ExecuteState(), NCycleStopException);
        } else {
            prepare.ExecuteState();
            EXPECT_EQ(drill.GetFeature(0).AngleMode.GetId(), NJob::NDrillFeature::ANGLE_ANGLE);
            EXPECT_NEAR(drill.GetFeature(0).Angle.GetDegrees(), 13.5, 1e-9);
            EXPECT_NEAR(drill.GetFeature(1).Angle.GetDegrees(), 10.0, 1e-9);
        }
        EXPECT_EQ(asked.rfind("Drill feature 0 collision avoidable, would you like to change angle from ", 0), 0u)
            << asked;
        delete status->toolPath;
        status->toolPath = nullptr;
    }
}

// The drill check keeps the chuck clear of the auxiliary spindle: a lens
// whose job gives no front curve is checked once probing has measured it,
// its holes asked about and tilted as they are for a job that gives it.
TEST_F(Prepare, WithoutAFrontCurveTheDrillCheckWaitsForTheProbedCurve)
{
    NJob::NDrill& drill = tray->Frame.RightEye.Drill;
    for (double x : {14.5, 25.0}) { // too close to the chuck at 0 degrees, and clear
        NJob::NDrillFeature feature("", nullptr);
        feature.Type.GoToID(NJob::NDrillFeature::TYPE_HOLE);
        feature.Diameter.SetValue(1.0);
        feature.StartX.SetValue(x);
        feature.StartY.SetValue(0.0);
        feature.AngleMode.GoToID(NJob::NDrillFeature::ANGLE_ANGLE);
        feature.Angle.SetDegrees(0.0);
        drill.AddFeature(feature);
    }
    std::vector<std::string> asked;
    responder.SetScript([&](const CycleTest::SeenDialog& dialog) -> std::optional<CycleTest::Answer> {
        if (dialog.type == NCycleMessage::MSG_TYPE_ERROR) {
            asked.push_back(dialog.text);
            return CycleTest::Answer{NCycleMessage::RES_YES, {}, 0};
        }
        return CycleTest::DialogResponder::AnswerOk(dialog);
    });
    machine->GetPreferences()->AutoAcceptToolpathQuestions.SetValue(false);
    struct Result {
        std::vector<std::string> asked;
        std::vector<int> modes;
        std::vector<double> degrees;
    };
    auto result = [&] {
        Result r{asked, {}, {}};
        for (int i = 0; i < drill.GetNumFeatures(); ++i) {
            r.modes.push_back(drill.GetFeature(i).AngleMode.GetId());
            r.degrees.push_back(drill.GetFeature(i).Angle.GetDegrees());
        }
        asked.clear();
        return r;
    };
    auto reset = [&] {
        for (int i = 0; i < drill.GetNumFeatures(); ++i) {
            drill.GetFeature(i).AngleMode.GoToID(NJob::NDrillFeature::ANGLE_ANGLE);
            drill.GetFeature(i).Angle.SetDegrees(0.0);
        }
    };

    // The job gives the front curve: asked while preparing.
    tray->RightLens.FrontCurve.BaseCurve.SetValue(6.0);
    PREPARE_PROCESS given(status.get(), machine.get());
    Attach(given);
    given.SetDrillAngles(tray->Frame.RightEye, tray->RightLens);
    EXPECT_FALSE(status->drillCheckAfterProbing.load());
    const Result withCurve = result();
    ASSERT_FALSE(withCurve.asked.empty()) << "the fixture's holes do not come near the chuck";

    // It does not: nothing is asked before probing, every feature stays as
    // the job gives it ...
    reset();
    tray->RightLens.FrontCurve.BaseCurve.Clear();
    PREPARE_PROCESS missing(status.get(), machine.get());
    Attach(missing);
    missing.SetDrillAngles(tray->Frame.RightEye, tray->RightLens);
    EXPECT_TRUE(status->drillCheckAfterProbing.load());
    EXPECT_TRUE(asked.empty());
    for (int i = 0; i < drill.GetNumFeatures(); ++i) {
        EXPECT_EQ(drill.GetFeature(i).AngleMode.GetId(), NJob::NDrillFeature::ANGLE_ANGLE);
        EXPECT_NEAR(drill.GetFeature(i).Angle.GetDegrees(), 0.0, 1e-9);
    }
    // ... and the pause after probing, on the probed curve, asks and tilts
    // as the preparation did with the curve given.
    tray->RightLens.FrontCurve.BaseCurve.SetValue(6.0);
    NEdgerCycleStates::PAUSE_PHASE pause(status.get(), machine.get(), &queue);
    Attach(pause);
    pause.CheckForDrillCollision();
    const Result probed = result();
    EXPECT_FALSE(status->drillCheckAfterProbing.load());
    ASSERT_FALSE(probed.asked.empty()) << "the right lens's holes were not checked after probing";
    EXPECT_EQ(probed.asked.size(), withCurve.asked.size());
    EXPECT_EQ(probed.modes, withCurve.modes);
    ASSERT_EQ(probed.degrees.size(), withCurve.degrees.size());
    for (size_t i = 0; i < probed.degrees.size(); ++i)
        EXPECT_NEAR(probed.degrees[i], withCurve.degrees[i], 1e-9) << "feature " << i;
    EXPECT_NEAR(probed.degrees.back(), PREPARE_PROCESS::kDrillAngleDegrees, 1e-9) << "a clear hole";
}

// A rimless job of four holes without a front curve, edged right lens then
// left lens as the cycle does: the preparation, the probing (which writes
// the probed curve into the job), the pause. Each lens's holes are checked
// on the probed curve from what its preparation left, so the pair is
// drilled alike: the holes the check tilts are tilted on both lenses, the
// others stand at the standard angle on both. The second lens finds the
// curve the first one's probing measured when the sides are linked, and
// waits for its own probing when they are not.
TEST_F(Prepare, BothLensesOfAJobWithoutAFrontCurveAreCheckedOnTheProbedCurveAndDrilledAlike)
{
    struct Case {
        const char* name;
        int angleMode; // as the job gives the holes
        double jobDegrees;
        double probedCurve; // the blank's front, as probing measures it (D)
        bool linkedSides;
        std::vector<double> drilled; // degrees, holes 0 to 3, on both lenses
    };
    const std::vector<Case> cases = {
        // Holes 1 and 2 are clear at the standard 10 degrees but not at the
        // job's 0 degrees: the lab's job.
        {"fixed at 0 degrees, sides linked", NJob::NDrillFeature::ANGLE_ANGLE, 0.0, 6.0, true, {10, 1.5, 1.0, 10}},
        {"fixed at 0 degrees, sides apart", NJob::NDrillFeature::ANGLE_ANGLE, 0.0, 6.0, false, {10, 1.5, 1.0, 10}},
        // Holes normal to a flat front tilt less than the standard angle.
        {"normal to the front, sides linked", NJob::NDrillFeature::ANGLE_FRONT, 0.0, 2.0, true, {10, 4.5, 5.0, 10}},
        {"normal to the front, sides apart", NJob::NDrillFeature::ANGLE_FRONT, 0.0, 2.0, false, {10, 4.5, 5.0, 10}},
    };
    // Radius and direction of each hole on the right lens; the left one's
    // are their mirror images.
    const double radii[] = {25.0, 0.0, 0.0, 25.0};
    const double directions[] = {10.0, 170.0, 190.0, 350.0};
    machine->GetPreferences()->AutoAcceptToolpathQuestions.SetValue(false);
    std::vector<std::string> asked;
    responder.SetScript([&](const CycleTest::SeenDialog& dialog) -> std::optional<CycleTest::Answer> {
        if (dialog.type == NCycleMessage::MSG_TYPE_ERROR) {
            asked.push_back(dialog.text);
            return CycleTest::Answer{NCycleMessage::RES_YES, {}, 0};
        }
        return CycleTest::DialogResponder::AnswerOk(dialog);
    });
    TypedPhase pausing(NCyclePhase::PHASE_PAUSING);
    pausing.SetHasCalculated(true);
    // The probe measures the lens: a simulated one would give the job the
    // simulation's front curve before the preparation.
    NProbe* probe = machine->GetProbe();
    ASSERT_NE(probe, nullptr);
    const std::string revision = probe->GetRevision();
    probe->GetRevisionParam().SetValue("Hardware");
    machine->GetPreferences()->SimulateProbing.SetValue(false);
    struct RevisionBack {
        NProbe* probe;
        std::string revision;
        ~RevisionBack() { probe->GetRevisionParam().SetValue(revision); }
    } revisionBack{probe, revision};

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Holes 1 and 2 reach in to 19.1 and 19.25 mm on the fixed-angle
        // job, 18 and 17.9 mm on the other.
        const bool fixed = c.angleMode == NJob::NDrillFeature::ANGLE_ANGLE;
        const double inner[] = {fixed ? 19.1 : 18.0, fixed ? 19.25 : 17.9};
        for (NJob::NEye* eye : {&tray->Frame.RightEye, &tray->Frame.LeftEye}) {
            const bool left = eye == &tray->Frame.LeftEye;
            eye->Drill.ClearFeatures();
            for (int i = 0; i < 4; ++i) {
                const double r = (i == 1 || i == 2) ? inner[i - 1] : radii[i];
                const double a = directions[i] * NAngle::PI / 180.0;
                NJob::NDrillFeature feature("", nullptr);
                feature.Type.GoToID(NJob::NDrillFeature::TYPE_HOLE);
                feature.Diameter.SetValue(1.0);
                feature.StartX.SetValue((left ? -1.0 : 1.0) * r * std::cos(a));
                feature.StartY.SetValue(r * std::sin(a));
                feature.AngleMode.GoToID(c.angleMode);
                feature.Angle.SetDegrees(c.jobDegrees);
                eye->Drill.AddFeature(feature);
            }
        }
        for (NJob::NLens* lens : {&tray->RightLens, &tray->LeftLens}) {
            lens->Recut.SetValue(false);
            lens->FrontCurve.BaseCurve.Clear();
        }
        // The sides are joined as the production page joins them, and
        // linked where they agree.
        for (const NJob::NTray::ParamPair& pair : tray->GetSideLinkPairs())
            pair.first->LinkWith(c.linkedSides ? pair.second : nullptr, false);
        if (c.linkedSides)
            tray->LinkSides();
        // The outlines, once the sides are set up (a lens change drops them).
        MakeOvalOfHeight(tray->RightLens.EdgeShape, 40.0);
        MakeOvalOfHeight(tray->LeftLens.EdgeShape, 40.0);

        std::map<int, std::vector<std::string>> askedPerSide;
        for (int side : {NEdgerCycleStatus::kRightEye, NEdgerCycleStatus::kLeftEye}) {
            const bool right = side == NEdgerCycleStatus::kRightEye;
            SCOPED_TRACE(right ? "right lens" : "left lens");
            NJob::NLens& lens = right ? tray->RightLens : tray->LeftLens;
            status->eyeSide.SetValue(side);
            asked.clear();
            {
                PREPARE_PROCESS prepare(status.get(), machine.get());
                Attach(prepare);
                try {
                    prepare.ExecuteState();
                } catch (const NUtils::NWException& e) {
                    FAIL() << ArvexTest::KeyOf(e) << ": " << e.GetStringTranslatedForUI(false);
                }
            }
            ASSERT_NE(status->toolPath, nullptr);
            // The probing measures the front: in the planner's lens, then in
            // the job's when the roughing starts.
            status->toolPath->GetCurrentLens()->FrontCurve.BaseCurve.SetValue(c.probedCurve);
            lens.FrontCurve.BaseCurve.SetValue(c.probedCurve);
            if (right && c.linkedSides)
                ASSERT_NEAR(tray->LeftLens.FrontCurve.BaseCurve.GetValue(), c.probedCurve, 1e-9)
                    << "the fixture's sides are not linked";
            {
                NEdgerCycleStates::PAUSE_PHASE pause(status.get(), machine.get(), &queue);
                pause.SetPhase(&pausing);
                Attach(pause);
                ASSERT_NO_THROW(pause.ExecuteState());
            }
            askedPerSide[side] = asked;
            queue.clear();
            delete status->toolPath;
            status->toolPath = nullptr;
        }

        // The operator was asked about each lens's holes 1 and 2, each on
        // its own ...
        for (int side : {NEdgerCycleStatus::kRightEye, NEdgerCycleStatus::kLeftEye}) {
            const std::vector<std::string>& questions = askedPerSide[side];
            ASSERT_EQ(questions.size(), 2u) << (side == NEdgerCycleStatus::kRightEye ? "right" : "left")
                                            << " lens's holes not checked each";
            EXPECT_EQ(questions[0].rfind("Drill feature 1 collision avoidable", 0), 0u) << questions[0];
            EXPECT_EQ(questions[1].rfind("Drill feature 2 collision avoidable", 0), 0u) << questions[1];
        }
        // ... and are drilled alike, at the fixed angles the check left.
        for (NJob::NEye* eye : {&tray->Frame.RightEye, &tray->Frame.LeftEye}) {
            SCOPED_TRACE(eye == &tray->Frame.RightEye ? "right" : "left");
            ASSERT_EQ(eye->Drill.GetNumFeatures(), 4);
            for (int i = 0; i < 4; ++i) {
                const NJob::NDrillFeature& feature = eye->Drill.GetFeature(i);
                EXPECT_EQ(feature.AngleMode.GetId(), NJob::NDrillFeature::ANGLE_ANGLE) << "hole " << i;
                EXPECT_NEAR(feature.Angle.GetDegrees(), c.drilled[static_cast<size_t>(i)], 1e-9) << "hole " << i;
            }
        }
    }
    for (const NJob::NTray::ParamPair& pair : tray->GetSideLinkPairs())
        pair.first->LinkWith(nullptr, false);
}

TEST_F(Prepare, BlockSizeFollowsTheInstalledChuckAndClampAndTestMaterialIsFlat)
{
    NChuckStore* chucks = machine->GetProcessData()->GetChuckStore();
    NChuck* chuck = chucks->GetCurrentlyInstalledChuck(true);
    NTopSideClamp* clamp = chucks->GetCurrentlyInstalledClamp(true);
    if (chuck != nullptr)
        chuck->SetInstalled(false);
    if (clamp != nullptr)
        clamp->SetInstalled(false);
    PREPARE_PROCESS prepare(status.get(), machine.get());
    Attach(prepare);
    tray->RightLens.Material.AddItem(std::make_unique<NUtils::NListItem>("test", "", 999, true));
    tray->RightLens.Material.GoToID(999);
    tray->RightLens.Thickness.SetValue(7.0);
    prepare.FillCycleParams(&tray->RightLens, &tray->Frame.RightEye);
    EXPECT_EQ(status->cycleParams->GetBlockWidth(), 40.0);
    EXPECT_EQ(status->cycleParams->GetBlockHeight(), 40.0);
    EXPECT_EQ(tray->RightLens.Thickness.GetValue(), 3.0);
    EXPECT_EQ(tray->RightLens.FrontCurve.BaseCurve.GetValue(), 0.1);
    EXPECT_EQ(tray->RightLens.BackCurve.CrossCurve.GetValue(), -0.1);
    if (chuck != nullptr) {
        chuck->SetInstalled(true);
        chuck->SetASize(30);
        chuck->SetBSize(20);
        prepare.FillCycleParams(&tray->RightLens, &tray->Frame.RightEye);
        EXPECT_EQ(status->cycleParams->GetBlockWidth(), 40.0);
        EXPECT_EQ(status->cycleParams->GetBlockHeight(), 25.0);
    }
}

TEST_F(Prepare, ALensNoCutCanFollowIsRefusedByItsCauseBeforeTheCycleStarts)
{
    struct Case {
        const char* name;
        std::function<void()> change;
        const char* text;
    };
    auto hole = [](double x, double diameter) {
        NJob::NDrillFeature feature("", nullptr);
        feature.Type.GoToID(NJob::NDrillFeature::TYPE_HOLE);
        feature.Diameter.SetValue(diameter);
        feature.StartX.SetValue(x);
        feature.StartY.SetValue(0.0);
        return feature;
    };
    NJob::NLens& lens = tray->RightLens;
    NJob::NEye& eye = tray->Frame.RightEye;
    const std::vector<Case> cases = {
        {"a radius out of range", [&] { lens.EdgeShape[5].R.SetValue(-2.0); },
         "The shape point's (R)adius value is invalid."},
        {"a groove of negative depth", [&] { eye.Groove.Depth.SetValue(-0.3); }, "The groove depth is invalid."},
        {"three points",
         [&] {
             lens.EdgeShape.Clear();
             lens.EdgeShape.AddPoint(20.0, 0.0, 0.0);
             lens.EdgeShape.AddPoint(-10.0, 15.0, 0.0);
             lens.EdgeShape.AddPoint(-10.0, -15.0, 0.0);
         },
         "The lens outline has too few points to be edged."},
        {"a negative blank", [&] { lens.Diameter.SetValue(-70.0); }, "The lens blank diameter is not a valid size."},
        {"a negative thickness", [&] { lens.Thickness.SetValue(-1.0); },
         "The lens blank thickness is not a valid size."},
        // Last: the features stay with the frame.
        {"a hole outside the lens", [&] { eye.Drill.AddFeature(hole(40.0, 2.0)); },
         "A drill feature lies outside the lens."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeOvalOfHeight(lens.EdgeShape, 40.0);
        eye.Groove.Depth.SetValue(0.0);
        lens.Diameter.SetValue(70.0);
        lens.Thickness.SetValue(3.0);
        c.change();
        tray->JobDataReady = true;
        status->cycleParams.reset();
        PREPARE_PROCESS prepare(status.get(), machine.get());
        Attach(prepare);
        EXPECT_EQ(ArvexTest::ErrorOf([&] { prepare.ExecuteState(); }).GetText().Str(), c.text);
        EXPECT_FALSE(tray->JobDataReady.GetValue()) << "the refused job is not left ready";
        EXPECT_TRUE(status->cycleParams == nullptr) << "the preparation did not begin";
        EXPECT_FALSE(status->IsCycleRunning());
    }
}

TEST_F(Prepare, PlannerErrorEndsThePreparation)
{
    // The real planner refuses a job without a roughing tool on its thread.
    PREPARE_PROCESS::SetToolPathMaker(nullptr);
    PREPARE_PROCESS prepare(status.get(), machine.get());
    Attach(prepare);
    EXPECT_EQ(ArvexTest::ErrorOf([&] { prepare.ExecuteState(); }).GetText().Str(),
              "There is no roughing tool assigned for this job.");
}
