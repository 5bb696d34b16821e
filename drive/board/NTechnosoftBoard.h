#pragma once
// One servo drive board, which drives one axis: its setup in the motion
// library, resets, error and readiness reports (one error with a child per
// cause), group registration, the start of the drive's own program, and the
// firmware check and software upgrade. NTechnosoftListOfBoards holds the
// boards of the drive system by id and by name and owns them with their
// settings.

#include "drive/access/NTechnosoftBoardSettings.h"
#include "drive/access/NTechnosoftMemory.h"
#include "drive/board/NTechnosoftAxis.h"
#include "drive/board/NTechnosoftFunction.h"

#include <atomic>
#include <map>
#include <memory>
#include <vector>

class NTechnosoftCommunicationChannel;

class NTechnosoftBoard_Language : public NUtils::NWLanguageDefinition {
public:
    NTechnosoftBoard_Language() : NWLanguageDefinition("NTechnosoft", "NTechnosoftBoard") { LoadText(); }
    void DefineText() override;
};

class NTechnosoftBoard : public NUtils::NWLanguage, private NTechnosoftAxisTmlLib {
public:
    // The settings belong to the list of boards.
    explicit NTechnosoftBoard(NTechnosoftBoardSettings* settings);
    ~NTechnosoftBoard() override;
    NTechnosoftBoard(const NTechnosoftBoard&) = delete;
    NTechnosoftBoard& operator=(const NTechnosoftBoard&) = delete;

    NTechnosoftMemory& GetMemory() { return mMemory; }
    NTechnosoftAxis& GetAxis() { return mAxis; }
    NTechnosoftBoardSettings* GetSettings() const { return GetBoardSettings(); }
    bool HasSoftwareBeenUpdated() const { return mSoftwareUpdated.load(); }

    NTechnosoftFunction& GetFunction(const std::string& label) { return mFunctions->GetFunction(label); }
    void StopAllFunctions();
    void PublicSelectAxis() const { SelectAxis(); }

    // Loads the setup file into the calling thread's library and sets the
    // axis up with it. UNABLE_TO_LOAD_TZIP, AXIS_SETUP_FAILED.
    void LoadSetup();
    // With wait, gives the drive 500 ms to come back. UNABLE_TO_RESET_AXIS.
    void Reset(bool wait);
    void ResetFault(bool wait);
    // MOTION_BOARD_ERROR with a child per MER and CER error, when any.
    void CheckForError(bool read);
    // MOTION_BOARD_NOT_READY with a child per cause, when any.
    void CheckIsReady(bool checkEndInit, bool checkFault, bool checkAxisOn, bool read);
    // Registers the drive in every group of its settings but 1.
    void InitGroups();
    void AddToGroup(int groupId);
    // WRONG_FIRMWARE_REVISON when the drive reports another firmware than
    // expected; nothing without an expected firmware.
    void CheckFirmware();
    std::string GetFirmwareRevision();
    // Downloads the software file when the drive does not run it, then resets.
    void UpgradeFirmwareIfNeeded();
    // Starts the drive's own program at its initialisation. UNABLE_TO_INIT.
    void Init();
    // MASTERID := id x 16 + 1.
    void SetMasterId(unsigned char id);

    using NTechnosoftAxisTmlLib::GetErrorStringVar;

private:
    NTechnosoftMemory mMemory;
    NTechnosoftAxis mAxis;
    std::unique_ptr<NTechnosoftFunctionList> mFunctions;
    std::atomic<bool> mSoftwareUpdated{false};
};

class NTechnosoftListOfBoards_Language : public NUtils::NWLanguageDefinition {
public:
    NTechnosoftListOfBoards_Language() : NWLanguageDefinition("NTechnosoft", "NTechnosoftListOfBoards") { LoadText(); }
    void DefineText() override;
};

class NTechnosoftListOfBoards : public NUtils::NWLanguage {
public:
    explicit NTechnosoftListOfBoards(const NTechnosoftCommunicationChannel& channel);
    ~NTechnosoftListOfBoards() override;
    NTechnosoftListOfBoards(const NTechnosoftListOfBoards&) = delete;
    NTechnosoftListOfBoards& operator=(const NTechnosoftListOfBoards&) = delete;

    // Copies the settings (the list owns the copy) and files the new board
    // under its id and its name; a repeated id or name refiles it.
    NTechnosoftBoard* AddBoard(const NTechnosoftBoardSettings& settings);
    // AXIS_ID_DOESNT_EXIST / AXIS_NAME_DOESNT_EXIST.
    NTechnosoftBoard* GetBoardId(unsigned char id) const;
    NTechnosoftBoard* GetBoard(const std::string& name) const;
    // Boards by ascending id.
    std::vector<NTechnosoftBoard*> GetBoards() const;
    // LoadSetup of every board, ascending id.
    void LoadAllSetup();
    void ClearBoards();

private:
    struct Entry {
        std::unique_ptr<NTechnosoftBoardSettings> mSettings;
        std::unique_ptr<NTechnosoftBoard> mBoard;
    };
    std::vector<Entry> mEntries;
    std::map<unsigned char, NTechnosoftBoard*> mById;
    std::map<std::string, NTechnosoftBoard*> mByName;
    std::unique_ptr<NTechnosoftCommunicationChannel> mChannel;
};
