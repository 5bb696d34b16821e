/*
 * Declares the eye as one setup group with its parts hung beneath it, so a parent that takes the
 * group reaches the whole side. The group's name doubles as the identity of the side. The parts
 * are public and are changed directly, while the group, the checks and the borrowed tool selection
 * go through methods.
 */
#pragma once
// One side of the frame: the eye's edge style, frame trace, groove, shelf
// trace, front and side drills, frame curve and its lens tool selection.

#include "job/drill/NDrill.h"
#include "job/lens/NEdgeStyle.h"
#include "job/outline/NJobValidCheck.h"
#include "job/outline/NShape.h"
#include "job/drill/NSideDrill.h"
#include "nutils/setup/NSetupGroup.h"
#include "nutils/param/NUIParam.h"
#include "nutils/text/NWLanguage.h"

#include <cstdint>
#include <string>

namespace NJob {

class NLensToolSelection;

class NGroove_Language : public NUtils::NWLanguageDefinition {
public:
    // Called from this constructor's body, where virtual calls already reach this class's
    // DefineText; from the base's constructor they would not.
    NGroove_Language() : NWLanguageDefinition("NJob", "NGroove") { LoadText(); }
    void DefineText() override;
};

class NGroove : public NUtils::NWLanguage {
public:
    NGroove(const std::string& name, NSetupGroup* parent);
    NGroove(const NGroove& other);
    ~NGroove() override = default;
    NGroove& operator=(const NGroove& other);

    void Initialize();
    void CheckIsJobValid(uint32_t mask) const;
    void Reset();

    NSetupGroup* GetGroup() { return &mGroup; }

private:
    NSetupGroup mGroup;
    NJobValidCheck mCheckList;

public:
    NUtils::NUIDoubleParam Width;
    NUtils::NUIDoubleParam Depth;
};

class NEye_Language : public NUtils::NWLanguageDefinition {
public:
    NEye_Language() : NWLanguageDefinition("NJob", "NEye") { LoadText(); }
    void DefineText() override;
};

class NEye : public NUtils::NObserver, public NUtils::NWLanguage {
public:
    NEye(const std::string& name, NSetupGroup* parent);
    NEye(const NEye& other);
    ~NEye() override;
    NEye& operator=(const NEye& other);
    // Same side: same group name.
    bool operator==(const NEye& other) const { return mGroup.GetName() == other.mGroup.GetName(); }

    void Initialize();
    void CheckIsJobValid(uint32_t mask) const;
    const std::string& GetEyeSide() const { return mGroup.GetName(); }
    // Rests on the point count alone; the points themselves are not looked at.
    bool HasShelfData() const { return ShelfTrace.GetNumPoints() > 0; }
    void SetToolSelection(NLensToolSelection* selection);
    NLensToolSelection* GetToolSelection() const { return mToolSelection; }
    void Reset();
    void UpdateObserver(NUtils::NObservable* source, void* argument) override;

    NSetupGroup* GetGroup() { return &mGroup; }
    const NSetupGroup* GetGroup() const { return &mGroup; }

private:
    // Must stay declared before the parts below: their constructors receive its address and hang
    // their own groups in it, and members are built in order of declaration.
    NSetupGroup mGroup;
    NJobValidCheck mCheckList;

public:
    NEdgeStyle EdgeStyle;
    NShape EdgeTrace;
    NGroove Groove;
    NShape ShelfTrace;
    NDrill Drill;
    NSideDrill SideDrill;
    NUtils::NBoolParam ReceivedFromHost{false};
    NUtils::NUIDoubleParam Curve;

private:
    // Not owned: the eye never deletes it, so it must live until another selection or null is set.
    NLensToolSelection* mToolSelection = nullptr;
};

} // namespace NJob
