// The drive system: drive messages from the library to the variables they
// concern, listening, and the library's own log lines.

#include "DriveTestSupport.h"

#include "drive/lib/TmlLib.h"

#include <functional>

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

// A drive message waits in the library until the update thread polls for it,
// and another thread may read the same register meanwhile. A message the
// drive sent before it answered that read never replaces the value read (the
// register is read again instead); one sent after the read is kept as it
// comes, without reading the drive.
TEST_F(MotionSystemTest, AMessageSentBeforeAReadNeverReplacesTheValueRead)
{
    NTechnosoftMemory& memory = Board("X").GetMemory();
    NTechnosoftRegister_SRL& srl = memory.GetRegister_SRL();
    memory.WatchRegister_SRL(true, 0x8580);
    memory.WatchRegister_SRH(true, 0x8201);
    constexpr uint16_t kRunning = 1u << 8;
    auto setRunning = [](bool on) { Sim().SetRegisterBits(4, "SRL", kRunning, on); };
    // Any call on the drive sends the status changes it has not sent yet.
    auto anyCall = [&] { memory.GetIntVariable("vAny").Read(false, false); };

    // What SRL's observers find each time they are told.
    struct Watch : NUtils::NObserver {
        NTechnosoftRegister_SRL* srl = nullptr;
        std::vector<bool> running;
        void UpdateObserver(NUtils::NObservable*, void*) override
        {
            running.push_back(srl->IsFunctionCallsInExecution());
        }
    } watch;
    watch.srl = &srl;
    // Runs once when SRH is told (SRH comes first in a status message).
    struct Hook : NUtils::NObserver {
        std::function<void()> once;
        void UpdateObserver(NUtils::NObservable*, void*) override
        {
            if (auto run = std::exchange(once, nullptr))
                run();
        }
    } hook;
    srl.AddObserver(&watch);
    memory.GetRegister_SRH().AddObserver(&hook);

    struct Case {
        const char* name;
        std::function<void()> beforePoll;
        std::function<void()> whileToldSrh;
        bool runningAtEnd;
    };
    const Case cases[] = {
        {"sent and read before the poll",
         [&] {
             setRunning(true);
             anyCall();
             setRunning(false);
             srl.Read(true, false);
         },
         nullptr, false},
        {"taken by the poll, then read before it is told",
         [&] {
             setRunning(true);
             anyCall();
         },
         [&] {
             setRunning(false);
             srl.Read(true, false);
         },
         false},
        {"sent after the read",
         [&] {
             srl.Read(true, false);
             System().ProcessEventMessages();
             setRunning(true);
             anyCall();
         },
         nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setRunning(false);
        srl.Read(false, false);
        System().ProcessEventMessages();
        c.beforePoll();
        watch.running.clear();
        hook.once = c.whileToldSrh;
        const int reads = Sim().CountCalls("TS_GetIntVariable", 4, "SRL");
        System().ProcessEventMessages();

        EXPECT_EQ(srl.IsFunctionCallsInExecution(), c.runningAtEnd);
        if (c.runningAtEnd) {
            EXPECT_EQ(watch.running, std::vector<bool>{true});
            EXPECT_EQ(Sim().CountCalls("TS_GetIntVariable", 4, "SRL"), reads) << "kept as it came";
        } else {
            EXPECT_FALSE(watch.running.empty()) << "a message tells the observers";
            EXPECT_EQ(std::count(watch.running.begin(), watch.running.end(), true), 0)
                << "told of the function running after a read found it ended";
        }
    }
    srl.RemoveObserver(&watch);
    memory.GetRegister_SRH().RemoveObserver(&hook);
}

// While a profile streams, every drive reports its point buffer with each
// point it takes: those messages are logged only with the log's minimum level
// raised, so that they do not push a whole job out of the machine's logs; the
// other status messages are logged as they come.
TEST_F(MotionSystemTest, BufferStatusMessagesAreLoggedOnlyAboveTheDefaultLevel)
{
    System();
    NTechnosoftMemory& memory = Board("Y").GetMemory();
    struct MinimumLevel {
        ~MinimumLevel() { NLog::mMinLogLevel = 7; }
    } restore;
    const char* const pvtsts = "Technosoft Axis - Y: Event received for variable PVTSTS";
    const char* const mer = "[SWD] Technosoft Axis - Y: Event received for variable MER";
    for (const int minimum : {7, NTechnosoftVariable::kTraceLevel}) {
        SCOPED_TRACE(minimum);
        NLog::mMinLogLevel = minimum;
        LogTail machine(NLog::LOG_MACHINE);
        LogTail automation(NLog::LOG_AUTOMATION);
        Sim().PostDriveMessage(3, NTechnosoftParameter_PVTSTS::kAddress, 0x4005 + minimum);
        Sim().PostDriveMessage(3, NTechnosoftRegister_MER::kAddress, 0x0100);
        System().ProcessEventMessages();
        EXPECT_EQ(memory.GetParameter_PVTSTS().GetValue(), 0x4005 + minimum) << "held all the same";
        const size_t logged = minimum == 7 ? 0u : 1u;
        EXPECT_EQ(machine.Count(pvtsts), logged);
        EXPECT_EQ(automation.Count(pvtsts), logged);
        EXPECT_EQ(machine.Count(mer), 1u);
        EXPECT_EQ(automation.Count(mer), 1u);
    }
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
