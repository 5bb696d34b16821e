#pragma once
// The spectacle frame of the job: identification, the host's edge and frame
// type codes, both eyes, the drill-feature manager over them and the
// Chemistrie bridge helper.

#include "job/drill/NChemistrieHelper.h"
#include "job/drill/NDrillFeatureMgr.h"
#include "job/tray/NEye.h"
#include "job/outline/NJobValidCheck.h"
#include "nutils/setup/NSetupGroup.h"
#include "nutils/param/NUIParam.h"
#include "nutils/text/NWLanguage.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace NJob {

class NFrame_Language : public NUtils::NWLanguageDefinition {
public:
    NFrame_Language() : NWLanguageDefinition("NJob", "NFrame") { LoadText(); }
    void DefineText() override;
};

class NFrame : public NUtils::NObserver, public NUtils::NWLanguage {
public:
    // Edge-style type id to (Etyp, Ftyp).
    using TypeMap = std::map<int, std::pair<int, int>>;

    NFrame(const std::string& name, NSetupGroup* parent);
    NFrame(const NFrame& other);
    ~NFrame() override;
    NFrame& operator=(const NFrame& other);

    void Initialize();
    void CheckIsJobValid(uint32_t mask) const;
    // Same manufacturer, model and eye size, or else the same non-empty UPC.
    bool IsMatch(const std::string& manufacturer, const std::string& model, int eyeSize,
                 const std::string& upc) const;
    static TypeMap BuildTypeMap();
    void EdgeStyleToEtypFtyp(const TypeMap& map);
    // The pair's style from the table; a pair the table lacks whose edge
    // type names one style by itself (2 rimless, 3 groove) takes that style,
    // and EdgeStyleNote() tells which and why. The codes stay as sent.
    void EtypFtypToEdgeStyle(const TypeMap& map);
    // Why the eyes' edge style is not the table's for the frame codes; empty
    // when the table gave it (or gave none).
    const std::string& EdgeStyleNote() const { return mEdgeStyleNote; }
    // Throws a text naming both frame codes when the eye has no edge style,
    // so that the operator chooses one before edging.
    void CheckEdgeStyleChosen(const NEye& eye) const;
    void UpdateObserver(NUtils::NObservable* source, void* argument) override;
    void Reset();

    NSetupGroup* GetGroup() { return &mGroup; }
    const NSetupGroup* GetGroup() const { return &mGroup; }
    NDrillFeatureMgr& GetDrillFeatureMgr() { return DrillFeatureMgr; }
    NChemistrieHelper& GetChemistrieHelper() { return ChemistrieHelper; }

private:
    void Observe(bool on);

    NSetupGroup mGroup;
    NJobValidCheck mCheckList;
    std::string mEdgeStyleNote;
    // The eyes are being set from the codes (which then stay as they are).
    bool mApplyingCodes = false;

public:
    NEye RightEye;
    NEye LeftEye;
    NDrillFeatureMgr DrillFeatureMgr;
    NChemistrieHelper ChemistrieHelper;
    NUtils::NUIStringParam Manufacturer;
    NUtils::NUIStringParam Model;
    NUtils::NUIIntParam EyeSize;
    NUtils::NUIIntParam DBL;
    NUtils::NUIStringParam UPC;
    NUtils::NIntParam Etyp{true};
    NUtils::NIntParam Ftyp{true};
    NUtils::NBoolParam DBFileLoaded{false};
    NUtils::NBoolParam AttempToLoadChem{false};
};

} // namespace NJob
