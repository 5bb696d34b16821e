#pragma once
// The root of the drive layer: the boards (one per axis), the named groups,
// the connection manager that opens each thread's access, the one multi-axis
// motion profile that streams PVT profiles to the drives, and the drives'
// unrequested messages and the motion library's own log lines brought into
// the program.
//
// Drive messages reach every drive system that listens, oldest first, on the
// thread that polls ProcessEventMessages (the parts update thread); each goes
// by board id to the board's drive memory and by address to its variable.

#include "drive/access/NTechnosoftCommunicationChannel.h"
#include "drive/access/NTechnosoftConnectionManager.h"
#include "drive/board/NTechnosoftBoard.h"
#include "drive/board/NTechnosoftGroup.h"

#include <map>
#include <memory>
#include <string>

class NTechnosoftMultiAxisMotionProfile;

class NTechnosoftMotionSystem_Language : public NUtils::NWLanguageDefinition {
public:
    NTechnosoftMotionSystem_Language() : NWLanguageDefinition("NTechnosoft", "NTechnosoftMotionSystem") { LoadText(); }
    void DefineText() override;
};

class NTechnosoftMotionSystem : public NUtils::NWLanguage {
public:
    explicit NTechnosoftMotionSystem(const NTechnosoftCommunicationChannel& channel);
    ~NTechnosoftMotionSystem() override;
    NTechnosoftMotionSystem(const NTechnosoftMotionSystem&) = delete;
    NTechnosoftMotionSystem& operator=(const NTechnosoftMotionSystem&) = delete;

    // Opens the calling thread's drive access (channel and setups, once each).
    void InitCommunication() { mConnectionManager.InitCommunication(); }
    NTechnosoftConnectionManager* GetConnectionManager() { return &mConnectionManager; }
    // The profile runner; its worker thread is started by the machine's
    // hardware interface.
    NTechnosoftMultiAxisMotionProfile* GetMultiAxisMotionProfile() const { return mMultiAxisMotionProfile.get(); }

    NTechnosoftBoard* AddBoard(const NTechnosoftBoardSettings& settings) { return mBoards.AddBoard(settings); }
    NTechnosoftBoard* GetBoard(const std::string& name) const { return mBoards.GetBoard(name); }
    NTechnosoftListOfBoards& GetBoards() { return mBoards; }

    // Takes the group; a later group of the same name replaces it.
    void AddGroup(NTechnosoftGroup* group);
    // GROUP_NAME_DOESNT_EXIST.
    NTechnosoftGroup* GetGroup(const std::string& name) const;
    void ClearGroups();

    // Hands every pending drive message to the listening drive systems.
    void ProcessEventMessages();
    void StartListeningForTechnosoftEvents();
    void StopListeningForTechnosoftEvents();
    // One drive message to this system's board; errors are logged, never thrown.
    void FireTechnosoftCallBackStatus(short axisId, short address, long value);

private:
    NLogSource mLogSource{"Motion board"};
    std::map<std::string, std::unique_ptr<NTechnosoftGroup>> mGroups;
    NTechnosoftCommunicationChannel mChannel;
    NTechnosoftListOfBoards mBoards;
    NTechnosoftConnectionManager mConnectionManager;
    std::unique_ptr<NTechnosoftMultiAxisMotionProfile> mMultiAxisMotionProfile;
};

// Registered with the motion library: drive messages and its log lines.
void TechnosoftCallBackStatus(short axisId, short address, long value);
void TechnosoftCallBackLog(const char* text);
