#pragma once
// Inner state of the simulated drives (see NTmlSimulation.h); shared by the
// library functions of TmlLib.cpp and TmlComm.cpp and the control side.

#include "sim/drives/NTmlSimulation.h"
#include "drive/lib/TmlComm.h"
#include "drive/lib/TmlLib.h"
#include "sim/drives/probe/NSimProbeDrives.h"

#include <chrono>
#include <functional>
#include <optional>

struct NTmlSimulation::Impl {
    struct Function {
        int mRuns = 0;         // status reads it stays running after a call
        bool mAbortable = true;
    };

    struct Drive {
        explicit Drive(uint8_t id);

        uint8_t mId;
        std::map<std::string, int32_t> mVariables;
        std::map<uint16_t, uint16_t> mMemory;
        std::string mFirmware = kDefaultFirmware;
        std::set<int> mGroups;
        uint16_t mPersistentMer = 0;
        bool mMotionHeld = false;
        bool mFlashFaulty = false;
        bool mUnpowered = false; // the power stage feeding its motor is off
        bool mMotionPending = false; // a move (held or under way) not yet completed
        std::map<std::string, Function> mFunctions;
        std::vector<std::string> mCalledFunctions;
        std::vector<std::string> mExecuted;
        int mRunningReads = 0; // SRL reads left while a function runs; -1 forever
        bool mRunningAbortable = true;

        // A point-to-point move under way: a trapezoidal speed profile (a
        // triangular one when the distance is too short to reach the speed)
        // from mFrom to mTo, in internal units and milliseconds.
        struct Move {
            bool mActive = false;
            bool mHoming = false; // the drive program's homing: the position is zero at its end
            uint64_t mStart = 0;
            double mFrom = 0.0;
            double mTo = 0.0;
            double mSpeed = 0.0;    // per ms
            double mAccel = 0.0;    // per ms squared; 0: at speed at once
            double mDuration = 0.0; // ms
            // Distance covered (0 to |mTo - mFrom|) and speed after t ms.
            double Covered(double t) const;
            double SpeedAt(double t) const;
        };
        Move mMove;
        // The drive program's homing: speed (per sample), acceleration (per
        // sample squared) and the index search past the home switch; a speed
        // of 0 homes at once.
        double mHomeSpeed = 0.0;
        double mHomeAccel = 0.0;
        double mHomeSearch = 0.0;

        // Point buffer
        enum class Mode { PP, PVT, PT };
        Mode mMode = Mode::PP;
        std::deque<PvtPoint> mBuffer;
        std::vector<PvtPoint> mRunPoints;
        // When (steady clock) a point was last sent to the drive, taken or refused.
        std::optional<std::chrono::steady_clock::time_point> mLastPointAt;
        bool mRunning = false;
        uint64_t mSegmentStart = 0; // clock of the start of the front point's segment
        uint16_t mExpectedIc = 0;
        bool mIcError = false;
        bool mExhaustion = false;
        double mSamplePeriodMs = 1.0;

        // Values last seen by the message check.
        uint32_t mSeenSR32 = 0;
        uint16_t mSeenMER = 0;
        uint16_t mSeenPVTSTS = 0;

        int32_t Get(const std::string& name) const;
        void Set(const std::string& name, int32_t raw) { mVariables[name] = raw; }
        uint16_t Reg(const std::string& name) const { return static_cast<uint16_t>(Get(name) & 0xFFFF); }
        void SetBits(const std::string& name, uint16_t mask, bool on);
        void UpdatePvtStatus();
        void UpdateMotionStatus();
        // Whether the power stage drives the motor: the axis on and no motor
        // fault. Without it the drive takes no motion command and the axis
        // stands.
        bool CanMove() const;
        // Flags a command the drive did not execute (MER command error).
        void RefuseCommand();
        // The power stage went off or into fault: a move, velocity or profile
        // under way stops where the axis stands and never completes; a homing
        // under way leaves its function waiting until aborted.
        void Halt();
        // Starts a move from the present position at that speed and
        // acceleration (per sample, per sample squared). A move at speed 0
        // stands where it is and never completes; the drive program's homing
        // at speed 0 homes at once.
        void StartMove(uint64_t now, double to, double speed, double acceleration, bool homing);
        // Brings a move under way up to now: the position on the way, and at
        // its end the target with the motion complete.
        void RunMove(uint64_t now);
        // Ends a move under way where the axis stands.
        void StopMove();
        void FinishHoming();
    };

    struct Context {
        int mChannel = -1;
        std::vector<std::string> mSetups;
        std::map<int, int> mAxisSetups;
        std::map<int, int> mGroupSetups;
        int mAxis = -1;
        int mGroup = -1;
    };

    struct Failure {
        std::string mFunction;
        int mTimes;
        std::string mText;
        int mAxisId;
    };

    struct Message {
        short mAxisId;
        short mAddress;
        long mValue;
    };

    static constexpr size_t kMaxJournal = 10000;
    static constexpr size_t kMaxMessages = 10000;

    mutable std::mutex mMutex;
    std::map<int, std::unique_ptr<Drive>> mDrives;
    std::map<int, bool> mChannels; // index -> open
    std::map<std::thread::id, Context> mContexts;
    std::deque<Message> mMessages;
    std::vector<Failure> mFailures;
    std::deque<Call> mJournal;
    TS_DriveMessageHandler mMessageHandler = nullptr;
    MSK_LogHandler mLogHandler = nullptr;
    bool mManualClock = false;
    uint64_t mManualNow = 0;
    // Where the drives keep their flash between runs; empty: they keep none.
    std::string mFlashFolder;
    // Whether called functions do what the machine's drive program does.
    bool mDriveProgram = false;
    // The power stage feeding the motors: none until told (the supply reads
    // what was set), then on or off.
    std::optional<bool> mPowerStage;
    std::optional<std::chrono::steady_clock::time_point> mPowerStageOffAt;
    void ApplyPowerStage(Drive& drive);
    // The probe on the drives.
    NSimProbeDrives mProbe;

    // All below expect mMutex held.
    uint64_t Now() const;
    Context& ContextOf();
    Drive& DriveOf(uint8_t id);
    Drive* FindDrive(int id);
    void Journal(const char* function, int axisId, std::string argument);
    // Consumes an injected failure of function for the axis; the failure text.
    std::optional<std::string> InjectedFailure(const char* function, int axisId);
    // Drains the running point buffers up to now.
    void RunClock();
    void RunClock(Drive& drive);
    // Queues messages for watched changes of the drive's registers.
    void Report(Drive& drive);
    void ReportAll();
    void ExecuteOn(Drive& drive, const std::string& text);
    void ResetDrive(Drive& drive);
    // The drive's flash as kept in the flash folder (nothing without one).
    std::string FlashPath(const Drive& drive) const;
    void LoadFlash(Drive& drive);
    void SaveFlash(const Drive& drive);
    // Queues a log text for the registered log handler.
    void LogText(std::string text);
    std::vector<std::string> mLogTexts;
};

// The calling thread's last error text (library side).
void NTmlSimSetLastError(const std::string& text);
// Hands queued log texts to the log handler outside the lock.
void NTmlSimFlushLog();
// Reads a drive software file: blocks of (start address, words). False when
// the file cannot be read.
bool NTmlSimReadSoftware(const std::string& path, std::vector<std::pair<uint16_t, std::vector<uint16_t>>>& blocks);
