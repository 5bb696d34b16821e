#pragma once
// The machine: the one object through which the cycle, its states and the
// pages reach every part, library and service of the machine side. Its
// constructor is the machine's start-up: data-tree groups for the I/O
// daemon, lens databases and DCS objects, language module, hardware
// interface, command scheduler, parts container (and its update thread on
// the real machine), MQTT link, event manager, process data, preferences,
// usage counters and the two diagnostic command tables. It asks the package
// tool which version of the I/O daemon is installed to decide how the drill
// is reached.
//
// Its own operations are thin: the part getters, stop and stop-clear and the
// machine state forward to the parts container.

#include "data/DataGroup.h"
#include "dcs/convert/NDcsInterpreter.h"
#include "dcs/convert/NDcsOptions.h"
#include "dcs/lensdb/NDcsLensDatabases.h"
#include "dcs/lensdb/NFramePreferences.h"
#include "edgeprofile/NLensProfileOptions.h"
#include "machine/core/NPackageVersion.h"
#include "machine/hw/NHardwareAssembly.h"
#include "nutils/param/NObserver.h"
#include "nutils/param/NParamGroup.h"
#include "nutils/param/NUIParam.h"
#include "nutils/text/NWLanguage.h"
#include "nutils/thread/NLog.h"
#include "tooling/NProcessData.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

class MqttClient;
class NCounters;
class NMachineHardwareInterface;
class NPreferences;
class NUIPreferences;
class NEdgerLanguage;
class NScheduler;
class NMachineParts;
class NMachineEventManager;
class NPart;
class NPartCommand;
class NOperatorDoor;
class NLensClamp;
class NSafety;
class NVacuum;
class NMister;
class NAxisPart;
class NXzcAxes;
class NSpindle;
class NProbe;
class NAuxSpindle;
class NPartTester;
class NBarcodeReader;

class NMachine_Language : public NUtils::NWLanguageDefinition {
public:
    NMachine_Language() : NWLanguageDefinition("Kv4", "NMachine") { LoadText(); }
    void DefineText() override {}
};

class NMachine : public NUtils::NObserver, public NUtils::NWLanguage {
public:
    // The diagnostics state's special sequences, by the command they replace.
    enum DIAGNOSTIC_PART_COMMAND_OVERRIDE {
        RUN_TEST_JOB = 6001,
        HOME_REPEAT_C = 6002,
        HOME_REPEAT_Z = 6003,
        HOME_REPEAT_X = 6004,
        DRILL_ENGAGE = 6005,
        DRILL_PARK = 6006,
        PROBE_LINEAR_TEST = 6007,
    };

    static constexpr const char* DAEMON_PACKAGE = "morvane-plc";
    static constexpr const char* SEPARATE_DRILL_VERSION = "1.3";
    static constexpr const char* MQTT_CLIENT_ID = "mrv-io";
    // Where the application tells the daemon whether it is there: "CONNECTED"
    // when its link connects, "DISCONNECTED" when it stops and, as its will,
    // when it dies; the daemon then switches its outputs off.
    static constexpr const char* APPLICATION_STATE_TOPIC = "kv4/application/currentState";
    // The application's sign of life, a count published (not retained) every
    // period while its link is up; the daemon takes the application for gone
    // when none has come for its heartbeat time-out (2 s).
    static constexpr const char* APPLICATION_HEARTBEAT_TOPIC = "kv4/application/heartbeat";
    static constexpr unsigned APPLICATION_HEARTBEAT_MS = 250;

    // forceSimulation simulates every part whatever machine.xml says; the
    // application passes false.
    // makeAssembly makes what stands behind the parts' hardware variants when
    // machine.xml says the hardware is simulated (see NMachineParts).
    explicit NMachine(bool forceSimulation, const NHardwareAssemblyMaker& makeAssembly = {});
    ~NMachine() override;
    NMachine(const NMachine&) = delete;
    NMachine& operator=(const NMachine&) = delete;

    // Each raises the part's NO_ error when the part does not exist. Parts
    // whose classes this build has not got yet give null.
    NOperatorDoor* GetOperatorDoor() const;
    NLensClamp* GetLensClamp() const;
    NSpindle* GetSpindle() const;
    NAuxSpindle* GetAuxSpindle() const;
    NProbe* GetProbe() const;
    NAxisPart* GetAxis_X() const;
    NAxisPart* GetAxis_Z() const;
    NAxisPart* GetAxis_C() const;
    NXzcAxes* GetXzcAxes() const;
    NMister* GetMister() const;
    NVacuum* GetVacuum() const;
    NSafety* GetSafety() const;
    NPartTester* GetPartTester() const;
    NBarcodeReader* GetBarcodeReader() const;
    std::vector<NPart*> GetParts() const;

    NUtils::NStringParam* GetSerialNumber() const;
    NProcessData* GetProcessData() { return &mProcessData; }
    NCounters* GetCounters() const { return mCounters.get(); }
    NEdgerLanguage* GetLanguage() const { return mLanguage.get(); }
    NPreferences* GetPreferences() const { return mPreferences.get(); }
    NUIPreferences* GetUIPreferences() const { return mUIPreferences.get(); }
    NFramePreferences* GetFramePreferences() { return &mFramePreferences; }
    NEdgeProfile::NLensProfileOptions* GetLensProfileOptions() { return &mLensProfileOptions; }
    NDcsOptions* GetDcsOptions() { return &mDcsOptions; }
    NDcsInterpreter* GetInterpreter() { return &mInterpreter; }
    NDcsFrameDatabase* GetFrameDatabase() { return &mFrameDatabase; }
    NDcsDrillDatabase* GetDrillDatabase() { return &mDrillDatabase; }
    NDcsChemistrieDatabase* GetChemistrieDatabase() { return &mChemistrieDatabase; }
    NMachineHardwareInterface* GetHardwareInterface() const { return mHardware.get(); }
    NMachineEventManager* GetEventManager() const { return mEventManager.get(); }
    NScheduler* GetScheduler() const { return mScheduler.get(); }
    NMachineParts* GetMachineParts() const { return mParts.get(); }
    MqttClient* GetMqttClient() const { return mMqtt.get(); }
    NUtils::NParamGroup* GetPreferencesRoot() { return &mPreferencesRoot; }
    DataGroup& GetDataRoot() { return mKv4; }
    DataGroup& GetLogicGroup() { return mLogic; }

    bool InSimulation() const;
    bool IsMachineRunning() const;
    bool IsMachineStopping() const;
    bool IsMachineStopped() const;
    bool IsMachineOnError() const;
    bool IsMachineSetupValid() const { return mSetupValid; }
    // Whether the application was asked to end (NUtils::NApplicationExit).
    bool IsExitRequested() const;
    // Whether the machine simulates its parts or the hardware under them
    // (machine.xml, or a motion library that says it simulates the drives):
    // such a machine never powers off or restarts the computer it runs on.
    bool IsHostSimulated() const;
    // Whether the installed I/O daemon offers the drill's two separate groups.
    bool UsesSeparateDrillFunctions() const { return mSeparateDrill; }

    // The machine stop, from any thread; true when every part stopped in time.
    bool Stop();
    void ClearStopRequest();
    void UpdateObserver(NUtils::NObservable* source, void* argument) override;

    // The installed I/O daemon's version against 1.3 (see the report of the
    // package tool); never fails: anything unreadable gives false.
    static bool CheckDaemonVersion();

    // The diagnostic sequences by command, and the commands the diagnostics
    // may run while the safety circuit is off.
    const std::map<NPartCommand*, int>& GetDiagnosticOverrides() const { return mDiagnosticOverrides; }
    const std::vector<NPartCommand*>& GetDoorFreeCommands() const { return mDoorFreeCommands; }

    NUtils::NBoolParam InactivityStatus{false};
    NUtils::NIntParam InactivityTimeout{120, true};
    NUtils::NUIBoolParam OverrideSwitch;

private:
    // Runs its release when it goes (also when the constructor is left by an error).
    struct NRelease {
        std::function<void()> mRelease;
        ~NRelease()
        {
            if (mRelease)
                mRelease();
        }
    };

    // Ends the link, the events, the scheduler and the parts, in that order.
    void ReleaseInOrder();
    void FillDefaultGrooveTools();
    void FillChuckSelection();
    void FillClampSelection();
    void MarkInstalledClamp();
    void FillDiagnosticTables();

    NLogSource mLogSrc{"Machine"};
    // Destroyed after the process data: the chuck store observes its lists.
    std::unique_ptr<NPreferences> mPreferences;
    NProcessData mProcessData;
    std::unique_ptr<NCounters> mCounters;
    DataGroup mKv4{"kv4"};
    DataGroup mLogic{"logic"};
    DataGroup mHardwareGroup{"hardware"};
    std::unique_ptr<NMachineHardwareInterface> mHardware;
    NFramePreferences mFramePreferences;
    std::unique_ptr<NScheduler> mScheduler;
    NEdgeProfile::NLensProfileOptions mLensProfileOptions;
    // Hangs under the DCS options, which let go of its parameters when they go.
    NDcsInterpreter mInterpreter;
    NDcsOptions mDcsOptions;
    // Their setup registrations go before they do.
    NRelease mLensProfileRegistration;
    NRelease mDcsRegistration;
    NUtils::NParamGroup mPreferencesRoot{"Preferences"};
    NDcsFrameDatabase mFrameDatabase{"frames", 10000};
    NDcsDrillDatabase mDrillDatabase{"drill", 10000};
    NDcsChemistrieDatabase mChemistrieDatabase{"chemistrie", 10000};
    std::unique_ptr<NMachineParts> mParts;
    std::unique_ptr<NMachineEventManager> mEventManager;
    std::map<NPartCommand*, int> mDiagnosticOverrides;
    std::vector<NPartCommand*> mDoorFreeCommands;
    std::unique_ptr<NEdgerLanguage> mLanguage;
    std::unique_ptr<NUIPreferences> mUIPreferences;
    std::unique_ptr<MqttClient> mMqtt;
    bool mSeparateDrill = false;
    bool mSetupValid = false;
};
