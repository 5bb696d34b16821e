/*
 * A lens listens to its own fields: a change in one arrives in UpdateObserver, which works out
 * others from it, such as PD and the frame-to-block offsets. The public fields can hold two sets
 * of data, the lens's own and that of a Chemistrie clip. SwitchToChemClipData puts the lens's
 * values aside in the backup curves and saved members, and SwitchToLensData brings them back. Both
 * constructors run Initialize, so no separate call is needed before use.
 */
#pragma once
// One uncut lens of the job: identity and options, prescription and layout
// values as the laboratory host sends them (DCS labels), its two surfaces,
// blank size and decentration, edge and shelf outlines, bevel, step bevel and
// groove angle, and the recut and finishing flags. Every field is an
// observable parameter of the lens's setup group.

#include "job/lens/NBevel.h"
#include "job/lens/NEdgeAngle.h"
#include "job/outline/NJobValidCheck.h"
#include "job/lens/NLensCurve.h"
#include "job/lens/NLensDecentration.h"
#include "job/outline/NShape.h"
#include "job/lens/NStepBevel.h"
#include "nutils/setup/NSetupGroup.h"
#include "nutils/param/NUIParam.h"
#include "nutils/text/NWLanguage.h"

#include <cstdint>
#include <string>

namespace NJob {

class NLens_Language : public NUtils::NWLanguageDefinition {
public:
    // LoadText is called from this constructor's body, when the object already is an
    // NLens_Language. A virtual call to DefineText then reaches the override below, which it would
    // not do from the base constructor.
    NLens_Language() : NWLanguageDefinition("NJob", "NLens") { LoadText(); }
    void DefineText() override;
};

class NLens : public NUtils::NObserver, public NUtils::NWLanguage {
public:
    // The parent may be null. The lens neither creates nor deletes the frameDBL parameter.
    NLens(const std::string& name, NSetupGroup* parent, NUtils::NIntParam* frameDBL);
    NLens(const NLens& other);
    ~NLens() override;
    NLens& operator=(const NLens& other);

    void Initialize();
    void InitializeDxDy();
    void CheckIsJobValid(uint32_t mask) const;
    void UpdateObserver(NUtils::NObservable* source, void* argument) override;

    // ---- Behaviour
    void UpdateVariable(NUtils::NObservable* source, const NUtils::NParam* param, NUtils::NDoubleParam* target,
                        double value);
    // Works the value out afresh from IPD, NPD and Type. The PD field holds the result that
    // UpdateObserver last stored.
    double GetPD() const;
    double GetFrameToBlockX() const;
    double GetFrameToBlockY() const;
    void SetFrameToBlockX(double value);
    void SetFrameToBlockY(double value);
    double GetBlankToBlockX() const { return BlankToBlockX.GetValue(); }
    double GetBlankToBlockY() const { return BlankToBlockY.GetValue(); }
    void SetBlankToBlockX(double value);
    void SetBlankToBlockY(double value);
    bool IsLensType(int code) const;
    bool IsTrifocalPower(int code) const;
    bool HasLensAttribute(int code) const;
    void UpdateFieldVisibility(int edgeStyleType);
    void UpdateMaterialList(const NUtils::NListParam& list);
    void ClearLens();
    void SetLensInvalid();
    void SetDecentrationInvalid();
    void ResetToJobDownloadStates();
    void SetChemBackupData();
    void SwitchToChemClipData(const std::string& clipKind);
    void SwitchToLensData();
    bool IsGeneratorDataValid() const;

    NSetupGroup* GetGroup() { return &mGroup; }
    const NSetupGroup* GetGroup() const { return &mGroup; }
    NUtils::NIntParam* GetFrameDBL() const { return mFrameDBL; }
    NLensDecentration& GetDecentration() { return mDecentration; }
    size_t GetNumberOfChecks() const { return mCheckList.GetNumberOfChecks(); }
    bool IsInClipMode() const { return mClipMode; }

private:
    // Declared ahead of the fields and children because members are constructed in order of
    // declaration and the children are given its address. For the same reason it is destroyed
    // after them.
    NSetupGroup mGroup;
    NJobValidCheck mCheckList;

public:
    // ---- Saved fields, in file order
    NUtils::NStringParam Manufacturer;
    NUtils::NStringParam Name;
    // Packs several values into one integer: IsLensType reads the low byte, IsTrifocalPower the
    // next four bits, and HasLensAttribute whichever bits it is asked for.
    NUtils::NIntParam Type{true};
    NUtils::NDoubleParam Index{true};
    NUtils::NUIBoolParam AR;
    NUtils::NUIBoolParam Thick;
    NUtils::NBoolParam Polarized{false};
    NUtils::NBoolParam GradientTinted{false};
    NUtils::NStringParam Tint;
    NUtils::NUIDoubleParam Thickness;
    NUtils::NUIDoubleParam ZOffset;
    NUtils::NUIDoubleParam Diameter;
    NUtils::NUIDoubleParam Crib;
    NUtils::NUIDoubleParam BlankToBlockX;
    NUtils::NUIDoubleParam BlankToBlockY;
    NUtils::NUIDoubleParam FrameToBlockX;
    NUtils::NUIDoubleParam FrameToBlockY;
    NUtils::NDoubleParam Sphere{true};
    NUtils::NDoubleParam Cylinder{true};
    NUtils::NUIBoolParam Polish;
    NUtils::NUIBoolParam FrontSB;
    NUtils::NUIDoubleParam FrontSBWidth;
    NUtils::NUIBoolParam BackSB;
    NUtils::NUIDoubleParam BackSBWidth;
    NUtils::NUIDoubleParam BoxSize;
    NUtils::NUIDoubleParam CircSize;
    NUtils::NUIDoubleParam UserBoxSize;
    NUtils::NUIDoubleParam UserCircSize;
    NUtils::NUIDoubleParam UserShelfBoxSize;
    NUtils::NUIDoubleParam ChemistrieClipBoxAdj;
    NUtils::NIntParam LMATTYPE{true};
    NUtils::NIntParam LMATID{true};
    NUtils::NUIListParam Material;
    NUtils::NDoubleParam IPD{true}, NPD{true}, PD{true}, OCHT{true}, SEGHT{true}, SEGWIDTH{true};
    NUtils::NDoubleParam BCOCIN{true}, BCOCUP{true}, FBOCIN{true}, FBOCUP{true}, FBERIN{true}, FBERUP{true},
        FBSGIN{true}, FBSGUP{true}, SGOCIN{true}, SGOCUP{true};
    NUtils::NDoubleParam TIND{true};
    NUtils::NDoubleParam EROCIN{true}, EROCUP{true}, ERDRIN{true}, ERDRUP{true}, ERNRIN{true}, ERNRUP{true};
    NUtils::NDoubleParam ADD{true}, ADD2{true};
    NUtils::NDoubleParam LDDRSPH{true}, LDDRCYL{true}, LDNRSPH{true}, LDNRCYL{true}, LDSPH{true}, LDCYL{true},
        LDADD{true};
    NUtils::NDoubleParam BCSGIN{true}, BCSGUP{true}, FCOCIN{true}, FCOCUP{true}, FBFCIN{true}, FBFCUP{true},
        ERSGIN{true}, ERSGUP{true};
    NUtils::NIntParam CPID{true};
    NUtils::NIntParam RecutCounter{true};

    // ---- Fields kept in memory only
    NUtils::NBoolParam DownloadingFromJob{false};
    NUtils::NUIBoolParam StepBevel;
    NUtils::NBoolParam Recut{false};
    NUtils::NBoolParam ChemClipRecut{false};
    NUtils::NBoolParam Finished{false};
    // This flag and the next two hold the lens's options while a clip's options stand in the live
    // fields.
    NUtils::NBoolParam SavedPolish{false};
    NUtils::NBoolParam SavedFrontSB{false};
    NUtils::NBoolParam SavedBackSB{false};
    NUtils::NBoolParam ForceInitialProbing{false};
    NUtils::NUIStringParam ABCSize;

    // ---- Children
    NLensCurve FrontCurve;
    NLensCurve BackCurve;
    // Holds the lens's own front surface while FrontCurve carries clip data; the next member does
    // the same for the back.
    NLensCurve BackupFrontCurve;
    NLensCurve BackupBackCurve;
    NShape EdgeShape;
    NBevel BevelPosition;
    NShape ShelfShape;
    // Has to stay below EdgeShape and ShelfShape, since its constructor is given both.
    NStepBevel ShelfPosition;
    NEdgeAngle GrooveAngle;

private:
    // The lens's own fields in the order of the file.
    void AddSavedParams();
    void AddChecks();
    void InitializeParams();
    void SetClipLinks(bool& frontSB, bool& backSB, bool& polish);

    NUtils::NIntParam* mFrameDBL;
    NLensDecentration mDecentration;
    // These plain numbers are written together with the backup curves and go back into Thickness,
    // Diameter and Material.
    double mSavedThickness = 0.0;
    double mSavedDiameter = 0.0;
    // The -1 is the ID of the placeholder entry in Material.
    int mSavedMaterialId = -1;
    bool mInitialized = false;
    // True from SwitchToChemClipData until SwitchToLensData.
    bool mClipMode = false;
};

} // namespace NJob
