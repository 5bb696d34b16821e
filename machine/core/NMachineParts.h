#pragma once
// The owner of every machine part. It reads the hardware section of
// machine.xml, builds each part in its hardware or simulated variant, hands
// the parts out by UID, runs their updates on the parts update thread
// "NMachine" and carries out machine stops (on the asking thread, or on its
// stop lane for a notification thread). It keeps the machine state
// (0 running, 1 stopping, 2 stopped), collects the parts' errors and their
// reboot marks.
//
// Update thread: every 10 ms a pass; every part gets a fast update every
// 200 ms, and one part at a time a slow update, so that all parts are slowly
// updated once per sweep (500 ms, 5000 ms while a motion profile runs). A
// part whose slow update did nothing hands its slot on at once. The thread
// waits for AllowIoUpdates (the cycle has set up the drives) before it
// touches any part.
//
// Stops: any thread asks with StopFromThread and the stop runs on that
// thread (a running cutting profile is stopped and the spindle backed off
// first); stops and clears follow one another, never interleave. A stop set
// off by what a notification thread tells (the daemon watch's teller with
// its safety verdicts, the profile worker with its failure) is handed to the
// machine's stop lane instead (RequestStop), a thread of its own that runs
// nothing but stops, in order, never behind the scheduler's tasks: the
// notification thread returns at once and goes on telling. A stop already
// waiting on the lane is not queued twice; one asked on the lane itself
// runs at once. The motion
// library keeps its channel per thread, so a stop asked from a thread that
// never talked to the drives (the operator's, the daemon link's) opens that
// thread's channel first: the drives hear every stop.
// Every part that exists is stopped, whatever others are missing or fail;
// the ones that fail are reported, and a stop that failed or timed out is
// reported as such, never as done.
//
// Locking: the parts list is filled during construction and only read
// afterwards; the flags and the machine state are atomics.

#include "machine/axis/NSpindleSelector.h"
#include "machine/hw/NHardwareAssembly.h"
#include "machine/io/common/NIoDaemonWatch.h"
#include "machine/part/NPart.h"
#include "machine/part/NSimulator.h"
#include "nutils/param/NBoolParam.h"
#include "nutils/param/NIntParam.h"
#include "nutils/param/NStringParam.h"
#include "nutils/text/NWException.h"
#include "nutils/text/NWLanguage.h"
#include "nutils/thread/NLog.h"
#include "nutils/thread/NThread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class NMachineHardwareInterface;
class NScheduler;
class NOperatorDoor;
class NLensClamp;
class NSafety;
class NVacuum;
class NMister;
class NAxisPart;
class NXzcAxes;
class NMotionSystem;
class NClampOpenFlag;
class NSpindle;
class NProbe;
class NAuxSpindle;
class NPartTester;
class NBarcodeReader;
class AMC_Controller_Instance;

class NMachineParts_Language : public NUtils::NWLanguageDefinition {
public:
    NMachineParts_Language() : NWLanguageDefinition("Kv4", "NMachineParts") { LoadText(); }
    void DefineText() override;
};

class NMachineParts : public NThread, public NUtils::NWLanguage {
public:
    static constexpr const char* SETUP_ADDRESS = "machine.xml:/hardware/";
    static constexpr const char* DEFAULT_MQTT_ADDRESS = "tcp://localhost:1883";
    static constexpr int kDefaultPictureStreamPort = 8080;
    static constexpr unsigned LOOP_PERIOD_MS = 10;
    static constexpr uint64_t FAST_PERIOD_MS = 200;
    static constexpr uint64_t SWEEP_MS = 500;
    static constexpr uint64_t SWEEP_WITH_PROFILE_MS = 5000;
    static constexpr uint64_t LATE_MS = 30;
    static constexpr uint64_t LATE_SPINDLE_MS = 200;

    enum MachineState { RUNNING = 0, STOPPING = 1, STOPPED = 2 };

    // Where one sweep of the update loop stands.
    struct UpdateLoopState {
        size_t next = 0;
        uint64_t nextFast = 0;
        uint64_t nextSlow = 0;
    };

    // The hardware interface and the scheduler may be null (no drives, stops
    // run on the caller's thread). The update thread is not started here;
    // the stop lane is, once the parts are built.
    // When machine.xml says the hardware behind the parts' hardware variants
    // is simulated, the assembly of it comes from makeAssembly and starts
    // before the parts; without a maker, or when it does not start, the
    // constructor fails with a keyed error. beforeDevices, when given, is
    // called once machine.xml is read, before the assembly starts and before
    // any part is made or any device opened; what it throws leaves the
    // constructor.
    NMachineParts(bool forceSimulation, NMachineHardwareInterface* hardware, NScheduler* scheduler,
                  bool separateDrill, const NHardwareAssemblyMaker& makeAssembly = {},
                  const std::function<void(const NMachineParts&)>& beforeDevices = {});
    // Ends the update thread, then deletes the parts from the last to the first.
    ~NMachineParts() override;

    void PrepareForShutdown();
    void CreateParts();
    // "NONE" becomes the default revision.
    static void VerifyDefaultRevision(const std::string& defaultRevision, NUtils::NStringParam& revision);
    void ConfigureForSimulation();
    // After machine.xml was found damaged: its simulation flags as its
    // damaged copy still tells them (see NSetupDamage).
    void KeepSimulationOfDamagedSetup();
    // Appends a part that is not null; the container owns it from now on.
    void AddPartIfCreated(NPart* part);

    // The part with that UID; the keyed error of that key when there is none.
    NPart* GetPart(const std::string& uid, const char* errorKey) const;
    // The part with that UID, or null.
    NPart* FindPart(const std::string& uid) const;

    // Each raises its part's NO_ error when the part was not created.
    NOperatorDoor* GetOperatorDoor() const;
    NLensClamp* GetLensClamp() const;
    NSafety* GetSafety() const;
    NVacuum* GetVacuum() const;
    NMister* GetMister() const;
    NBarcodeReader* GetBarcodeReader() const;
    NAxisPart* GetAxis_X() const;
    NAxisPart* GetAxis_Z() const;
    NAxisPart* GetAxis_C() const;
    NXzcAxes* GetXzcAxes() const;
    NMotionSystem* GetMotionSystem() const;
    NSpindle* GetSpindle() const;
    NProbe* GetProbe() const;
    NAuxSpindle* GetAuxSpindle() const;
    NPartTester* GetPartTester() const;

    std::vector<NPart*> GetAllParts() const;
    NUtils::NStringParam* GetSerialNumber() { return &mSerialNumber; }
    bool InSimulation() const { return mSimulationMode.GetValue(); }
    // Whether the hardware behind the parts is simulated (drives, I/O boards
    // and serial drives): the parts may run on their hardware variants, but
    // no real machine is there and its host is never powered off.
    bool OnSimulatedHardware() const { return mSimulationMode.GetValue() || mSimulatedHardware.GetValue(); }
    std::string GetMqttAddress() const { return mMqttAddr.GetValue(); }
    // The TCP port of the edge-profile picture stream (machine.xml "PictureStreamPort").
    int GetPictureStreamPort() const { return mPictureStreamPort.GetValue(); }
    NSimulator& GetSimulator() { return mSimulator; }
    NSpindleSelector& GetSpindleSelector() { return mSpindleSelector; }
    // The I/O daemon's liveness, handed to the hardware I/O parts; the
    // machine hangs it under the data tree's root.
    NIoDaemonWatch& GetDaemonWatch() { return *mDaemonWatch; }
    bool IsSeparateDrill() const { return mSeparateDrill; }
    // What stands behind the hardware variants when machine.xml says the
    // hardware is simulated; null otherwise.
    NHardwareAssembly* GetHardwareAssembly() const { return mAssembly.get(); }

    void Execute() override;
    void AllowIoUpdates();
    bool AreIoUpdatesAllowed() const { return mIoUpdatesAllowed.load(); }
    bool IsMotionProfileRunning() const;

    // The update loop until the exit flag is set; and one pass of it.
    void UpdateIO();
    void UpdatePass(UpdateLoopState& state);
    // The sweep's share of one part (never a division by zero).
    uint64_t GetSlowInterval(bool profileRunning) const;
    // Replaces the thread tick and the profile test (tests drive the loop with them).
    void SetTickSource(std::function<uint64_t()> tick);
    void SetProfileRunningSource(std::function<bool()> running);

    void SetOverrideMode(bool override);
    // Stops every part (but the door and the clamp when keepDoorAndClamp);
    // true when every part stopped. The failures, if any, are collected
    // under MACHINE_ERROR. The state is 2 afterwards only when every part stopped.
    bool Stop(const NUtils::NWException* reason, bool keepDoorAndClamp, NUtils::NWException* failures = nullptr);
    // The stop that any thread may ask for, run on the caller's thread; true
    // when every part stopped.
    bool StopFromThread(const NUtils::NWException* reason);
    // A stop set off by a notification (a safety verdict, a part's error):
    // on a notification thread (IsNotificationThread) it is handed to the
    // stop lane (HandStop), elsewhere it runs on the caller's thread
    // (keepDoorAndClamp: Stop, else StopFromThread).
    void RequestStop(const NUtils::NWException* reason, bool keepDoorAndClamp);
    // Queues the stop on the stop lane and returns at once; while one waits
    // there it takes this one in (a full stop widens a stop that keeps the
    // door and the clamp). On the lane's own thread the stop runs at once.
    // Once the lane has ended (the machine shuts down) nothing is queued.
    void HandStop(const NUtils::NWException* reason, bool keepDoorAndClamp);
    // Returns once no stop waits on the lane nor runs there.
    void WaitHandedStops();
    bool IsStopLaneThread() const { return std::this_thread::get_id() == mStopLaneId.load(); }
    // The daemon watch's teller or the profile worker.
    bool IsNotificationThread() const;
    // Lifts the spindle off the lens after stopping a running cutting profile.
    void BackOffSpindle();
    // Opens the calling thread's channel to the drives when it has none
    // (nothing in simulation); a failure is logged, the stop goes on.
    void ReachDrivesFromThisThread();
    // Waits first for the stops handed to the lane (not from inside a stop).
    void ClearStopRequest();
    int GetMachineState() const { return mMachineState.load(); }
    bool IsMachineOnError() const;
    void StartWatchingErrors(NUtils::NObserver* observer);
    void StopWatchingErrors(NUtils::NObserver* observer);
    // MACHINE_ERROR with the stored error of every part in error, in part order.
    NUtils::NWException GetErrors() const;
    void DisableErrorCheck();
    void EnableErrorCheck();
    void ConnectPowerLine(NUtils::NBoolParam* powerLine);
    void SetMachineNeedToReboot();
    bool DoesMachineNeedToReboot() const;
    // The drill's revision for the next start: "A" fitted, "SimulationMode" not.
    void SetAuxSpindleInstalled(bool installed);

    // The machine.xml settings.
    NUtils::NBoolParam mSimulationMode{false};
    NUtils::NBoolParam mSimulatedHardware{false};
    NUtils::NStringParam mOperatorDoorRev;
    NUtils::NStringParam mLensClampRev;
    NUtils::NStringParam mSpindleRev;
    NUtils::NStringParam mProbeRev;
    NUtils::NStringParam mMisterRev;
    NUtils::NStringParam mVacuumRev;
    NUtils::NStringParam mSafetyRev;
    NUtils::NStringParam mDrillRevision;
    NUtils::NBoolParam mForceTechnosoftReset{true};
    NUtils::NStringParam mMqttAddr;
    NUtils::NIntParam mPictureStreamPort{true};
    NUtils::NStringParam mSerialNumber;
    NUtils::NStringParam mSoftwareVersion;

private:
    std::vector<NUtils::NParam*> SetupParams();
    void CreatePartsInOrder();
    void LinkParts();
    uint64_t Tick() const;
    // Sleeps, or returns early once the exit flag is set.
    void SleepUnlessExit(unsigned ms);

    NMachineHardwareInterface* mHardware;
    NScheduler* mScheduler;
    // Tells the Z axis whether the lens clamp is open.
    std::unique_ptr<NClampOpenFlag> mZAxisClampFlag;
    std::unique_ptr<NIoDaemonWatch> mDaemonWatch;
    // Outlives the parts (they are deleted first).
    std::unique_ptr<NHardwareAssembly> mAssembly;
    // The spindle's serial link to a device of the assembly, the machine's
    // own: the process-wide link stays on the device it was first set up on,
    // which is gone with the assembly that made it. Closed before the
    // assembly goes.
    std::unique_ptr<AMC_Controller_Instance> mAssemblySpindleLink;
    NSimulator mSimulator;
    // Both spindles' selection; outlives the parts, which are deleted first.
    NSpindleSelector mSpindleSelector;
    NLogSource mLogSrc{"NMachineParts"};
    std::vector<std::unique_ptr<NPart>> mParts;
    std::atomic<int> mMachineState{RUNNING};
    std::atomic<bool> mExit{false};
    std::atomic<bool> mIoUpdatesAllowed{false};
    bool mSeparateDrill = false;
    std::function<uint64_t()> mTick;
    std::function<bool()> mProfileRunning;
    std::recursive_mutex mStopLock; // one stop or clear at a time
    std::mutex mExitLock;
    std::condition_variable mExitWake;

    // The stop lane.
    struct HandedStop {
        std::optional<NUtils::NWException> reason;
        bool keepDoorAndClamp = false;
    };
    void StopLaneLoop();
    void EndStopLane();
    void RunStop(const NUtils::NWException* reason, bool keepDoorAndClamp);
    std::mutex mLaneLock; // the members below but the thread
    std::condition_variable mLaneWake;
    std::optional<HandedStop> mHandedStop;
    bool mLaneBusy = false;
    bool mLaneEnd = false;
    std::atomic<std::thread::id> mStopLaneId{};
    std::thread mStopLane; // started last in the constructor
};
