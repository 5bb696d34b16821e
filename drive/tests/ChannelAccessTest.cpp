// The channel to the drives and the board access base: opening, closing and
// selecting a channel, selecting the axis, and turning failed library calls
// into logged, keyed errors.

#include "drive/access/NTechnosoftAxisTmlLib.h"
#include "drive/access/NTechnosoftCommunicationChannel.h"

#include "DriveTestSupport.h"

#include "drive/lib/TmlLib.h"

namespace {

// Follows a library call from the communication channel up to a board's access object and checks
// what is left behind in each case. The channel tests open, copy, close and select
// NTechnosoftCommunicationChannel objects and count the channels still open in Sim(). The access
// tests use a small derived class to reach the base's operations, which turn a failed result into
// a logged error carrying the board's variables. Channel messages are looked up in the automation
// log, axis messages in the machine log.
class ChannelTest : public DriveTest {};

TEST_F(ChannelTest, OpensOnceAndClosesEveryChannelItOpened)
{
    // Declared outside the inner block so that it also catches the line logged when the channel's
    // destructor closes it.
    LogTail log(NLog::LOG_AUTOMATION);
    {
        NTechnosoftCommunicationChannel channel = UsbChannel();
        EXPECT_FALSE(channel.IsOpen());
        channel.Close(); // never opened: nothing
        EXPECT_EQ(Sim().CountCalls("TS_CloseChannel"), 0);

        channel.Open();
        EXPECT_TRUE(channel.IsOpen());
        // Index 0 is a valid channel, so a test for "not zero" cannot tell whether a channel is
        // open; a failed open leaves a negative index.
        EXPECT_EQ(channel.GetChannelIndex(), 0) << "the first channel of the bus";
        EXPECT_EQ(Sim().GetOpenChannelCount(), 1);
        channel.Select();

        // A copy carries the parameters, not the open channel.
        NTechnosoftCommunicationChannel copy(channel);
        EXPECT_FALSE(copy.IsOpen());
        EXPECT_EQ(copy.GetDeviceName(), "/dev/ttyACM2");
        EXPECT_EQ(copy.GetBaudRate(), 115200u);
        EXPECT_EQ(copy.GetHostId(), 4);
    }
    // Channel index 0 is closed like any other, once.
    EXPECT_EQ(Sim().GetOpenChannelCount(), 0);
    // Two objects were destroyed but one close was made: the copy had no open channel to give
    // back.
    EXPECT_EQ(Sim().CountCalls("TS_CloseChannel"), 1);
    EXPECT_EQ(log.Count("[SWD] Communication Channel: #0: Channel opened."), 1u);
    EXPECT_EQ(log.Count("[SWD] Communication Channel: #0: Channed selected."), 1u);
    EXPECT_EQ(log.Count("[SWD] Communication Channel: #0: Channed closed."), 1u);
}

TEST_F(ChannelTest, ReopeningClosesTheEarlierChannel)
{
    NTechnosoftCommunicationChannel channel = UsbChannel();
    channel.Open();
    channel.Open();
    // Without closing the first channel the second Open() would leave two open, one of them out of
    // reach.
    EXPECT_EQ(Sim().GetOpenChannelCount(), 1);
}

TEST_F(ChannelTest, FailedOpenLogsTheLibraryErrorAndThrows)
{
    LogTail log(NLog::LOG_AUTOMATION);
    Sim().FailCall("TS_OpenChannel", 1, "Port busy");
    NTechnosoftCommunicationChannel channel("/dev/ttyS9", 0, 0, 4, 115200);
    const auto error = ErrorOf([&] { channel.Open(); });
    EXPECT_EQ(KeyOf(error), "UNABLE_TO_OPEN_COM_CHANNEL");
    // The library's message goes to the log only; the error thrown has no stacked cause.
    EXPECT_EQ(error.GetNumberOfErrorStacked(), 0u);
    EXPECT_EQ(std::string(error.GetText().GetUTF8()), "Unable to open communication channel.");
    EXPECT_FALSE(channel.IsOpen());
    EXPECT_LT(channel.GetChannelIndex(), 0);
    EXPECT_EQ(log.Count("[ERR] Communication Channel: Unable to open channel with params /dev/ttyS9 0 4 115200"), 1u);
    EXPECT_EQ(log.Count("[ERR] Communication Channel: #-1: Unable to open: Port busy."), 1u);

    channel.Close();
    EXPECT_EQ(Sim().CountCalls("TS_CloseChannel"), 0) << "a failed open leaves nothing to close";

    EXPECT_EQ(KeyOf(ErrorOf([&] { channel.Select(); })), "UNABLE_TO_SELECT_COM_CHANNEL");
    // Select() has to refuse by itself, before the library is asked, when the object has no
    // channel.
    EXPECT_EQ(Sim().CountCalls("TS_SelectChannel"), 0) << "no channel of another object is selected";
}

// A board access object of the tests' own, to reach the base's operations.
class Access : public NTechnosoftAxisTmlLib {
public:
    using NTechnosoftAxisTmlLib::NTechnosoftAxisTmlLib;
};

class AccessTest : public DriveTest {
protected:
    // Builds the system first, so that the axes are set up before an access object selects one.
    // The access objects use settings of their own, with the same id and name as board "Y".
    void SetUp() override { System(); }
    NTechnosoftBoardSettings mSettings{3, "Y", ""};
};

TEST_F(AccessTest, TryWithThrowPassesSuccessAndRaisesFailureWithTheBoardVariables)
{
    Access access(&mSettings);
    LogTail log(NLog::LOG_MACHINE);
    // A nonzero result counts as success: nothing is thrown and nothing logged.
    access.TryWithThrow(1, "UNABLE_TO_CALL_EXECUTE");
    EXPECT_TRUE(log.Lines().empty());

    Sim().FailCall("TS_Power", 1, "Drive not responding");
    // Makes a real library call fail first. TryWithThrow gets only the result 0 and takes the text
    // for ERROR from the library's last error, so that text has to exist beforehand.
    ASSERT_FALSE(TS_SelectAxis(3) && TS_Power(1));
    const auto error = ErrorOf([&] { access.TryWithThrow(0, "UNABLE_TO_CALL_EXECUTE"); });
    EXPECT_EQ(KeyOf(error), "UNABLE_TO_CALL_EXECUTE");
    EXPECT_EQ(error.GetNumberOfErrorStacked(), 0u);
    const NUtils::NWStringVar vars = error.GetErrorID().GetVars();
    EXPECT_EQ(vars.GetIntVariables().at("AXIS_ID"), 3);
    EXPECT_EQ(vars.GetStringVariables().at("AXIS_NAME"), "Y");
    EXPECT_EQ(vars.GetStringVariables().at("THREAD_NAME"), "<Unknown>");
    EXPECT_EQ(vars.GetStringVariables().at("THREAD_ID"), std::to_string(NThread::GetCurrentThreadId()));
    EXPECT_EQ(vars.GetStringVariables().at("ERROR"), "Drive not responding");
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                               "[ERR] Technosoft Axis - Y: Last Error Text = Drive not responding",
                               "[ERR] Technosoft Axis - Y: Axis 3: Unable to call execute.",
                           }));
}

// With a cause given, the single log line carries the arrow and no "Last Error Text" line comes
// before it. The cause's plain text ends up in the child's MSG variable.
TEST_F(AccessTest, LogExceptionWithACauseMarksTheLineAndStacksTheCause)
{
    Access access(&mSettings);
    LogTail log(NLog::LOG_MACHINE);
    const NUtils::NWException cause("lower failure");
    const auto error = access.LogException("UNABLE_TO_CALL_EXECUTE", &cause);
    EXPECT_EQ(KeyOf(error), "UNABLE_TO_CALL_EXECUTE");
    ASSERT_EQ(error.GetNumberOfErrorStacked(), 1u);
    EXPECT_EQ(error.GetChildren()[0].GetErrorID().GetVars().GetStringVariables().at("MSG"), "lower failure");
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"[ERR] Technosoft Axis - Y: --->Axis 3: Unable to call execute."});
}

TEST_F(AccessTest, SelectAndExecuteReachOnlyTheBoardsAxis)
{
    Access access(&mSettings);
    access.ExecuteTML("TUM1");
    EXPECT_EQ(Sim().GetExecuted(3), std::vector<std::string>{"TUM1"});
    // Axis 4 has received nothing, which shows that the command went to the axis in the settings.
    EXPECT_TRUE(Sim().GetExecuted(4).empty());

    // Id 9 was never set up, so selecting it fails in the library, and the message combines the
    // axis name, the thread and the library's text.
    NTechnosoftBoardSettings unknown(9, "Q", "");
    Access missing(&unknown);
    const auto error = ErrorOf([&] { missing.SelectAxis(); });
    EXPECT_EQ(KeyOf(error), "TS_FAILED_SELECT_AXIS");
    EXPECT_EQ(std::string(error.GetText().GetUTF8()),
              "Axis Q, Thread <Unknown> {" + std::to_string(NThread::GetCurrentThreadId()) +
                  "} - Failed to select axis. [Error: Axis 9 is not set up.]");
}

TEST_F(AccessTest, LogSourceNameIsCutAt127Characters)
{
    NTechnosoftBoardSettings longName(3, std::string(200, 'n'), "");
    Access access(&longName);
    // The prefix "Technosoft Axis - " takes 18 characters, so 109 of the 200 characters of the
    // name remain.
    EXPECT_EQ(access.GetAxisLogSource()->GetName().size(), 127u);
    EXPECT_EQ(access.GetAxisLogSource()->GetName().rfind("Technosoft Axis - nnn", 0), 0u);
}

} // namespace
