/*
 * Assembles the daemon and runs it. The constructor works from the bottom up: data tree and broker
 * link, bus (real or simulated), boards, logic objects on the boards' pins and drivers, then the
 * test program on the logic objects. Last it tells the application watch which state each machine
 * is to take when nobody is in control. Run opens the bus, starts the link and stays in the I/O
 * loop until every machine has stopped.
 */
#include "plc/src/system/kv4/System_Kv4.h"

#include "plc/src/i2c/I2cException.h"
#include "plc/src/system/SysLog.h"
#include "plc/src/system/kv4/SimulatedBoards.h"

#include <syslog.h>

namespace {
// Lets the constructor that takes only a broker share the full one; everything else keeps its
// default, so the real bus is used.
System_Kv4::Options OptionsFor(const std::string& aBroker) {
    System_Kv4::Options options;
    options.broker = aBroker;
    return options;
}
}  // namespace

System_Kv4::System_Kv4(const std::string& aMqttServerAddr) : System_Kv4(OptionsFor(aMqttServerAddr)) {}

System_Kv4::System_Kv4(const Options& aOptions) : mMqttServerAddr(aOptions.broker) {
    mIoSystem = std::make_unique<IoSystem>("kv4");
    mMqttClient = std::make_unique<MqttClient>(mMqttServerAddr, aOptions.clientId, mIoSystem.get(), 50);
    // The topic is the path of the runner's own state, which otherwise reads RUNNING. If the
    // connection breaks without a proper goodbye, the broker publishes DISCONNECTED there, and a
    // listener needs to follow only one value.
    mMqttClient->SetLastWill("kv4/runners/kv4/currentState", "DISCONNECTED");

    std::unique_ptr<I2cDeviceAccess> access;
    if (aOptions.simulate) {
        // One clock serves both the chips and the machine model, so a test that supplies its own
        // moves them together.
        const SimClock clock = aOptions.simClock ? aOptions.simClock : SteadySimClock();
        auto sim = MakeSimulatedBoards(clock);
        // Taken before the simulator's ownership passes to the bus below; from then on this
        // pointer only borrows it.
        mSimulator = sim.get();
        mSimulatedMachine = std::make_unique<SimulatedMachine>(*sim, clock);
        mSimulatedMachine->WatchDoorJam(aOptions.doorJam);
        mSimulatedMachine->WatchEStop(aOptions.eStop);
        mSimulatedMachine->WatchSupplyFault(aOptions.supplyFault);
        access = std::move(sim);
    }
    mI2cBus = std::make_unique<I2cBus_OrangePi>(I2C_DEVICE, std::move(access));

    // The boards must exist before the logic objects, whose constructors take pins and drivers
    // from them.
    mPowerSupplyBoard = std::make_unique<PowerSupplyBoard>(mI2cBus.get(), mIoSystem.get());
    mProbeBoard = std::make_unique<ProbeBoard>(mI2cBus.get(), mIoSystem.get());
    mCarriageBoard = std::make_unique<CarriageBoard>(mI2cBus.get(), mIoSystem.get());

    PowerSupplyBoard& power = *mPowerSupplyBoard;
    ProbeBoard& probe = *mProbeBoard;
    CarriageBoard& carriage = *mCarriageBoard;
    mSafety = std::make_unique<Safety>(power.GetSoftSafetyOut(), power.Get24vIn(), power.GetSoftSafetyIn(),
                                       power.GetDoorIn(), power.GetEStopIn());
    mVacuum = std::make_unique<Vacuum>(power.GetVacRelayOut());
    mOperatorDoor = std::make_unique<OperatorDoor>(probe.GetDoorOpenCloseDriver(), probe.GetDoorOpenIn(),
                                                   probe.GetDoorClosedIn());
    mDrillPosition =
        std::make_unique<DrillPosition>(probe.GetDrillUpDownDriver(), probe.GetDrillUpIn(), probe.GetDrillDownIn());
    mDrillSpindle = std::make_unique<DrillSpindle>(probe.GetDrillSpindleSpeed());
    mDrill = std::make_unique<Drill>(mDrillPosition.get(), mDrillSpindle.get());
    mChuck = std::make_unique<Chuck>(carriage.GetChuckDriver(), carriage.GetSoftChuckController());
    mWaterSponge = std::make_unique<WaterSponge>(probe.GetChipChutSolenoidPwm(), carriage.GetWaterSolenoidPwm(),
                                                 carriage.GetWaterPumpDriver(), carriage.GetWaterLevelSensorIn());

    // The watch runs first: while the application is gone, a request never
    // reaches the machine it is for.
    mApplicationWatch = std::make_unique<ApplicationWatch>();
    mIoSystem->AddGroup(&mApplicationWatch->GetApplicationGroup());
    mIoSystem->AddLogic(mApplicationWatch.get());
    mIoSystem->AddLogic(mVacuum.get());
    mIoSystem->AddLogic(mSafety.get());
    mIoSystem->AddLogic(mOperatorDoor.get());
    // The order of these calls is the order of execution within a level. The drill comes before
    // the position and spindle machines it is built on, so what it asks of them at one level is
    // there when their turn at that level comes.
    mIoSystem->AddLogic(mDrill.get());
    mIoSystem->AddLogic(mDrillPosition.get());
    mIoSystem->AddLogic(mDrillSpindle.get());
    mIoSystem->AddLogic(mChuck.get());
    mIoSystem->AddLogic(mWaterSponge.get());

    mFullTestProgram = std::make_unique<FullTest>(mSafety.get(), mOperatorDoor.get(), mChuck.get(), mDrill.get(),
                                                  mWaterSponge.get(), mVacuum.get());
    // Added last, so at each level the program runs after the logic machines and finds what they
    // did at that level.
    mIoSystem->AddProgram(mFullTestProgram.get());

    // What is safe while nobody is there to stop it: no power to the
    // motors, every motor, spindle, pump and relay off, the drill retracted
    // (as the daemon's own stop leaves them), the clamp holding.
    ApplicationWatch& watch = *mApplicationWatch;
    // Without the broker nobody could stop what the daemon drives.
    watch.SetLinkState([client = mMqttClient.get()] { return client->IsConnected(); });
    watch.Watch(mFullTestProgram.get(), FullTest::STATE_STOP);
    watch.Watch(mSafety.get(), Safety::STATE_LOGIC_ONLY);
    watch.Watch(mVacuum.get(), Vacuum::STATE_OFF);
    watch.Watch(mWaterSponge.get(), WaterSponge::STATE_OFF);
    watch.Watch(mOperatorDoor.get(), OperatorDoor::STATE_OFF);
    watch.Watch(mChuck.get(), Chuck::STATE_OFF);
    watch.Watch(mDrill.get(), Drill::STATE_OFF);
    watch.Watch(mDrillSpindle.get(), DrillSpindle::STATE_OFF);
    watch.Watch(mDrillPosition.get(), DrillPosition::STATE_RETRACTED, {DrillPosition::STATE_OFF});
}

System_Kv4::~System_Kv4() {
    // The link reads the tree on its own thread: it goes first.
    if (mMqttClient) mMqttClient->Stop();
    // The hook calls into the simulated machine, which is the first member to be destroyed, while
    // the simulator lives on inside the bus. Left in place, it would reach a destroyed object on
    // any transfer made during the rest of the teardown.
    if (mSimulator) mSimulator->SetTransferHook({});
}

// Only the pointer is kept, so the flag must outlive the run; set it before Run, whose loop reads
// the pointer without a lock.
void System_Kv4::SetExternalStopFlag(const std::atomic<bool>* aFlag) {
    mIoSystem->GetRunner().SetExternalStopFlag(aFlag);
}

int System_Kv4::Run() {
    try {
        mI2cBus->Connect();
    } catch (const I2cException& e) {
        // The chips report the closed bus and reopen it in their own
        // initialisation; the daemon keeps running and publishing.
        SysLog::Write(LOG_ERR, "I2cException: %s\r\n", e.what());
    }
    SysLog::Write(LOG_INFO, "Starting MQTT Client");
    mMqttClient->Start();
    SysLog::Write(LOG_INFO, "Running I/O System");
    // Blocks until all machines are in STOP. The link is stopped only afterwards, so it is still
    // up while they shut down and can carry their last states.
    mIoSystem->Run();
    SysLog::Write(LOG_INFO, "Stopping MQTT Client");
    mMqttClient->Stop();
    return 0;
}
