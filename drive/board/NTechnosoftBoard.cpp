/*
 * Brings one drive board into service and keeps the list through which boards are found by id or
 * name. A board joins its memory, axis and functions around one settings object: the setup is
 * loaded and bound to the axis id first, since later calls select that axis, and then firmware,
 * program, groups and readiness can be handled. The checks gather errors from the status registers
 * into one exception. The list owns settings and boards together and hands out plain pointers that
 * last until it is cleared.
 */
#include "drive/board/NTechnosoftBoard.h"

#include "drive/access/NTechnosoftClock.h"
#include "drive/access/NTechnosoftCommunicationChannel.h"
#include "drive/lib/TmlComm.h"
#include "drive/lib/TmlLib.h"

#include <cstdio>
#include <cstring>

// Keys must match the strings at the throw sites to the letter, WRONG_FIRMWARE_REVISON included.
// All but the last text need AXIS_NAME from the thrower.
void NTechnosoftBoard_Language::DefineText()
{
    SetText("UNABLE_TO_LOAD_TZIP", "Axis %AXIS_NAME%: Unable to load *.t.zip file.");
    SetText("AXIS_SETUP_FAILED", "Axis %AXIS_NAME%: Unable to setup axis (load setup file).");
    SetText("UNABLE_TO_RESET_AXIS", "Axis %AXIS_NAME%: Unable to reset axis.");
    SetText("UNABLE_TO_REGISTER_GROUP", "Axis %AXIS_NAME%: Unable to register to a group.");
    SetText("UNABLE_TO_READ_FIRMWARE_VERSION", "Axis %AXIS_NAME%: Unable to read firmware version.");
    SetText("UNABLE_TO_RESET_FAULT", "Axis %AXIS_NAME%: Unable to reset fault.");
    SetText("TIMEOUT_RESETTING_DRIVE", "Axis %AXIS_NAME%: Timeout resetting drive.");
    SetText("WRONG_FIRMWARE_REVISON", "Axis %AXIS_NAME%: Wrong firmware revision.");
    SetText("MOTION_BOARD_ERROR", "Axis %AXIS_NAME%: Motion board error.");
    SetText("MOTION_BOARD_NOT_READY", "Axis %AXIS_NAME%: Motion board not ready.");
    SetText("UNABLE_TO_INIT", "Unable to initialize.");
}

void NTechnosoftListOfBoards_Language::DefineText()
{
    SetText("AXIS_ERROR", "Error with axis.");
    SetText("AXIS_ID_DOESNT_EXIST", "Axis id %AXIS_ID% doesn't exist.");
    SetText("AXIS_NAME_DOESNT_EXIST", "Axis named %AXIS_NAME% doesn't exist.");
    SetText("ERROR_INIT_ALL", "Motions system init errors:");
}

namespace {
// Pause after Reset and ResetFault, taken only when the caller asks to wait.
constexpr unsigned long kResetSettleMs = 500;
// Pause that Init takes on every successful call.
constexpr unsigned long kInitSettleMs = 100;
} // namespace

// The axis and the function list keep pointers into mMemory, and GetRegister_SRL is called on it
// here, so mMemory must be declared before both: members are built in declaration order and
// destroyed in reverse. The settings are not owned and must outlive the board.
NTechnosoftBoard::NTechnosoftBoard(NTechnosoftBoardSettings* settings)
    : NWLanguage(NTechnosoftBoard_Language().GetClassID()),
      NTechnosoftAxisTmlLib(settings, static_cast<const NUtils::NWLanguage*>(this)),
      mMemory(settings),
      mAxis(settings, &mMemory),
      mFunctions(std::make_unique<NTechnosoftFunctionList>(settings, &mMemory.GetRegister_SRL()))
{
}

NTechnosoftBoard::~NTechnosoftBoard() = default;

void NTechnosoftBoard::StopAllFunctions()
{
    NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "Stopping All Functions");
    mFunctions->StopAllFunctions();
}

// Works in two steps: the library loads the file and returns an index, then that index is bound to
// the axis id. Zero is a valid index; only a negative one means failure. The index is stored
// between the steps, so it stays set even if the second one fails.
void NTechnosoftBoard::LoadSetup()
{
    NTechnosoftBoardSettings* settings = GetBoardSettings();
    const NUtils::NWStringVar vars("AXIS_NAME", settings->GetName());
    const int index = TS_LoadSetup(settings->GetSetupFile().c_str());
    if (index < 0) {
        NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_ERR, "Unable to open setup file %s. %s",
                  settings->GetSetupFile().c_str(), TS_GetLastErrorText());
        throw NUtils::NWException(static_cast<const NUtils::NWLanguage*>(this), "UNABLE_TO_LOAD_TZIP", vars);
    }
    settings->SetSetupIndex(index);
    if (!TS_SetupAxis(settings->GetId(), index)) {
        NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_ERR, "Unable to load setup file. %s",
                  TS_GetLastErrorText());
        throw NUtils::NWException(static_cast<const NUtils::NWLanguage*>(this), "AXIS_SETUP_FAILED", vars);
    }
}

// With wait false the method returns right after the command, and the caller has to leave the
// drive time to restart before talking to it.
void NTechnosoftBoard::Reset(bool wait)
{
    SelectAxis();
    const int id = GetBoardSettings()->GetId();
    if (!TS_Reset()) {
        NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_ERR, "Reset axis %d with error: %s", id,
                  TS_GetLastErrorText());
        throw NUtils::NWException(static_cast<const NUtils::NWLanguage*>(this), "UNABLE_TO_RESET_AXIS",
                                  NUtils::NWStringVar("AXIS_NAME", GetBoardSettings()->GetName()));
    }
    NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "Axis %d reset", id);
    if (wait)
        NTechnosoftClock::Sleep(kResetSettleMs);
}

// Does not read the error registers again, so the held values may still show the old fault.
// CheckForError with read true shows what remains.
void NTechnosoftBoard::ResetFault(bool wait)
{
    SelectAxis();
    const int id = GetBoardSettings()->GetId();
    if (!TS_ResetFault()) {
        NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_ERR, "Reset faults axis %d with error: %s", id,
                  TS_GetLastErrorText());
        throw NUtils::NWException(static_cast<const NUtils::NWLanguage*>(this), "UNABLE_TO_RESET_FAULT",
                                  NUtils::NWStringVar("AXIS_NAME", GetBoardSettings()->GetName()));
    }
    NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "Axis %d reset faults", id);
    if (wait)
        NTechnosoftClock::Sleep(kResetSettleMs);
}

// The exception is built first as a collector and thrown only if a register adds something to it,
// so one throw can report both registers. With read false the held values are judged and the drive
// is not asked. A failed read throws its own error instead.
void NTechnosoftBoard::CheckForError(bool read)
{
    NUtils::NWException error(static_cast<const NUtils::NWLanguage*>(this), "MOTION_BOARD_ERROR", GetErrorStringVar());
    NTechnosoftRegister_MER& mer = mMemory.GetRegister_MER();
    NTechnosoftRegister_CER& cer = mMemory.GetRegister_CER();
    if (read) {
        mer.Read(true, false);
        cer.Read(true, false);
    }
    mer.AddErrorToException(&error);
    cer.AddErrorToException(&error);
    if (error.GetNumberOfErrorStacked() > 0)
        throw error;
}

// Collects errors like CheckForError, but the flags choose which conditions count. With read true
// all four registers are read whatever the flags say; MER and CER are judged only with checkFault.
void NTechnosoftBoard::CheckIsReady(bool checkEndInit, bool checkFault, bool checkAxisOn, bool read)
{
    NUtils::NWException error(static_cast<const NUtils::NWLanguage*>(this), "MOTION_BOARD_NOT_READY",
                              GetErrorStringVar());
    if (read) {
        mMemory.GetRegister_MER().Read(true, false);
        mMemory.GetRegister_CER().Read(true, false);
        mMemory.GetRegister_SRH().Read(true, false);
        mMemory.GetRegister_SRL().Read(true, false);
    }
    // This call takes checkFault before checkEndInit, the reverse of this method's own parameters.
    // Both are bool, so the compiler would not notice a swap.
    mMemory.GetRegister_SRH().AddErrorToException(&error, checkFault, checkEndInit);
    mMemory.GetRegister_SRL().AddErrorToException(&error, checkAxisOn);
    if (checkFault) {
        mMemory.GetRegister_MER().AddErrorToException(&error);
        mMemory.GetRegister_CER().AddErrorToException(&error);
    }
    if (error.GetNumberOfErrorStacked() > 0)
        throw error;
}

// Groups 1, 2 and 5 in the settings send two commands, for 2 and 5. The first failure throws and
// leaves the remaining groups unregistered.
void NTechnosoftBoard::InitGroups()
{
    NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_SWD2, "Initializing Groups.");
    // Every drive is in group 1 from the start.
    for (uint8_t group : GetBoardSettings()->GetGroups())
        if (group != 1)
            AddToGroup(group);
}

void NTechnosoftBoard::AddToGroup(int groupId)
{
    std::printf("ADDGRID %d\n", groupId);
    SelectAxis();
    TryWithThrow(TS_Execute(("ADDGRID(" + std::to_string(groupId) + ")").c_str()), "UNABLE_TO_REGISTER_GROUP");
}

std::string NTechnosoftBoard::GetFirmwareRevision()
{
    SelectAxis();
    // Zero-filled, and measured below with a bounded strnlen, so a version that fills all six
    // bytes without a terminator is still read within the buffer.
    char buffer[6] = {};
    TryWithThrow(MSK_GetDriveVersion(buffer), "UNABLE_TO_READ_FIRMWARE_VERSION");
    return std::string(buffer, strnlen(buffer, sizeof(buffer)));
}

// An empty expected revision turns the check off, and the drive is then not asked at all.
// Otherwise the texts must be identical: "1.0" does not match "1.00".
void NTechnosoftBoard::CheckFirmware()
{
    const std::string& expected = GetBoardSettings()->GetExpectedFirmware();
    if (expected.empty())
        return;
    const std::string actual = GetFirmwareRevision();
    if (actual == expected)
        return;
    NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_DBG, "Axis '%d' expected firmware %s but actual firmware %s",
              GetBoardSettings()->GetId(), expected.c_str(), actual.c_str());
    throw LogException("WRONG_FIRMWARE_REVISON", nullptr);
}

// The revision check comes first and throws on a mismatch, so nothing is programmed into a drive
// with the wrong firmware. IsProgrammedSoftware then decides whether Program has to write.
void NTechnosoftBoard::UpgradeFirmwareIfNeeded()
{
    CheckFirmware();
    const int id = GetBoardSettings()->GetId();
    if (mMemory.IsProgrammedSoftware()) {
        NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_WRN, "Axis %d firmware is up to date.", id);
        return;
    }
    NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_WRN, "Axis %d needs to be programmed", id);
    mMemory.Program();
    // Set after Program succeeds and before the reset, so the flag stays true even if Reset
    // throws.
    mSoftwareUpdated.store(true);
    Reset(true);
}

// Sends the drive's program to the given address and pauses; it does not check that the
// initialisation has finished.
void NTechnosoftBoard::Init()
{
    try {
        ExecuteTML("GOTO 0x2001");
        NLog::Log(GetAxisLogSource(), NLog::LOG_MACHINE, NLog::LEVEL_DBG, "Axis '%d' axis init.", GetBoardSettings()->GetId());
        NTechnosoftClock::Sleep(kInitSettleMs);
    } catch (const NUtils::NWException& error) {
        throw LogException("UNABLE_TO_INIT", &error);
    }
}

void NTechnosoftBoard::SetMasterId(unsigned char id)
{
    // Puts the id above the low four bits, which are set to 1: id 3 gives 49, and the largest id,
    // 255, gives 4081, which still fits in 16 bits.
    mMemory.GetIntVariable("MASTERID").Set(static_cast<int16_t>(id * 16 + 1));
}

// ---------------------------------------------------------------------------

NTechnosoftListOfBoards::NTechnosoftListOfBoards(const NTechnosoftCommunicationChannel& channel)
    : NWLanguage(NTechnosoftListOfBoards_Language().GetClassID()),
      mChannel(std::make_unique<NTechnosoftCommunicationChannel>(channel))
{
}

NTechnosoftListOfBoards::~NTechnosoftListOfBoards()
{
    ClearBoards();
}

// The board points to the list's own copy of the settings, so the caller's object may go away.
// Both live on the heap, and moving the entry leaves their addresses unchanged. Adding an id or
// name again makes the lookup give the new board, while the earlier one stays alive in mEntries
// until ClearBoards.
NTechnosoftBoard* NTechnosoftListOfBoards::AddBoard(const NTechnosoftBoardSettings& settings)
{
    Entry entry;
    entry.mSettings = std::make_unique<NTechnosoftBoardSettings>(settings);
    entry.mBoard = std::make_unique<NTechnosoftBoard>(entry.mSettings.get());
    NTechnosoftBoard* board = entry.mBoard.get();
    mById[entry.mSettings->GetId()] = board;
    mByName[entry.mSettings->GetName()] = board;
    mEntries.push_back(std::move(entry));
    return board;
}

// Throws for an unknown id instead of returning null, as GetBoard does for a name.
NTechnosoftBoard* NTechnosoftListOfBoards::GetBoardId(unsigned char id) const
{
    auto it = mById.find(id);
    if (it == mById.end())
        throw NUtils::NWException(this, "AXIS_ID_DOESNT_EXIST", NUtils::NWStringVar("AXIS_ID", static_cast<int>(id)));
    return it->second;
}

NTechnosoftBoard* NTechnosoftListOfBoards::GetBoard(const std::string& name) const
{
    auto it = mByName.find(name);
    if (it == mByName.end())
        throw NUtils::NWException(this, "AXIS_NAME_DOESNT_EXIST", NUtils::NWStringVar("AXIS_NAME", name));
    return it->second;
}

// Goes through the id lookup, so boards added under the same id appear once, as the last one
// added.
std::vector<NTechnosoftBoard*> NTechnosoftListOfBoards::GetBoards() const
{
    std::vector<NTechnosoftBoard*> boards;
    for (const auto& [id, board] : mById)
        boards.push_back(board);
    return boards;
}

// Stops at the first board whose setup fails; the boards after it are left without setup.
void NTechnosoftListOfBoards::LoadAllSetup()
{
    for (const auto& [id, board] : mById)
        board->LoadSetup();
}

// The lookups hold plain pointers to boards owned by mEntries, so they are emptied before the
// boards are destroyed. Pointers returned earlier by AddBoard, GetBoard, GetBoardId or GetBoards
// are invalid afterwards.
void NTechnosoftListOfBoards::ClearBoards()
{
    mById.clear();
    mByName.clear();
    mEntries.clear();
}
