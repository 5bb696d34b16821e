#include "plc/src/system/kv4/SimulatedBoards.h"

#include "plc/src/system/kv4/board/CarriageBoard.h"
#include "plc/src/system/kv4/board/PowerSupplyBoard.h"
#include "plc/src/system/kv4/board/ProbeBoard.h"

#include <algorithm>
#include <cmath>

std::unique_ptr<I2cSimulator> MakeSimulatedBoards(SimClock aClock) {
    auto sim = std::make_unique<I2cSimulator>();
    sim->AddChip<SimPCA9557>(PowerSupplyBoard::ADDR_PCA9557);
    sim->AddChip<SimPCF8575>(ProbeBoard::ADDR_PCF8575);
    sim->AddChip<SimDAC121C081>(ProbeBoard::ADDR_DRILL_VREF);
    sim->AddChip<SimDAC121C081>(ProbeBoard::ADDR_DOOR_VREF);
    sim->AddChip<SimPCA9531>(ProbeBoard::ADDR_DRILL_PWM);
    sim->AddChip<SimPCA9531>(ProbeBoard::ADDR_CHIP_SOLENOID);
    sim->AddChip<SimPCA9557>(CarriageBoard::ADDR_GPIO);
    sim->AddChip<SimPCA9531>(CarriageBoard::ADDR_WATER_SOLENOID);
    sim->AddChip<SimPCA9531>(CarriageBoard::ADDR_WATER_PUMP);
    sim->AddChip<SimStepperBoard>(CarriageBoard::ADDR_SOFT_CHUCK, std::move(aClock));
    return sim;
}

namespace {
// Power-supply board pins.
constexpr int PIN_DOOR_SWITCH = 2, PIN_ESTOP = 3, PIN_24V = 4, PIN_SOFT_SAFETY_IN = 5, PIN_SOFT_SAFETY_OUT = 6;
// Probe board PCF8575 pins (sensors active low).
constexpr int PIN_DOOR_CLOSED = 0, PIN_DOOR_OPEN = 1, PIN_DRILL_DOWN = 2, PIN_DRILL_UP = 3;
constexpr int PIN_DRILL_DIR = 10, PIN_DOOR_DIR = 13, PIN_DOOR_ENABLE = 14;
// Carriage board PCA9557 pins.
constexpr int PIN_CHUCK_FAULT = 1, PIN_WATER_LEVEL = 7;
}  // namespace

SimulatedMachine::SimulatedMachine(I2cSimulator& aSim, SimClock aClock)
    : mPower(static_cast<SimPCA9557&>(*aSim.GetChip(PowerSupplyBoard::ADDR_PCA9557))),
      mProbe(static_cast<SimPCF8575&>(*aSim.GetChip(ProbeBoard::ADDR_PCF8575))),
      mDrillPwm(static_cast<SimPCA9531&>(*aSim.GetChip(ProbeBoard::ADDR_DRILL_PWM))),
      mCarriage(static_cast<SimPCA9557&>(*aSim.GetChip(CarriageBoard::ADDR_GPIO))),
      mClock(aClock ? std::move(aClock) : SteadySimClock()),
      mMoved(mClock()) {
    // Door switch closed, e-stop released, software safety not disabled,
    // the mister's water tank filled.
    mPower.SetExternalLevel(PIN_DOOR_SWITCH, false);
    mPower.SetExternalLevel(PIN_ESTOP, false);
    mPower.SetExternalLevel(PIN_SOFT_SAFETY_IN, false);
    mCarriage.SetExternalLevel(PIN_WATER_LEVEL, false);
    UpdateSensors();
    // Before a transfer changes the motors' outputs, they have run with the
    // old ones until now; the probe board's input read (once a pass) sees
    // the sensors where the door and the drill are now.
    aSim.SetTransferHook([this](unsigned char aAddress, int aCommand, bool aRead) {
        if (aAddress == ProbeBoard::ADDR_PCF8575 && aCommand < 0 && aRead) Step();
        else if (aAddress == ProbeBoard::ADDR_PCF8575 || aAddress == ProbeBoard::ADDR_DRILL_PWM) Move();
    });
}

void SimulatedMachine::SetEStop(bool aPressed) {
    mEStop = aPressed;
    mPower.SetExternalLevel(PIN_ESTOP, aPressed);
    UpdateSensors();
}

void SimulatedMachine::SetChuckFault(bool aOn) { mCarriage.SetExternalLevel(PIN_CHUCK_FAULT, !aOn); }

void SimulatedMachine::SetWaterLevelLow(bool aLow) { mCarriage.SetExternalLevel(PIN_WATER_LEVEL, aLow); }

void SimulatedMachine::SetDoorJammed(bool aOn) {
    Move();
    mDoorJammed = aOn;
}

void SimulatedMachine::SetDrillJammed(bool aOn) {
    Move();
    mDrillJammed = aOn;
}

void SimulatedMachine::SetDoorPosition(int aPosition) {
    Move();
    mDoor = std::clamp(aPosition, 0, TRAVEL);
    UpdateSensors();
}

void SimulatedMachine::SetDrillPosition(int aPosition) {
    Move();
    mDrill = std::clamp(aPosition, 0, TRAVEL);
    UpdateSensors();
}

int SimulatedMachine::GetDoorPosition() const { return static_cast<int>(std::lround(mDoor)); }

int SimulatedMachine::GetDrillPosition() const { return static_cast<int>(std::lround(mDrill)); }

void SimulatedMachine::Step() {
    Move();
    if (mEStopFlag != nullptr && mEStopFlag->load() != mEStop) SetEStop(mEStopFlag->load());
    UpdateSensors();
}

void SimulatedMachine::Move() {
    const auto now = mClock();
    const double seconds = SimSecondsBetween(mMoved, now);
    mMoved = std::max(mMoved, now);
    if (seconds <= 0.0) return;
    // Door: the A3959 enable input is active low; phase high closes.
    const bool doorEnabled = !mProbe.GetPinLevel(PIN_DOOR_ENABLE);
    const bool doorJammed = mDoorJammed || (mDoorJamFlag != nullptr && mDoorJamFlag->load());
    if (doorEnabled && !doorJammed) {
        const bool closing = mProbe.GetPinLevel(PIN_DOOR_DIR);
        const double travel = DOOR_SPEED * seconds;
        mDoor = std::clamp(mDoor + (closing ? -travel : travel), 0.0, double(TRAVEL));
    }
    // Drill slide: PWM channel 1 on output 4 drives the (active low) enable;
    // its speed follows the duty.
    if (mDrillPwm.GetSelector(4) == 3 && !mDrillJammed) {
        const int duty = 255 - mDrillPwm.GetPwm(1);
        if (duty > 0) {
            const bool retracting = mProbe.GetPinLevel(PIN_DRILL_DIR);
            const double travel = std::max(DRILL_MIN_SPEED, DRILL_SPEED * duty / 255) * seconds;
            mDrill = std::clamp(mDrill + (retracting ? -travel : travel), 0.0, double(TRAVEL));
        }
    }
}

void SimulatedMachine::UpdateSensors() {
    mProbe.SetExternalLow(PIN_DOOR_CLOSED, mDoor <= 0);
    mProbe.SetExternalLow(PIN_DOOR_OPEN, mDoor >= TRAVEL);
    mProbe.SetExternalLow(PIN_DRILL_DOWN, mDrill <= 0);
    mProbe.SetExternalLow(PIN_DRILL_UP, mDrill >= TRAVEL);
    // 24 V follows the software safety output unless the e-stop is pressed;
    // its supervision input reads low while 24 V is present.
    const bool outputDriven = !(mPower.GetRegister(3) & (1u << PIN_SOFT_SAFETY_OUT));
    const bool supplyFault = mSupplyFaultFlag != nullptr && mSupplyFaultFlag->load();
    m24v = outputDriven && mPower.GetPinLevel(PIN_SOFT_SAFETY_OUT) && !mEStop && !supplyFault;
    mPower.SetExternalLevel(PIN_24V, !m24v);
}
