#pragma once

#include <atomic>

#include "plc/src/i2c/I2cSimulator.h"
#include "plc/src/i2c/SimulatedChips.h"

#include <memory>

// The simulated I2C bus of the machine: a model of every chip of the three
// boards at its address, in its power-on state.
std::unique_ptr<I2cSimulator> MakeSimulatedBoards();

// A small model of the machine behind the simulated boards: it turns the
// chips' outputs into their sensor inputs, one time step per runner pass
// (the probe board's input read). Knobs inject faults.
class SimulatedMachine {
public:
    static constexpr int TRAVEL = 1000;     // door and drill travel, model units
    static constexpr int DOOR_STEP = 50;    // per pass while the motor runs
    static constexpr int DRILL_STEP = 50;   // per pass at full duty

    explicit SimulatedMachine(I2cSimulator& aSim);
    SimulatedMachine(const SimulatedMachine&) = delete;
    SimulatedMachine& operator=(const SimulatedMachine&) = delete;

    void Step();

    void SetDoorJammed(bool aOn) { mDoorJammed = aOn; }
    // A flag set from outside the daemon (a signal) that jams the door too.
    void WatchDoorJam(const std::atomic<bool>* aFlag) { mDoorJamFlag = aFlag; }
    void SetDrillJammed(bool aOn) { mDrillJammed = aOn; }
    void SetEStop(bool aPressed);
    void SetChuckFault(bool aOn);
    void SetWaterLevelLow(bool aLow);
    void SetDoorPosition(int aPosition);
    void SetDrillPosition(int aPosition);
    int GetDoorPosition() const { return mDoor; }
    int GetDrillPosition() const { return mDrill; }
    bool Is24vOn() const { return m24v; }

private:
    void UpdateSensors();

    SimPCA9557& mPower;
    SimPCF8575& mProbe;
    SimPCA9531& mDrillPwm;
    SimPCA9557& mCarriage;
    int mDoor = 0;   // 0 closed, TRAVEL open
    int mDrill = 0;  // 0 retracted, TRAVEL extended
    bool mDoorJammed = false;
    const std::atomic<bool>* mDoorJamFlag = nullptr;
    bool mDrillJammed = false;
    bool mEStop = false;
    bool m24v = false;
};
