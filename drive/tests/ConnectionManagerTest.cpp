// Per-thread drive access: each thread opens its own channel and loads the
// board setups once; failures leave no record; records go with their thread.

#include "drive/access/NTechnosoftConnectionManager.h"

#include "DriveTestSupport.h"

#include <thread>

namespace {

// Runs NTechnosoftMotionSystem::InitCommunication on one or two threads over the simulated bus and
// reads the simulation's call log and counters to see what belongs to each thread. Most tests
// begin with Unopened(), which adds three boards but opens nothing, so the first InitCommunication
// is the test's own; the inherited System() would already have opened a channel for the main
// thread. Where a second thread has to stay alive, two atomic flags set the order: the worker
// raises opened when its work is done, the main thread checks, then raises finish and joins.
class ConnectionManagerTest : public DriveTest {
protected:
    NTechnosoftMotionSystem& Unopened()
    {
        // Held in the fixture's mSystem so that the fixture's destructor destroys the system
        // before it resets the simulation. The ids go in as 3, 4, 2, deliberately unsorted input
        // for the load order test.
        mSystem = std::make_unique<NTechnosoftMotionSystem>(UsbChannel());
        mSystem->AddBoard(Settings(3, "Y"));
        mSystem->AddBoard(Settings(4, "X"));
        mSystem->AddBoard(Settings(2, "C"));
        return *mSystem;
    }
    // Setups loaded by the library, per file.
    int Loads(const std::string& board) { return Sim().CountCalls("TS_LoadSetup", -1, SetupFile(board + "_Axis.t.zip")); }
};

TEST_F(ConnectionManagerTest, EachThreadGetsItsChannelAndLoadsTheSetupsOnce)
{
    NTechnosoftMotionSystem& system = Unopened();
    system.InitCommunication();
    system.InitCommunication(); // again from the same thread: nothing new
    EXPECT_EQ(Sim().GetOpenChannelCount(), 1);
    EXPECT_EQ(Sim().CountCalls("TS_OpenChannel"), 1);
    EXPECT_EQ(Sim().GetLoadedSetupCount(), 3);

    std::atomic<bool> opened{false};
    std::atomic<bool> finish{false};
    std::atomic<int> setupsThere{0};
    std::thread other([&] {
        system.InitCommunication();
        system.InitCommunication();
        // Read on the worker itself. The expected value is 3, not 6, although the main thread has
        // loaded its own three setups by then.
        setupsThere = Sim().GetLoadedSetupCount();
        // The thread's own selection works without any lock.
        system.GetBoard("X")->GetAxis().AxisOn();
        opened = true;
        while (!finish)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return opened.load(); }));
    EXPECT_EQ(system.GetConnectionManager()->GetNumberOfTmlLibThread(), 2u);
    EXPECT_EQ(Sim().GetOpenChannelCount(), 2);
    EXPECT_EQ(setupsThere.load(), 3);
    for (const char* board : {"Y", "X", "C"})
        EXPECT_EQ(Loads(board), 2) << board << ": once per thread";
    // Three boards times two threads gives 6; the repeated InitCommunication in each thread adds
    // none.
    EXPECT_EQ(Sim().CountCalls("TS_SetupAxis"), 6);

    // The thread's record and channel go with the thread.
    finish = true;
    // The join has to come before the counts below, because the worker's record is dropped as the
    // thread ends and only join guarantees that this has happened.
    other.join();
    EXPECT_EQ(system.GetConnectionManager()->GetNumberOfTmlLibThread(), 1u);
    EXPECT_EQ(Sim().GetOpenChannelCount(), 1);
}

TEST_F(ConnectionManagerTest, SetupsLoadInAscendingBoardIdAndStoreTheirIndex)
{
    NTechnosoftMotionSystem& system = Unopened();
    system.InitCommunication();
    std::vector<std::string> order;
    for (const auto& call : Sim().GetCalls())
        if (call.mFunction == "TS_SetupAxis")
            order.push_back(std::to_string(static_cast<int>(call.mAxisId)));
    EXPECT_EQ(order, (std::vector<std::string>{"2", "3", "4"}));
    // The index is the position in the load order, not the board id or the order of AddBoard: C
    // (2) gets 0, Y (3) gets 1, X (4) gets 2.
    EXPECT_EQ(system.GetBoard("C")->GetSettings()->GetSetupIndex(), 0);
    EXPECT_EQ(system.GetBoard("Y")->GetSettings()->GetSetupIndex(), 1);
    EXPECT_EQ(system.GetBoard("X")->GetSettings()->GetSetupIndex(), 2);
}

TEST_F(ConnectionManagerTest, FailedSetupLeavesNoRecordAndTheNextCallStartsAfresh)
{
    NTechnosoftMotionSystem& system = Unopened();
    // Must follow Unopened(), whose Settings() call creates the file. X has the highest id, so C
    // and Y load before the failure and the channel is already open.
    std::remove(SetupFile("X_Axis.t.zip").c_str());
    testing::internal::CaptureStdout();
    const auto error = ErrorOf([&] { system.InitCommunication(); });
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(KeyOf(error), "UNABLE_TO_LOAD_TZIP");
    EXPECT_EQ(std::string(error.GetText().GetUTF8()), "Axis X: Unable to load *.t.zip file.");
    EXPECT_NE(printed.find("Error initializing technosoft communication "), std::string::npos) << printed;
    EXPECT_EQ(system.GetConnectionManager()->GetNumberOfTmlLibThread(), 0u);
    EXPECT_EQ(Sim().GetOpenChannelCount(), 0) << "the record's channel was closed";

    // Writes the file again, since SetupFile creates whatever does not exist.
    SetupFile("X_Axis.t.zip");
    system.InitCommunication();
    EXPECT_EQ(system.GetConnectionManager()->GetNumberOfTmlLibThread(), 1u);
    EXPECT_EQ(Sim().GetOpenChannelCount(), 1);

    // The lock is free again: another thread gets through.
    std::thread other([&] { system.InitCommunication(); });
    // A lock still held after the failed call would block the worker, and this join would not
    // return.
    other.join();
}

TEST_F(ConnectionManagerTest, FailedOpenLeavesNoRecord)
{
    NTechnosoftMotionSystem& system = Unopened();
    Sim().FailCall("TS_OpenChannel", 1, "No adapter");
    EXPECT_EQ(KeyOf(ErrorOf([&] { system.InitCommunication(); })), "UNABLE_TO_OPEN_COM_CHANNEL");
    EXPECT_EQ(system.GetConnectionManager()->GetNumberOfTmlLibThread(), 0u);
    // The channel is opened before any setup is loaded, so a failed open stops the sequence there.
    EXPECT_EQ(Sim().CountCalls("TS_LoadSetup"), 0);
}

TEST_F(ConnectionManagerTest, ClearingRecordsClosesTheirChannels)
{
    NTechnosoftMotionSystem& system = Unopened();
    system.InitCommunication();
    NTechnosoftTmlLibThread* record = system.GetConnectionManager()->GetTmlLibThread();
    EXPECT_EQ(record->GetRunningThreadId(), NThread::GetCurrentThreadId());
    EXPECT_FALSE(record->NeedLoadSetup());
    EXPECT_EQ(system.GetConnectionManager()->GetCommunicationChannel(), &record->GetCommunicationChannel());
    // The record pointer must not be used after this call, which discards the records.
    system.GetConnectionManager()->ClearAllTmlLibThread();
    EXPECT_EQ(Sim().GetOpenChannelCount(), 0);
    mSystem.reset();
    EXPECT_EQ(Sim().GetOpenChannelCount(), 0);
}

TEST_F(ConnectionManagerTest, ThreadEndingAfterItsManagerIsHarmless)
{
    auto system = std::make_unique<NTechnosoftMotionSystem>(UsbChannel());
    system->AddBoard(Settings(3, "Y"));
    std::atomic<bool> opened{false};
    std::atomic<bool> finish{false};
    std::thread other([&] {
        system->InitCommunication();
        opened = true;
        while (!finish)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    ASSERT_TRUE(ArvexTest::WaitUntil([&] { return opened.load(); }));
    // Destroys the system while the worker still runs. The worker touches it only before raising
    // opened, so the two threads do not collide. The main thread opened no channel here, so the
    // count of 0 concerns the worker's.
    system.reset();
    EXPECT_EQ(Sim().GetOpenChannelCount(), 0);
    finish = true;
    other.join();
}

} // namespace
