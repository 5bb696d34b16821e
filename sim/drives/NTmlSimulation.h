#pragma once
// The simulated drives behind the motion library of TmlLib.h.
//
// One process-wide bus holds the drives by axis id; a drive appears when a
// thread sets an axis up on it (TS_SetupAxis) or when a test adds it. Each
// drive keeps what the drive layer relies on: a store of named variables
// (16-bit, 32-bit and 16.16 fixed-point views of one 32-bit value), the
// status and error registers, a memory of 16-bit words (drive software and
// buffers), inputs, a firmware text, TML functions, and a PVT/PT point buffer
// that drains while a profile runs. Watched register bits and, when enabled,
// the PVT buffer status are reported as unrequested drive messages.
//
// Everything runs by the simulation clock, which tests may drive by hand: a
// point-to-point move takes the time its speed, acceleration and distance
// give (a trapezoidal profile), the position on the way, the motion complete
// at its end, and a stop ends it where the axis stands; tests may hold a move
// until they complete it. A move takes over from a running profile, whose
// points left are dropped. Functions end after a set number of status reads,
// and the point buffer drains by the clock. Failures of any library call can
// be injected. The bus is guarded by one lock; the
// registered message handler is called without it.

#include "sim/drives/probe/NSimProbeHead.h"

#include <cstdint>
#include <deque>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

class NTmlSimulation {
public:
    // Addresses and names of the registers as the drives report them.
    static constexpr uint16_t kAddressSRL = 0x010E;
    static constexpr uint16_t kAddressSRH = 0x010F;
    static constexpr uint16_t kAddressSR32 = 0x090E;
    static constexpr uint16_t kAddressMER = 0x08FC;
    static constexpr uint16_t kAddressPVTSTS = 0x0863;
    // Drive memory word that holds the point buffer's low level.
    static constexpr uint16_t kAddressLowLevel = 0x086E;
    static constexpr const char* kDefaultFirmware = "FBCFA";

    // One library call as the journal keeps it.
    struct Call {
        std::string mFunction; // "TS_Execute"
        int mAxisId;           // the axis (or group, for group calls) selected then; -1 for none
        std::string mArgument; // main argument as text ("ADDGRID(2)", a variable name, a label, ...)
        std::thread::id mThread;
    };

    struct PvtPoint {
        int32_t mPosition;
        double mVelocity;
        uint16_t mTime;
        uint16_t mIntegrityCounter;
    };

    static NTmlSimulation& Instance();

    // Forgets drives, channels, per-thread contexts, pending messages,
    // handlers, injected failures and the journal; the clock goes back to the
    // real monotonic one.
    void Reset();

    // Drives -----------------------------------------------------------------
    void AddDrive(uint8_t axisId);
    bool HasDrive(uint8_t axisId) const;

    // Raw 32-bit value of a variable (registers included); a name not yet
    // known reads 0. Setting one reports watched changes like the drive would.
    void SetVariable(uint8_t axisId, const std::string& name, int32_t raw);
    int32_t GetVariable(uint8_t axisId, const std::string& name) const;
    void SetFixedVariable(uint8_t axisId, const std::string& name, double value);
    double GetFixedVariable(uint8_t axisId, const std::string& name) const;
    // The power stage that feeds every drive's motor (the machine's switched
    // 24 V safety circuit). Off: no drive moves (a move or profile under way
    // stops where the axis stands, a motion command is flagged as a command
    // error) and the motor supply (DC_SUPPLY_MOTOR) reads 0; on: it reads
    // kPoweredSupply. Until told (and after told none), the supply reads
    // what was set.
    static constexpr int32_t kPoweredSupply = 45000;
    void SetPowerStage(std::optional<bool> on);
    // Whether the power stage is told off.
    bool IsPowerStageOff() const;
    // When (steady clock) the power stage was last told off, if ever since the reset.
    std::optional<std::chrono::steady_clock::time_point> PowerStageOffAt() const;
    // Sets or clears the bits of mask in a 16-bit register ("SRL", "MER", ...).
    void SetRegisterBits(uint8_t axisId, const std::string& name, uint16_t mask, bool on);

    void SetFirmware(uint8_t axisId, const std::string& firmware);
    void SetInput(uint8_t axisId, uint8_t input, bool on);
    // Raises motion errors (MER bits; any error bit also sets the motor fault
    // of SRH). A persistent error survives fault resets and drive resets.
    void InjectMotionError(uint8_t axisId, uint16_t merBits, bool persistent);

    // With held motion, moves leave the motion-complete bit clear until
    // CompleteMotion; otherwise they take their time.
    void SetMotionHeld(uint8_t axisId, bool held);
    void CompleteMotion(uint8_t axisId);
    // Whether a point-to-point move (or the drive program's homing) is under way.
    bool IsMoving(uint8_t axisId) const;
    // How the drive program homes the drive: it travels back to its home
    // switch (position 0) and on by searchDistance to the index pulse, at
    // that speed (internal units per sample) and acceleration (per sample
    // squared), then sets its position to zero there. Speed 0 (the default)
    // homes at once.
    void SetHoming(uint8_t axisId, double speed, double acceleration, double searchDistance);

    // A TML function stays in execution for that many reads of SRL after its
    // call (-1: until aborted or the drive is reset); an abort leaves it running
    // when abortable is false. Functions not set run for no read at all.
    void SetFunctionRuns(uint8_t axisId, const std::string& label, int statusReads, bool abortable = true);
    // Labels called, in order.
    std::vector<std::string> GetCalledFunctions(uint8_t axisId) const;

    uint16_t GetMemoryWord(uint8_t axisId, uint16_t address) const;
    void SetMemoryWord(uint8_t axisId, uint16_t address, uint16_t word);
    // A faulty flash answers downloads with success but keeps its old words.
    void SetFlashFaulty(uint8_t axisId, bool faulty);
    // Loads a drive software file into the drive memory, as a download would;
    // false when the file cannot be read.
    bool LoadSoftware(uint8_t axisId, const std::string& path);

    // Like real drives, keeps the drives' flash (their memory as the last
    // software download left it) in files of that folder, one per drive, so
    // that drives flashed by one run still hold their software at the next.
    // An empty folder keeps nothing (the default).
    void KeepFlashIn(const std::string& folder);
    // A drive as it leaves the factory: when the flash folder holds nothing
    // for it yet, it is flashed with that software image (and kept so).
    // False when the image cannot be read.
    bool FlashAtFactory(uint8_t axisId, const std::string& path);

    // With the drive program on, the drives' functions do what the machine's
    // drive program does (homing runs as SetHoming says, the function in
    // execution until it ends, then sets the position to zero and vHomed;
    // stopping ends the motion, the point buffer's included, and turns the
    // axis off); otherwise they change nothing. Off by default.
    void RunDriveProgram(bool on);

    // Probe ------------------------------------------------------------------
    // The drives the probe runs on; until they are given (or with an axis
    // unit 0 or no number, or a probe unit that is no positive number) no
    // drive keeps a probe and the probing functions change nothing. The
    // drive program must be on for them.
    void SetProbeAxes(const NSimProbeAxes& axes);
    void SetProbeHead(const NSimProbeHead& head);
    // What the operator put into the chuck; none: the chuck is empty.
    void SetWorkpiece(std::shared_ptr<const NSimWorkpiece> piece);
    std::shared_ptr<const NSimWorkpiece> GetWorkpiece() const;
    // The probe reading (mm) at the drives' present positions.
    double GetProbeReading();

    // Point buffer
    size_t GetPvtBufferCount(uint8_t axisId) const;
    bool IsPvtRunning(uint8_t axisId) const;
    // Points the drive has taken from its buffer and run, in order.
    std::vector<PvtPoint> GetRunPoints(uint8_t axisId) const;
    // When (steady clock) a point was last sent to any drive (taken or
    // refused), if ever since the reset.
    std::optional<std::chrono::steady_clock::time_point> LastPointSentAt() const;
    // Group ids the drive was added to by ADDGRID.
    std::set<int> GetDriveGroups(uint8_t axisId) const;
    // The TML texts executed on the drive, in order.
    std::vector<std::string> GetExecuted(uint8_t axisId) const;

    // Messages ---------------------------------------------------------------
    void PostDriveMessage(short axisId, short address, long value);
    size_t GetPendingMessageCount() const;

    // Channels and per-thread state ---------------------------------------
    int GetOpenChannelCount() const;
    // Setups loaded by the calling thread.
    int GetLoadedSetupCount() const;
    // Number of threads that hold library state (an open channel selected or setups).
    size_t GetThreadContextCount() const;

    // Failures -----------------------------------------------------------------
    // The next `times` calls of function (on that axis, or any with -1) fail
    // with text; times -1 fails every call until cleared.
    void FailCall(const std::string& function, int times = 1, const std::string& text = "Simulated failure",
                  int axisId = -1);
    void ClearFailures();

    // Journal ------------------------------------------------------------------
    // The latest calls (at most 10000), oldest first.
    std::vector<Call> GetCalls() const;
    // Calls of function (on that axis, or any with -1), and with that argument
    // when one is given.
    int CountCalls(const std::string& function, int axisId = -1, const std::string& argument = {}) const;
    void ClearCalls();

    // Clock --------------------------------------------------------------------
    // A manual clock stands still until AdvanceTime moves it; running point
    // buffers drain by it.
    void UseManualClock(bool manual);
    void AdvanceTime(uint64_t milliseconds);
    // Drive sample period in milliseconds for the point times (1 by default).
    void SetSamplePeriodMs(uint8_t axisId, double milliseconds);

    // Library side, for TmlLib.cpp and TmlComm.cpp only ------------------------
    struct Impl;
    Impl& GetImpl() { return *mImpl; }

private:
    NTmlSimulation();
    std::unique_ptr<Impl> mImpl;
};
