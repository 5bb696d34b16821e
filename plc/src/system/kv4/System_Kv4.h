/*
 * Owns the parts of the daemon and fixes how long they live. The constructor creates them all,
 * apart from the simulated ones, which exist only when asked for, so the reference getters are
 * valid for the object's whole life. The parts know each other by plain pointers, which makes the
 * order of the members below matter. A caller builds the object, may set the stop flag, and then
 * calls Run, which blocks.
 */
#pragma once

#include "data/sync/mqtt/MqttClient.h"
#include "plc/src/i2c/I2cBus_OrangePi.h"
#include "plc/src/i2c/I2cSimulator.h"
#include "plc/src/system/IoSystem.h"
#include "plc/src/system/kv4/SimulatedBoards.h"
#include "plc/src/system/kv4/board/CarriageBoard.h"
#include "plc/src/system/kv4/board/PowerSupplyBoard.h"
#include "plc/src/system/kv4/board/ProbeBoard.h"
#include "plc/src/system/kv4/logic/ApplicationWatch.h"
#include "plc/src/system/kv4/logic/Chuck.h"
#include "plc/src/system/kv4/logic/Drill.h"
#include "plc/src/system/kv4/logic/DrillPosition.h"
#include "plc/src/system/kv4/logic/DrillSpindle.h"
#include "plc/src/system/kv4/logic/OperatorDoor.h"
#include "plc/src/system/kv4/logic/Safety.h"
#include "plc/src/system/kv4/logic/Vacuum.h"
#include "plc/src/system/kv4/logic/WaterSponge.h"
#include "plc/src/system/kv4/program/FullTest.h"

#include <atomic>
#include <memory>
#include <string>

// The daemon: the I/O system "kv4", its MQTT link, the I2C bus and the
// machine's boards.
class System_Kv4 {
public:
    static constexpr const char* DEFAULT_BROKER = "tcp://127.0.0.1:1883";
    static constexpr const char* DEFAULT_CLIENT_ID = "mrv-io-server";
    static constexpr const char* I2C_DEVICE = "/dev/i2c-gpio";

    struct Options {
        std::string broker = DEFAULT_BROKER;
        std::string clientId = DEFAULT_CLIENT_ID;
        // When false, the flags and the clock below are ignored, and GetSimulator and
        // GetSimulatedMachine return null.
        bool simulate = false;  // the simulated bus instead of the I2C device
        // On the simulated bus: while set, the simulated door does not move.
        const std::atomic<bool>* doorJam = nullptr;
        // On the simulated bus: while set, the e-stop is pressed; the 24 V
        // supply has failed.
        const std::atomic<bool>* eStop = nullptr;
        // Like the two flags above it, this is read through the pointer during the run, so the
        // flag must outlive the daemon; null means the fault never occurs.
        const std::atomic<bool>* supplyFault = nullptr;
        // On the simulated bus: the time its chips and machine move by (none:
        // the steady clock).
        SimClock simClock;
    };

    explicit System_Kv4(const std::string& aMqttServerAddr);
    explicit System_Kv4(const Options& aOptions);
    System_Kv4(const System_Kv4&) = delete;
    System_Kv4& operator=(const System_Kv4&) = delete;
    virtual ~System_Kv4();

    // Returns 0 after an orderly stop, also when the bus could not be opened at the start; that
    // failure is only logged.
    int Run();

    void SetExternalStopFlag(const std::atomic<bool>* aFlag);
    IoSystem& GetIoSystem() { return *mIoSystem; }
    I2cBus& GetI2cBus() { return *mI2cBus; }
    I2cSimulator* GetSimulator() { return mSimulator; }
    SimulatedMachine* GetSimulatedMachine() { return mSimulatedMachine.get(); }
    PowerSupplyBoard& GetPowerSupplyBoard() { return *mPowerSupplyBoard; }
    ProbeBoard& GetProbeBoard() { return *mProbeBoard; }
    CarriageBoard& GetCarriageBoard() { return *mCarriageBoard; }
    Safety& GetSafety() { return *mSafety; }
    Vacuum& GetVacuum() { return *mVacuum; }
    OperatorDoor& GetOperatorDoor() { return *mOperatorDoor; }
    Drill& GetDrill() { return *mDrill; }
    DrillPosition& GetDrillPosition() { return *mDrillPosition; }
    DrillSpindle& GetDrillSpindle() { return *mDrillSpindle; }
    Chuck& GetChuck() { return *mChuck; }
    WaterSponge& GetWaterSponge() { return *mWaterSponge; }
    FullTest& GetFullTest() { return *mFullTestProgram; }
    ApplicationWatch& GetApplicationWatch() { return *mApplicationWatch; }

private:
    // Members are destroyed from the last to the first. The bus stands first because the boards
    // hold a pointer to it and must be gone before it is.
    std::unique_ptr<I2cBus_OrangePi> mI2cBus;
    std::unique_ptr<PowerSupplyBoard> mPowerSupplyBoard;
    std::unique_ptr<ProbeBoard> mProbeBoard;
    std::unique_ptr<CarriageBoard> mCarriageBoard;
    std::unique_ptr<ApplicationWatch> mApplicationWatch;
    std::unique_ptr<Safety> mSafety;
    std::unique_ptr<Vacuum> mVacuum;
    std::unique_ptr<OperatorDoor> mOperatorDoor;
    std::unique_ptr<Drill> mDrill;
    std::unique_ptr<DrillPosition> mDrillPosition;
    std::unique_ptr<DrillSpindle> mDrillSpindle;
    std::unique_ptr<Chuck> mChuck;
    std::unique_ptr<WaterSponge> mWaterSponge;
    // Declared after the logic machines it was given pointers to, so it is destroyed before them.
    std::unique_ptr<FullTest> mFullTestProgram;
    std::string mMqttServerAddr;
    std::unique_ptr<MqttClient> mMqttClient;
    // Created first in the constructor but destroyed before the client, which holds a pointer to
    // this tree. That is why the destructor stops the client's thread before any member goes.
    std::unique_ptr<IoSystem> mIoSystem;
    // Not owned: the bus holds the simulator. Null on the real bus.
    I2cSimulator* mSimulator = nullptr;
    // Refers to chips inside the simulator, so it stands after the bus and is destroyed before it.
    std::unique_ptr<SimulatedMachine> mSimulatedMachine;
};
