#include "machine/axis/NTechnosoftInitializer.h"

#include "drive/access/NTechnosoftClock.h"
#include "drive/board/NTechnosoftBoard.h"
#include "machine/part/NPartCommand.h"

#include <cstdarg>
#include <cstdio>

void NTechnosoftInitializer_Language::DefineText()
{
    SetText("ERR_INIT_MISSMATCH", "The %STRING_A% Axis Board has been reset for an unknown reason.\nReset Required.");
}

namespace {
constexpr int kFaultChecks = 5;
constexpr unsigned long kFaultFirstPauseMs = 20;
constexpr unsigned long kFaultPauseMs = 100;
} // namespace

NTechnosoftInitializer::NTechnosoftInitializer(NTechnosoftBoard* board, NLogSource* logSource,
                                               NUtils::NWLanguage* ownerTexts)
    : NWLanguage(NTechnosoftInitializer_Language().GetClassID()),
      mBoard(board),
      mLogSource(logSource),
      mOwnerTexts(ownerTexts)
{
}

void NTechnosoftInitializer::Log(int level, const char* format, ...) const
{
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    NLog::Log(mLogSource, NLog::LOG_MACHINE, level, "%s", text);
}

void NTechnosoftInitializer::UpdatePartFlags(bool& needsReboot) const
{
    if (mMachineShutdownNeeded)
        needsReboot = true;
}

bool NTechnosoftInitializer::IsEndInitPerformed()
{
    NTechnosoftRegister_SRH& srh = mBoard->GetMemory().GetRegister_SRH();
    srh.Read(true, false);
    return srh.IsEndInitPerformed();
}

void NTechnosoftInitializer::DoProperBoardInitialization(NPartCommand* command, bool aForceTechnosoftReset)
{
    InitFirmwareAndSoftware(aForceTechnosoftReset);
    command->CheckMachineStop();
    if (!command->IsMainPowerLineOn())
        return;
    ClearFaults();
    command->CheckMachineStop();
    ResetIfNeeded();
    command->CheckMachineStop();
    KeepAxisAtPositionIfNeeded();
    TurnAxisOnIfNeeded();
}

void NTechnosoftInitializer::ResetAndInit(NPartCommand* command)
{
    mHasBeenReset = false;
    DoProperBoardInitialization(command, true);
}

void NTechnosoftInitializer::CheckBoardInitialization(NPartCommand* command)
{
    if (!mBoard)
        return;
    mBoard->CheckIsReady(true, command->IsMainPowerLineOn(), mTurnOnAfterInit, false);
}

bool NTechnosoftInitializer::ResetInitFlagsIfNeeded()
{
    if (mBoard && mHasBeenReset && !IsEndInitPerformed())
        mHasBeenReset = false;
    return !mHasBeenReset;
}

void NTechnosoftInitializer::InitFirmwareAndSoftware(bool aForceTechnosoftReset)
{
    if (!mBoard)
        return;
    bool needToReset = !mHasBeenReset && aForceTechnosoftReset;
    if (mHasBeenReset && !IsEndInitPerformed())
        mHasBeenReset = false;

    const bool endInit = IsEndInitPerformed();
    if (!endInit || needToReset) {
        Log(NLog::LEVEL_DBG, "Init: Checking firmware because %s mHasBeenReset is%d and aForceTechnosoftReset is %d",
            !endInit ? "end init not performed" : "needToReset", mHasBeenReset ? 1 : 0, aForceTechnosoftReset ? 1 : 0);
        mBoard->UpgradeFirmwareIfNeeded();
        mMachineShutdownNeeded = mBoard->HasSoftwareBeenUpdated();
    }
    // A drive that lost its initialisation is of no use until it is reset
    // and initialised again.
    if (!endInit)
        needToReset = true;

    bool resetDone = false;
    if (needToReset && !mHasBeenReset) {
        Log(NLog::LEVEL_DBG, "Init: machine.xml request a Technosoft reset at startup.");
        mBoard->Reset(true);
        mHasBeenReset = true;
        resetDone = true;
    }

    const bool performed = IsEndInitPerformed();
    const int16_t appInit = mBoard->GetMemory().GetIntVariable("vAppInit").Get();
    if (performed && appInit == 1 && !resetDone) {
        Log(NLog::LEVEL_DBG, "EndInit has been performed");
        return;
    }
    if (!resetDone)
        return;
    Log(NLog::LEVEL_DBG, "Init: Setup technosoft user variables");
    InitVariables();
    Log(NLog::LEVEL_DBG, "Init: Calling ENDINIT");
    mBoard->Init();
    mBoard->InitGroups();
    mBoard->GetMemory().GetIntVariable("vAppInit").Set(1);
}

void NTechnosoftInitializer::ClearFaults()
{
    try {
        mBoard->CheckIsReady(true, true, false, true);
    } catch (const NUtils::NWException&) {
        Log(NLog::LEVEL_DBG, "Init: Clearing faults");
        mBoard->ResetFault(false);
        WaitForFaultToBeCleared();
    }
}

void NTechnosoftInitializer::WaitForFaultToBeCleared()
{
    NTechnosoftClock::Sleep(kFaultFirstPauseMs);
    NUtils::NWException last;
    for (int check = 0; check < kFaultChecks; ++check) {
        try {
            mBoard->CheckIsReady(true, true, false, true);
            return;
        } catch (const NUtils::NWException& error) {
            last = error;
            NTechnosoftClock::Sleep(kFaultPauseMs);
        }
    }
    throw last;
}

void NTechnosoftInitializer::ResetIfNeeded()
{
    try {
        mBoard->CheckIsReady(true, true, false, true);
    } catch (const NUtils::NWException& error) {
        Log(NLog::LEVEL_WRN, "Init: Boards still on error after clearing faults!!!");
        Log(NLog::LEVEL_WRN, "Init: Check is ready status = \n%s", error.ToString().c_str());
        mBoard->Reset(true);
        InitVariables();
        mBoard->Init();
        mBoard->InitGroups();
    }
}

void NTechnosoftInitializer::KeepAxisAtPositionIfNeeded()
{
    if (!mHoldPositionAfterInit)
        return;
    NTechnosoftMemory& memory = mBoard->GetMemory();
    const long position = memory.GetLongVariable("APOS").Get();
    memory.GetLongVariable("TPOS").Set(position);
}

void NTechnosoftInitializer::TurnAxisOnIfNeeded()
{
    if (mTurnOnAfterInit)
        mBoard->GetAxis().AxisOn();
}

void NTechnosoftInitializer::InitVariables()
{
    NTechnosoftMemory& memory = mBoard->GetMemory();
    memory.GetIntVariable("LSACTIVE").Set(1);
    const std::string& name = mBoard->GetSettings()->GetName();
    if (name == "P")
        InitProbeAndHomeVariables();
    else if (name != "S")
        InitHomingVariables();
    InitRegisterWatch();
}

void NTechnosoftInitializer::InitHomingVariables()
{
    mBoard->GetMemory().GetIntVariable("vHomed").Set(0);
}

void NTechnosoftInitializer::InitProbeAndHomeVariables()
{
    NTechnosoftMemory& memory = mBoard->GetMemory();
    memory.GetIntVariable("vState").Set(0);
    memory.GetLongVariable("vEdgeRange").Set(10);
    memory.GetLongVariable("vEdgeC").Set(0);
    memory.GetLongVariable("vEdgeX").Set(0);
}

void NTechnosoftInitializer::InitRegisterWatch()
{
    mBoard->SetMasterId(4);
    NTechnosoftMemory& memory = mBoard->GetMemory();
    memory.WatchRegister_MER(true, 0xFFFF);
    memory.WatchRegister_SRL(true, 0x8580);
    memory.WatchRegister_SRH(true, 0x8201);
}
