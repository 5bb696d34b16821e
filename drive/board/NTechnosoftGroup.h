#pragma once
// A named set of drive boards that receive commands together: the drives'
// group setup, the TML command "UPD" sent to all members at once, and the
// switch of every member to trapezoidal positioning.

#include "nutils/text/NWLanguage.h"
#include "nutils/thread/NLog.h"

#include <string>
#include <vector>

class NTechnosoftBoard;

class NTechnosoftGroup_Language : public NUtils::NWLanguageDefinition {
public:
    NTechnosoftGroup_Language() : NWLanguageDefinition("NTechnosoft", "NTechnosoftGroup") { LoadText(); }
    void DefineText() override;
};

class NTechnosoftGroup : private NUtils::NWLanguage {
public:
    NTechnosoftGroup(int id, const std::string& name);
    ~NTechnosoftGroup() override = default;
    NTechnosoftGroup(const NTechnosoftGroup&) = delete;
    NTechnosoftGroup& operator=(const NTechnosoftGroup&) = delete;

    int GetID() const { return mId; }
    const std::string& GetName() const { return mName; }
    unsigned GetSize() const { return static_cast<unsigned>(mBoards.size()); }
    // index below GetSize.
    NTechnosoftBoard* GetBoard(unsigned index) const { return mBoards.at(index); }
    // The first member of that board name, or none.
    NTechnosoftBoard* GetBoard(const std::string& name) const;
    bool IsBoardExist(const std::string& name) const { return GetBoard(name) != nullptr; }

    // Appends the board and records this group in the board's settings, so
    // that the board joins the group at its next InitGroups.
    void AddBoard(NTechnosoftBoard* board, bool unused = false);
    // GROUP_SELECT_FAILED.
    void SelectGroup() const;
    // Nothing for group 1 or an empty group. GROUP_SETUP_FAILED.
    void Init() const;
    // ERROR_UPDATE.
    void CallUpdate() const;
    // Each member moves absolutely to where it stands.
    void ChangeToTrapezoidalMode() const;
    bool IsMotionComplete() const;

    using NUtils::NWLanguage::GetLanguageClassID;

private:
    std::vector<NTechnosoftBoard*> mBoards;
    NLogSource mLogSource;
    int mId;
    std::string mName;
};
