#pragma once
// A whole job on the simulated machine with the real planner: the machine's
// factory wheels installed, the lab's job files in its jobs folder, and the
// run of a job's states as the cycle engine hands them on, with an operator
// who presses Resume at the adjust pause.

#include "cycle/engine/NCycleCommand.h"
#include "cycle/states/calib/setup/PROBE_XYZ.h"
#include "cycle/states/phase/PAUSE_PHASE.h"
#include "cycle/states/process/PREPARE_PROCESS.h"
#include "cycle/tests/EngageCounter.h"
#include "cycle/tests/HostStatesFixture.h"
#include "sim/drives/NTmlSimulation.h"
#include "cycle/states/mode/MACHINE_STARTUP.h"
#include "cycle/states/mode/RESET.h"
#include "job/lens/NLensToolSelection.h"
#include "machine/counters/NCounters.h"
#include "machine/counters/NMachineCounters.h"
#include "machine/drill/NAuxSpindle.h"
#include "machine/core/NMachineParts.h"
#include "sim/hardware/NSimulatedHardware.h"
#include "sim/hardware/NSimulatedProbeSettings.h"
#include "machine/io/clamp/NLensClamp.h"
#include "machine/tests/io/IoTestSupport.h"
#include "machine/prefs/NUIPreferences.h"
#include "machine/probe/NProbe_RevA.h"
#include "nutils/param/NObserver.h"
#include "tooling/NProcessData.h"
#include "tooling/NTool.h"
#include "tooling/NToolStore.h"
#include "toolpath/phase/NCyclePhase.h"
#include "toolpath/planner/NToolPath.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>

namespace FullJobTest {

namespace fs = std::filesystem;
using namespace HostTest;
using CycleTest::EngageCounter;
using NEdgerCycleStates::DOWNLOAD_JOB;
using NEdgerCycleStates::PAUSE_PHASE;
using NEdgerCycleStates::PREPARE_PROCESS;
using NEdgerCycleStates::PROBE_XYZ;


inline std::vector<std::string> ReadNonEmptyLines(const fs::path& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

// The operator at the adjust pause: presses Resume once the pause shows its
// text, and counts the pauses.
class Operator {
public:
    explicit Operator(NEdgerCycleStatus& status) : mStatus(status), mThread([this] { Run(); }) {}
    ~Operator()
    {
        mStop = true;
        mThread.join();
    }
    int Pauses() const { return mPauses; }

private:
    void Run()
    {
        while (!mStop) {
            if (mStatus.GetStateInfo() == PAUSE_PHASE::kAdjustInfo && !mStatus.IsResumeRequested()) {
                ++mPauses;
                mStatus.SetResumeRequested(true);
                // The pause takes the request and changes its text.
                ArvexTest::WaitUntil([&] { return mStop || mStatus.GetStateInfo() != PAUSE_PHASE::kAdjustInfo; },
                                     30000);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    NEdgerCycleStatus& mStatus;
    std::atomic<bool> mStop{false};
    std::atomic<int> mPauses{0};
    std::thread mThread;
};

// The hardware behind the parts' hardware variants, all simulated: a broker
// of the test's own with the I/O daemon `morvane-plc --sim` on it, and the
// drive setups and drive software in the working folder. The simulated
// drives and the spindle's simulated drive on a pseudo-terminal come with a
// machine whose machine.xml asks for simulated hardware.
class SimulatedHardware {
public:
    SimulatedHardware()
    {
        started = broker.Start() && daemon.Start();
        const fs::path source = fs::path(ARVEX_SOURCE_DIR) / "technosoft";
        fs::create_directories("technosoft");
        for (const auto& entry : fs::directory_iterator(source)) {
            const std::string name = entry.path().filename().string();
            if (name.ends_with(".t.zip") || name.ends_with(".sw") || name.ends_with(".sw.sha256"))
                fs::copy_file(entry.path(), fs::path("technosoft") / name, fs::copy_options::overwrite_existing);
        }
    }

    // The hardware section of machine.xml: every part on its hardware
    // variant, the probe on the given revision ("A" on the drives).
    std::string Hardware(const std::string& probeRevision = "A") const
    {
        std::string xml;
        auto add = [&](const char* name, const std::string& value) {
            xml += std::string("<") + name + " valid=\"yes\" empty=\"no\">" + value + "</" + name + ">\n";
        };
        add("SimulationMode", "false");
        add("SimulatedHardware", "true");
        for (const char* part : {"OperatorDoor_Rev", "LensClamp_Rev", "Spindle_Rev", "Mister_Rev", "Vacuum_Rev",
                                 "Safety_Rev", "DrillRevision"})
            add(part, "A");
        add("Probe_Rev", probeRevision);
        add("MqttAddr", broker.Address());
        add("SerialNumber", "SIM0001");
        return xml;
    }

    IoTest::Mosquitto broker;
    IoTest::Daemon daemon{broker};
    bool started = false;
};

class FullJob : public HostStates {
protected:
    FullJob()
    {
        // The machine's wheels as it leaves the factory: the catalogue's main
        // stack, and the drill with its groove wheel on the auxiliary spindle.
        const fs::path source = fs::path(ARVEX_SOURCE_DIR);
        // A copy: the machine writes its catalogue back, and other tests copy
        // the sources' defaults at the same time.
        fs::remove_all("defaults");
        fs::copy(source / "defaults", "defaults", fs::copy_options::recursive);
        InstallFromCatalogue(source, "07-316-852", "T0001");
        InstallFromCatalogue(source, "58213-27406", "T0002");
        // And the wheels' lifetimes, as the factory sets them.
        std::string lifetimes = "<?xml version=\"1.0\"?>\n<root>\n\t<toolsLifeTime>\n";
        for (const char* counter : {"Rougher", "Finisher", "Standard_Bevel", "Shallow_Bevel", "Hi-Wrap_Bevel",
                                    "Front_SB", "Back_SB", "Drill", "Groove_Wheel", "Polish_Bevel"})
            lifetimes += std::string("\t\t<counter><name>") + counter + "</name><lifeTime>20000</lifeTime></counter>\n";
        lifetimes += "\t</toolsLifeTime>\n</root>\n";
        folder.WriteFile("setup/toolsLifeTime.xml", lifetimes);
        for (const char* job : {"2207.job", "2208.job"})
            folder.WriteFile(std::string("jobs/") + job,
                             CycleTest::ReadFile(fs::path(ARVEX_TEST_DATA) / "fulljob" / job));

        // The machine starts again with them.
        RestartMachine();
        PREPARE_PROCESS::SetPlannerTimeoutMs(60000);
    }
    ~FullJob() override
    {
        queue.clear();
        if (status) {
            delete status->toolPath;
            status->toolPath = nullptr;
        }
        tray->Frame.RightEye.SetToolSelection(nullptr);
        tray->Frame.LeftEye.SetToolSelection(nullptr);
        PREPARE_PROCESS::SetPlannerTimeoutMs(PREPARE_PROCESS::kDefaultPlannerTimeoutMs);
        if (hardware) {
            // The machine goes before the daemon and broker it talks to.
            LetGoOfStatus();
            status.reset();
            machine.reset();
            hardware.reset();
        }
    }

    // The machine built again from the working folder's machine.xml.
    void RestartMachine()
    {
        tray->Frame.RightEye.SetToolSelection(nullptr);
        tray->Frame.LeftEye.SetToolSelection(nullptr);
        LetGoOfStatus();
        status.reset();
        machine.reset();
        machine = std::make_unique<NMachine>(false, NSimulatedHardware::Maker());
        status = std::make_unique<NEdgerCycleStatus>(machine->GetPreferences());
        status->SetStateMaker(maker);
        status->tray = tray.get();
        status->processStates = &queue;

        NToolStore* store = machine->GetProcessData()->GetToolStore(true);
        rightTools = std::make_unique<NJob::NLensToolSelection>(store, &tray->RightLens.Material,
                                                                &tray->Frame.RightEye.EdgeStyle.Type);
        leftTools = std::make_unique<NJob::NLensToolSelection>(store, &tray->LeftLens.Material,
                                                               &tray->Frame.LeftEye.EdgeStyle.Type);
        tray->Frame.RightEye.SetToolSelection(rightTools.get());
        tray->Frame.LeftEye.SetToolSelection(leftTools.get());
    }

    // The parts on their hardware variants over simulated hardware: the
    // machine starts again on them and is reset (homed, door and clamp
    // initialised) as at power-on.
    void StartOnSimulatedHardware(const std::string& probeRevision = "A", bool probeCalibrated = true)
    {
        hardware = std::make_unique<SimulatedHardware>();
        ASSERT_TRUE(hardware->started) << "no broker or I/O daemon";
        // The simulated drives start afresh: nothing of an earlier test's
        // faults is left on them.
        LetGoOfStatus();
        status.reset();
        machine.reset();
        NTmlSimulation::Instance().Reset();
        folder.WriteFile("setup/machine.xml", "<?xml version=\"1.0\"?>\n<root>\n<hardware>\n" +
                                                  hardware->Hardware(probeRevision) +
                                                  "</hardware>\n</root>\n");
        RestartMachine();
        ASSERT_FALSE(machine->InSimulation());
        // Nobody stands at the machine: a stand-in reads the dialogs and puts
        // the disk or the blank of the lens to edge on the chuck.
        ASSERT_NE(Simulated(), nullptr);
        Simulated()->StandInOperator(&shared.text, [this]() -> const NJob::NLens* {
            return status->eyeSide.GetValue() == NEdgerCycleStatus::kLeftEye ? &tray->LeftLens : &tray->RightLens;
        });
        // The daemon's boards answer before the reset sends them commands.
        ASSERT_TRUE(ArvexTest::WaitUntil([&] { return machine->GetLensClamp()->mCurrentState.GetValue() != ""; },
                                         10000))
            << "the lens clamp has no state from the daemon";
        status->SetStopRequested(false);
        try {
            // The start-up opens the drives' channel and loads their setups.
            NEdgerCycleStates::MACHINE_STARTUP startup(status.get(), machine.get(), nullptr);
            Attach(startup);
            startup.ExecuteState();
        } catch (const NUtils::NWException& error) {
            FAIL() << "the start-up failed: " << testing::PrintToString(ArvexTest::KeyChain(error)) << " "
                   << error.GetStringTranslatedForUI(false);
        }
        NEdgerCycleStates::RESET reset(status.get(), machine.get(), nullptr);
        Attach(reset);
        try {
            reset.ExecuteState();
        } catch (const NUtils::NWException& error) {
            FAIL() << "the reset failed: " << testing::PrintToString(ArvexTest::KeyChain(error)) << " "
                   << error.GetStringTranslatedForUI(false);
        }
        ASSERT_TRUE(status->axesHomed);
        auto* probe = dynamic_cast<NProbe_RevA*>(machine->GetProbe());
        // Calibrated on the disk before (the calibration itself runs in
        // FullJobProbeCalibration).
        if (probe != nullptr && probeCalibrated)
            CalibrateSimulatedProbe(*probe, PROBE_XYZ::kLowerProbingZ, PROBE_XYZ::kUpperProbingZ);
    }

    // The simulated hardware behind the parts, if any.
    NSimulatedHardware* Simulated() const
    {
        return machine ? NSimulatedHardware::Of(machine->GetMachineParts()) : nullptr;
    }

    // The stand-in operator lets go of the status and tray before they go.
    void LetGoOfStatus()
    {
        if (NSimulatedHardware* simulated = Simulated())
            simulated->StandInOperator(nullptr, {});
    }

    void InstallFromCatalogue(const fs::path& source, const std::string& catalogueId, const std::string& uid)
    {
        std::string stack = CycleTest::ReadFile(source / "defaults/toolCatalog" / (catalogueId + ".xml"));
        const std::string tag = "<uid>" + catalogueId + "</uid>";
        stack.replace(stack.find(tag), tag.size(), "<uid>" + uid + "</uid>");
        // The catalogue's checksum no longer fits the copy: it goes without one.
        stack = std::regex_replace(stack, std::regex("\n<crc>[^\n]*"), "");
        folder.WriteFile("setup/toolstore/" + catalogueId + " " + uid + ".xml", stack);
    }

    // The lab's job, from the machine's jobs folder.
    void Download(const std::string& name)
    {
        tray->Source.GoToID(NJob::NTray::SOURCE_LOCAL_FILE);
        DOWNLOAD_JOB download(status.get(), machine.get(), name, false);
        Attach(download);
        download.ExecuteState();
        std::unique_ptr<NCycleState> next(download.GetNextState(nullptr));
        ASSERT_EQ(EdgerTest::Describe(next.get()), "READY:home");
    }

    // Runs the states as the engine hands them on, up to the first state
    // outside the run (returned); every state's ID goes to the trace.
    std::unique_ptr<NCycleState> RunFrom(NCycleState* first, std::vector<std::string>& states)
    {
        std::unique_ptr<NCycleState> state(first);
        for (int step = 0; step < 100; ++step) {
            const std::string id = state->GetStateID();
            if (dynamic_cast<EdgerTest::MadeState*>(state.get()) != nullptr)
                return state;
            const auto* process = dynamic_cast<NEdgerCycleProcessState*>(state.get());
            const NCyclePhase* phase = process != nullptr ? process->GetPhase() : nullptr;
            states.push_back(phase != nullptr ? id + " " + phase->GetName() : id);
            if (beforeState)
                beforeState(states.back());
            status->SetCycleState(id);
            Attach(*state);
            state->ExecuteState();
            NCycleCommand command;
            NCycleState* next = state->GetNextState(&command);
            if (next == nullptr)
                return nullptr;
            state.reset(next);
        }
        ADD_FAILURE() << "the run did not end";
        return nullptr;
    }

    // What a run with the engine's error handling ended with.
    struct HandledRun {
        std::vector<std::string> states;
        std::vector<std::string> keys; // the error the run ended with
        std::string text;              // and its text for the operator
    };

    // Runs the states as the engine does, with its error handling: the failed
    // state's own handling, then the run ends.
    HandledRun RunWithErrorHandling(NCycleState* first)
    {
        HandledRun run;
        std::unique_ptr<NCycleState> state(first);
        for (int step = 0; step < 100 && state; ++step) {
            if (dynamic_cast<EdgerTest::MadeState*>(state.get()) != nullptr)
                break;
            const std::string id = state->GetStateID();
            const auto* process = dynamic_cast<NEdgerCycleProcessState*>(state.get());
            const NCyclePhase* phase = process != nullptr ? process->GetPhase() : nullptr;
            run.states.push_back(phase != nullptr ? id + " " + phase->GetName() : id);
            status->SetCycleState(id);
            Attach(*state);
            NCycleState* following = nullptr;
            try {
                state->ExecuteState();
                NCycleCommand command;
                following = state->GetNextState(&command);
            } catch (const NUtils::NWException& error) {
                run.keys = ArvexTest::KeyChain(error);
                run.text = error.GetStringTranslatedForUI(false);
                state.reset(state->HandleError(error.what()));
                break;
            }
            state.reset(following);
        }
        return run;
    }

    // Called with each state of RunFrom (with its phase) before it runs.
    std::function<void(const std::string&)> beforeState;

    // What one run of a job showed.
    struct Run {
        std::vector<std::string> states;
        std::string end;
        int engages = 0;
        int parks = 0;
        int pauses = 0;
    };

    // The lab's job downloaded, then its first eye edged from the
    // preparation back to READY with the operator pressing Resume at the
    // adjust pause.
    Run EdgeJob(const std::string& name, const std::function<void()>& afterDownload = {})
    {
        Run run;
        machine->GetUIPreferences()->PauseEnabled.SetValue(true);
        Download(name);
        if (testing::Test::HasFatalFailure())
            return run;
        if (afterDownload)
            afterDownload();
        EngageCounter drill(*machine->GetAuxSpindle());
        Operator resume(*status);
        try {
            std::unique_ptr<NCycleState> end = RunFrom(new PREPARE_PROCESS(status.get(), machine.get()), run.states);
            run.end = EdgerTest::Describe(end.get());
        } catch (const NUtils::NWException& error) {
            ADD_FAILURE() << "the run failed after " << Trace(run.states) << ": "
                          << testing::PrintToString(ArvexTest::KeyChain(error)) << " "
                          << error.GetStringTranslatedForUI(false);
        }
        run.engages = drill.Engages();
        run.parks = drill.Parks();
        run.pauses = resume.Pauses();
        return run;
    }

    // The job from the lab host over the machine's host link; the error
    // its download raised, if any.
    std::optional<NUtils::NWException> DownloadFromHost(const std::string& name);
    // Both lenses of the loaded job edged, right then left, with the
    // phases given among each run's states, to the box of their traces.
    void EdgeBothLenses(const std::vector<std::string>& phases);

    static std::string Trace(const std::vector<std::string>& states)
    {
        std::string text;
        for (const auto& s : states)
            text += s + " ";
        return text;
    }

    std::unique_ptr<SimulatedHardware> hardware;
    NEdgerCycleProcessState::ProcessQueue queue;
    std::unique_ptr<NJob::NLensToolSelection> rightTools;
    std::unique_ptr<NJob::NLensToolSelection> leftTools;
};

} // namespace FullJobTest
