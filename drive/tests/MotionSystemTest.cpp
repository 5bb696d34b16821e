// The drive system: drive messages from the library to the variables they
// concern, listening, and the library's own log lines.

#include "DriveTestSupport.h"

#include "drive/lib/TmlLib.h"

namespace {

class Recorder : public NUtils::NObserver {
public:
    explicit Recorder(std::vector<std::string>& record, std::string name) : mRecord(record), mName(std::move(name)) {}
    void UpdateObserver(NUtils::NObservable*, void*) override { mRecord.push_back(mName); }

private:
    std::vector<std::string>& mRecord;
    std::string mName;
};

class MotionSystemTest : public DriveTest {};

TEST_F(MotionSystemTest, WatchedDriveChangesReachTheirRegisters)
{
    NTechnosoftBoard& board = Board("X");
    NTechnosoftMemory& memory = board.GetMemory();
    std::vector<std::string> told;
    Recorder srl(told, "SRL");
    Recorder srh(told, "SRH");
    Recorder mer(told, "MER");
    memory.GetRegister_SRL().AddObserver(&srl);
    memory.GetRegister_SRH().AddObserver(&srh);
    memory.GetRegister_MER().AddObserver(&mer);

    // What the board initializer sets up.
    memory.WatchRegister_MER(true, 0xFFFF);
    memory.WatchRegister_SRL(true, 0x8580);
    memory.WatchRegister_SRH(true, 0x8201);

    board.GetAxis().AxisOn();
    System().ProcessEventMessages();
    EXPECT_EQ(told, (std::vector<std::string>{"SRH", "SRL"})) << "one 32-bit status message, SRH first";
    EXPECT_TRUE(memory.GetRegister_SRL().IsAxisOn()) << "known without reading the drive";

    told.clear();
    Sim().InjectMotionError(4, 0x0100, false);
    System().ProcessEventMessages();
    EXPECT_EQ(told, (std::vector<std::string>{"SRH", "SRL", "MER"}));
    EXPECT_TRUE(memory.GetRegister_MER().IsOverCurrent());
    EXPECT_TRUE(memory.GetRegister_SRH().IsDriveMotorInFault());

    // Unwatched bits send nothing.
    told.clear();
    Sim().SetRegisterBits(4, "SRL", 1u << 3, true);
    System().ProcessEventMessages();
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(Sim().GetPendingMessageCount(), 0u);
}

TEST_F(MotionSystemTest, MessageForAnUnknownAxisIsLoggedAndThePollGoesOn)
{
    System();
    std::vector<std::string> told;
    Recorder mer(told, "MER");
    Board("Y").GetMemory().GetRegister_MER().AddObserver(&mer);
    Sim().PostDriveMessage(9, 0x08FC, 1);
    Sim().PostDriveMessage(3, 0x08FC, 0x0100);
    LogTail log(NLog::LOG_MACHINE);
    System().ProcessEventMessages();
    EXPECT_EQ(told, std::vector<std::string>{"MER"});
    const auto lines = log.Matching("[ERR] Motion board: Unable to forward event from wAxisID=9, wAddress=0x08FC, "
                                    "value=0x00000001");
    EXPECT_EQ(lines.size(), 1u);
    EXPECT_EQ(log.Count(" Error details = NTechnosoft_NTechnosoftListOfBoards_AXIS_ID_DOESNT_EXIST"), 1u);
}

TEST_F(MotionSystemTest, EverySystemListeningGetsEachMessageOldestFirst)
{
    System();
    auto second = std::make_unique<NTechnosoftMotionSystem>(UsbChannel());
    second->AddBoard(Settings(3, "Y"));
    std::vector<std::string> told;
    Recorder first(told, "first");
    Recorder other(told, "second");
    Board("Y").GetMemory().GetRegister_MER().AddObserver(&first);
    second->GetBoard("Y")->GetMemory().GetRegister_MER().AddObserver(&other);

    TechnosoftCallBackStatus(3, 0x08FC, 1);
    EXPECT_EQ(told, (std::vector<std::string>{"first", "second"}));

    told.clear();
    System().StartListeningForTechnosoftEvents(); // already listening: once only
    second->StopListeningForTechnosoftEvents();
    second->StopListeningForTechnosoftEvents();
    TechnosoftCallBackStatus(3, 0x08FC, 2);
    EXPECT_EQ(told, std::vector<std::string>{"first"});

    told.clear();
    second->StartListeningForTechnosoftEvents();
    second.reset(); // a system that goes stops listening
    TechnosoftCallBackStatus(3, 0x08FC, 3);
    EXPECT_EQ(told, std::vector<std::string>{"first"});
}

TEST_F(MotionSystemTest, LibraryLogLinesAreForwardedWithoutTheirLineEnd)
{
    LogTail log(NLog::LOG_AUTOMATION);
    System(); // opening the channel and loading setups makes the library talk
    const auto lines = log.Matching("[DBG] TML comm: ");
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "[DBG] TML comm: Channel 0 opened on /dev/ttyACM2");
    TechnosoftCallBackLog("");
    TechnosoftCallBackLog(nullptr);
    TechnosoftCallBackLog("x\n");
    EXPECT_EQ(log.CountLine("[DBG] TML comm: x"), 1u);
}

} // namespace
