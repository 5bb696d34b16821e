#pragma once
// Where and how the bevel (or, in a step bevel, the shelf) sits on a lens
// edge: a placement type, a modifier in mm or percent by type, a base curve
// and the bevel's edge angle. A change of type switches the modifier's range
// and unit and brings back the last millimetre or percent modifier.

#include "job/lens/NEdgeAngle.h"
#include "job/outline/NJobValidCheck.h"
#include "nutils/setup/NSetupGroup.h"
#include "nutils/param/NUIParam.h"
#include "nutils/text/NWLanguage.h"

#include <cstdint>
#include <memory>
#include <string>

namespace NJob {

class NBevel_Language : public NUtils::NWLanguageDefinition {
public:
    NBevel_Language() : NWLanguageDefinition("NJob", "NBevel") { LoadText(); }
    void DefineText() override;
};

class NBevel : public NUtils::NObserver, public NUtils::NWLanguage {
public:
    NBevel(const std::string& name, NSetupGroup* parent);
    NBevel(const NBevel& other);
    ~NBevel() override;
    NBevel& operator=(const NBevel& other);

    virtual void Clear();

    void Initialize();
    void InitializeBevel();
    void AddListItemIfNeeded(bool add, std::unique_ptr<NUtils::NListItem> item);
    void AddParameter(NUtils::NParam* param) { mGroup.AddParam(param); }
    void CheckIsJobValid(uint32_t mask) const;

    void SaveModifier();
    void SetModifiersRangeAndDefault();
    void SetUnits();
    void SetCurveVisible(int type, bool visible);
    void SetModifierVisible(int type, bool visible);
    void UpdateFieldVisibility();
    void UpdateObserver(NUtils::NObservable* source, void* argument) override;

    int GetLastType() const { return mLastType; }
    double GetSavedFixedModifier() const { return mSavedFixedModifier; }
    double GetSavedPercentModifier() const { return mSavedPercentModifier; }
    double GetDefaultFixedModifier() const { return mDefaultFixedModifier; }
    double GetDefaultPercentModifier() const { return mDefaultPercentModifier; }
    void SetDefaultFixedModifier(double value) { mDefaultFixedModifier = value; }
    void SetDefaultPercentModifier(double value) { mDefaultPercentModifier = value; }

    NSetupGroup* GetGroup() { return &mGroup; }
    const NSetupGroup* GetGroup() const { return &mGroup; }
    bool IsShelf() const;

protected:
    NSetupGroup mGroup;
    NJobValidCheck mCheckList;
    int mLastType = 0;

public:
    NUtils::NUIListParam Type;
    NUtils::NUIDoubleParam Modifier;
    NUtils::NUIDoubleParam Curve;
    NEdgeAngle EdgeAngle;

protected:
    double mSavedFixedModifier;
    double mSavedPercentModifier;
    double mDefaultFixedModifier = 0.0;
    double mDefaultPercentModifier = 0.0;

private:
    bool NameHolds(const char* text) const;
};

} // namespace NJob
