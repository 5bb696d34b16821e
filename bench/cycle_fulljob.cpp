// One whole job on the simulated machine with the real planner: the lab's
// grooved, polished and drilled lens downloaded from the jobs folder, then
// edged from the preparation back to READY as the cycle engine hands the
// states on. Reports the job's wall time and the share of it spent in
// software (the download, planning and the preparation, start, phase
// selection, pause and finish states) rather than in the states that run
// the simulated cuts, probing and drilling; and the process's CPU time over
// the wall time. The phase selection also moves the lens between stations,
// so the first share is an upper bound of the software's; the CPU share
// (which counts the simulated drives too) another.
//
// The same job runs on two machines side by side: every part simulated, and
// every part on its hardware variant over simulated hardware (the drives on
// the simulated motion library, the probe on the drives over the blank in the
// chuck, the spindle's serial drive on a
// pseudo-terminal, the I/O parts on `morvane-plc --sim` over a broker of the
// bench's own). On the second, the motion states' time is the time spent
// waiting for the simulated drives, boards and spindle drive.

#include "cycle/engine/NCycleCommand.h"
#include "cycle/engine/NCycleMessage.h"
#include "cycle/states/NEdgerCycleProcessState.h"
#include "cycle/states/NEdgerStateMaker.h"
#include "cycle/states/host/DOWNLOAD_JOB.h"
#include "cycle/states/calib/setup/PROBE_XYZ.h"
#include "cycle/states/mode/MACHINE_STARTUP.h"
#include "cycle/states/mode/RESET.h"
#include "cycle/states/process/PREPARE_PROCESS.h"
#include "job/lens/NLensToolSelection.h"
#include "job/tray/NTray.h"
#include "machine/core/NMachine.h"
#include "machine/core/NMachineParts.h"
#include "sim/hardware/NSimulatedHardware.h"
#include "sim/hardware/NSimulatedProbeSettings.h"
#include "machine/io/clamp/NLensClamp.h"
#include "machine/prefs/NUIPreferences.h"
#include "machine/tests/io/IoTestSupport.h"
#include "machine/users/NUserManagement.h"
#include "nutils/setup/NSetupSystem.h"
#include "nutils/system/NCommandRunner.h"
#include "nutils/param/NObserver.h"
#include "nutils/thread/NLog.h"
#include "nutils/text/NWException.h"
#include "tooling/NProcessData.h"
#include "tooling/NToolStore.h"
#include "toolpath/planner/NToolPath.h"

#include <sys/resource.h>
#include <unistd.h>

#include <benchmark/benchmark.h>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

double CpuSeconds()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

bool WaitFor(const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The hardware under the parts' hardware variants: a broker of the bench's
// own with the I/O daemon in simulation on it, as the I/O-part tests start them.
class SimulatedIo {
public:
    SimulatedIo() : mDaemon(mBroker) { mStarted = mBroker.Start() && mDaemon.Start(); }
    bool Started() const { return mStarted; }
    std::string Address() const { return mBroker.Address(); }

private:
    IoTest::Mosquitto mBroker;
    IoTest::Daemon mDaemon;
    bool mStarted = false;
};

// The machine-mode states after the run: an idle state that ends it.
class Idle : public NEdgerCycleState {
public:
    Idle(NEdgerCycleStatus* status, NMachine* machine, const char* id) : NEdgerCycleState(status, machine), mId(id) {}
    void ExecuteState() override {}
    NCycleState* GetNextState(NCycleCommand*) override { return nullptr; }
    const char* Id() const { return mId; }

private:
    const char* mId;
};

class IdleMaker : public NEdgerStateMaker {
public:
    NEdgerCycleState* MachineStartup(NEdgerCycleStatus* s, NMachine* m, NEdgerCycleState* f) override
    {
        delete f;
        return new Idle(s, m, "MACHINE_STARTUP");
    }
    NEdgerCycleState* WaitForReset(NEdgerCycleStatus* s, NMachine* m, NEdgerCycleState* f) override
    {
        delete f;
        return new Idle(s, m, "WAIT_FOR_RESET");
    }
    NEdgerCycleState* Reset(NEdgerCycleStatus* s, NMachine* m, NEdgerCycleState* f) override
    {
        delete f;
        return new Idle(s, m, "RESET");
    }
    NEdgerCycleState* Ready(NEdgerCycleStatus* s, NMachine* m, bool) override { return new Idle(s, m, "READY"); }
    NEdgerCycleState* CycleReady(NEdgerCycleStatus* s, NMachine* m) override { return new Idle(s, m, "CYCLE_READY"); }
    NEdgerCycleState* MaterialSettingsReady(NEdgerCycleStatus* s, NMachine* m) override
    {
        return new Idle(s, m, "MATERIAL_SETTINGS_READY");
    }
    NEdgerCycleState* CalibrationReady(NEdgerCycleStatus* s, NMachine* m) override
    {
        return new Idle(s, m, "CALIBRATION_READY");
    }
    NEdgerCycleState* CalibrationAutoSelect(NEdgerCycleStatus* s, NMachine* m) override
    {
        return new Idle(s, m, "CALIBRATION_AUTO_SELECT");
    }
    NEdgerCycleState* DiagnosticsReady(NEdgerCycleStatus* s, NMachine* m) override
    {
        return new Idle(s, m, "DIAGNOSTICS_READY");
    }
    NEdgerCycleState* MaintenanceReady(NEdgerCycleStatus* s, NMachine* m, NPartCommand*) override
    {
        return new Idle(s, m, "MAINTENANCE_READY");
    }
};

// The HMI's dialog page: OK to every dialog with buttons, an acknowledgement
// to screen changes, answered on a thread of its own.
class Responder : public NUtils::NObserver {
public:
    explicit Responder(NCycleMessage& shared) : mShared(shared), mThread([this] { Run(); })
    {
        auto lock = mShared.Lock();
        mShared.AddObserver(this);
    }
    ~Responder() override
    {
        {
            auto lock = mShared.Lock();
            mShared.RemoveObserver(this);
        }
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mStop = true;
        }
        mWake.notify_all();
        mThread.join();
    }
    void UpdateObserver(NUtils::NObservable*, void*) override
    {
        Pending dialog;
        {
            auto lock = mShared.Lock();
            dialog.id = mShared.GetDialogId();
            dialog.buttons = mShared.buttons.GetValue();
            dialog.type = mShared.type.GetValue();
        }
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mPending.push_back(dialog);
        }
        mWake.notify_all();
    }

private:
    struct Pending {
        uint64_t id = 0;
        int buttons = 0;
        int type = 0;
    };
    void Run()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        for (;;) {
            mWake.wait(lock, [this] { return mStop || !mPending.empty(); });
            if (mStop)
                return;
            const Pending dialog = mPending.front();
            mPending.pop_front();
            lock.unlock();
            int response = -1;
            if (dialog.buttons != NCycleMessage::MSG_BUTTONS_NONE)
                response = NCycleMessage::RES_OK;
            else if (dialog.type == NCycleMessage::MSG_TYPE_SHOW_SCREEN)
                response = NCycleMessage::RES_NONE;
            if (response != -1)
                mShared.Answer(dialog.id, [&](NCycleMessage& record) { record.responseId = response; });
            lock.lock();
        }
    }

    NCycleMessage& mShared;
    std::mutex mMutex;
    std::condition_variable mWake;
    std::deque<Pending> mPending;
    bool mStop = false;
    std::thread mThread;
};

// A private working folder with the factory's wheels, their lifetimes and
// the lab's job; the machine, its cycle status and the job tray in it.
class Workshop {
public:
    explicit Workshop(bool onSimulatedHardware)
        : mRoot(fs::temp_directory_path() / ("arvex_bench_fulljob_" + std::to_string(::getpid()))),
          mPrevious(fs::current_path()), mRunner(std::make_shared<NUtils::NFakeCommandRunner>()), mScoped(mRunner)
    {
        fs::remove_all(mRoot);
        fs::create_directories(mRoot);
        fs::current_path(mRoot);
        NLog::SetLogPath((mRoot / "logs/").string());
        const fs::path source = ARVEX_SOURCE_DIR;
        fs::copy(source / "defaults", "defaults", fs::copy_options::recursive); // the machine writes its catalogue back
        std::string hardware = "<SimulationMode valid=\"yes\" empty=\"no\">true</SimulationMode>\n"
                               "<SerialNumber valid=\"yes\" empty=\"no\">0000</SerialNumber>\n";
        if (onSimulatedHardware) {
            mIo = std::make_unique<SimulatedIo>();
            if (!mIo->Started())
                return;
            fs::create_directories("technosoft");
            for (const auto& entry : fs::directory_iterator(source / "technosoft")) {
                const std::string name = entry.path().filename().string();
                if (name.ends_with(".t.zip") || name.ends_with(".sw") || name.ends_with(".sw.sha256"))
                    fs::copy_file(entry.path(), fs::path("technosoft") / name);
            }
            hardware.clear();
            auto add = [&](const std::string& name, const std::string& value) {
                hardware += "<" + name + " valid=\"yes\" empty=\"no\">" + value + "</" + name + ">\n";
            };
            add("SimulationMode", "false");
            add("SimulatedHardware", "true");
            for (const char* part : {"OperatorDoor_Rev", "LensClamp_Rev", "Spindle_Rev", "Mister_Rev", "Vacuum_Rev",
                                     "Safety_Rev", "DrillRevision"})
                add(part, "A");
            add("Probe_Rev", "A");
            add("MqttAddr", mIo->Address());
            add("SerialNumber", "SIM0001");
        }
        WriteFile("setup/machine.xml", "<?xml version=\"1.0\"?>\n<root>\n<hardware>\n" + hardware +
                                           "</hardware>\n</root>\n");
        Install(source, "07-316-852", "T0001");
        Install(source, "58213-27406", "T0002");
        std::string lifetimes = "<?xml version=\"1.0\"?>\n<root>\n\t<toolsLifeTime>\n";
        for (const char* counter : {"Rougher", "Finisher", "Standard_Bevel", "Shallow_Bevel", "Hi-Wrap_Bevel",
                                    "Front_SB", "Back_SB", "Drill", "Groove_Wheel", "Polish_Bevel"})
            lifetimes += std::string("\t\t<counter><name>") + counter + "</name><lifeTime>20000</lifeTime></counter>\n";
        lifetimes += "\t</toolsLifeTime>\n</root>\n";
        WriteFile("setup/toolsLifeTime.xml", lifetimes);
        WriteFile("jobs/2207.job", ReadFile(source / "cycle/tests/data/fulljob/2207.job"));
        mPreviousSetup = NSetupSystem::GetPath();
        NSetupSystem::SetPath((mRoot / "setup/").string());
        NUserManagement::Options users;
        users.runLogoutThread = false;
        mPreviousUsers = NUserManagement::ReplaceInstance(std::make_unique<NUserManagement>(users));

        machine = std::make_unique<NMachine>(false, NSimulatedHardware::Maker());
        tray = std::make_unique<NJob::NTray>();
        status = std::make_unique<NEdgerCycleStatus>(machine->GetPreferences());
        status->SetStateMaker(std::make_shared<IdleMaker>());
        status->tray = tray.get();
        status->processStates = &queue;
        NToolStore* store = machine->GetProcessData()->GetToolStore(true);
        tools = std::make_unique<NJob::NLensToolSelection>(store, &tray->RightLens.Material,
                                                           &tray->Frame.RightEye.EdgeStyle.Type);
        leftTools = std::make_unique<NJob::NLensToolSelection>(store, &tray->LeftLens.Material,
                                                               &tray->Frame.LeftEye.EdgeStyle.Type);
        tray->Frame.RightEye.SetToolSelection(tools.get());
        tray->Frame.LeftEye.SetToolSelection(leftTools.get());
        // No operator at the bench: the run does not stop at the adjust pause.
        machine->GetUIPreferences()->PauseEnabled.SetValue(false);
        if (onSimulatedHardware) {
            // Started and reset as at power-on: the drives' setups loaded,
            // the axes homed, door and clamp initialised.
            if (!WaitFor([&] { return !machine->GetLensClamp()->mCurrentState.GetValue().empty(); }, 10000))
                return;
            NEdgerCycleStates::MACHINE_STARTUP startup(status.get(), machine.get(), nullptr);
            Attach(startup);
            startup.ExecuteState();
            NEdgerCycleStates::RESET reset(status.get(), machine.get(), nullptr);
            Attach(reset);
            reset.ExecuteState();
            // The probe on the drives, calibrated on the disk before; the
            // stand-in operator puts the job's blank on the chuck.
            CalibrateSimulatedProbe(*machine->GetProbe(), NEdgerCycleStates::PROBE_XYZ::kLowerProbingZ,
                                    NEdgerCycleStates::PROBE_XYZ::kUpperProbingZ);
            if (NSimulatedHardware* simulated = NSimulatedHardware::Of(machine->GetMachineParts()))
                simulated->StandInOperator(&mMessage.text, [this] { return &tray->RightLens; });
        }
        ready = true;
    }
    ~Workshop()
    {
        queue.clear();
        if (status) {
            delete status->toolPath;
            status->toolPath = nullptr;
        }
        if (tray) {
            tray->Frame.RightEye.SetToolSelection(nullptr);
            tray->Frame.LeftEye.SetToolSelection(nullptr);
        }
        if (machine)
            if (NSimulatedHardware* simulated = NSimulatedHardware::Of(machine->GetMachineParts()))
                simulated->StandInOperator(nullptr, {});
        status.reset();
        tray.reset();
        machine.reset();
        mIo.reset();
        if (mPreviousUsers) {
            NUserManagement::ReplaceInstance(std::move(mPreviousUsers));
            NSetupSystem::SetPath(mPreviousSetup);
        }
        NLog::GetInstance()->WriteAll();
        fs::current_path(mPrevious);
        std::error_code error;
        fs::remove_all(mRoot, error);
    }

    // What one job took, in seconds.
    struct Times {
        double wall = 0;
        double software = 0;
        double cpu = 0;
        bool finished = false;
    };

    Times EdgeJob()
    {
        Times times;
        tray->Source.GoToID(NJob::NTray::SOURCE_LOCAL_FILE);
        const double cpuBefore = CpuSeconds();
        const auto start = Clock::now();
        {
            NEdgerCycleStates::DOWNLOAD_JOB download(status.get(), machine.get(), "2207", false);
            Attach(download);
            const auto begin = Clock::now();
            download.ExecuteState();
            times.software += std::chrono::duration<double>(Clock::now() - begin).count();
        }
        tools->GetList(NJob::NLensToolSelection::WET_POLISHING).GoToID(301);
        tools->GetList(NJob::NLensToolSelection::DRY_POLISHING).GoToID(NJob::NLensToolSelection::kNoneId);

        std::unique_ptr<NCycleState> state(new NEdgerCycleStates::PREPARE_PROCESS(status.get(), machine.get()));
        for (int step = 0; step < 100 && state != nullptr; ++step) {
            const std::string id = state->GetStateID();
            if (const auto* idle = dynamic_cast<Idle*>(state.get())) {
                times.finished = std::string(idle->Id()) == "READY";
                break;
            }
            status->SetCycleState(id);
            Attach(*state);
            const auto begin = Clock::now();
            state->ExecuteState();
            NCycleCommand command;
            NCycleState* next = state->GetNextState(&command);
            const double spent = std::chrono::duration<double>(Clock::now() - begin).count();
            const bool motion = id == "SPINDLE_PHASE" || id == "PROBE_PHASE" || id == "DRILL_PHASE" ||
                                id == "GROOVE_PHASE";
            if (!motion)
                times.software += spent;
            state.reset(next);
        }
        times.wall = std::chrono::duration<double>(Clock::now() - start).count();
        times.cpu = CpuSeconds() - cpuBefore;
        // The next job starts from a clean run.
        queue.clear();
        delete status->toolPath;
        status->toolPath = nullptr;
        return times;
    }

    std::unique_ptr<NMachine> machine;
    std::unique_ptr<NJob::NTray> tray;
    std::unique_ptr<NEdgerCycleStatus> status;
    std::unique_ptr<NJob::NLensToolSelection> tools;
    std::unique_ptr<NJob::NLensToolSelection> leftTools;
    NEdgerCycleProcessState::ProcessQueue queue;
    bool ready = false;

private:
    void Attach(NCycleState& state)
    {
        state.SetMessagePointer(&mMessage);
        state.SetLogSourcePointer(&mLogSource);
    }
    void Install(const fs::path& source, const std::string& catalogueId, const std::string& uid)
    {
        std::string stack = ReadFile(source / "defaults/toolCatalog" / (catalogueId + ".xml"));
        const std::string tag = "<uid>" + catalogueId + "</uid>";
        stack.replace(stack.find(tag), tag.size(), "<uid>" + uid + "</uid>");
        stack = std::regex_replace(stack, std::regex("\n<crc>[^\n]*"), "");
        WriteFile("setup/toolstore/" + catalogueId + " " + uid + ".xml", stack);
    }

    fs::path mRoot;
    fs::path mPrevious;
    std::shared_ptr<NUtils::NFakeCommandRunner> mRunner;
    NUtils::NScopedCommandRunner mScoped;
    std::string mPreviousSetup;
    std::unique_ptr<NUserManagement> mPreviousUsers;
    NCycleMessage mMessage;
    Responder mResponder{mMessage};
    NLogSource mLogSource{"FullJobBench"};
    std::unique_ptr<SimulatedIo> mIo;
};

void RunJobs(benchmark::State& state, bool onSimulatedHardware)
{
    std::unique_ptr<Workshop> shop;
    try {
        shop = std::make_unique<Workshop>(onSimulatedHardware);
    } catch (const NUtils::NWException& error) {
        state.SkipWithError(("the machine did not start: " + error.GetStringTranslatedForUI(false)).c_str());
        return;
    }
    if (!shop->ready) {
        state.SkipWithError("no broker, I/O daemon or lens clamp state");
        return;
    }
    double wall = 0;
    double software = 0;
    double cpu = 0;
    int jobs = 0;
    for (auto _ : state) {
        Workshop::Times times;
        try {
            times = shop->EdgeJob();
        } catch (const NUtils::NWException& error) {
            state.SkipWithError(("the job failed: " + error.GetStringTranslatedForUI(false)).c_str());
            return;
        } catch (const std::exception& error) {
            state.SkipWithError((std::string("the job failed: ") + typeid(error).name()).c_str());
            return;
        }
        if (!times.finished) {
            state.SkipWithError("the job did not end at READY");
            return;
        }
        wall += times.wall;
        software += times.software;
        cpu += times.cpu;
        ++jobs;
    }
    if (jobs == 0)
        return;
    state.counters["job_wall_s"] = wall / jobs;
    state.counters["software_s"] = software / jobs;
    state.counters["software_share"] = software / wall;
    state.counters["cpu_share"] = cpu / wall;
}
void BM_FullSimulatedJob(benchmark::State& state) { RunJobs(state, false); }
BENCHMARK(BM_FullSimulatedJob)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

void BM_FullJobOnSimulatedHardware(benchmark::State& state) { RunJobs(state, true); }
BENCHMARK(BM_FullJobOnSimulatedHardware)->Unit(benchmark::kSecond)->Iterations(2)->UseRealTime();

} // namespace
