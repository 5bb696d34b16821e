#pragma once

#include <atomic>

#include "plc/src/i2c/I2cSimulator.h"
#include "plc/src/i2c/SimClock.h"
#include "plc/src/i2c/SimulatedChips.h"

#include <memory>

// The simulated I2C bus of the machine: a model of every chip of the three
// boards at its address, in its power-on state; the chips that move (the
// soft chuck's stepper board) move by the clock given.
std::unique_ptr<I2cSimulator> MakeSimulatedBoards(SimClock aClock = SteadySimClock());

// A small model of the machine behind the simulated boards: it turns the
// chips' outputs into their sensor inputs. The door and the drill slide move
// in real time, by the time elapsed on the clock: before every transfer to
// the chips that drive them (the probe board's expander and the drill's PWM
// chip) the model moves them for the time since it last did, with the
// outputs that were set meanwhile, so a pass that comes late finds them that
// much further on (up to the end of their travel). Knobs inject faults.
class SimulatedMachine {
public:
    // Door and drill travel in model units, and their speeds in units a
    // second: 50 units in the daemon's 10 ms pass, at least one unit a pass
    // for the drill at a small duty.
    static constexpr int TRAVEL = 1000;
    static constexpr double DOOR_SPEED = 5000.0;      // while the motor runs
    static constexpr double DRILL_SPEED = 5000.0;     // at full duty, in proportion below
    static constexpr double DRILL_MIN_SPEED = 100.0;  // at the least duty that moves it

    explicit SimulatedMachine(I2cSimulator& aSim, SimClock aClock = SteadySimClock());
    SimulatedMachine(const SimulatedMachine&) = delete;
    SimulatedMachine& operator=(const SimulatedMachine&) = delete;

    // Brings the door and the drill slide up to the clock's time and the
    // sensors up to their positions.
    void Step();

    // A jammed door or drill stops where it is (it moved until then).
    void SetDoorJammed(bool aOn);
    // A flag set from outside the daemon (a signal) that jams the door too.
    void WatchDoorJam(const std::atomic<bool>* aFlag) { mDoorJamFlag = aFlag; }
    void SetDrillJammed(bool aOn);
    void SetEStop(bool aPressed);
    // Flags set from outside the daemon (signals): the e-stop pressed, the
    // 24 V supply failed (no 24 V whatever the safety output). Read at each
    // pass's input read.
    void WatchEStop(const std::atomic<bool>* aFlag) { mEStopFlag = aFlag; }
    void WatchSupplyFault(const std::atomic<bool>* aFlag) { mSupplyFaultFlag = aFlag; }
    void SetChuckFault(bool aOn);
    void SetWaterLevelLow(bool aLow);
    void SetDoorPosition(int aPosition);
    void SetDrillPosition(int aPosition);
    // Where the door and the drill were at the last transfer.
    int GetDoorPosition() const;
    int GetDrillPosition() const;
    bool Is24vOn() const { return m24v; }

private:
    // Moves the door and the drill slide by the time elapsed since the last move.
    void Move();
    void UpdateSensors();

    SimPCA9557& mPower;
    SimPCF8575& mProbe;
    SimPCA9531& mDrillPwm;
    SimPCA9557& mCarriage;
    SimClock mClock;
    std::chrono::steady_clock::time_point mMoved;
    double mDoor = 0.0;   // 0 closed, TRAVEL open
    double mDrill = 0.0;  // 0 retracted, TRAVEL extended
    bool mDoorJammed = false;
    const std::atomic<bool>* mDoorJamFlag = nullptr;
    bool mDrillJammed = false;
    bool mEStop = false;
    const std::atomic<bool>* mEStopFlag = nullptr;
    const std::atomic<bool>* mSupplyFaultFlag = nullptr;
    bool m24v = false;
};
