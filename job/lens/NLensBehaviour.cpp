// What a lens does with its fields: reactions to changes, derived values,
// the lens-type code, clearing and invalidation, and the switch between its
// own data and the data of a Chemistrie clip.

#include "job/outline/NJobTypes.h"
#include "job/lens/NLens.h"

#include <cstdio>

namespace NJob {

void NLens::UpdateObserver(NUtils::NObservable* source, void*)
{
    // Changes are ignored during a download, so nothing is derived from half-filled data. The
    // flag's own change to true ends here too.
    if (DownloadingFromJob.GetValue())
        return;
    if (source == &DownloadingFromJob) {
        // The flag has just become false. Changes to these five were dropped while it was set, so
        // they are marked as changed and announced again.
        for (NUtils::NObservable* o :
             std::initializer_list<NUtils::NObservable*>{&Type, &IPD, &NPD, &EdgeShape.BDisplay, &Crib}) {
            o->SetChanged(true, this);
            o->NotifyObservers();
        }
    }
    if (source == &Crib) {
        // A negative crib is relative and a positive one absolute. With a Diameter of 70, a crib
        // of -5 gives 65 and a crib of 60 gives 60; zero leaves the Diameter alone.
        const double crib = Crib.GetValue();
        if (crib < 0.0)
            Diameter.SetValue(Diameter.GetValue() + crib);
        else if (crib > 0.0)
            Diameter.SetValue(crib);
        return;
    }
    // The values are worked out for all seven calls before the source is compared, and only a call
    // whose field sent the notification writes its result.
    UpdateVariable(source, &FCOCIN, &FrameToBlockX, GetFrameToBlockX());
    UpdateVariable(source, &BCOCIN, &FrameToBlockX, GetFrameToBlockX());
    UpdateVariable(source, &FCOCUP, &FrameToBlockY, GetFrameToBlockY());
    UpdateVariable(source, &BCOCUP, &FrameToBlockY, GetFrameToBlockY());
    UpdateVariable(source, &Type, &PD, GetPD());
    UpdateVariable(source, &IPD, &PD, GetPD());
    UpdateVariable(source, &NPD, &PD, GetPD());
}

// Compares object identity, not values: the target is written only if param itself is the source.
// A null target is skipped.
void NLens::UpdateVariable(NUtils::NObservable* source, const NUtils::NParam* param, NUtils::NDoubleParam* target,
                           double value)
{
    if (source == static_cast<const NUtils::NObservable*>(param) && target)
        target->SetValue(value, false, nullptr, true, true);
}

double NLens::GetPD() const
{
    // Type carries further bits above the low byte, and with them left in, the cases below would
    // not match.
    const int t = Type.GetValue() & 0xFF;
    // With both values valid the lens type decides: for IPD 32 and NPD 30, LENS_BI gives 30 and a
    // type not listed gives 32. If one alone is valid it is used whatever the type. If neither is,
    // the IPD value is returned all the same, so the result does not show that it is unusable.
    if (IPD.IsValid() && NPD.IsValid()) {
        switch (t) {
        case LENS_BI:
        case LENS_TR:
        case LENS_QD:
        case LENS_DS:
        case LENS_NV:
            return NPD.GetValue();
        default:
            return IPD.GetValue();
        }
    }
    if (NPD.IsValid())
        return NPD.GetValue();
    return IPD.GetValue();
}

// The sign is turned for the lens whose group is named exactly RightLens. With FCOCIN 2.5 and
// FBOCIN 1.0 the right lens gives -1.5 and the other 1.5.
double NLens::GetFrameToBlockX() const
{
    const double x = FCOCIN.GetValue() - FBOCIN.GetValue();
    return mGroup.GetName() == "RightLens" ? -x : x;
}

double NLens::GetFrameToBlockY() const { return FCOCUP.GetValue() - FBOCUP.GetValue(); }

void NLens::SetFrameToBlockX(double value) { FCOCIN.SetValue(value, false, nullptr, true, true); }

void NLens::SetFrameToBlockY(double value) { FCOCUP.SetValue(value, false, nullptr, true, true); }

// Also tells mDecentration that X has been set, which a direct write to BlankToBlockX does not do.
void NLens::SetBlankToBlockX(double value)
{
    BlankToBlockX.SetValue(value, false, nullptr, true, true);
    mDecentration.SetXInitialized(true);
}

void NLens::SetBlankToBlockY(double value)
{
    BlankToBlockY.SetValue(value, false, nullptr, true, true);
    mDecentration.SetYInitialized(true);
}

bool NLens::IsLensType(int code) const { return (Type.GetValue() & 0xFF) == code; }

// The masked bits are not shifted down, so the code has to be given in place: for a Type of 0x203,
// 0x200 matches and 2 does not.
bool NLens::IsTrifocalPower(int code) const { return (Type.GetValue() & 0xF00) == code; }

// All the bits of the code have to be set. A Type of 0x203 has 0x201 but not 0x204, and a code of
// 0 is true for any Type.
bool NLens::HasLensAttribute(int code) const { return (Type.GetValue() & code) == code; }

// Sets the plain visibility first and then lets the bevel, edge angle and groove angle refine it,
// so those calls have to stay last. A style without a case changes nothing.
void NLens::UpdateFieldVisibility(int edgeStyleType)
{
    switch (edgeStyleType) {
    case FRAME_PLASTIC:
    case FRAME_METAL:
        BevelPosition.Type.SetVisible(true);
        BevelPosition.Curve.SetVisible(true);
        BevelPosition.Modifier.SetVisible(true);
        GrooveAngle.Type.SetVisible(false);
        GrooveAngle.Modifier.SetVisible(false);
        BevelPosition.UpdateFieldVisibility();
        BevelPosition.EdgeAngle.UpdateFieldVisibility();
        break;
    case FRAME_RIMLESS:
        BevelPosition.Type.SetVisible(false);
        BevelPosition.Curve.SetVisible(false);
        BevelPosition.Modifier.SetVisible(false);
        GrooveAngle.Type.SetVisible(false);
        GrooveAngle.Modifier.SetVisible(false);
        BevelPosition.EdgeAngle.UpdateFieldVisibility();
        // The bevel fields are hidden for this style, so a shelf still set to BEVEL_BEVEL is moved
        // to BEVEL_FIXED. Other shelf types stay as they are.
        if (ShelfPosition.Type.GetId() == BEVEL_BEVEL)
            ShelfPosition.Type.GoToID(BEVEL_FIXED, NUtils::NListParam::CURRENT_MOVED);
        break;
    case FRAME_GROOVE:
        BevelPosition.Type.SetVisible(true);
        BevelPosition.Curve.SetVisible(true);
        GrooveAngle.Type.SetVisible(true);
        GrooveAngle.Modifier.SetVisible(true);
        BevelPosition.UpdateFieldVisibility();
        BevelPosition.EdgeAngle.UpdateFieldVisibility();
        GrooveAngle.UpdateFieldVisibility();
        break;
    default:
        break;
    }
}

void NLens::UpdateMaterialList(const NUtils::NListParam& list)
{
    // The entries are rebuilt only when the lists differ, with the placeholder first. The
    // selection goes back to the placeholder in either case, so a caller that wants to keep the
    // material has to select it again.
    if (!Material.IsSame(list)) {
        Material.ClearItems();
        Material.AddItem(std::make_unique<NUtils::NListItem>("?", "", -1, true));
        for (unsigned i = 0; i < list.GetItemCount(); ++i) {
            const NUtils::NListItem* item = list.GetListItem(static_cast<int>(i));
            Material.AddItem(std::make_unique<NUtils::NListItem>(item->GetLabel(), "", item->GetId(), true));
        }
    }
    Material.GoToID(-1, NUtils::NListParam::CURRENT_MOVED);
}

// Starts from the defaults of Initialize and then clears the parts and flags as well.
void NLens::ClearLens()
{
    Initialize();
    BackCurve.Clear();
    FrontCurve.Clear();
    Thickness.Clear();
    ZOffset.Clear();
    Diameter.Clear();
    Crib.Clear();
    BlankToBlockX.SetValue(0.0, false, nullptr, true, true);
    BlankToBlockY.SetValue(0.0, false, nullptr, true, true);
    FrameToBlockX.SetValue(0.0, false, nullptr, true, true);
    FrameToBlockY.SetValue(0.0, false, nullptr, true, true);
    Recut.SetValue(false, false, nullptr, true, true);
    ChemClipRecut.SetValue(false, false, nullptr, true, true);
    Finished.SetValue(false, false, nullptr, true, true);
    RecutCounter.SetValue(0);
    EdgeShape.Clear();
    ShelfShape.Clear();
    BevelPosition.Clear();
    ShelfPosition.Clear(true, true);
    UserBoxSize.SetValue(0.0);
    UserCircSize.SetValue(0.0);
    ChemistrieClipBoxAdj.SetValue(0.0);
    // InitializeParams does not touch the enabled state of Material, so it is restored here.
    Material.SetEnabled(true);
    GrooveAngle.UseAux.SetVisible(false);
}

// Works through the valid flags and writes no values. IPD and NPD are not in the table, so GetPD,
// which tests their flags, is not affected.
void NLens::SetLensInvalid()
{
    NUtils::NParam* const params[] = {
        &Manufacturer, &Name,     &Type,     &Index,       &AR,          &Thick,       &Polarized,
        &GradientTinted, &Tint,   &Thickness, &Diameter,   &Crib,        &Sphere,      &Cylinder,
        &Polish,       &FrontSB,  &FrontSBWidth, &BackSB,  &BackSBWidth, &StepBevel,   &BoxSize,
        &CircSize,     &UserBoxSize, &UserCircSize, &LMATTYPE, &LMATID,  &Material,    &BCOCIN,
        &BCOCUP,       &FBOCIN,   &FBOCUP,   &FBERIN,      &FBERUP,      &FBSGIN,      &FBSGUP,
        &SGOCIN,       &SGOCUP,   &TIND,     &EROCIN,      &EROCUP,      &ERDRIN,      &ERDRUP,
        &ERNRIN,       &ERNRUP,   &ADD,      &ADD2,        &LDDRSPH,     &LDDRCYL,     &LDNRSPH,
        &LDNRCYL,      &LDSPH,    &LDCYL,    &LDADD,       &BCSGIN,      &BCSGUP,      &FCOCIN,
        &FCOCUP,       &FBFCIN,   &FBFCUP};
    for (NUtils::NParam* p : params)
        p->SetValid(false);
}

// Empties the eight layout fields that InitializeDxDy handed to the decentration, then resets the
// decentration itself. IPD, NPD, OCHT and SEGHT are left as they are.
void NLens::SetDecentrationInvalid()
{
    for (NUtils::NParam* p : {&BCOCIN, &BCOCUP, &FBOCIN, &FBOCUP, &FBSGIN, &FBSGUP, &BCSGIN, &BCSGUP})
        p->SetEmpty(true);
    mDecentration.Reset();
}

// An option whose saved flag is true keeps its live value; otherwise it is set to false and then
// emptied. SetEmpty comes after SetValue so that the option ends up empty.
void NLens::ResetToJobDownloadStates()
{
    if (SavedFrontSB.IsEmpty() || !SavedFrontSB.GetValue()) {
        FrontSBWidth.SetEmpty(true);
        FrontSB.SetValue(false, false, nullptr, true, true);
        FrontSB.SetEmpty(true);
    }
    if (SavedBackSB.IsEmpty() || !SavedBackSB.GetValue()) {
        BackSBWidth.SetEmpty(true);
        BackSB.SetValue(false, false, nullptr, true, true);
        BackSB.SetEmpty(true);
    }
    if (SavedPolish.IsEmpty() || !SavedPolish.GetValue()) {
        Polish.SetValue(false, false, nullptr, true, true);
        Polish.SetEmpty(true);
    }
}

// Puts aside the same data as SwitchToChemClipData but leaves the live values and mClipMode alone.
// It has to be called while the fields hold the lens's own data, because it overwrites the earlier
// backup without a test.
void NLens::SetChemBackupData()
{
    BackupBackCurve = BackCurve;
    BackupFrontCurve = FrontCurve;
    mSavedDiameter = Diameter.GetValue();
    mSavedThickness = Thickness.GetValue();
    mSavedMaterialId = Material.GetId();
    SavedFrontSB = FrontSB;
    SavedBackSB = BackSB;
    SavedPolish = Polish;
}

// Reports which links were on and then turns all three off. The caller writes the options with the
// links off and has to turn back on those reported as on.
void NLens::SetClipLinks(bool& frontSB, bool& backSB, bool& polish)
{
    frontSB = FrontSB.IsLinkEnabled();
    backSB = BackSB.IsLinkEnabled();
    polish = Polish.IsLinkEnabled();
    FrontSB.EnableLink(false, false);
    BackSB.EnableLink(false, false);
    Polish.EnableLink(false, false);
}

void NLens::SwitchToChemClipData(const std::string& clipKind)
{
    std::printf("Switch To Clip Data\n");
    // A second switch without a return to the lens keeps the lens data saved
    // by the first one: saving again would store the clip's own values.
    if (mClipMode)
        return;
    mClipMode = true;
    BackupBackCurve = BackCurve;
    BackupFrontCurve = FrontCurve;
    mSavedDiameter = Diameter.GetValue();
    mSavedThickness = Thickness.GetValue();
    mSavedMaterialId = Material.GetId();
    mCheckList.AddCheck(&FrontCurve.BaseCurve, 4, "ERR_FRNT_INVALID");
    // Has to be asked before Diameter and Thickness are overwritten, since it tests both. The back
    // then mirrors the front: a front base curve of 6 gives -6 for both back curves.
    if (IsGeneratorDataValid()) {
        const double front = FrontCurve.BaseCurve.GetValue();
        BackCurve.BaseCurve.SetValue(-front);
        BackCurve.CrossCurve.SetValue(-front);
        Diameter.SetValue(80.0);
        Thickness.SetValue(3.0);
    } else {
        // Without usable data the base curve is marked invalid, for the check just added to find.
        FrontCurve.BaseCurve.SetValid(false);
    }
    bool frontLink;
    bool backLink;
    bool polishLink;
    SetClipLinks(frontLink, backLink, polishLink);
    SavedFrontSB = FrontSB;
    FrontSB.SetValue(false, false, nullptr, true, false);
    SavedBackSB = BackSB;
    BackSB.SetValue(false, false, nullptr, true, false);
    SavedPolish = Polish;
    // A Reader clip switches polish on and selects a material of its own; for other kinds polish
    // goes off and the lens's material stays selected.
    if (clipKind == "Reader") {
        Polish.SetValue(true, false, nullptr, true, false);
        Material.GoToID(5, NUtils::NListParam::CURRENT_MOVED);
    } else {
        Polish.SetValue(false, false, nullptr, true, false);
    }
    if (frontLink)
        FrontSB.EnableLink(true, true);
    if (backLink)
        BackSB.EnableLink(true, true);
    if (polishLink)
        Polish.EnableLink(true, true);
}

// Relies on a backup made earlier by SwitchToChemClipData or SetChemBackupData, as it restores
// whatever the saved members hold.
void NLens::SwitchToLensData()
{
    std::printf("Switch TO Lens Data\n");
    FrontCurve.BaseCurve.SetValid(true);
    BackCurve = BackupBackCurve;
    FrontCurve = BackupFrontCurve;
    Diameter.SetValue(mSavedDiameter);
    Thickness.SetValue(mSavedThickness);
    bool frontLink;
    bool backLink;
    bool polishLink;
    SetClipLinks(frontLink, backLink, polishLink);
    // The saved flags are plain NBoolParam objects, so the cast picks the assignment of that base
    // part of the live field.
    static_cast<NUtils::NBoolParam&>(FrontSB) = SavedFrontSB;
    static_cast<NUtils::NBoolParam&>(BackSB) = SavedBackSB;
    static_cast<NUtils::NBoolParam&>(Polish) = SavedPolish;
    Material.GoToID(mSavedMaterialId, NUtils::NListParam::CURRENT_MOVED);
    if (frontLink)
        FrontSB.EnableLink(true, false);
    if (backLink)
        BackSB.EnableLink(true, false);
    if (polishLink)
        Polish.EnableLink(true, false);
    // The arguments have to be the same as in the AddCheck call of SwitchToChemClipData, so that
    // the entry added there is the one removed.
    mCheckList.RemoveCheck(&FrontCurve.BaseCurve, 4, "ERR_FRNT_INVALID");
    mClipMode = false;
}

// Tests whether the values were given, not whether they are plausible. The curves are compared by
// raw value with a marker, while Thickness and Diameter use their empty flag.
bool NLens::IsGeneratorDataValid() const
{
    return BackCurve.BaseCurve.GetRawValue() != NLensCurve::kCurveNotGiven &&
           BackCurve.CrossCurve.GetRawValue() != NLensCurve::kCurveNotGiven &&
           FrontCurve.BaseCurve.GetRawValue() != NLensCurve::kCurveNotGiven && !Thickness.IsEmpty() &&
           !Diameter.IsEmpty();
}

} // namespace NJob
