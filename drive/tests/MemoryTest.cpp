// Drive memory: the directory of variables, drive messages by address, watch
// masks, inputs, blocks of 32-bit values, and the drive software check and
// download.

#include "drive/access/NTechnosoftMemory.h"
#include "drive/access/NTechnosoftSw.h"

#include "DriveTestSupport.h"

namespace {

// Exercises the memory of board Y, which the simulated drive knows as axis 3, and compares what
// the memory returns or throws with what the simulation holds. Reads are tested by planting
// values, inputs or a failing call in the simulation first; writes are tested by reading its
// variables and words back afterwards. Call counts show when the drive must be left alone or asked
// only once, so they are cleared wherever earlier traffic would blur them. The last three tests
// share small software images, kept with a digest file, and follow them from the checksum
// comparison to the download and its verification.
class MemoryTest : public DriveTest {
protected:
    void SetUp() override { mMemory = &Board("Y").GetMemory(); }

    // A software image with its shipped digest, as the machine keeps them.
    std::string Software(const std::string& name, const std::string& content)
    {
        // The image goes to disk before its digest is computed, because the digest is taken from
        // the file itself. A test that rewrites the image later leaves this digest stale.
        mFolder.WriteFile(name, content);
        const std::string path = mFolder / name;
        mFolder.WriteFile(name + ".sha256", NTechnosoftSw::ComputeDigest(path) + "  " + name + "\n");
        return path;
    }

    // Borrowed from the board, which keeps ownership; set again for each test by SetUp.
    NTechnosoftMemory* mMemory = nullptr;
};

TEST_F(MemoryTest, RegistersAreFiledByNameAndAddress)
{
    const std::pair<const char*, uint16_t> registers[] = {
        {"SRH", 0x010F}, {"SRL", 0x010E}, {"SR32", 0x090E}, {"MER", 0x08FC},
        {"CER", 0x0301}, {"MSR", 0x0308}, {"INSTATUS", 0x01DA}, {"PVTSTS", 0x0863},
    };
    for (const auto& [name, address] : registers) {
        // Compares object addresses, not values: both keys must lead to one shared variable, or an
        // update made through one would be missed through the other.
        EXPECT_EQ(&mMemory->GetVariable(name), &mMemory->GetVariable(address)) << name;
        EXPECT_EQ(mMemory->GetVariable(name).GetAddress(), address);
    }
    EXPECT_EQ(&mMemory->GetRegister_SRL(), &mMemory->GetVariable("SRL"));
    EXPECT_EQ(&mMemory->GetParameter_PVTSTS(), &mMemory->GetVariable(0x0863));
    // A named getter for a register that is not in the directory throws like any failed lookup by
    // name.
    EXPECT_EQ(KeyOf(ErrorOf([&] { mMemory->GetRegister_DER(); })), "UNKNOWN_VARIABLE");
}

TEST_F(MemoryTest, TypedLookupsCreateOnceWithoutDriveTraffic)
{
    auto& first = mMemory->GetIntVariable("X");
    auto& second = mMemory->GetIntVariable("X");
    EXPECT_EQ(&first, &second);
    // A variable created by name carries 0xFFFF as its address and is not filed under it, so a
    // lookup by that address finds nothing.
    EXPECT_EQ(first.GetAddress(), 0xFFFF);
    EXPECT_TRUE(mMemory->IsVariableExist("X"));
    EXPECT_FALSE(mMemory->IsVariableAddressExist(0xFFFF));
    EXPECT_EQ(Sim().CountCalls("TS_GetIntVariable"), 0);

    const auto unknown = ErrorOf([&] { mMemory->GetVariable("NOPE"); });
    EXPECT_EQ(KeyOf(unknown), "UNKNOWN_VARIABLE");
    EXPECT_EQ(std::string(unknown.GetText().GetUTF8()), "Axis Y: Unknown variable NOPE.");
    const auto address = ErrorOf([&] { mMemory->GetVariable(static_cast<uint16_t>(0x1234)); });
    EXPECT_EQ(KeyOf(address), "UNKNOWN_VARIABLE_ADDRESS");
    // The error text gives the address in decimal: 0x1234 is 4660.
    EXPECT_EQ(std::string(address.GetText().GetUTF8()), "Axis Y: Unknown variable address 4660.");
}

TEST_F(MemoryTest, LookupOfAnotherTypeFails)
{
    struct Case {
        std::function<void()> lookup;
        const char* text;
    };
    // Y and F must exist with their types before the lookups below; a typed lookup of a new name
    // would create it with the requested type and raise no error. SRH is already in the directory.
    mMemory->GetIntVariable("Y");
    mMemory->GetFixedVariable("F");
    const Case cases[] = {
        {[&] { mMemory->GetLongVariable("SRH"); }, "Axis Y: variable SRH is type INT not LONG."},
        {[&] { mMemory->GetFixedVariable("Y"); }, "Axis Y: variable Y is type INT not FIXED."},
        {[&] { mMemory->GetIntVariable("F"); }, "Axis Y: variable F is type FIXED not INT."},
    };
    for (const Case& c : cases) {
        const auto error = ErrorOf(c.lookup);
        EXPECT_EQ(KeyOf(error), "WRONG_VARIABLE_TYPE");
        EXPECT_EQ(std::string(error.GetText().GetUTF8()), c.text);
    }
}

TEST_F(MemoryTest, DriveMessagesReachTheVariableAtTheirAddress)
{
    LogTail log(NLog::LOG_MACHINE);
    // SR32 carries both status registers in one message: the high word 0x8201 goes to SRH and the
    // low word 0x8580 to SRL.
    mMemory->FireMessageReceived(0x090E, static_cast<long>(0x82018580u));
    // Both words have bit 15 set, so the casts compare bare bits whatever the sign of the stored
    // value.
    EXPECT_EQ(static_cast<uint16_t>(mMemory->GetRegister_SRH().GetValue()), 0x8201);
    EXPECT_EQ(static_cast<uint16_t>(mMemory->GetRegister_SRL().GetValue()), 0x8580);
    EXPECT_EQ(log.Count("[SWD] Technosoft Axis - Y: Event received for variable SR32 with value"), 1u);

    // An unknown address is logged as a warning and does not throw.
    mMemory->FireMessageReceived(0x1234, 5);
    EXPECT_EQ(log.Matching("[WRN]"), std::vector<std::string>{"[WRN] Technosoft Axis - Y: Event received for unknow "
                                                              "variable address 0x1234 with value 0x00000005."});
}

TEST_F(MemoryTest, WatchMasksAreWrittenToTheDrive)
{
    mMemory->WatchRegister_MER(true, 0xFFFF);
    mMemory->WatchRegister_SRL(true, 0x8580);
    mMemory->WatchRegister_SRH(true, 0x8201);
    EXPECT_EQ(static_cast<uint16_t>(Sim().GetVariable(3, "MER_MASK")), 0xFFFF);
    EXPECT_EQ(static_cast<uint16_t>(Sim().GetVariable(3, "SRL_MASK")), 0x8580);
    EXPECT_EQ(static_cast<uint16_t>(Sim().GetVariable(3, "SRH_MASK")), 0x8201);
    // Unwatching the same bits that were watched leaves an empty mask on the drive.
    mMemory->WatchRegister_SRH(false, 0x8201);
    EXPECT_EQ(Sim().GetVariable(3, "SRH_MASK"), 0);
}

TEST_F(MemoryTest, InputsAreReadFromTheDrive)
{
    Sim().SetInput(3, 5, true);
    EXPECT_TRUE(mMemory->ReadInput(5));
    EXPECT_FALSE(mMemory->ReadInput(6));

    LogTail log(NLog::LOG_MACHINE);
    // Only the next call fails; the log must then hold exactly one line, with the library's own
    // text at its end.
    Sim().FailCall("TS_GetInput", 1, "No answer");
    const auto error = ErrorOf([&] { mMemory->ReadInput(5); });
    EXPECT_EQ(KeyOf(error), "UNABLE_TO_READ_INPUT");
    EXPECT_EQ(log.Lines(), std::vector<std::string>{"[ERR] Technosoft Axis - Y: Read input #5 axis 3 with error: No answer"});
}

TEST_F(MemoryTest, BlocksOf32BitValues)
{
    const std::pair<uint16_t, uint16_t> words[] = {{0x200, 0xFFFF}, {0x201, 0x7FFF}, {0x202, 0x0000},
                                                   {0x203, 0x8000}, {0x204, 0x1111}};
    for (const auto& [address, word] : words)
        Sim().SetMemoryWord(3, address, word);
    // The count is in 16-bit words, low word first: 0xFFFF and 0x7FFF make 0x7FFFFFFF, 0x0000 and
    // 0x8000 make the lowest signed 32-bit value. The fifth word has no partner and is dropped.
    EXPECT_EQ(mMemory->GetLongMemoryValues(0x200, 5), (std::vector<long>{2147483647L, -2147483648L}));
    // One word makes no pair, and a negative count is treated as nothing to read.
    EXPECT_TRUE(mMemory->GetLongMemoryValues(0x200, 1).empty());
    EXPECT_TRUE(mMemory->GetLongMemoryValues(0x200, -4).empty());

    mMemory->SetLongMemoryValues(0x300, {-1, 0x12345678});
    EXPECT_EQ(Sim().GetMemoryWord(3, 0x300), 0xFFFF);
    EXPECT_EQ(Sim().GetMemoryWord(3, 0x301), 0xFFFF);
    EXPECT_EQ(Sim().GetMemoryWord(3, 0x302), 0x5678);
    EXPECT_EQ(Sim().GetMemoryWord(3, 0x303), 0x1234);
    // Both values travel in a single transfer; the simulation records its start address in
    // decimal.
    EXPECT_EQ(Sim().CountCalls("TS_SetBuffer", 3, std::to_string(0x300)), 1);
}

TEST_F(MemoryTest, FailedBlockTransfersAreErrorsNotData)
{
    Sim().FailCall("TS_GetBuffer", 1, "Checksum error");
    const auto read = ErrorOf([&] { mMemory->GetLongMemoryValues(0x200, 4); });
    EXPECT_EQ(KeyOf(read), "UNABLE_TO_READ_BUFFER");
    // The library's text travels in the error's variables under ERROR.
    EXPECT_EQ(read.GetErrorID().GetVars().GetStringVariables().at("ERROR"), "Checksum error");

    Sim().FailCall("TS_SetBuffer", 1, "Checksum error");
    EXPECT_EQ(KeyOf(ErrorOf([&] { mMemory->SetLongMemoryValues(0x300, {1}); })), "UNABLE_TO_WRITE_BUFFER");
}

TEST_F(MemoryTest, SoftwareIsCurrentWhenEveryBlockChecksumMatches)
{
    auto* settings = Board("Y").GetSettings();
    // Without a configured file there is nothing to compare, so the software counts as current; a
    // configured file that is missing does not.
    EXPECT_TRUE(mMemory->IsProgrammedSoftware()) << "no software file";
    EXPECT_EQ(Sim().CountCalls("TS_OnlineChecksum"), 0);

    settings->SetSoftwareFile(mFolder / "missing.sw");
    EXPECT_FALSE(mMemory->IsProgrammedSoftware());

    // Each block is a hexadecimal start address followed by its words, and a blank line ends it:
    // two words at 0x4000, one at 0x5000, none at 0x6000.
    settings->SetSoftwareFile(Software("image.sw", "4000\n1\n2\n\n5000\n3\n\n6000\n"));
    EXPECT_FALSE(mMemory->IsProgrammedSoftware());
    EXPECT_EQ(Sim().CountCalls("TS_OnlineChecksum"), 1) << "the first differing block ends the check";

    ASSERT_TRUE(Sim().LoadSoftware(3, settings->GetSoftwareFile()));
    Sim().ClearCalls();
    EXPECT_TRUE(mMemory->IsProgrammedSoftware());
    EXPECT_EQ(Sim().CountCalls("TS_OnlineChecksum"), 2) << "the empty block at 0x6000 has nothing to compare";
    // The checksum range includes its last address, so two words span 0x4000 to 0x4001.
    EXPECT_EQ(Sim().CountCalls("TS_OnlineChecksum", 3, std::to_string(0x4000) + "-" + std::to_string(0x4001)), 1);

    // A checksum call that fails throws instead of returning false, which keeps a silent drive
    // distinct from outdated software.
    Sim().FailCall("TS_OnlineChecksum", 1, "No answer");
    EXPECT_EQ(KeyOf(ErrorOf([&] { mMemory->IsProgrammedSoftware(); })), "UNABLE_TO_GET_ONLINE_CHECKSUM");
}

TEST_F(MemoryTest, ProgramFlashesOnlyTheShippedImageAndChecksItAfterwards)
{
    auto* settings = Board("Y").GetSettings();
    settings->SetSoftwareFile(Software("image.sw", "4000\n1\n2\n"));
    LogTail log(NLog::LOG_MACHINE);
    mMemory->Program();
    EXPECT_EQ(Sim().GetMemoryWord(3, 0x4001), 2);
    EXPECT_EQ(log.Count("[SWD] Technosoft Axis - Y: Axis 3 programmed"), 1u);
    EXPECT_EQ(mClock->GetPauses(), std::vector<unsigned long>{1000});

    // An image changed since it was shipped is refused before any download.
    mFolder.WriteFile("image.sw", "4000\n1\n3\n");
    // The first, successful run already downloaded once; clearing makes the zero counts below
    // speak for the refusals alone.
    Sim().ClearCalls();
    const auto refused = ErrorOf([&] { mMemory->Program(); });
    EXPECT_EQ(KeyOf(refused), "SOFTWARE_DIGEST_MISMATCH");
    EXPECT_EQ(Sim().CountCalls("TS_DownloadSwFile"), 0);
    // A missing digest file is refused with the same error as a wrong one.
    std::remove((mFolder / "image.sw.sha256").c_str());
    EXPECT_EQ(KeyOf(ErrorOf([&] { mMemory->Program(); })), "SOFTWARE_DIGEST_MISMATCH");
    EXPECT_EQ(Sim().CountCalls("TS_DownloadSwFile"), 0);
}

TEST_F(MemoryTest, ProgramReportsFailedAndUnverifiedDownloads)
{
    auto* settings = Board("Y").GetSettings();
    settings->SetSoftwareFile(Software("image.sw", "4000\n1\n2\n"));

    LogTail log(NLog::LOG_MACHINE);
    Sim().FailCall("TS_DownloadSwFile", 1, "Flash error");
    EXPECT_EQ(KeyOf(ErrorOf([&] { mMemory->Program(); })), "UNABLE_TO_PROGRAM_AXIS");
    EXPECT_EQ(log.Count("[ERR] Technosoft Axis - Y: Program axis 3 with error: Flash error"), 1u);

    // The drive answers the download but holds other words afterwards.
    Sim().SetFlashFaulty(3, true);
    // The injected failure was used up by the first attempt, so this download is answered and the
    // error comes from the check after it.
    const auto unverified = ErrorOf([&] { mMemory->Program(); });
    EXPECT_EQ(KeyOf(unverified), "SOFTWARE_NOT_VERIFIED");
    EXPECT_EQ(unverified.GetErrorID().GetVars().GetStringVariables().at("FILE"), settings->GetSoftwareFile());
    EXPECT_EQ(log.Count("[ERR] Technosoft Axis - Y: Axis 3 does not hold"), 1u);
}

} // namespace
