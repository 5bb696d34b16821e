// The simulated motion library itself: per-thread state, last errors,
// injected failures, drive messages and the point buffer that the motion
// profiles stream into.

#include "sim/drives/NTmlSimulation.h"
#include "drive/lib/TmlComm.h"
#include "drive/lib/TmlLib.h"

#include "nutils/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>

namespace {

class SimulatedLibraryTest : public testing::Test {
protected:
    SimulatedLibraryTest() { Sim().Reset(); }
    ~SimulatedLibraryTest() override { Sim().Reset(); }
    static NTmlSimulation& Sim() { return NTmlSimulation::Instance(); }

    // Opens a channel and sets up the axes in the calling thread.
    void Open(std::initializer_list<uint8_t> axes)
    {
        ASSERT_GE(TS_OpenChannel("/dev/ttyACM2", 0, 4, 115200), 0);
        mFolder.WriteFile("setup.t.zip", "setup");
        const int setup = TS_LoadSetup((mFolder / "setup.t.zip").c_str());
        ASSERT_GE(setup, 0);
        for (uint8_t axis : axes)
            ASSERT_TRUE(TS_SetupAxis(axis, setup));
    }
    static uint16_t Status(uint8_t axis) { return static_cast<uint16_t>(Sim().GetVariable(axis, "PVTSTS")); }
    // Loads and starts a profile of ten points on the selected axis, each
    // `step` position units and `ms` milliseconds further than the last.
    static void StartTenPointProfile(int32_t step, uint16_t ms)
    {
        ASSERT_TRUE(TS_PVTSetup(1, 1, 1, 1, 0, 0, 0));
        ASSERT_TRUE(TS_Execute("MODE PVT"));
        ASSERT_TRUE(TS_SendPVTFirstPoint(step, 0.0, ms, 0, 0, 0, -1, 1));
        for (uint16_t i = 1; i < 10; ++i)
            ASSERT_TRUE(TS_SendPVTPoint(step + step * i, 5.0, ms, i));
        ASSERT_TRUE(TS_Execute("UPD"));
    }

    TempFolder mFolder;
};

TEST_F(SimulatedLibraryTest, StateBelongsToTheCallingThread)
{
    int16_t value = 0;
    EXPECT_FALSE(TS_SelectAxis(3));
    EXPECT_STREQ(TS_GetLastErrorText(), "No communication channel is open.");
    Open({3});
    ASSERT_TRUE(TS_SelectAxis(3));
    EXPECT_TRUE(TS_GetIntVariable("SRL", value));

    std::string otherError;
    bool otherSelected = true;
    std::thread other([&] {
        otherSelected = TS_SelectAxis(3);
        otherError = TS_GetLastErrorText();
        ASSERT_GE(TS_OpenChannel("/dev/ttyACM2", 0, 4, 115200), 0);
        otherSelected = TS_SelectAxis(3);
        otherError = TS_GetLastErrorText();
    });
    other.join();
    EXPECT_FALSE(otherSelected);
    EXPECT_EQ(otherError, "Axis 3 is not set up.") << "setups are per thread";
    EXPECT_STREQ(TS_GetLastErrorText(), "No communication channel is open.") << "last errors are per thread";
    EXPECT_TRUE(TS_GetIntVariable("SRL", value)) << "the other thread changed nothing here";
    EXPECT_EQ(Sim().GetThreadContextCount(), 1u) << "the ended thread's state went with it";
    EXPECT_EQ(Sim().GetOpenChannelCount(), 2) << "its channel stays open until closed";
}

TEST_F(SimulatedLibraryTest, FailuresAreInjectedByCallAxisAndCount)
{
    Open({2, 3});
    Sim().FailCall("TS_Power", 2, "Overload", 3);
    ASSERT_TRUE(TS_SelectAxis(2));
    EXPECT_TRUE(TS_Power(1));
    ASSERT_TRUE(TS_SelectAxis(3));
    EXPECT_FALSE(TS_Power(1));
    EXPECT_STREQ(TS_GetLastErrorText(), "Overload");
    EXPECT_FALSE(TS_Power(1));
    EXPECT_TRUE(TS_Power(1));
    Sim().FailCall("TS_Stop", -1);
    EXPECT_FALSE(TS_Stop());
    EXPECT_FALSE(TS_Stop());
    Sim().ClearFailures();
    EXPECT_TRUE(TS_Stop());
    EXPECT_EQ(Sim().CountCalls("TS_Power", 3), 3);
    EXPECT_EQ(Sim().CountCalls("TS_Stop"), 3);
}

TEST_F(SimulatedLibraryTest, RefusesWhatARealDriveRefuses)
{
    Open({3});
    ASSERT_TRUE(TS_SelectAxis(3));
    Sim().InjectMotionError(3, 0x0008, false);
    EXPECT_FALSE(TS_Power(1));
    EXPECT_STREQ(TS_GetLastErrorText(), "Drive is in fault state.");
    EXPECT_TRUE(TS_ResetFault());
    EXPECT_TRUE(TS_Power(1));
    EXPECT_FALSE(TS_LoadSetup("/nonexistent/setup.t.zip") >= 0);
    EXPECT_FALSE(TS_SetupAxis(4, 7));
    uint8_t input = 0;
    EXPECT_FALSE(TS_GetInput(16, input));
    uint16_t checksum = 0;
    EXPECT_FALSE(TS_OnlineChecksum(10, 9, checksum));
    EXPECT_FALSE(TS_Execute(""));
    EXPECT_FALSE(TS_SetFixedVariable("KPP", 1e9));
    EXPECT_FALSE(TS_MoveVelocity(std::nan(""), 1.0, 1, 1));
    EXPECT_FALSE(TS_DownloadSwFile("/nonexistent/image.sw"));
    ASSERT_TRUE(TS_SelectGroup(1));
    EXPECT_FALSE(TS_Power(1)) << "no axis selected";
    EXPECT_FALSE(TS_SelectGroup(2)) << "group 2 not set up";
    char version[6];
    EXPECT_EQ(MSK_GetDriveVersion(version), 0);
}

TEST_F(SimulatedLibraryTest, VariablesAreViewsOfOne32BitValue)
{
    Open({3});
    ASSERT_TRUE(TS_SelectAxis(3));
    ASSERT_TRUE(TS_SetLongVariable("V", 0x00018000));
    int16_t shortValue = 0;
    double fixedValue = 0;
    ASSERT_TRUE(TS_GetIntVariable("V", shortValue));
    ASSERT_TRUE(TS_GetFixedVariable("V", fixedValue));
    EXPECT_EQ(shortValue, -32768);
    EXPECT_EQ(fixedValue, 1.5);
    ASSERT_TRUE(TS_Execute("W=0x20"));
    EXPECT_EQ(Sim().GetVariable(3, "W"), 32);
    char version[6];
    ASSERT_EQ(MSK_GetDriveVersion(version), 1);
    EXPECT_STREQ(version, "FBCFA");
}

TEST_F(SimulatedLibraryTest, WatchedBitsAndBufferStatusBecomeDriveMessages)
{
    struct Message {
        short axis, address;
        long value;
    };
    static std::vector<Message> received;
    received.clear();
    TS_RegisterHandlerForUnrequestedDriveMessages(
        [](short axis, short address, long value) { received.push_back({axis, address, value}); });
    Open({3});
    ASSERT_TRUE(TS_SelectAxis(3));
    ASSERT_TRUE(TS_SetIntVariable("SRL_MASK", static_cast<int16_t>(0x8000)));
    ASSERT_TRUE(TS_Power(1));
    ASSERT_TRUE(TS_Execute("ADDGRID(2)")); // nothing watched changes
    TS_CheckForUnrequestedDriveMessages();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].address, 0x090E);
    EXPECT_EQ(received[0].value & 0xFFFF, 0x8400);

    received.clear();
    ASSERT_TRUE(TS_Execute("PVTSENDOFF=0"));
    ASSERT_TRUE(TS_PVTSetup(1, 1, 1, 1, 0, 0, 0));
    ASSERT_TRUE(TS_SendPVTFirstPoint(10, 0.0, 5, 0, 0, 0, -1, 1));
    TS_CheckForUnrequestedDriveMessages();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].address, 0x0863);
    EXPECT_EQ(received[0].value, 0x0001) << "not empty, next integrity counter 1";
}

TEST_F(SimulatedLibraryTest, PointBufferDrainsByTheClockUntilEmpty)
{
    Open({3});
    Sim().UseManualClock(true);
    ASSERT_TRUE(TS_SelectAxis(3));
    ASSERT_TRUE(TS_Power(1));
    ASSERT_TRUE(TS_PVTSetup(1, 1, 1, 1, 0, 0, 0));
    const uint16_t low = 2;
    ASSERT_TRUE(TS_SetBuffer(NTmlSimulation::kAddressLowLevel, &low, 1));
    ASSERT_TRUE(TS_Execute("MODE PVT"));
    ASSERT_TRUE(TS_SendPVTFirstPoint(100, 0.0, 10, 0, 0, 0, -1, 1));
    ASSERT_TRUE(TS_SendPVTPoint(200, 5.0, 10, 1));
    ASSERT_TRUE(TS_SendPVTPoint(300, 0.0, 10, 2));
    EXPECT_EQ(Status(3), 0x0003);
    ASSERT_TRUE(TS_Execute("UPD"));
    EXPECT_TRUE(Sim().IsPvtRunning(3));

    Sim().AdvanceTime(15);
    EXPECT_EQ(Sim().GetPvtBufferCount(3), 2u);
    EXPECT_EQ(Sim().GetVariable(3, "APOS"), 100);
    Sim().AdvanceTime(10);
    EXPECT_EQ(Status(3), 0x4003) << "low: 1 point left, below 2";
    Sim().AdvanceTime(10);
    EXPECT_FALSE(Sim().IsPvtRunning(3));
    EXPECT_EQ(Status(3), 0xC003) << "empty without exhaustion: the last point stands still";
    EXPECT_EQ(Sim().GetVariable(3, "APOS"), 300);
    EXPECT_EQ(Sim().GetRunPoints(3).size(), 3u);
    EXPECT_EQ(Sim().GetVariable(3, "SRL") & 0x0400, 0x0400) << "motion complete";
}

TEST_F(SimulatedLibraryTest, BufferReportsExhaustionIntegrityErrorsAndFullness)
{
    Open({3});
    Sim().UseManualClock(true);
    ASSERT_TRUE(TS_SelectAxis(3));
    ASSERT_TRUE(TS_Power(1));
    ASSERT_TRUE(TS_SetIntVariable("PVTBUFLEN", 2));
    ASSERT_TRUE(TS_Execute("MODE PVT"));
    ASSERT_TRUE(TS_PVTSetup(1, 1, 1, 1, 0, 0, 0));
    ASSERT_TRUE(TS_SendPVTFirstPoint(100, 0.0, 10, 0, 0, 0, -1, 1));
    ASSERT_TRUE(TS_SendPVTPoint(200, 3.0, 10, 1));
    EXPECT_EQ(Status(3) & 0x2000, 0x2000) << "full";
    EXPECT_FALSE(TS_SendPVTPoint(300, 0.0, 10, 2));
    EXPECT_STREQ(TS_GetLastErrorText(), "PVT buffer overflow.");

    ASSERT_TRUE(TS_Execute("UPD"));
    Sim().AdvanceTime(30);
    EXPECT_EQ(Status(3) & 0x8800, 0x8800) << "ran dry while moving: exhaustion";

    ASSERT_TRUE(TS_PVTSetup(1, 1, 1, 1, 0, 5, 0));
    ASSERT_TRUE(TS_SendPVTPoint(100, 0.0, 10, 4));
    EXPECT_EQ(Status(3), 0x9005) << "integrity counter error, point refused";
    ASSERT_TRUE(TS_SendPVTPoint(100, 0.0, 10, 5));
    EXPECT_EQ(Sim().GetPvtBufferCount(3), 1u);
}

} // namespace

// Drives on the machine's simulated hardware keep their flash between runs
// (a run is a fresh bus: Reset), start with the software they left the
// factory with, and run the machine's drive program.
TEST_F(SimulatedLibraryTest, KeptFlashSurvivesARestartAndFactorySoftwareIsOnlyTheFirst)
{
    mFolder.WriteFile("factory.sw", "5000\n0011\n0022\n");
    mFolder.WriteFile("update.sw", "5000\n00aa\n");
    const std::string flash = mFolder / "flash";
    auto memory = [] { return std::vector<uint16_t>{Sim().GetMemoryWord(3, 0x5000), Sim().GetMemoryWord(3, 0x5001)}; };

    Sim().KeepFlashIn(flash);
    EXPECT_TRUE(Sim().FlashAtFactory(3, mFolder / "factory.sw"));
    EXPECT_EQ(memory(), (std::vector<uint16_t>{0x11, 0x22}));
    Open({3});
    ASSERT_TRUE(TS_SelectAxis(3));
    ASSERT_TRUE(TS_DownloadSwFile((mFolder / "update.sw").c_str()));
    EXPECT_EQ(memory(), (std::vector<uint16_t>{0xaa, 0x22}));

    // The next run: the download is still there, the factory image is not
    // flashed again.
    Sim().Reset();
    Sim().KeepFlashIn(flash);
    Sim().AddDrive(3); // the drive appears
    EXPECT_EQ(memory(), (std::vector<uint16_t>{0xaa, 0x22}));
    EXPECT_TRUE(Sim().FlashAtFactory(3, mFolder / "factory.sw"));
    EXPECT_EQ(memory(), (std::vector<uint16_t>{0xaa, 0x22}));
    EXPECT_FALSE(Sim().FlashAtFactory(3, mFolder / "missing.sw"));

    // Without a flash folder a run starts blank, and keeps nothing.
    Sim().Reset();
    Sim().AddDrive(3);
    EXPECT_EQ(memory(), (std::vector<uint16_t>{0, 0}));
    EXPECT_TRUE(Sim().FlashAtFactory(2, mFolder / "factory.sw"));
    EXPECT_EQ(Sim().GetMemoryWord(2, 0x5000), 0);

    // A damaged flash file loads what it can and never more than a drive holds.
    mFolder.WriteFile("flash/drive-4.flash", "5000 7\n5001 zz\n5002 9\n");
    Sim().AddDrive(4);
    Sim().KeepFlashIn(flash);
    EXPECT_EQ(Sim().GetMemoryWord(4, 0x5000), 7);
    EXPECT_EQ(Sim().GetMemoryWord(4, 0x5002), 0);
}

// A profile cut short: the drive program's stop and a new move each end the
// points left in the buffer; none of them moves the axis afterwards.
TEST_F(SimulatedLibraryTest, AStopOrANewMoveEndsARunningProfile)
{
    Open({3});
    Sim().UseManualClock(true);
    Sim().RunDriveProgram(true);
    ASSERT_TRUE(TS_SelectAxis(3));
    ASSERT_TRUE(TS_Power(1));
    auto start = [] { StartTenPointProfile(100, 10); };

    struct Case {
        const char* name;
        std::function<void()> cut;
        int32_t position; // where the axis ends
        bool axisOn;
    };
    const Case cases[] = {
        {"stop function", [] { ASSERT_TRUE(TS_CALL_Label("fctStopAxis")); }, 200, false},
        {"move", [] { ASSERT_TRUE(TS_MoveAbsolute(-5000, 10.0, 1.0, 1, 1)); }, -5000, true},
        {"library stop", [] { ASSERT_TRUE(TS_Stop()); }, 200, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(TS_Power(1));
        start();
        Sim().AdvanceTime(25);
        ASSERT_TRUE(Sim().IsPvtRunning(3));
        ASSERT_EQ(Sim().GetVariable(3, "APOS"), 200);
        c.cut();
        EXPECT_FALSE(Sim().IsPvtRunning(3));
        EXPECT_EQ(Sim().GetPvtBufferCount(3), 0u);
        // Time enough for the move to -5000 (10 units a sample).
        Sim().AdvanceTime(1000);
        EXPECT_EQ(Sim().GetVariable(3, "APOS"), c.position) << "the dropped points never ran";
        EXPECT_EQ(Sim().GetVariable(3, "TPOS"), c.position);
        EXPECT_EQ(Sim().GetVariable(3, "SRL") & 0x0400, 0x0400) << "motion complete";
        EXPECT_EQ((Sim().GetVariable(3, "SRL") & 0x8000) != 0, c.axisOn);
    }
}

TEST_F(SimulatedLibraryTest, TheDriveProgramHomesTheAxisOnlyWhenItRuns)
{
    Open({3});
    ASSERT_TRUE(TS_SelectAxis(3));
    ASSERT_TRUE(TS_Power(1));
    for (bool program : {false, true}) {
        SCOPED_TRACE(program);
        Sim().RunDriveProgram(program);
        Sim().SetVariable(3, "APOS", 1234);
        Sim().SetVariable(3, "vHomed", 0);
        ASSERT_TRUE(TS_CALL_Label("fctHome"));
        EXPECT_EQ(Sim().GetVariable(3, "vHomed"), program ? 1 : 0);
        EXPECT_EQ(Sim().GetVariable(3, "APOS"), program ? 0 : 1234);
    }
    Sim().Reset();
    Open({3});
    ASSERT_TRUE(TS_SelectAxis(3));
    Sim().SetVariable(3, "APOS", 1234);
    ASSERT_TRUE(TS_CALL_Label("fctHome"));
    EXPECT_EQ(Sim().GetVariable(3, "APOS"), 1234) << "a reset bus runs no drive program";
}

namespace {

// A point-to-point move takes the time its speed, acceleration and distance
// give, the position on the way, and ends with the motion complete; a stop
// (the library's or the drive program's) ends it where the axis stands.
TEST_F(SimulatedLibraryTest, APointToPointMoveTakesItsTimeAndAStopEndsItWhereItStands)
{
    Open({3});
    Sim().UseManualClock(true);
    Sim().RunDriveProgram(true);
    ASSERT_TRUE(TS_SelectAxis(3));
    ASSERT_TRUE(TS_Power(1));
    const auto complete = [] { return (Sim().GetVariable(3, "SRL") & 0x0400) != 0; };
    // 10 units a sample after 10 samples at 1 a sample squared: 50 units of
    // ramp at each end, 10 000 in all: 1 010 ms.
    ASSERT_TRUE(TS_MoveAbsolute(10000, 10.0, 1.0, 1, 1));
    EXPECT_EQ(Sim().GetVariable(3, "TPOS"), 10000);
    EXPECT_EQ(Sim().GetVariable(3, "APOS"), 0);
    EXPECT_FALSE(complete());
    Sim().AdvanceTime(5);
    EXPECT_EQ(Sim().GetVariable(3, "APOS"), 13) << "accelerating: a t^2 / 2";
    Sim().AdvanceTime(495);
    EXPECT_EQ(Sim().GetVariable(3, "APOS"), 4950) << "at speed";
    EXPECT_TRUE(Sim().IsMoving(3));
    Sim().AdvanceTime(509);
    EXPECT_FALSE(complete()) << "still decelerating at 1 009 ms";
    Sim().AdvanceTime(1);
    EXPECT_EQ(Sim().GetVariable(3, "APOS"), 10000);
    EXPECT_TRUE(complete());

    const struct {
        const char* name;
        std::function<void()> stop;
    } stops[] = {{"library stop", [] { ASSERT_TRUE(TS_Stop()); }},
                 {"drive program's stop", [] { ASSERT_TRUE(TS_CALL_Label("fctStopAxis")); }}};
    for (const auto& s : stops) {
        SCOPED_TRACE(s.name);
        ASSERT_TRUE(TS_Power(1));
        ASSERT_TRUE(TS_MoveAbsolute(0, 10.0, 1.0, 1, 1));
        Sim().AdvanceTime(300);
        const int32_t standing = Sim().GetVariable(3, "APOS");
        EXPECT_GT(standing, 5000);
        EXPECT_LT(standing, 10000);
        s.stop();
        Sim().AdvanceTime(2000);
        EXPECT_EQ(Sim().GetVariable(3, "APOS"), standing);
        EXPECT_EQ(Sim().GetVariable(3, "TPOS"), standing);
        EXPECT_TRUE(complete());
        EXPECT_FALSE(Sim().IsMoving(3));
        ASSERT_TRUE(TS_MoveAbsolute(10000, 1000.0, 0.0, 1, 1)); // back, at once
        Sim().AdvanceTime(10);
    }
}

// The drive program's homing travels to the home switch and the index past
// it, the function in execution meanwhile, and then sets the position to
// zero; aborted, it stops where the axis stands, unhomed.
TEST_F(SimulatedLibraryTest, HomingTakesItsTimeAndAnAbortStopsItUnhomed)
{
    Open({3});
    Sim().UseManualClock(true);
    Sim().RunDriveProgram(true);
    Sim().SetHoming(3, 10.0, 1.0, 800.0);
    ASSERT_TRUE(TS_SelectAxis(3));
    ASSERT_TRUE(TS_Power(1));
    ASSERT_TRUE(TS_SetPosition(5000));
    const auto running = [] {
        int16_t srl = 0;
        EXPECT_TRUE(TS_GetIntVariable("SRL", srl));
        return (static_cast<uint16_t>(srl) & 0x0100) != 0;
    };
    ASSERT_TRUE(TS_CancelableCALL_Label("fctHome"));
    EXPECT_TRUE(running());
    Sim().AdvanceTime(300);
    EXPECT_TRUE(running());
    EXPECT_EQ(Sim().GetVariable(3, "vHomed"), 0);
    const int32_t onTheWay = Sim().GetVariable(3, "APOS");
    EXPECT_LT(onTheWay, 5000);
    EXPECT_GT(onTheWay, 0);
    // 5 800 units at 10 a sample: 590 ms.
    Sim().AdvanceTime(290);
    EXPECT_FALSE(running());
    EXPECT_EQ(Sim().GetVariable(3, "APOS"), 0);
    EXPECT_EQ(Sim().GetVariable(3, "vHomed"), 1);

    ASSERT_TRUE(TS_SetPosition(5000));
    ASSERT_TRUE(TS_CancelableCALL_Label("fctHome"));
    Sim().AdvanceTime(200);
    TS_ABORT();
    EXPECT_FALSE(running());
    const int32_t standing = Sim().GetVariable(3, "APOS");
    EXPECT_GT(standing, 3000);
    Sim().AdvanceTime(1000);
    EXPECT_EQ(Sim().GetVariable(3, "APOS"), standing);
    EXPECT_EQ(Sim().GetVariable(3, "vHomed"), 0);
}

// A real drive executes no motion command while its power stage is off or
// in fault: it flags a command error and the axis stands; a fault or a
// power-off during a move stops the axis where it is, and that move never
// completes, so the control code's own time-outs report it. The drive
// program's homing, called so, waits for its moves until it is aborted.
TEST_F(SimulatedLibraryTest, NoMotionWithThePowerStageOffOrInFault)
{
    Open({3});
    Sim().UseManualClock(true);
    Sim().RunDriveProgram(true);
    Sim().SetHoming(3, 10.0, 1.0, 8000.0); // about 810 ms to the index pulse
    ASSERT_TRUE(TS_SelectAxis(3));
    const auto complete = [] { return (Sim().GetVariable(3, "SRL") & 0x0400) != 0; };
    const auto functionRuns = [] { return (Sim().GetVariable(3, "SRL") & 0x0100) != 0; };
    const auto commandError = [] { return (Sim().GetVariable(3, "MER") & 0x4000) != 0; };
    const auto fault = [] { Sim().InjectMotionError(3, 1u << 8, false); }; // over-current
    const auto powerOff = [] { ASSERT_TRUE(TS_Power(0)); };

    struct Case {
        const char* name;
        std::function<void()> before; // with the axis on and standing at 0
        std::function<void()> command;
        std::function<void()> during; // once the command has run 200 ms
        bool refused;                 // flagged as a command error
        bool homing;
    };
    const auto move = [] { ASSERT_TRUE(TS_MoveAbsolute(5000, 10.0, 1.0, 1, 1)); }; // 510 ms
    const auto velocity = [] { ASSERT_TRUE(TS_MoveVelocity(10.0, 1.0, 1, 1)); };
    const auto profile = [] { StartTenPointProfile(1000, 100); }; // 1 s
    const auto home = [] { ASSERT_TRUE(TS_CALL_Label("fctHome")); };
    const Case cases[] = {
        {"move, power off", powerOff, move, nullptr, true, false},
        {"move, fault", fault, move, nullptr, true, false},
        {"velocity move, power off", powerOff, velocity, nullptr, true, false},
        {"velocity move, fault", fault, velocity, nullptr, true, false},
        {"profile, power off", powerOff, profile, nullptr, true, false},
        {"profile, fault", fault, profile, nullptr, true, false},
        {"homing, power off", powerOff, home, nullptr, true, true},
        {"homing, fault", fault, home, nullptr, true, true},
        {"move, then power off", nullptr, move, powerOff, false, false},
        {"move, then fault", nullptr, move, fault, false, false},
        {"velocity move, then power off", nullptr, velocity, powerOff, false, false},
        {"velocity move, then fault", nullptr, velocity, fault, false, false},
        {"profile, then power off", nullptr, profile, powerOff, false, false},
        {"profile, then fault", nullptr, profile, fault, false, false},
        {"homing, then power off", nullptr, home, powerOff, false, true},
        {"homing, then fault", nullptr, home, fault, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TS_ABORT();
        ASSERT_TRUE(TS_ResetFault());
        ASSERT_TRUE(TS_Power(1));
        ASSERT_TRUE(TS_Stop());
        ASSERT_TRUE(TS_SetPosition(0));
        ASSERT_TRUE(TS_Execute("MODE PP"));
        Sim().SetVariable(3, "MER", 0);
        Sim().SetVariable(3, "vHomed", 0);
        if (c.before)
            c.before();
        c.command();
        int32_t standing = 0;
        if (c.during) {
            Sim().AdvanceTime(200);
            standing = Sim().GetVariable(3, "APOS");
            ASSERT_TRUE(standing != 0 || Sim().GetVariable(3, "ASPD") != 0) << "the axis was on its way";
            ASSERT_FALSE(complete());
            c.during();
        }
        Sim().AdvanceTime(10000);
        EXPECT_EQ(Sim().GetVariable(3, "APOS"), standing) << "the axis moved";
        EXPECT_EQ(Sim().GetVariable(3, "ASPD"), 0);
        EXPECT_EQ(commandError(), c.refused);
        EXPECT_EQ(Sim().GetVariable(3, "vHomed"), 0);
        EXPECT_EQ(functionRuns(), c.homing) << "the homing waits for its moves";
        if (!c.refused) {
            EXPECT_FALSE(complete()) << "a move cut short never completes";
        }
    }
}

// A move at speed 0 never leaves its start and never completes, with or
// without acceleration; a stop ends it where it stands.
TEST_F(SimulatedLibraryTest, AMoveAtSpeedZeroNeverArrives)
{
    Open({3});
    Sim().UseManualClock(true);
    ASSERT_TRUE(TS_SelectAxis(3));
    ASSERT_TRUE(TS_Power(1));
    const auto complete = [] { return (Sim().GetVariable(3, "SRL") & 0x0400) != 0; };
    for (double acceleration : {0.0, 1.0}) {
        SCOPED_TRACE(acceleration);
        ASSERT_TRUE(TS_MoveAbsolute(5000, 0.0, acceleration, 1, 1));
        Sim().AdvanceTime(60000);
        EXPECT_EQ(Sim().GetVariable(3, "APOS"), 0);
        EXPECT_FALSE(complete());
        EXPECT_TRUE(Sim().IsMoving(3));
        ASSERT_TRUE(TS_Stop());
        EXPECT_TRUE(complete());
        EXPECT_EQ(Sim().GetVariable(3, "TPOS"), 0);
    }
    ASSERT_TRUE(TS_MoveAbsolute(0, 0.0, 1.0, 1, 1));
    EXPECT_TRUE(complete()) << "a move to where the axis stands is over at once";
}

} // namespace

// The power stage feeding the motors: off, the motor supply reads 0, a move
// under way stops where the axis stands and a new one does not move it; back
// on, the supply reads again and the axis moves.
TEST_F(SimulatedLibraryTest, ThePowerStageOffStopsAndRefusesMotionUntilItIsBack)
{
    Open({3});
    Sim().UseManualClock(true);
    ASSERT_TRUE(TS_SelectAxis(3));
    ASSERT_TRUE(TS_Power(1));
    Sim().SetPowerStage(true);
    EXPECT_EQ(Sim().GetVariable(3, "DC_SUPPLY_MOTOR"), NTmlSimulation::kPoweredSupply);
    EXPECT_FALSE(Sim().IsPowerStageOff());
    ASSERT_TRUE(TS_MoveAbsolute(10000, 10.0, 1.0, 1, 1));
    Sim().AdvanceTime(300);
    const int32_t standing = Sim().GetVariable(3, "APOS");
    EXPECT_GT(standing, 2000);

    Sim().SetPowerStage(false);
    EXPECT_TRUE(Sim().IsPowerStageOff());
    EXPECT_TRUE(Sim().PowerStageOffAt().has_value());
    EXPECT_EQ(Sim().GetVariable(3, "DC_SUPPLY_MOTOR"), 0);
    EXPECT_FALSE(Sim().IsMoving(3));
    Sim().AdvanceTime(1000);
    EXPECT_EQ(Sim().GetVariable(3, "APOS"), standing) << "the axis went on without its power";
    TS_MoveAbsolute(0, 10.0, 1.0, 1, 1);
    Sim().AdvanceTime(1000);
    EXPECT_EQ(Sim().GetVariable(3, "APOS"), standing) << "an unpowered axis moved";
    EXPECT_FALSE(Sim().IsMoving(3));

    Sim().SetPowerStage(true);
    EXPECT_EQ(Sim().GetVariable(3, "DC_SUPPLY_MOTOR"), NTmlSimulation::kPoweredSupply);
    TS_ResetFault();
    ASSERT_TRUE(TS_Power(1));
    ASSERT_TRUE(TS_MoveAbsolute(0, 10.0, 1.0, 1, 1));
    Sim().AdvanceTime(2000);
    EXPECT_EQ(Sim().GetVariable(3, "APOS"), 0) << "the axis did not move with its power back";
}
