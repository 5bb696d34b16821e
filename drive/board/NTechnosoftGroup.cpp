/*
 * Keeps a list of boards it does not own and addresses them in two ways. Setup and UPD go through
 * the library's group selection, as one command for the group id, while the change of mode and the
 * completion check visit the boards one by one. A board answers to the group only once its drive
 * is registered, which AddBoard merely prepares in the settings.
 */
#include "drive/board/NTechnosoftGroup.h"

#include "drive/board/NTechnosoftBoard.h"
#include "drive/lib/TmlLib.h"
#include "nutils/text/NWException.h"

void NTechnosoftGroup_Language::DefineText()
{
    SetText("ERROR_NO_PVT_PROFILE", "Can't start PVT, no NMultiAxisProfile set.");
    SetText("ERROR_NO_MASTER_PROFILE", "Can't start PVT, no master motion profile set.");
    SetText("ERROR_NO_MOTION_PROFILES", "Can't start PVT, no motion profiles added.");
    SetText("ERROR_NO_COORDINATE_SYSTEM", "Can't start PVT, no coordinate system set.");
    SetText("ERROR_UPDATE", "Unable to send the UPDATE command to the group.");
    SetText("ERROR_MP_NOT_STARTED", "The motion profile has not started for unknown reason.");
    SetText("ERROR_MP_STOPPED", "The motion profile has not stopped prematurely for unknown reason.");
    SetText("GROUP_SETUP_FAILED", "Failed to set drive group configurations.");
    SetText("GROUP_SELECT_FAILED", "Failed to select group.");
    SetText("GROUP_STOP_FAILED", "Failed to stop group.");
}

NTechnosoftGroup::NTechnosoftGroup(int id, const std::string& name)
    : NWLanguage(NTechnosoftGroup_Language().GetClassID()), mLogSource("NTechnosoftGroup - " + name), mId(id),
      mName(name)
{
}

NTechnosoftBoard* NTechnosoftGroup::GetBoard(const std::string& name) const
{
    for (NTechnosoftBoard* board : mBoards)
        if (board->GetSettings()->GetName() == name)
            return board;
    return nullptr;
}

// Sends nothing to the drive. The id is narrowed to 8 bits here and in the library calls, so it
// must lie within 0 to 255.
void NTechnosoftGroup::AddBoard(NTechnosoftBoard* board, bool)
{
    mBoards.push_back(board);
    board->GetSettings()->AddToGroup(static_cast<uint8_t>(mId));
}

void NTechnosoftGroup::SelectGroup() const
{
    if (!TS_SelectGroup(static_cast<uint8_t>(mId)))
        throw NUtils::NWException(this, "GROUP_SELECT_FAILED");
}

void NTechnosoftGroup::Init() const
{
    if (mId == 1 || mBoards.empty())
        return;
    // The first member's setup stands for the whole group. Its index belongs to the thread that
    // loaded it, so the setup must have been loaded on the calling thread.
    if (!TS_SetupGroup(static_cast<uint8_t>(mId), mBoards.front()->GetSettings()->GetSetupIndex()))
        throw NUtils::NWException(this, "GROUP_SETUP_FAILED");
}

void NTechnosoftGroup::CallUpdate() const
{
    NLog::Log(&mLogSource, NLog::LOG_MACHINE, NLog::LEVEL_USR2, "Sending UPDATE command to the group.");
    // The group stays selected on this thread afterwards, so a per-axis call that follows must
    // select its axis first.
    SelectGroup();
    if (!TS_Execute("UPD"))
        throw NUtils::NWException(this, "ERROR_UPDATE");
}

void NTechnosoftGroup::ChangeToTrapezoidalMode() const
{
    NLog::Log(&mLogSource, NLog::LOG_MACHINE, NLog::LEVEL_USR2, "Switch group to trapezoidal mode.");
    for (NTechnosoftBoard* board : mBoards) {
        NTechnosoftAxis& axis = board->GetAxis();
        // The target is the position read just before, so the mode changes without a move to
        // another place. Members switch one after another, and an error leaves the later ones
        // unswitched.
        axis.MoveAbsolute(axis.GetActualPosition(), 0, 0, 0);
    }
}

// Stops asking at the first member still moving; an empty group counts as complete.
bool NTechnosoftGroup::IsMotionComplete() const
{
    for (NTechnosoftBoard* board : mBoards)
        if (!board->GetAxis().IsMotionComplete())
            return false;
    return true;
}
