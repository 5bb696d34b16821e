/*
 * Ties boards, groups, connections and the multi-axis profile together and routes the motion
 * library's callbacks to them. The library takes plain functions as handlers, so a shared list of
 * listening systems leads from the callback back to the objects. A poll makes the library call the
 * handler on the polling thread, which offers the message to each listener, and each looks up the
 * board by axis id and passes the value to its memory. Construction enters the system in the list,
 * and destruction takes it out before its boards go.
 */
#include "drive/board/NTechnosoftMotionSystem.h"

#include "drive/access/NTechnosoftValueOrder.h"
#include "drive/lib/TmlComm.h"
#include "drive/profile/NTechnosoftMultiAxisMotionProfile.h"
#include "drive/lib/TmlLib.h"

#include <algorithm>
#include <mutex>
#include <vector>

void NTechnosoftMotionSystem_Language::DefineText()
{
    SetText("AXIS_ERROR", "Error with axis.");
    SetText("AXIS_ID_DOESNT_EXIST", "Axis id %AXIS_ID% doesn't exist.");
    SetText("AXIS_NAME_DOESNT_EXIST", "Axis named %AXIS_NAME% doesn't exist.");
    SetText("GROUP_NAME_DOESNT_EXIST", "Group named %GROUP_NAME% doesn't exist.");
}

namespace {

// The drive systems that receive drive messages, in order of registration.
// Held while a message is handed on, so that no system goes meanwhile.
std::recursive_mutex gListenerMutex;
// Plain pointers without ownership: a system must leave the list before it is destroyed.
std::vector<NTechnosoftMotionSystem*> sTechnosoftListener;

} // namespace

void TechnosoftCallBackStatus(short axisId, short address, long value)
{
    std::lock_guard<std::recursive_mutex> lock(gListenerMutex);
    // A copy, because the recursive mutex lets a handler on this same thread start or stop
    // listening, which would upset a loop over the list itself.
    const std::vector<NTechnosoftMotionSystem*> listeners = sTechnosoftListener;
    for (NTechnosoftMotionSystem* system : listeners)
        system->FireTechnosoftCallBackStatus(axisId, address, value);
}

void TechnosoftCallBackLog(const char* text)
{
    // An empty text must stop here, as pop_back below needs at least one character.
    if (!text || !*text)
        return;
    static const NLogSource source("TML comm");
    std::string line(text);
    line.pop_back(); // the library ends each text with a line end
    NLog::Log(&source, NLog::LOG_AUTOMATION, NLog::LEVEL_DBG, "%s", line.c_str());
}

// The boards and the connection manager are given the member mChannel, not the argument, so they
// work with this system's own copy.
NTechnosoftMotionSystem::NTechnosoftMotionSystem(const NTechnosoftCommunicationChannel& channel)
    : NWLanguage(NTechnosoftMotionSystem_Language().GetClassID()),
      mChannel(channel),
      mBoards(mChannel),
      mConnectionManager(mChannel, &mBoards),
      mMultiAxisMotionProfile(std::make_unique<NTechnosoftMultiAxisMotionProfile>(&mConnectionManager))
{
    TS_RegisterHandlerForUnrequestedDriveMessages(&TechnosoftCallBackStatus);
    MSK_RegisterDebugLogHandler(1, &TechnosoftCallBackLog);
    StartListeningForTechnosoftEvents();
}

NTechnosoftMotionSystem::~NTechnosoftMotionSystem()
{
    // The profile's worker uses the boards: it goes first.
    mMultiAxisMotionProfile.reset();
    // Waits on the listener mutex for a message being delivered; after it none can reach the
    // boards cleared next. Groups hold plain board pointers but do not use them when destroyed, so
    // they can go last.
    StopListeningForTechnosoftEvents();
    mBoards.ClearBoards();
    mConnectionManager.ClearAllTmlLibThread();
    ClearGroups();
}

void NTechnosoftMotionSystem::AddGroup(NTechnosoftGroup* group)
{
    if (!group)
        return;
    // Replacing a group deletes the earlier one, so pointers to it from GetGroup become invalid.
    // Hand over each group object only once.
    mGroups[group->GetName()].reset(group);
}

NTechnosoftGroup* NTechnosoftMotionSystem::GetGroup(const std::string& name) const
{
    auto it = mGroups.find(name);
    if (it == mGroups.end())
        throw NUtils::NWException(this, "GROUP_NAME_DOESNT_EXIST", NUtils::NWStringVar("GROUP_NAME", name));
    return it->second.get();
}

void NTechnosoftMotionSystem::ClearGroups()
{
    mGroups.clear();
}

void NTechnosoftMotionSystem::ProcessEventMessages()
{
    // The messages told now carry the order of their poll, not of the moment
    // they are told: the variables keep a value read meanwhile over them.
    NTechnosoftValueOrder::NPoll poll;
    // The handlers run inside this call, so poll must stay in scope until it returns.
    TS_CheckForUnrequestedDriveMessages();
}

void NTechnosoftMotionSystem::StartListeningForTechnosoftEvents()
{
    std::lock_guard<std::recursive_mutex> lock(gListenerMutex);
    if (std::find(sTechnosoftListener.begin(), sTechnosoftListener.end(), this) == sTechnosoftListener.end())
        sTechnosoftListener.push_back(this);
}

void NTechnosoftMotionSystem::StopListeningForTechnosoftEvents()
{
    std::lock_guard<std::recursive_mutex> lock(gListenerMutex);
    sTechnosoftListener.erase(std::remove(sTechnosoftListener.begin(), sTechnosoftListener.end(), this),
                              sTechnosoftListener.end());
}

void NTechnosoftMotionSystem::FireTechnosoftCallBackStatus(short axisId, short address, long value)
{
    try {
        // Only the low byte names the axis: 0x0105 goes to board 5. An id this system lacks throws
        // and is logged below, so the other listeners still get the message.
        NTechnosoftBoard* board = mBoards.GetBoardId(static_cast<unsigned char>(axisId & 0xFF));
        board->GetMemory().FireMessageReceived(static_cast<uint16_t>(address), value);
    } catch (const NUtils::NWException& error) {
        // The address goes through uint16_t first because a negative short would be sign-extended:
        // 0x9000 would print as 0xFFFF9000.
        NLog::Log(&mLogSource, NLog::LOG_MACHINE, NLog::LEVEL_ERR,
                  "Unable to forward event from wAxisID=%d, wAddress=0x%04X, value=0x%08X\n Error details = %s", axisId,
                  static_cast<unsigned>(static_cast<uint16_t>(address)), static_cast<unsigned>(value),
                  error.ToString().c_str());
    }
}
