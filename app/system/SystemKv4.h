#pragma once
// The edger application object. Its constructor is the whole start-up: it
// reads the command line, counts the start (falling back to a fresh setup
// folder after too many unfinished starts), builds the machine, the job tray
// and the cycle, and then either runs a command-line mode or builds the
// operator interface (HMI brokers, the link to the cycle, the pages, the
// connection to the HMI server, the first publications, the heartbeat and
// the setup autosave), starts the cycle and stays in the main loop, which
// pulses the heartbeat, until the application is asked to end
// (NUtils::NApplicationExit: the exit page, a simulated power-off, a
// termination signal). It then ends in order: the cycle ends, the setup files
// and counters are saved, and everything is torn down.
//
// A start-up step that cannot build its object stops start-up with a clear
// error and a non-zero exit code: every later step needs the objects before
// it. A start the machine refuses before it is built, for a reason it names
// (another controller holds the daemon, the claim on the daemon cannot be
// taken), is no failed start: it gives its count back (see NStartupLog).

#include "app/system/NStartupLog.h"
#include "hmi/connector/QuintrelService.h"
#include "sim/hardware/NSimulatedHardware.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class NEdgerCycle;
class NEdgerCycleProcessState;
class NEdgerStateMaker;
namespace NJob {
class NLensToolSelection;
}
class NMachine;
class NHmiCycleLink;
class NMaterialLibrary;
class HmiCycleInterface;
class PageMaterialLibrary;
class NSystemOperations;
class UxPage;
class UxString;
namespace NJob {
class NTray;
}
namespace Quintrel::Services::UXaaS {
class UxConnector;
}

class SystemKv4;

// What the start-up takes from outside (the defaults are the product's).
struct SystemKv4Options {
    // The maker of the machine-mode states the cycle starts with.
    std::function<std::shared_ptr<NEdgerStateMaker>()> makeStateMaker;
    // Where the HMI's broker is.
    Quintrel::Services::Connector::QuintrelServiceSettings hmiSettings;
    // The simulated hardware the machine runs on when machine.xml says the
    // hardware is simulated.
    NSimulatedHardwareOptions simulatedHardware;
    // The main loop: one pass per period, a heartbeat every so many passes;
    // it runs until the application is asked to end, and while keepRunning,
    // asked before each pass, answers true (none: for ever).
    unsigned loopPeriodMs = 1000;
    unsigned heartbeatEvery = 10;
    std::function<bool(const SystemKv4&)> keepRunning;

    static SystemKv4Options Defaults();
};

class SystemKv4 {
public:
    static constexpr const char* kHeartbeat = "Arvex";
    static constexpr int kExitStartupFailed = 1;

    enum class Mode { Normal, CommandLine, Xliff, UlMode };
    // The first argument after the program's name, compared whole and
    // case-sensitive; the others are ignored.
    static Mode ParseMode(int argc, char** argv);
    // A process-settings page's name from its tool type's name: lower case,
    // without blanks and commas.
    static std::string ProcessSettingsPageName(const std::string& toolTypeName);

    SystemKv4(int& argc, char** argv);
    SystemKv4(int& argc, char** argv, SystemKv4Options options);
    virtual ~SystemKv4();
    SystemKv4(const SystemKv4&) = delete;
    SystemKv4& operator=(const SystemKv4&) = delete;

    int GetExitCode() const { return mExitCode; }
    // Why start-up stopped (empty when it did not).
    const std::string& GetFailure() const { return mFailure; }

    NMachine* GetMachine() const { return mMachine; }
    NJob::NTray* GetTray() const { return mTray; }
    NEdgerCycle* GetCycle() const { return mCycle; }
    // The pages' link to the cycle (null before the operator interface).
    NHmiCycleLink* GetCycleLink() const;
    // Ids of the pages built, in creation order.
    std::vector<std::string> GetPageIds() const;

private:
    struct PageEntry;

    void CreateStartupLog();
    void CreateMachine(bool forceSimulation, bool xliffMode);
    void CreateTray();
    void CreateCycle(bool ulMode);
    void CreateUI();
    void StartCMDApp();
    void CreatePages();
    void PublishAll();
    void MainLoop();
    // After the main loop: the cycle ends, then every changed setup file and
    // counter file is written, before anything is torn down.
    void EndInOrder();
    // Prints the failure of a start-up step the way the table of steps says
    // and stops start-up.
    void Fail(const std::string& step, std::exception_ptr error);

    SystemKv4Options mOptions;
    // The shell's queue of process states (owning them).
    std::vector<std::unique_ptr<NEdgerCycleProcessState>>* mProcessStates = nullptr;
    NMachine* mMachine = nullptr;
    NSystemOperations* mSystemOperations = nullptr;
    NJob::NTray* mTray = nullptr;
    // The material library that takes removed materials out of the tray's
    // lens material lists, while it follows them.
    NMaterialLibrary* mFollowedMaterials = nullptr;
    NEdgerCycle* mCycle = nullptr;
    NJob::NLensToolSelection* mRightToolSelection = nullptr;
    NJob::NLensToolSelection* mLeftToolSelection = nullptr;
    int mExitCode = 0;
    std::string mFailure;
    // This start, as the start counter counted it.
    NStartupLog::Result mStartCount;
    bool mTrayInUiPreferences = false;
    bool mUlMode = false;

    // The operator interface; torn down before the cycle it shows.
    std::unique_ptr<HmiCycleInterface> mLink;
    std::vector<std::unique_ptr<PageEntry>> mPages;
    // One process-settings page per process tool type, published after the others.
    std::vector<std::unique_ptr<PageEntry>> mSettingsPages;
    PageMaterialLibrary* mMaterialLibrary = nullptr;
    std::unique_ptr<Quintrel::Services::UXaaS::UxConnector> mConnector;
    std::unique_ptr<UxPage> mConnectionLost;
};
