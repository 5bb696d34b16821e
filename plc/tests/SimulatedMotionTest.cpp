#include "SimSystemSupport.h"

#include "plc/src/i2c/SimulatedChips.h"
#include "plc/src/system/kv4/SimulatedBoards.h"
#include "plc/src/system/kv4/board/ProbeBoard.h"

#include <chrono>

// The simulated motors move in real time, by the clock, however often the
// daemon looks at them: a late pass finds the motion that much further on,
// a quick succession of reads does not speed it up.

namespace {

using std::chrono::milliseconds;

// The soft chuck's stepper board on its own, driven by its registers.
struct StepperBench {
    TestSimClock clock;
    SimStepperBoard board{0x43, clock.Clock()};

    void Write(uint8_t aRegister, uint8_t aValue) { ASSERT_TRUE(board.WriteRegister(aRegister, aValue)); }
    // Speed in counts, a move to aTarget switched on.
    void Move(int aSpeed, int aTarget) {
        Write(2, static_cast<uint8_t>(aSpeed & 0xFF));
        Write(3, static_cast<uint8_t>(aSpeed >> 8));
        const int magnitude = aTarget < 0 ? -aTarget : aTarget;
        Write(4, static_cast<uint8_t>(magnitude & 0xFF));
        Write(5, static_cast<uint8_t>((magnitude >> 8) | (aTarget < 0 ? 0x80 : 0)));
        Write(1, 0x40);
    }
    // The status code the daemon reads: 0 off, 1 moving, 2 motion complete.
    int Status() {
        uint8_t value = 0;
        EXPECT_TRUE(board.ReadRegister(0, value));
        return value >> 6;
    }
};

TEST(SimulatedStepperBoard, MovesByTheTimeElapsedNotByTheReads) {
    // 150 counts: 1500 steps a second, the soft chuck's own speed.
    struct Case {
        const char* what;
        int reads;
        milliseconds each;
        int position;  // after the reads
        int status;
    };
    for (const Case& c : {Case{"one read 40 ms late", 1, milliseconds(40), -60, 1},
                          Case{"a hundred reads at once", 100, milliseconds(0), 0, 1},
                          Case{"ten reads 2 ms apart", 10, milliseconds(2), -30, 1},
                          Case{"one read 2 s late stops at the target", 1, milliseconds(2000), -200, 2},
                          Case{"reads past the target stay there", 30, milliseconds(10), -200, 2}}) {
        SCOPED_TRACE(c.what);
        StepperBench b;
        b.Move(150, -200);
        for (int i = 0; i < c.reads; ++i) {
            b.clock.Advance(c.each);
            EXPECT_GE(b.Status(), 1);
        }
        EXPECT_EQ(b.board.GetPosition(), c.position);
        EXPECT_EQ(b.Status(), c.status);
    }
}

TEST(SimulatedStepperBoard, OnlyTheTimeWithTheMoveOnCountsAtTheSpeedThenSet) {
    StepperBench b;
    b.clock.Advance(milliseconds(500));  // nothing asked: it stays
    EXPECT_EQ(b.Status(), 0);
    EXPECT_EQ(b.board.GetPosition(), 0);
    b.Move(100, 1000);  // 1000 steps a second
    b.clock.Advance(milliseconds(100));
    b.Write(2, 200);  // 2000 steps a second from now on
    b.clock.Advance(milliseconds(100));
    EXPECT_EQ(b.Status(), 1);
    EXPECT_EQ(b.board.GetPosition(), 100 + 200);
    b.Write(1, 0x00);  // switched off: it stops where it is
    b.clock.Advance(milliseconds(1000));
    EXPECT_EQ(b.Status(), 0);
    EXPECT_EQ(b.board.GetPosition(), 300);
    // The least speed: a speed of 0 still runs the move, at 100 steps a second.
    b.Move(0, 0);
    b.clock.Advance(milliseconds(1000));
    EXPECT_EQ(b.Status(), 1);
    EXPECT_EQ(b.board.GetPosition(), 200);
}

// The machine model behind the simulated boards, driven over the bus the way
// the daemon drives it: the probe board's input read once a pass.
struct MachineBench {
    static constexpr unsigned char PROBE = ProbeBoard::ADDR_PCF8575;
    static constexpr unsigned char DRILL_PWM = ProbeBoard::ADDR_DRILL_PWM;
    // Probe expander latches: the door's enable (14, active low) and
    // direction (13, high closes), the drill's direction (10, high retracts).
    static constexpr uint16_t IDLE = 0xFFFF;
    static constexpr uint16_t DOOR_OPENING = 0xFFFF & ~(1u << 14) & ~(1u << 13);
    static constexpr uint16_t DOOR_CLOSING = 0xFFFF & ~(1u << 14);
    static constexpr uint16_t DRILL_EXTENDING = 0xFFFF & ~(1u << 10);

    TestSimClock clock;
    SimulatedMachine* machine = nullptr;
    std::unique_ptr<SimulatedMachine> owned;
    std::unique_ptr<I2cBus_OrangePi> bus;

    MachineBench() {
        auto sim = MakeSimulatedBoards(clock.Clock());
        owned = std::make_unique<SimulatedMachine>(*sim, clock.Clock());
        machine = owned.get();
        bus = std::make_unique<I2cBus_OrangePi>("/dev/i2c-gpio", std::move(sim));
        testing::internal::CaptureStdout();
        bus->Connect();
        testing::internal::GetCapturedStdout();
    }
    void Outputs(uint16_t aLatch) {
        const unsigned char frame[2] = {static_cast<unsigned char>(aLatch & 0xFF),
                                        static_cast<unsigned char>(aLatch >> 8)};
        bus->Write(PROBE, frame, 2);
    }
    // The drill slide's PWM enable at that duty (0..255).
    void DrillDuty(int aDuty) {
        bus->WriteRegisterByte(DRILL_PWM, 4, static_cast<uint8_t>(255 - aDuty));
        bus->WriteRegisterByte(DRILL_PWM, 6, 0x03);
    }
    // One pass's input read, aLate after the last; the sensor pins (active low).
    uint16_t Pass(milliseconds aLate) {
        clock.Advance(aLate);
        unsigned char frame[2] = {};
        bus->Read(PROBE, frame, 2);
        return static_cast<uint16_t>(frame[0] | (frame[1] << 8));
    }
};

TEST(SimulatedMachine, TheDoorAndTheDrillMoveByTheTimeElapsed) {
    // Door 5000 units a second; the drill 5000 at full duty, in proportion
    // below; travel 1000.
    struct Case {
        const char* what;
        bool door;
        int duty;
        int passes;
        milliseconds each;
        int position;
        bool atEnd;
    };
    for (const Case& c : {Case{"door, one pass 100 ms late", true, 0, 1, milliseconds(100), 500, false},
                          Case{"door, a hundred passes at once", true, 0, 100, milliseconds(0), 0, false},
                          Case{"door, ten passes 1 ms apart", true, 0, 10, milliseconds(1), 50, false},
                          Case{"door, one pass 2 s late", true, 0, 1, milliseconds(2000), 1000, true},
                          Case{"drill, one pass 100 ms late", false, 255, 1, milliseconds(100), 500, false},
                          Case{"drill at 51/255 duty, 100 ms late", false, 51, 1, milliseconds(100), 100, false},
                          Case{"drill, a hundred passes at once", false, 255, 100, milliseconds(0), 0, false},
                          Case{"drill, one pass 2 s late", false, 255, 1, milliseconds(2000), 1000, true}}) {
        SCOPED_TRACE(c.what);
        MachineBench b;
        if (c.door) {
            b.Outputs(MachineBench::DOOR_OPENING);
        } else {
            b.Outputs(MachineBench::DRILL_EXTENDING);
            b.DrillDuty(c.duty);
        }
        uint16_t sensors = 0;
        for (int i = 0; i < c.passes; ++i) sensors = b.Pass(c.each);
        EXPECT_EQ(c.door ? b.machine->GetDoorPosition() : b.machine->GetDrillPosition(), c.position);
        // Door open sensor on pin 1, drill up sensor on pin 3.
        EXPECT_EQ(!(sensors & (1u << (c.door ? 1 : 3))), c.atEnd);
    }
}

TEST(SimulatedMachine, MotionStopsWithTheMotorAndAJam) {
    MachineBench b;
    b.Outputs(MachineBench::DOOR_OPENING);
    b.Pass(milliseconds(100));
    b.Outputs(MachineBench::IDLE);  // the motor off: the door stays
    b.Pass(milliseconds(1000));
    EXPECT_EQ(b.machine->GetDoorPosition(), 500);
    b.Outputs(MachineBench::DOOR_CLOSING);
    b.clock.Advance(milliseconds(40));
    b.machine->SetDoorJammed(true);  // it ran until the jam, then not at all
    b.Pass(milliseconds(2000));
    EXPECT_EQ(b.machine->GetDoorPosition(), 300);
    b.machine->SetDoorJammed(false);
    const uint16_t sensors = b.Pass(milliseconds(2000));
    EXPECT_EQ(b.machine->GetDoorPosition(), 0);
    EXPECT_FALSE(sensors & (1u << 0));  // the closed sensor

    // The door jam flag of the daemon's signal.
    std::atomic<bool> jam{true};
    b.machine->WatchDoorJam(&jam);
    b.Outputs(MachineBench::DOOR_OPENING);
    b.Pass(milliseconds(2000));
    EXPECT_EQ(b.machine->GetDoorPosition(), 0);

    b.Outputs(MachineBench::DRILL_EXTENDING);
    b.DrillDuty(255);
    b.Pass(milliseconds(60));
    b.machine->SetDrillJammed(true);
    b.Pass(milliseconds(2000));
    EXPECT_EQ(b.machine->GetDrillPosition(), 300);
    b.machine->WatchDoorJam(nullptr);
}

TEST(SimulatedMachine, LatePassesOfTheDaemonFindTheMotionsDone) {
    // The daemon's own logic on the simulated machine: a pass that comes a
    // second late finds the door open and the soft chuck's move complete.
    SimSystem s;
    s.Passes(3);
    OperatorDoor& door = s.system->GetOperatorDoor();
    door.SetRequestedState("OPEN");
    ASSERT_TRUE(s.PassUntil(door, "OPENING", 5));
    s.clock.Advance(milliseconds(1000));
    s.Passes(2);
    EXPECT_EQ(s.Machine().GetDoorPosition(), SimulatedMachine::TRAVEL);
    EXPECT_EQ(door.GetCurrentState(), "OPEN");

    Chuck& chuck = s.system->GetChuck();
    chuck.SetRequestedState("SOFT_CLOSE");
    ASSERT_TRUE(s.PassUntil(chuck, "SOFT_CLOSING", 5));
    s.Passes(1);  // the move switched on
    s.clock.Advance(milliseconds(1000));
    s.Passes(2);
    EXPECT_EQ(chuck.GetCurrentState(), "SOFT_CLOSE") << chuck.GetLastError();
}

}  // namespace
