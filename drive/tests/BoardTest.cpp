// Drive boards: setup, resets, error and readiness reports, groups, firmware
// and software upgrade, the start of the drive program, and the list of
// boards.

#include "drive/access/NTechnosoftSw.h"

#include "DriveTestSupport.h"

#include "drive/lib/TmlLib.h"

namespace {

// Drives one NTechnosoftBoard at a time through its life and checks the errors, the log, the
// recorded pauses and the calls seen by Sim(). Error and readiness checks work on copies of the
// drive's registers, which are refreshed only when the last argument is true, so several tests
// depend on the order of their checks. Pauses are recorded by mClock and can be compared as a
// list. Board "C" is axis 2, "Y" axis 3 and "X" axis 4.
class BoardTest : public DriveTest {
protected:
    // Writes a software image together with its digest file, named after the image with .sha256
    // added, and returns the path of the image. The image must be written first because the digest
    // is computed from the file on disk.
    std::string Software(const std::string& name, const std::string& content)
    {
        mFolder.WriteFile(name, content);
        const std::string path = mFolder / name;
        mFolder.WriteFile(name + ".sha256", NTechnosoftSw::ComputeDigest(path) + "  " + name + "\n");
        return path;
    }
};

TEST_F(BoardTest, CheckForErrorReportsMerThenCerErrors)
{
    NTechnosoftBoard& board = Board("Y");
    // Drops the traffic of the board's setup, so that an empty call list proves that
    // CheckForError(false) sends nothing.
    Sim().ClearCalls();
    board.CheckForError(false); // as last read: no error, and no drive traffic
    EXPECT_TRUE(Sim().GetCalls().empty());

    // 0x0101 sets bits 0 and 8 of MER, and 0x0041 sets bits 0 and 6 of CER. The check with false
    // still passes because its copies are older than these errors; the check with true reads them.
    // The children list MER before CER, each from the lowest bit up.
    Sim().InjectMotionError(3, 0x0101, false);
    Sim().SetVariable(3, "CER", 0x0041);
    board.CheckForError(false);
    const auto error = ErrorOf([&] { board.CheckForError(true); });
    EXPECT_EQ(KeyOf(error), "MOTION_BOARD_ERROR");
    EXPECT_EQ(std::string(error.GetText().GetUTF8()), "Axis Y: Motion board error.");
    EXPECT_EQ(ChildKeys(error),
              (std::vector<std::string>{"MER_ERR_0_CANBER", "MER_ERR_8_OCER", "CER_ERR_0_SCIRER", "CER_ERR_6_CANBER"}));
}

TEST_F(BoardTest, CheckIsReadyCollectsEveryCause)
{
    NTechnosoftBoard& board = Board("X");
    Sim().SetVariable(4, "SRH", 0x8000); // no end of initialisation, motor fault
    Sim().SetVariable(4, "SRL", 0x0000); // axis off
    Sim().SetVariable(4, "MER", 0x0002);
    Sim().SetVariable(4, "CER", 0x0001);
    struct Case {
        bool endInit, fault, axisOn;
        std::vector<std::string> children;
    };
    // The three flags choose what is demanded. The fault flag brings in bit 15 of SRH and also the
    // MER and CER bits, which is why these are missing from the second and third rows.
    const Case cases[] = {
        {true, true, true,
         {"SRH_ERR_0_ENDINIT", "SRH_ERR_15_MOTORFAULT", "SRL_ERR_15_AXISST", "MER_ERR_1_SCER", "CER_ERR_0_SCIRER"}},
        {true, false, false, {"SRH_ERR_0_ENDINIT"}},
        {false, false, true, {"SRL_ERR_15_AXISST"}},
    };
    for (const Case& c : cases) {
        const auto error = ErrorOf([&] { board.CheckIsReady(c.endInit, c.fault, c.axisOn, true); });
        EXPECT_EQ(KeyOf(error), "MOTION_BOARD_NOT_READY");
        EXPECT_EQ(ChildKeys(error), c.children);
    }
    // With nothing demanded the call passes despite the fault, but it still refreshes the copies,
    // which now hold the state of a drive that is not ready.
    board.CheckIsReady(false, false, false, true);

    // A ready drive: ENDINIT done, axis on, no fault.
    Sim().SetVariable(4, "SRH", 0x0001);
    Sim().SetVariable(4, "SRL", 0x8400);
    Sim().SetVariable(4, "MER", 0);
    Sim().SetVariable(4, "CER", 0);
    // Must run before the next check: once that one has read the registers, the copies would show
    // a ready drive and nothing would be thrown.
    EXPECT_THROW(board.CheckIsReady(true, true, true, false), NUtils::NWException) << "the copies as last read";
    board.CheckIsReady(true, true, true, true);
}

TEST_F(BoardTest, ResetsWaitOnlyWhenAsked)
{
    NTechnosoftBoard& board = Board("Y");
    LogTail log(NLog::LOG_MACHINE);
    board.Reset(false);
    EXPECT_TRUE(mClock->GetPauses().empty());
    board.Reset(true);
    board.ResetFault(true);
    // Reset(false) added no pause, so the two entries belong to Reset(true) and ResetFault(true).
    EXPECT_EQ(mClock->GetPauses(), (std::vector<unsigned long>{500, 500}));
    // Only the two Reset calls count here. The line of ResetFault begins with the same words, so a
    // substring count would give 3.
    EXPECT_EQ(log.CountLine("[SWD] Technosoft Axis - Y: Axis 3 reset"), 2u);
    EXPECT_EQ(log.Count("[SWD] Technosoft Axis - Y: Axis 3 reset faults"), 1u);

    Sim().FailCall("TS_Reset", 1, "Drive lost");
    const auto error = ErrorOf([&] { board.Reset(true); });
    EXPECT_EQ(KeyOf(error), "UNABLE_TO_RESET_AXIS");
    EXPECT_EQ(std::string(error.GetText().GetUTF8()), "Axis Y: Unable to reset axis.");
    EXPECT_EQ(log.Count("[ERR] Technosoft Axis - Y: Reset axis 3 with error: Drive lost"), 1u);
    Sim().FailCall("TS_ResetFault", 1, "Drive lost");
    EXPECT_EQ(KeyOf(ErrorOf([&] { board.ResetFault(false); })), "UNABLE_TO_RESET_FAULT");
}

TEST_F(BoardTest, ResetFaultClearsLatchedErrorsOnly)
{
    NTechnosoftBoard& board = Board("Y");
    // The last argument decides whether the error outlives a fault reset: bit 8 (0x0100) is
    // cleared, bit 12 (0x1000) is still reported afterwards.
    Sim().InjectMotionError(3, 0x0100, false);
    Sim().InjectMotionError(3, 0x1000, true);
    board.ResetFault(false);
    const auto error = ErrorOf([&] { board.CheckForError(true); });
    EXPECT_EQ(ChildKeys(error), std::vector<std::string>{"MER_ERR_12_OVER"});
}

// Group 1 is never sent to the drive; the others go out in the order in which they were added, so
// {3, 1, 2} yields ADDGRID(3) and then ADDGRID(2).
TEST_F(BoardTest, GroupsOtherThanOneAreRegisteredOnce)
{
    struct Case {
        std::vector<uint8_t> extra;
        std::vector<std::string> executed;
    };
    const Case cases[] = {
        {{}, {}},
        {{1, 2}, {"ADDGRID(2)"}},
        {{3, 1, 2}, {"ADDGRID(3)", "ADDGRID(2)"}},
    };
    // Each case gets a new id, 10 to 12, so its list of executed commands starts empty.
    uint8_t id = 10;
    for (const Case& c : cases) {
        NTechnosoftBoardSettings settings = Settings(id, "G" + std::to_string(id));
        for (uint8_t group : c.extra)
            settings.AddToGroup(group);
        NTechnosoftBoard* board = System().AddBoard(settings);
        ASSERT_TRUE(TS_SetupAxis(id, 0)); // the test's own thread knows the new drive
        testing::internal::CaptureStdout();
        board->InitGroups();
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(Sim().GetExecuted(id), c.executed);
        ++id;
    }
    // G11 is the board of the second case with groups 1 and 2. The group is printed even though
    // its registration fails.
    Sim().FailCall("TS_Execute", 1, "Busy");
    testing::internal::CaptureStdout();
    const auto error = ErrorOf([&] { Board("G11").InitGroups(); });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "ADDGRID 2\n");
    EXPECT_EQ(KeyOf(error), "UNABLE_TO_REGISTER_GROUP");
}

TEST_F(BoardTest, FirmwareIsCheckedOnlyWhenExpected)
{
    NTechnosoftBoard& board = Board("C");
    Sim().ClearCalls();
    board.CheckFirmware();
    EXPECT_EQ(Sim().CountCalls("MSK_GetDriveVersion"), 0) << "no expected firmware, no read";

    board.GetSettings()->SetExpectedFirmware("FBCFA");
    board.CheckFirmware();
    EXPECT_EQ(board.GetFirmwareRevision(), "FBCFA");

    // The drive now answers with another revision than the one expected, so both names must appear
    // in the debug line ahead of the keyed error.
    Sim().SetFirmware(2, "FBCFB");
    LogTail log(NLog::LOG_MACHINE);
    const auto error = ErrorOf([&] { board.CheckFirmware(); });
    EXPECT_EQ(KeyOf(error), "WRONG_FIRMWARE_REVISON");
    EXPECT_EQ(log.Count("[DBG] Technosoft Axis - C: Axis '2' expected firmware FBCFA but actual firmware FBCFB"), 1u);
    EXPECT_EQ(log.Count("[ERR] Technosoft Axis - C: Axis C: Wrong firmware revision."), 1u);

    Sim().FailCall("MSK_GetDriveVersion", 1, "No answer");
    EXPECT_EQ(KeyOf(ErrorOf([&] { board.GetFirmwareRevision(); })), "UNABLE_TO_READ_FIRMWARE_VERSION");
}

// The upgrade path in order: compare the drive with the image, warn, download, pause, reset,
// pause. The second pause of 500 equals the one a waiting Reset records.
TEST_F(BoardTest, OutdatedSoftwareIsDownloadedThenTheDriveReset)
{
    NTechnosoftBoard& board = Board("Y");
    board.GetSettings()->SetExpectedFirmware("FBCFA");
    board.GetSettings()->SetSoftwareFile(Software("Y_Axis.sw", "4000\n1\n2\n\n4100\n5\n"));
    LogTail log(NLog::LOG_MACHINE);
    testing::internal::CaptureStdout();
    board.UpgradeFirmwareIfNeeded();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Updating technosoft with "), std::string::npos);
    EXPECT_TRUE(board.HasSoftwareBeenUpdated());
    EXPECT_EQ(log.Count("[WRN] Technosoft Axis - Y: Axis 3 needs to be programmed"), 1u);
    EXPECT_EQ(Sim().CountCalls("TS_DownloadSwFile", 3), 1);
    EXPECT_EQ(Sim().CountCalls("TS_Reset", 3), 1);
    EXPECT_EQ(mClock->GetPauses(), (std::vector<unsigned long>{1000, 500}));

    // Up to date now: nothing more.
    board.UpgradeFirmwareIfNeeded();
    EXPECT_EQ(log.Count("[WRN] Technosoft Axis - Y: Axis 3 firmware is up to date."), 1u);
    EXPECT_EQ(Sim().CountCalls("TS_DownloadSwFile", 3), 1);
    EXPECT_EQ(Sim().CountCalls("TS_Reset", 3), 1);
}

TEST_F(BoardTest, UpgradeStopsAtAWrongFirmwareOrAnImageNotAsShipped)
{
    NTechnosoftBoard& board = Board("Y");
    board.GetSettings()->SetSoftwareFile(Software("Y_Axis.sw", "4000\n1\n"));
    board.GetSettings()->SetExpectedFirmware("FBCFA");
    // The digest still matches at this point, so the firmware check alone has to stop the upgrade.
    Sim().SetFirmware(3, "OTHER");
    EXPECT_EQ(KeyOf(ErrorOf([&] { board.UpgradeFirmwareIfNeeded(); })), "WRONG_FIRMWARE_REVISON");

    Sim().SetFirmware(3, "FBCFA");
    // Replaces only the image; the digest file still describes the earlier content. The firmware
    // was put right just before, so that the upgrade gets as far as the digest check.
    mFolder.WriteFile("Y_Axis.sw", "4000\n9\n");
    EXPECT_EQ(KeyOf(ErrorOf([&] { board.UpgradeFirmwareIfNeeded(); })), "SOFTWARE_DIGEST_MISMATCH");
    // These counts cover both attempts: neither refusal may leave the drive programmed or reset.
    EXPECT_EQ(Sim().CountCalls("TS_DownloadSwFile"), 0);
    EXPECT_EQ(Sim().CountCalls("TS_Reset"), 0);
    EXPECT_FALSE(board.HasSoftwareBeenUpdated());
}

TEST_F(BoardTest, InitStartsTheDriveProgram)
{
    NTechnosoftBoard& board = Board("Y");
    // The reset takes the drive back to a state without end of initialisation, so the readiness
    // passing after Init() is due to the program started there.
    board.Reset(false);
    EXPECT_THROW(board.CheckIsReady(true, false, false, true), NUtils::NWException);
    board.Init();
    EXPECT_EQ(Sim().GetExecuted(3), std::vector<std::string>{"GOTO 0x2001"});
    EXPECT_EQ(mClock->GetPauses(), std::vector<unsigned long>{100});
    board.CheckIsReady(true, false, false, true);

    LogTail log(NLog::LOG_MACHINE);
    Sim().FailCall("TS_Execute", 1, "Busy");
    const auto error = ErrorOf([&] { board.Init(); });
    EXPECT_EQ(KeyOf(error), "UNABLE_TO_INIT");
    EXPECT_EQ(ChildKeys(error), std::vector<std::string>{"UNABLE_TO_CALL_EXECUTE"});
    // The execute failure logs its own two lines first, then Init() adds the arrow line for the
    // operation and stacks the lower error as its child.
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{
                               "[ERR] Technosoft Axis - Y: Last Error Text = Busy",
                               "[ERR] Technosoft Axis - Y: Axis 3: Unable to call execute.",
                               "[ERR] Technosoft Axis - Y: --->Unable to initialize.",
                           }));
}

TEST_F(BoardTest, MasterIdAndSetupFailures)
{
    NTechnosoftBoard& board = Board("C");
    board.SetMasterId(3);
    // Master 3 is written as 49, which is 3 * 16 + 1, not as the plain id.
    EXPECT_EQ(Sim().GetVariable(2, "MASTERID"), 49);

    Sim().FailCall("TS_SetupAxis", 1, "Bad axis");
    LogTail log(NLog::LOG_MACHINE);
    EXPECT_EQ(KeyOf(ErrorOf([&] { board.LoadSetup(); })), "AXIS_SETUP_FAILED");
    EXPECT_EQ(log.Count("[ERR] Technosoft Axis - C: Unable to load setup file. Bad axis"), 1u);
}

TEST_F(BoardTest, ListFindsBoardsByIdAndName)
{
    NTechnosoftListOfBoards& boards = System().GetBoards();
    EXPECT_EQ(boards.GetBoardId(3), &Board("Y"));
    const auto id = ErrorOf([&] { boards.GetBoardId(7); });
    EXPECT_EQ(KeyOf(id), "AXIS_ID_DOESNT_EXIST");
    EXPECT_EQ(std::string(id.GetText().GetUTF8()), "Axis id 7 doesn't exist.");
    const auto name = ErrorOf([&] { boards.GetBoard("Z"); });
    EXPECT_EQ(KeyOf(name), "AXIS_NAME_DOESNT_EXIST");
    EXPECT_EQ(std::string(name.GetText().GetUTF8()), "Axis named Z doesn't exist.");

    // Same id as "Y" under another name. The id now leads to the new board while the name "Y"
    // still finds the old one, so the old board must stay alive.
    NTechnosoftBoardSettings settings = Settings(3, "Y2");
    NTechnosoftBoard* replacement = boards.AddBoard(settings);
    EXPECT_EQ(boards.GetBoardId(3), replacement) << "a repeated id refiles the board";
    EXPECT_NE(replacement->GetSettings(), &settings) << "the list keeps its own copy";
    EXPECT_EQ(boards.GetBoard("Y"), &Board("Y"));
}

TEST_F(BoardTest, StopAllFunctionsAbortsEveryFunctionCreated)
{
    NTechnosoftBoard& board = Board("Y");
    EXPECT_EQ(&board.GetFunction("fctHome"), &board.GetFunction("fctHome"));
    board.GetFunction("fctToLimit");
    board.StopAllFunctions();
    // Three requests created two functions, since the second request for fctHome returned the same
    // object; each function is aborted once.
    EXPECT_EQ(Sim().CountCalls("TS_ABORT", 3), 2);
}

} // namespace
