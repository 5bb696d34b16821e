// TML functions of the drive program: the running check, the wait with its
// time-out, aborts, and calls without checks.

#include "DriveTestSupport.h"

namespace {

class FunctionTest : public DriveTest {
protected:
    void SetUp() override { System(); }
    NTechnosoftFunction& Home() { return Board("Y").GetFunction("fctHome"); }
};

TEST_F(FunctionTest, ExecuteWaitsForTheEndPollingEvery20Ms)
{
    Sim().SetFunctionRuns(3, "fctHome", 3);
    LogTail log(NLog::LOG_MACHINE);
    Home().Execute(3000, true);
    EXPECT_EQ(Sim().GetCalledFunctions(3), std::vector<std::string>{"fctHome"});
    EXPECT_EQ(mClock->GetPauses(), (std::vector<unsigned long>{20, 20, 20}));
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                               "[DBG] Technosoft Axis - Y: Calling function <fctHome>.",
                               "[DBG] Technosoft Axis - Y: Function <fctHome> ended.",
                           }));
}

TEST_F(FunctionTest, RefusesToCallWhileAFunctionRuns)
{
    Sim().SetRegisterBits(3, "SRL", 1u << 8, true);
    Sim().SetFunctionRuns(3, "fctStopAxis", -1); // the drive's SRL keeps showing it
    Board("Y").GetFunction("fctStopAxis").ExecuteUnsafe();
    LogTail log(NLog::LOG_MACHINE);
    const auto error = ErrorOf([&] { Home().Execute(3000, true); });
    EXPECT_EQ(KeyOf(error), "FCT_ALREADY_RUNNING");
    EXPECT_EQ(std::string(error.GetText().GetUTF8()),
              "Axis Y: A function was already running while calling fctHome.");
    EXPECT_EQ(error.GetErrorID().GetVars().GetStringVariables().at("FCT_NAME"), "fctHome");
    EXPECT_EQ(Sim().GetCalledFunctions(3), std::vector<std::string>{"fctStopAxis"});
    EXPECT_EQ(log.Count("[ERR] Technosoft Axis - Y: A function is already running."), 1u);
}

// The update thread tells the drive's status messages late: the message of a
// function's start can come after a read that found the function ended. The
// running check goes by the read, so the next call is not refused.
TEST_F(FunctionTest, AStartMessageToldAfterTheReadDoesNotShowTheFunctionRunning)
{
    NTechnosoftRegister_SRL& srl = Board("Y").GetMemory().GetRegister_SRL();
    constexpr int16_t kRunning = 1 << NTechnosoftRegister_SRL::kFunctionCallsInExecution;
    Home().Execute(3000, false); // ends at once on the simulated drive
    srl.SetFromEvent(srl.GetValue() | kRunning);

    // Whenever a read changes the held status, the start's message comes once more.
    struct LateMessage : NUtils::NObserver {
        NTechnosoftRegister_SRL* srl = nullptr;
        int told = 0;
        void UpdateObserver(NUtils::NObservable*, void*) override
        {
            if (told++ == 0)
                srl->SetFromEvent(srl->GetValue() | kRunning);
        }
    } late;
    late.srl = &srl;
    srl.AddObserver(&late);
    EXPECT_FALSE(Home().IsRunning());
    EXPECT_GE(late.told, 1) << "the read changed the held status";
    EXPECT_TRUE(srl.IsFunctionCallsInExecution()) << "the late message is held";
    EXPECT_NO_THROW(Home().Execute(3000, true));
    srl.RemoveObserver(&late);
    EXPECT_EQ(Sim().GetCalledFunctions(3), (std::vector<std::string>{"fctHome", "fctHome"}));
}

TEST_F(FunctionTest, TimeOutAbortsThenRaises)
{
    Sim().SetFunctionRuns(3, "fctHome", -1);
    LogTail log(NLog::LOG_MACHINE);
    const auto error = ErrorOf([&] { Home().Execute(0, true); });
    EXPECT_EQ(KeyOf(error), "FCT_TIMEOUT");
    EXPECT_EQ(Sim().CountCalls("TS_ABORT", 3), 1);
    EXPECT_EQ(mClock->GetPauses(), (std::vector<unsigned long>{20, 100}));
    EXPECT_EQ(log.Count("[DBG] Technosoft Axis - Y: Function <fctHome> aborted."), 1u);
    EXPECT_EQ(log.Count("[ERR] Technosoft Axis - Y: Function <fctHome> timeout."), 1u);
    EXPECT_FALSE(Home().IsRunning());
}

TEST_F(FunctionTest, LaterWaitUsesTheTimeOutFromTheCall)
{
    Sim().SetFunctionRuns(3, "fctHome", -1);
    Home().Execute(100, false);
    EXPECT_TRUE(mClock->GetPauses().empty());
    mClock->Advance(60);
    const auto error = ErrorOf([&] { Home().WaitIsDone(); });
    EXPECT_EQ(KeyOf(error), "FCT_TIMEOUT");
    // 60 ms had passed: two polls of 20 ms reach 100, the third passes it.
    EXPECT_EQ(mClock->GetPauses(), (std::vector<unsigned long>{20, 20, 20, 100}));
}

TEST_F(FunctionTest, FailedAbortIsRaisedInsteadOfTheTimeOut)
{
    Sim().SetFunctionRuns(3, "fctHome", -1, false);
    LogTail log(NLog::LOG_MACHINE);
    const auto error = ErrorOf([&] { Home().Execute(0, true); });
    EXPECT_EQ(KeyOf(error), "UNABLE_TO_ABORT_FUNCTION");
    EXPECT_EQ(log.Count("[ERR] Technosoft Axis - Y: Unable to abort function call during timeout error."), 1u);
    EXPECT_EQ(log.Count("timeout."), 0u);
}

TEST_F(FunctionTest, FailedCallsRaiseTheirKeys)
{
    Sim().FailCall("TS_CancelableCALL_Label", 1, "Unknown label");
    const auto error = ErrorOf([&] { Home().Execute(3000, true); });
    EXPECT_EQ(KeyOf(error), "UNABLE_TO_EXEC_FUNCTION");
    EXPECT_EQ(error.GetErrorID().GetVars().GetStringVariables().at("ERROR"), "Unknown label");
    Sim().FailCall("TS_CALL_Label", 1, "Unknown label");
    EXPECT_EQ(KeyOf(ErrorOf([&] { Home().ExecuteUnsafe(); })), "UNABLE_TO_EXEC_UNSAFE_FUNCTION");
    Sim().FailCall("TS_SelectAxis", 1, "Lost");
    EXPECT_EQ(KeyOf(ErrorOf([&] { Home().Abort(); })), "TS_FAILED_SELECT_AXIS");
}

} // namespace
