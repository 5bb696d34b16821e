#pragma once
// The application's tests: a working folder laid out as the machine's
// (defaults/, the pictures, logs/, setup/machine.xml in simulation), a fake
// command runner so nothing the machine runs really runs, and machine-mode
// states that only sit there.

#include "cycle/engine/NCycleCommand.h"
#include "cycle/states/NEdgerCycleState.h"
#include "cycle/states/NEdgerStateMaker.h"
#include "nutils/setup/NSetupSystem.h"
#include "nutils/system/NCommandRunner.h"
#include "nutils/testing/TempFolder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace AppTest {

// A machine-mode state that does nothing and stays until the cycle ends; its
// class name is its state ID.
class IdleState : public NEdgerCycleState {
public:
    using Action = std::function<void(NEdgerCycleState&)>;

    IdleState(NEdgerCycleStatus* status, NMachine* machine, std::atomic<int>* runs = nullptr,
              Action action = {})
        : NEdgerCycleState(status, machine), mRuns(runs), mAction(std::move(action))
    {
    }
    void ExecuteState() override
    {
        if (mRuns)
            ++*mRuns;
        if (mAction)
            mAction(*this);
    }
    NCycleState* GetNextState(NCycleCommand* command) override
    {
        if (!command->HasBeenProcessed())
            command->SetHasBeenProcessed();
        return nullptr;
    }

private:
    std::atomic<int>* mRuns;
    Action mAction;
};

#define APP_IDLE_STATE(NAME)                                                                                   \
    class NAME : public IdleState {                                                                            \
    public:                                                                                                    \
        using IdleState::IdleState;                                                                            \
    };
APP_IDLE_STATE(MACHINE_STARTUP)
APP_IDLE_STATE(WAIT_FOR_RESET)
APP_IDLE_STATE(RESET)
APP_IDLE_STATE(READY)
APP_IDLE_STATE(CYCLE_READY)
APP_IDLE_STATE(MATERIAL_SETTINGS_READY)
APP_IDLE_STATE(CALIBRATION_READY)
APP_IDLE_STATE(CALIBRATION_AUTO_SELECT)
APP_IDLE_STATE(DIAGNOSTICS_READY)
APP_IDLE_STATE(MAINTENANCE_READY)
#undef APP_IDLE_STATE

class IdleStateMaker : public NEdgerStateMaker {
public:
    // How often the start-up state ran, and what it does when it runs.
    std::atomic<int> startupRuns{0};
    IdleState::Action onStartup;

    NEdgerCycleState* MachineStartup(NEdgerCycleStatus* s, NMachine* m, NEdgerCycleState* followUp) override
    {
        delete followUp;
        return new MACHINE_STARTUP(s, m, &startupRuns, onStartup);
    }
    NEdgerCycleState* WaitForReset(NEdgerCycleStatus* s, NMachine* m, NEdgerCycleState* followUp) override
    {
        delete followUp;
        return new WAIT_FOR_RESET(s, m);
    }
    NEdgerCycleState* Reset(NEdgerCycleStatus* s, NMachine* m, NEdgerCycleState* followUp) override
    {
        delete followUp;
        return new RESET(s, m);
    }
    NEdgerCycleState* Ready(NEdgerCycleStatus* s, NMachine* m, bool) override { return new READY(s, m); }
    NEdgerCycleState* CycleReady(NEdgerCycleStatus* s, NMachine* m) override { return new CYCLE_READY(s, m); }
    NEdgerCycleState* MaterialSettingsReady(NEdgerCycleStatus* s, NMachine* m) override
    {
        return new MATERIAL_SETTINGS_READY(s, m);
    }
    NEdgerCycleState* CalibrationReady(NEdgerCycleStatus* s, NMachine* m) override
    {
        return new CALIBRATION_READY(s, m);
    }
    NEdgerCycleState* CalibrationAutoSelect(NEdgerCycleStatus* s, NMachine* m) override
    {
        return new CALIBRATION_AUTO_SELECT(s, m);
    }
    NEdgerCycleState* DiagnosticsReady(NEdgerCycleStatus* s, NMachine* m) override
    {
        return new DIAGNOSTICS_READY(s, m);
    }
    NEdgerCycleState* MaintenanceReady(NEdgerCycleStatus* s, NMachine* m, NPartCommand*) override
    {
        return new MAINTENANCE_READY(s, m);
    }

};

// A loopback port nothing listens on (bound once, then let go).
inline int UnusedPort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// The machine's working folder, current for the test.
class MachineFolder : public WorkingFolder {
public:
    MachineFolder()
        : mRunner(std::make_shared<NUtils::NFakeCommandRunner>()), mScopedRunner(mRunner),
          mPreviousSetup(NSetupSystem::GetPath())
    {
        std::filesystem::copy(std::string(ARVEX_SOURCE_DIR) + "/defaults", Path() / "defaults",
                              std::filesystem::copy_options::recursive);
        for (const auto& entry : std::filesystem::directory_iterator(ARVEX_PICTURES_DIR))
            if (entry.is_directory())
                std::filesystem::copy(entry.path(), Path() / entry.path().filename(),
                                      std::filesystem::copy_options::recursive);
        std::filesystem::create_directories(Path() / "logs");
        std::filesystem::create_directories(Path() / "setup");
        WriteFile("setup/machine.xml", "<?xml version=\"1.0\"?>\n<root>\n<hardware>\n"
                                       "<SimulationMode valid=\"yes\" empty=\"no\">true</SimulationMode>\n"
                                       "</hardware>\n</root>\n");
    }
    ~MachineFolder() { NSetupSystem::SetPath(mPreviousSetup); }

    NUtils::NFakeCommandRunner& Runner() { return *mRunner; }

private:
    std::shared_ptr<NUtils::NFakeCommandRunner> mRunner;
    NUtils::NScopedCommandRunner mScopedRunner;
    std::string mPreviousSetup;
};

} // namespace AppTest
