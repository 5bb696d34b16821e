// The machine hardware interface: hardware.xml read (a missing file written
// with its defaults), the drive channel chosen from it, the boards and groups
// built from it, and the motion-profile worker started for a real or a
// simulated machine, which starts from the shipped drive setups.

#include "drive/access/NTechnosoftConnectionManager.h"
#include "drive/board/NTechnosoftMotionSystem.h"
#include "sim/drives/NTmlSimulation.h"
#include "drive/profile/NTechnosoftMultiAxisMotionProfile.h"
#include "machine/hw/NMachineHardwareInterface.h"
#include "nutils/setup/NSetupSystem.h"
#include "nutils/testing/TempFolder.h"
#include "nutils/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Gives each test an empty setup folder and freshly reset simulated drives, so a test decides
// itself whether hardware.xml exists when it builds an interface.
class HardwareInterfaceTest : public testing::Test {
protected:
    HardwareInterfaceTest()
    {
        // The drive simulation is one object shared by the whole process. Its call counts and
        // loaded setups would carry over from test to test, so it is reset before and after each
        // one.
        NTmlSimulation::Instance().Reset();
        std::filesystem::create_directories("setup");
        NSetupSystem::SetPath("./setup/");
    }
    ~HardwareInterfaceTest() override { NTmlSimulation::Instance().Reset(); }

    // hardware.xml with one value replaced (the file the interface wrote).
    void Change(const std::string& name, const std::string& value)
    {
        std::string text = mFolder.ReadFile("setup/hardware.xml");
        // The space after the name expects an opening tag with attributes and keeps a longer name
        // with the same beginning from matching. The value is then all that stands between that
        // tag's '>' and the closing tag.
        const size_t open = text.find("<" + name + " ");
        ASSERT_NE(open, std::string::npos) << text;
        const size_t from = text.find('>', open) + 1;
        const size_t to = text.find("</" + name + ">", from);
        ASSERT_NE(to, std::string::npos) << text;
        text.replace(from, to - from, value);
        mFolder.WriteFile("setup/hardware.xml", text);
    }
    static NTechnosoftCommunicationChannel Channel(NMachineHardwareInterface& hardware)
    {
        // Returns a copy, so the tests can go on reading it whatever the connection manager does
        // with its own.
        return *hardware.GetMotionSystem()->GetConnectionManager()->GetCommunicationChannel();
    }
    void CopyShippedSetups()
    {
        // The target is relative to the working folder, which is where the boards' own relative
        // paths, such as technosoft/Y_Axis.t.zip, are looked up.
        std::filesystem::copy(std::string(ARVEX_SOURCE_DIR) + "/technosoft", "technosoft",
                              std::filesystem::copy_options::recursive);
    }

    // Members are built before the constructor's body runs, so the folder is already in place when
    // "setup" is created there, and it is removed only after the destructor's body.
    WorkingFolder mFolder;
};

TEST_F(HardwareInterfaceTest, AMissingFileIsWrittenWithTheDefaults)
{
    ASSERT_FALSE(mFolder.Exists("setup/hardware.xml"));
    NMachineHardwareInterface hardware;
    const NTechnosoftCommunicationChannel channel = Channel(hardware);
    EXPECT_EQ(channel.GetChannelType(), 0);
    EXPECT_EQ(channel.GetDeviceName(), "/dev/ttyACM2");
    EXPECT_EQ(channel.GetHostId(), 4);
    EXPECT_EQ(channel.GetBaudRate(), 115200u);
    EXPECT_EQ(channel.GetChannelIndex(), 0) << "nothing is opened";
    EXPECT_EQ(hardware.GetSpindleComPort(), "/dev/ttyS2");
    EXPECT_FALSE(hardware.UseHighResProbe());
    EXPECT_FALSE(hardware.InSimulationMode());

    const std::string text = mFolder.ReadFile("setup/hardware.xml");
    // Each name has to be found further on than the one before, which fixes the order of the
    // entries in the file and not just their presence.
    size_t last = 0;
    for (const char* name : {"mCanHardwareId", "mCanBaudRateKBits", "SpindleComPort", "TechnosoftPort", "UsePortescap",
                             "UseHighResProbe"}) {
        const size_t at = text.find(name);
        ASSERT_NE(at, std::string::npos) << name << "\n" << text;
        EXPECT_GT(at, last) << name << " in its order";
        last = at;
    }
    for (const char* value : {"USB", "1000", "/dev/ttyS2", "/dev/ttyACM2"})
        EXPECT_NE(text.find(value), std::string::npos) << value;
}

TEST_F(HardwareInterfaceTest, TheLinkKindChoosesTheChannel)
{
    struct Case {
        const char* link;
        const char* kbits;
        uint8_t type;
        std::string device;
        uint8_t host;
        unsigned long baud;
    };
    // The serial kinds take the device from TechnosoftPort and ignore the bit rate: RS232 with 250
    // still runs at 115200. RJ-45 ignores both and uses its fixed address and rate. The CAN kinds
    // multiply by 1000, so 500 gives 500000. Only the exact name PEAK gives type 7; "peak" falls
    // back to 2 like CAN.
    const Case cases[] = {
        {"USB", "1000", 0, "/dev/ttyUSB7", 4, 115200},
        {"RS232", "250", 0, "/dev/ttyUSB7", 4, 115200},
        {"RJ-45", "250", 17, NMachineHardwareInterface::kDriveEthernetAddress, 120, 1000000},
        {"PEAK", "500", 7, "1", 4, 500000},
        {"peak", "500", 2, "1", 4, 500000}, // names are case-sensitive
        {"CAN", "250", 2, "1", 4, 250000},
        {"PEAK", "5000", 7, "1", 4, 1000000}, // out of range: the default 1000 kbit/s
    };
    { NMachineHardwareInterface first; }
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.link) + " " + c.kbits);
        // All three entries are written for every case, so nothing is left over from the previous
        // one. The port differs from the default /dev/ttyACM2, which shows that the device really
        // is read from the file.
        Change("mCanHardwareId", c.link);
        Change("mCanBaudRateKBits", c.kbits);
        Change("TechnosoftPort", "/dev/ttyUSB7");
        NMachineHardwareInterface hardware;
        const NTechnosoftCommunicationChannel channel = Channel(hardware);
        EXPECT_EQ(channel.GetChannelType(), c.type);
        EXPECT_EQ(channel.GetDeviceName(), c.device);
        EXPECT_EQ(channel.GetHostId(), c.host);
        EXPECT_EQ(channel.GetBaudRate(), c.baud);
    }
}

TEST_F(HardwareInterfaceTest, BoardsAndGroupsAreBuiltForTheMachinesAxes)
{
    NMachineHardwareInterface hardware;
    struct Case {
        const char* name;
        uint8_t id;
        double position;
        // The position is in millimetres for Y and X and in degrees for C. 25.4 mm is one inch, so
        // 80 turns of 800 counts make 64000, and the reversed direction makes it negative.
        long positionIU;
    };
    // 80 turns per inch of 800 counts, reversed; one turn of 10160 counts per 360 degrees, reversed.
    const Case cases[] = {{"Y", 3, 25.4, -64000}, {"X", 4, 25.4, -64000}, {"C", 2, 360.0, -10160}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NTechnosoftBoard* board = hardware.GetBoard(c.name);
        ASSERT_NE(board, nullptr);
        const NTechnosoftBoardSettings* settings = board->GetSettings();
        EXPECT_EQ(settings->GetId(), c.id);
        EXPECT_EQ(settings->GetSetupFile(), std::string("technosoft/") + c.name + "_Axis.t.zip");
        EXPECT_EQ(settings->GetSoftwareFile(), std::string("technosoft/") + c.name + "_Axis.sw");
        EXPECT_EQ(settings->GetExpectedFirmware(), "FBCFA");
        EXPECT_EQ(settings->GetAxisSettings().POStoIU(c.position), c.positionIU);
        EXPECT_EQ(settings->GetAxisSettings().GetSamplePeriod(), 0.001);
        // 2 is the id of the YXC group, checked further down. The board has to list it in its own
        // settings, apart from the group listing the board.
        const auto& groups = settings->GetGroups();
        EXPECT_NE(std::find(groups.begin(), groups.end(), 2), groups.end()) << "joins YXC at its next init";
    }
    // An unknown name gives null and does not throw. "Z" is an axis of the machine but not a
    // board: the drill tests' fixture pairs axis Z with board X and axis X with board Y.
    EXPECT_EQ(hardware.GetBoard("Z"), nullptr);
    EXPECT_EQ(hardware.GetBoard(""), nullptr);

    for (const auto& [name, id] : {std::pair<const char*, int>{"ALL", 1}, {"YXC", 2}}) {
        NTechnosoftGroup* group = hardware.GetMotionSystem()->GetGroup(name);
        EXPECT_EQ(group->GetID(), id);
        ASSERT_EQ(group->GetSize(), 3u);
        // The groups must hold the very boards that GetBoard returns, in the order Y, X, C.
        EXPECT_EQ(group->GetBoard(0u), hardware.GetBoard("Y"));
        EXPECT_EQ(group->GetBoard(1u), hardware.GetBoard("X"));
        EXPECT_EQ(group->GetBoard(2u), hardware.GetBoard("C"));
    }
}

TEST_F(HardwareInterfaceTest, WithoutPortescapTheFhFilesAreUsed)
{
    { NMachineHardwareInterface first; }
    // The entry is changed in the file that the first interface wrote, and a second one is built
    // to read it, because the boards get their file names during construction.
    Change("UsePortescap", "false");
    NMachineHardwareInterface hardware;
    EXPECT_FALSE(hardware.UsePortescap());
    for (const char* name : {"Y", "X", "C"}) {
        const NTechnosoftBoardSettings* settings = hardware.GetBoard(name)->GetSettings();
        EXPECT_EQ(settings->GetSetupFile(), std::string("technosoft/") + name + "_Axis_FH.t.zip");
        EXPECT_EQ(settings->GetSoftwareFile(), std::string("technosoft/") + name + "_Axis_FH.sw");
    }
}

TEST_F(HardwareInterfaceTest, ASimulatedMachineStartsItsWorkerWithoutADriveChannel)
{
    NMachineHardwareInterface hardware;
    // The mode has to be set before the worker starts, since the worker opens a drive channel or
    // leaves it out according to the mode.
    hardware.SetSimulationMode(true);
    EXPECT_TRUE(hardware.InSimulationMode());
    hardware.StartMotionProfileThread();
    NTechnosoftMultiAxisMotionProfile* worker = hardware.GetMotionSystem()->GetMultiAxisMotionProfile();
    // The worker gets ready on its own thread. Only after that does a count of zero opened
    // channels mean anything; checked earlier, it would hold simply because nothing had run yet.
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return worker->IsReady(); }));
    EXPECT_EQ(NTmlSimulation::Instance().CountCalls("TS_OpenChannel"), 0);
    EXPECT_EQ(hardware.GetMotionProfileExpectedDuration(), 0u);
}

TEST_F(HardwareInterfaceTest, TheShippedDriveSetupsLetThreadsOpenTheDrives)
{
    NMachineHardwareInterface hardware;
    // Without setups a thread cannot reach the drives.
    try {
        // The working folder holds no drive setups yet, so loading them must fail. The error's
        // text is checked too, so that some other failure can't pass for this one.
        hardware.InitCommunication();
        ADD_FAILURE() << "no setup files, yet the drives opened";
    } catch (const NUtils::NWException& error) {
        EXPECT_NE(error.ToString().find("UNABLE_TO_LOAD_TZIP"), std::string::npos) << error.ToString();
    }

    CopyShippedSetups();
    for (bool portescap : {true, false}) {
        SCOPED_TRACE(portescap);
        if (!portescap)
            Change("UsePortescap", "false");
        NMachineHardwareInterface machine;
        // The count keeps growing over both passes, so only the difference is compared: one setup
        // for each of the boards Y, X and C.
        const int loaded = NTmlSimulation::Instance().GetLoadedSetupCount();
        EXPECT_NO_THROW(machine.InitCommunication());
        EXPECT_EQ(NTmlSimulation::Instance().GetLoadedSetupCount() - loaded, 3) << "the three boards' setups";
        // The real machine's worker opens its own channel with them.
        machine.StartMotionProfileThread();
        NTechnosoftMultiAxisMotionProfile* worker = machine.GetMotionSystem()->GetMultiAxisMotionProfile();
        ASSERT_TRUE(ArvexTest::WaitUntil([&] { return worker->IsReady(); }));
        // Being ready alone does not show that the worker's start went well, so the error flag is
        // checked as well, once the wait is over.
        EXPECT_FALSE(worker->HasErrorFlag());
    }
}

} // namespace
