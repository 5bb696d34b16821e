#pragma once
// The editable copy of one axis drive's control-loop gains (current, speed
// and position loops), 16-bit variables of the drive's own memory: read once
// the axis is homed, written back after an operator changed one of them. The
// drive is their only store; nothing is saved in a setup file.
//
// The hardware axis part reads and writes from its slow update (parts update
// thread); the operator's changes arrive on the HMI's threads. The two
// pending flags are atomic.

#include "nutils/param/NObserver.h"
#include "nutils/param/NUIParam.h"
#include "nutils/text/NWLanguage.h"
#include "nutils/thread/NLog.h"

#include <array>
#include <atomic>
#include <vector>

class NTechnosoftBoard;

class NPIDSettings_Language : public NUtils::NWLanguageDefinition {
public:
    NPIDSettings_Language() : NWLanguageDefinition("Kv4", "NPIDSettings") { LoadText(); }
    void DefineText() override;
};

class NPIDSettings : public NUtils::NWLanguage, public NUtils::NObserver {
public:
    static constexpr size_t kGainCount = 14;
    // Parameter names, also the drive variables' names, in their order.
    static const std::array<const char*, kGainCount> kNames;

    // The board may be none (a simulated axis): nothing is read or written.
    explicit NPIDSettings(NTechnosoftBoard* board);
    ~NPIDSettings() override;
    NPIDSettings(const NPIDSettings&) = delete;
    NPIDSettings& operator=(const NPIDSettings&) = delete;

    void UpdateObserver(NUtils::NObservable* source, void* argument) override;

    // Each list's parameters need user level 1 to be changed.
    std::vector<NUtils::NUIIntParam*> GetCurrentLoopParams();
    std::vector<NUtils::NUIIntParam*> GetSpeedLoopParams();
    std::vector<NUtils::NUIIntParam*> GetPositionLoopParams();
    NUtils::NUIIntParam& GetParam(size_t index) { return mParams.at(index); }

    // Reads the fourteen variables from the drive, in order; the values keep
    // their sign. The caller clears read-pending after a successful read.
    void ReadValuesFromBoard();
    // Writes the fourteen variables, in order; write-pending is cleared, and
    // raised again when a write fails. A value the operator left out of range
    // is not sent: the drive keeps its own.
    void WriteValuesToBoard();

    bool IsReadPending() const { return mReadPending.load(); }
    void SetReadPending(bool pending) { mReadPending = pending; }
    bool IsWritePending() const { return mWritePending.load(); }
    void SetWritePending(bool pending) { mWritePending = pending; }

private:
    std::vector<NUtils::NUIIntParam*> List(size_t first, size_t count);

    NTechnosoftBoard* mBoard;
    std::array<NUtils::NUIIntParam, kGainCount> mParams;
    std::atomic<bool> mReadPending{true};
    std::atomic<bool> mWritePending{false};
    NLogSource mLogSource{"PIDSettings"};
};
