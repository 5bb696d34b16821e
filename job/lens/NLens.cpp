/*
 * Brings a lens to its starting state, gives its error texts, runs its checks and copies it. Both
 * constructors go through Initialize, which sets defaults and limits, adds the stored fields to
 * the lens's group, fills the check list, connects the decentration and subscribes the lens to the
 * fields it reacts to. ClearLens runs Initialize again, so code added there also runs on a lens
 * already in use. A new field may need an entry in several places: a default in InitializeParams,
 * a row in AddSavedParams if it is stored, a check with its text, and a line in operator=.
 */
#include "job/lens/NLens.h"

#include "job/outline/NJobTypes.h"

#include <cstdio>

namespace NJob {

namespace {
using NUtils::NUIParam;

// The order matters: DefineText ends the texts of the first ten keys, BCOCIN to SGOCUP, with a
// full stop and those of the later keys without one. It also cuts the label out of the key itself,
// so an entry has to begin with ERR_ and end with _INVALID.
const char* const kDcsKeys[] = {
    "ERR_BCOCIN_INVALID", "ERR_BCOCUP_INVALID", "ERR_FBOCIN_INVALID", "ERR_FBOCUP_INVALID", "ERR_FBERIN_INVALID",
    "ERR_FBERUP_INVALID", "ERR_FBSGIN_INVALID", "ERR_FBSGUP_INVALID", "ERR_SGOCIN_INVALID", "ERR_SGOCUP_INVALID",
    "ERR_TIND_INVALID",   "ERR_EROCIN_INVALID", "ERR_EROCUP_INVALID", "ERR_ERDRIN_INVALID", "ERR_ERDRUP_INVALID",
    "ERR_ERNRIN_INVALID", "ERR_ERNRUP_INVALID", "ERR_ADD_INVALID",    "ERR_ADD2_INVALID",   "ERR_LDDRSPH_INVALID",
    "ERR_LDDRCYL_INVALID", "ERR_LDNRSPH_INVALID", "ERR_LDNRCYL_INVALID", "ERR_LDSPH_INVALID", "ERR_LDCYL_INVALID",
    "ERR_LDADD_INVALID",  "ERR_BCSGIN_INVALID", "ERR_BCSGUP_INVALID", "ERR_FCOCIN_INVALID", "ERR_FCOCUP_INVALID",
    "ERR_FBFCIN_INVALID", "ERR_FBFCUP_INVALID", "ERR_ERSGIN_INVALID", "ERR_ERSGUP_INVALID",
};

// A value parameter with its HMI decoration as the lens starts it.
void InitUI(NUtils::NUIDoubleParam& p, const char* name, double min, double max, double value, const char* label,
            int unit, bool required, unsigned formatOptions = 0)
{
    // Init takes the starting value first and the name last, while this helper takes the limits
    // before the value. The numbers 0.0, 30.0, 0.0 given for Thickness therefore mean a range from
    // 0 to 30 that starts at 0.
    p.Init(value, min, max, name);
    p.SetUILabel(label);
    p.SetUnit(unit);
    p.SetValueRequired(required);
    p.SetFormatOptions(formatOptions);
    p.SetVisible(true);
    p.SetEnabled(true);
}

// The form for switches: the value starts false, and unit, required flag and format options do not
// come into it.
void InitUI(NUtils::NUIBoolParam& p, const char* name, const char* label)
{
    p.Init(false, name);
    p.SetUILabel(label);
    p.SetVisible(true);
    p.SetEnabled(true);
}
} // namespace

// The keys are the link to AddChecks. Each key used there gets its text either from one of the
// single lines or through kDcsKeys, so a key renamed in one place has to be renamed in the other.
void NLens_Language::DefineText()
{
    SetText("ERR_MANUFACTURER_INVALID", "The lens manufacturer is invalid.");
    SetText("ERR_NAME_INVALID", "The lens name is invalid.");
    SetText("ERR_TYPE_INVALID", "The lens type is invalid.");
    SetText("ERR_INDEX_INVALID", "The lens index is invalid.");
    SetText("ERR_AR_INVALID", "The lens AR option is invalid.");
    SetText("ERR_THICK_INVALID", "The lens thick option is invalid.");
    SetText("ERR_POLARIZED_INVALID", "The lens polarized option is invalid.");
    SetText("ERR_GRADIENT_TINTED_INVALID", "The lens gradient tinted option is invalid.");
    SetText("ERR_TINT_INVALID", "The lens tint is invalid.");
    SetText("ERR_THICKNESS_INVALID", "The lens thickness is invalid.");
    SetText("ERR_DIAMETER_INVALID", "The lens diameter is invalid.");
    SetText("ERR_CRIB_INVALID", "The Crib ammount is invalid.");
    SetText("ERR_SPHERE_INVALID", "The lens sphere is invalid.");
    SetText("ERR_CYLINDER_INVALID", "The lens cylinder is invalid.");
    SetText("ERR_POLISH_INVALID", "The lens polish option is invalid.");
    SetText("ERR_FRONT_SB_INVALID", "The lens front safety bevel option is invalid.");
    SetText("ERR_FRONT_SB_WIDTH_INVALID", "The lens front safety bevel width is invalid.");
    SetText("ERR_BACK_SB_INVALID", "The lens back safety bevel option is invalid.");
    SetText("ERR_BACK_SB_WIDTH_INVALID", "The lens back safety bevel width is invalid.");
    SetText("ERR_BOX_SIZE_INVALID", "The lens box size is invalid.");
    SetText("ERR_CIRC_SIZE_INVALID", "The lens circumference size is invalid.");
    SetText("ERR_LMATTYPE_INVALID", "The DCS field LMATTYPE is invalid.");
    SetText("ERR_LMATID_INVALID", "The DCS field LMATID is invalid.");
    SetText("ERR_MATERIAL_INVALID", "The lens material is invalid.");
    SetText("ERR_IPD_INVALID", "The far PD is invalid.");
    SetText("ERR_NPD_INVALID", "The near PD is invalid.");
    SetText("ERR_PD_INVALID", "The PD is invalid.");
    SetText("ERR_OCHT_INVALID", "The OC Height is invalid.");
    SetText("ERR_SEGHT_INVALID", "The Segment Height is invalid.");
    for (size_t i = 0; i < sizeof(kDcsKeys) / sizeof(kDcsKeys[0]); ++i) {
        const std::string key = kDcsKeys[i];
        // The 4 is the length of the prefix and the 8 that of the suffix. ERR_TIND_INVALID has 16
        // characters, so 4 characters are taken from position 4, which gives TIND.
        const std::string label = key.substr(4, key.size() - 4 - 8); // between "ERR_" and "_INVALID"
        std::string text;
        if (i < 10)
            text = "The lens " + label + " is invalid.";
        else if (label == "ERNRUP")
            text = "THe lens ERNRUP is invalid";
        else
            text = "The lens " + label + " is invalid";
        SetText(kDcsKeys[i], text.c_str());
    }
    // Belongs to the check that SwitchToChemClipData adds for the front base curve and
    // SwitchToLensData takes out again, which is why AddChecks has no row for it.
    SetText("ERR_FRNT_INVALID", "The lens Front Curve is invalid");
}

// The children attach themselves to mGroup, but the two backup curves are given no parent group,
// so data put aside for a clip stays apart from the lens's own group. The frameDBL pointer is kept
// and handed on to the decentration by Initialize, so the parameter behind it has to live as long
// as the lens makes use of it.
NLens::NLens(const std::string& name, NSetupGroup* parent, NUtils::NIntParam* frameDBL)
    : NWLanguage(NLens_Language().GetClassID()),
      mGroup(name),
      FrontCurve(true, "FrontCurve", &mGroup),
      BackCurve(false, "BackCurve", &mGroup),
      BackupFrontCurve(true, "BackupBackCurve", nullptr),
      BackupBackCurve(false, "BackupBackCurve", nullptr),
      EdgeShape("EdgeShape", &mGroup),
      BevelPosition("BevelPosition", &mGroup),
      ShelfShape("ShelfShape", &mGroup),
      ShelfPosition(ShelfShape, EdgeShape, "ShelfPostion", &mGroup),
      GrooveAngle("GrooveAngle", &mGroup),
      mFrameDBL(frameDBL)
{
    // A null parent is allowed and leaves the lens's group standing alone.
    if (parent)
        parent->AddGroup(&mGroup);
    Initialize();
}

// The copy gets a new group with the same name, and the name matters because the side of the lens
// is read from it. That group is not added to the parent of the source. The observer base starts
// fresh, so the copy subscribes to its own fields in Initialize. The pointer to the frame's DBL is
// shared with the source.
NLens::NLens(const NLens& other)
    : NObserver(),
      NWLanguage(other),
      mGroup(other.mGroup.GetName()),
      FrontCurve(true, "FrontCurve", &mGroup),
      BackCurve(false, "BackCurve", &mGroup),
      BackupFrontCurve(true, "BackupBackCurve", nullptr),
      BackupBackCurve(false, "BackupBackCurve", nullptr),
      EdgeShape("EdgeShape", &mGroup),
      BevelPosition("BevelPosition", &mGroup),
      ShelfShape("ShelfShape", &mGroup),
      ShelfPosition(ShelfShape, EdgeShape, "ShelfPostion", &mGroup),
      GrooveAngle("GrooveAngle", &mGroup),
      mFrameDBL(other.mFrameDBL)
{
    // Has to come before the assignment. Initialize writes defaults into the fields, so running it
    // afterwards would wipe out the values just copied.
    Initialize();
    *this = other;
}

NLens::~NLens()
{
    // This list has to match the one in Initialize. A field observed there but missing here would
    // still have this lens as its observer while the members are being destroyed, which happens
    // after this body has run.
    for (NUtils::NObservable* o : std::initializer_list<NUtils::NObservable*>{
             &FBOCIN, &FBOCUP, &BCOCIN, &BCOCUP, &FCOCIN, &FCOCUP, &IPD, &NPD, &EdgeShape.BDisplay,
             &DownloadingFromJob, &Crib, &Type})
        o->RemoveObserver(this);
}

// Covers the lens's own parameters; the curves, shapes, bevel, shelf and groove angle are not
// touched. It runs at construction and again from ClearLens, so a value given here is also the
// value a field returns to when the lens is cleared.
void NLens::InitializeParams()
{
    DownloadingFromJob.Init(false, "DownloadingFromJob");
    Manufacturer.Init("", "Manufacturer");
    Name.Init("", "Name");
    Type.Init(0, 0, 2147483647, "Type");
    Index.Init(1.53, 0.0, 2.0, "Index");
    InitUI(AR, "AR", "AR");
    InitUI(Thick, "Thick", "Thick");
    Polarized.Init(false, "Polarized");
    GradientTinted.Init(false, "GradientTinted");
    Tint.Init("", "Tint");
    InitUI(Thickness, "Thickness", 0.0, 30.0, 0.0, "Thickness", NUIParam::UNIT_MM, false);
    InitUI(ZOffset, "ZOffset", -100.0, 100.0, 0.0, "", NUIParam::UNIT_NONE, true);
    InitUI(Diameter, "Diameter", 0.0, 100.0, 0.0, "Diameter", NUIParam::UNIT_MM, false);
    // The range reaches below zero because UpdateObserver reads the sign: a negative crib is taken
    // off the Diameter, a positive one replaces it.
    InitUI(Crib, "Crib", -100.0, 100.0, 0.0, "", NUIParam::UNIT_MM, false);
    InitUI(BlankToBlockX, "BlankToBlockX", -45.0, 45.0, 0.0, "DX", NUIParam::UNIT_MM, false);
    InitUI(BlankToBlockY, "BlankToBlockY", -45.0, 45.0, 0.0, "DY", NUIParam::UNIT_MM, false);
    InitUI(FrameToBlockX, "FrameToBlockX", -45.0, 45.0, 0.0, "", NUIParam::UNIT_MM, false);
    InitUI(FrameToBlockY, "FrameToBlockY", -45.0, 45.0, 0.0, "", NUIParam::UNIT_MM, false);
    Sphere.Init(0.0, -30.0, 30.0, "Sphere");
    Cylinder.Init(0.0, -30.0, 30.0, "Cylinder");
    InitUI(Polish, "Polish", "Polish");
    // Has the same name as the live field. The two do not meet in the group, because
    // AddSavedParams leaves the Saved flags out.
    SavedPolish.Init(false, "Polish");
    InitUI(FrontSB, "FrontSB", "");
    SavedFrontSB.Init(false, "FrontSB");
    // Empty means that nothing has been put aside yet. ResetToJobDownloadStates treats an empty
    // flag like a false one, so until a backup is made it switches the live option off and empties
    // it.
    SavedFrontSB.SetEmpty(true);
    InitUI(FrontSBWidth, "FrontSBWidth", 0.0, 3.0, 0.0, "", NUIParam::UNIT_NONE, true);
    InitUI(BackSB, "BackSB", "");
    SavedBackSB.Init(false, "BackSB");
    SavedBackSB.SetEmpty(true);
    InitUI(BackSBWidth, "BackSBWidth", 0.0, 3.0, 0.0, "BSB", NUIParam::UNIT_MM, true);
    InitUI(StepBevel, "StepBevel", "");
    InitUI(BoxSize, "BoxSize", -40.0, 260.0, 0.0, "", NUIParam::UNIT_MM, true, 1);
    InitUI(CircSize, "CircSize", -100.0, 260.0, 0.0, "", NUIParam::UNIT_MM, true, 1);
    InitUI(UserBoxSize, "UserBoxSize", -40.0, 260.0, 0.0, "Box", NUIParam::UNIT_MM, false, 1);
    InitUI(ChemistrieClipBoxAdj, "ChemistrieClipBoxAdj", -10.0, 10.0, 0.0, "", NUIParam::UNIT_NONE, true);
    InitUI(UserShelfBoxSize, "UserShelfBoxSize", -40.0, 260.0, 0.0, "", NUIParam::UNIT_MM, false, 1);
    InitUI(UserCircSize, "UserCircSize", -100.0, 260.0, 0.0, "Circ", NUIParam::UNIT_MM, false, 1);
    // Has to follow the InitUI call for this field, which makes it visible.
    UserCircSize.SetVisible(false);
    LMATTYPE.Init(-1, -1, 2147483647, "LMATTYPE");
    LMATID.Init(-1, -1, 2147483647, "LMATID");
    Material.SetName("Material");
    Material.SetUILabel("Material");
    // Initialize can run again when the list is already filled, so the placeholder is added to an
    // empty list only. Its ID of -1 is the one selected next.
    if (Material.GetItemCount() == 0)
        Material.AddItem(std::make_unique<NUtils::NListItem>("?", "", -1, true));
    Material.GoToID(-1, NUtils::NListParam::CURRENT_MOVED);
    Material.SetVisible(true);

    IPD.Init(0.0, 0.0, 80.0, "IPD");
    NPD.Init(0.0, 0.0, 80.0, "NPD");
    PD.Init(0.0, 0.0, 80.0, "PD");
    OCHT.Init(0.0, 0.0, 80.0, "OCHT");
    SEGHT.Init(0.0, 0.0, 80.0, "SEGHT");
    SEGWIDTH.Init(0.0, 0.0, 80.0, "SEGWIDTH");
    // Pairing a parameter with its name lets fields with the same limits share a loop. TIND stands
    // outside the tables because it runs from 1.0 to 2.0 and starts at 1.53, while the others run
    // from -30 to 30 and start at 0.
    struct Dcs {
        NUtils::NDoubleParam* param;
        const char* name;
    };
    const Dcs layout[] = {{&BCOCIN, "BCOCIN"}, {&BCOCUP, "BCOCUP"}, {&FBOCIN, "FBOCIN"}, {&FBOCUP, "FBOCUP"},
                          {&FBERIN, "FBERIN"}, {&FBERUP, "FBERUP"}, {&FBSGIN, "FBSGIN"}, {&FBSGUP, "FBSGUP"},
                          {&SGOCIN, "SGOCIN"}, {&SGOCUP, "SGOCUP"}};
    for (const Dcs& d : layout)
        d.param->Init(0.0, -30.0, 30.0, d.name);
    TIND.Init(1.53, 1.0, 2.0, "TIND");
    const Dcs rest[] = {{&EROCIN, "EROCIN"},   {&EROCUP, "EROCUP"},   {&ERDRIN, "ERDRIN"},   {&ERDRUP, "ERDRUP"},
                        {&ERNRIN, "ERNRIN"},   {&ERNRUP, "ERNRUP"},   {&ADD, "ADD"},         {&ADD2, "ADD2"},
                        {&LDDRSPH, "LDDRSPH"}, {&LDDRCYL, "LDDRCYL"}, {&LDNRSPH, "LDNRSPH"}, {&LDNRCYL, "LDNRCYL"},
                        {&LDSPH, "LDSPH"},     {&LDCYL, "LDCYL"},     {&LDADD, "LDADD"},     {&BCSGIN, "BCSGIN"},
                        {&BCSGUP, "BCSGUP"},   {&FCOCIN, "FCOCIN"},   {&FCOCUP, "FCOCUP"}};
    for (const Dcs& d : rest)
        d.param->Init(0.0, -30.0, 30.0, d.name);
    Recut.Init(false, "Recut");
    ChemClipRecut.Init(false, "ChemClipRecut");
    Finished.Init(false, "Finished");
    RecutCounter.Init(0, 0, 2147483647, "RecutCounter");
    const Dcs tail[] = {{&FBFCIN, "FBFCIN"}, {&FBFCUP, "FBFCUP"}, {&ERSGIN, "ERSGIN"}, {&ERSGUP, "ERSGUP"}};
    for (const Dcs& d : tail)
        d.param->Init(0.0, -30.0, 30.0, d.name);
    CPID.Init(0, 0, 2147483647, "CPID");
    ForceInitialProbing.Init(false, "ForceInitialProbing");
    ABCSize.Init("A: B: C:", "ABCSize");
    ABCSize.SetUILabel("Sizes");
    ABCSize.SetEnabled(false);
}

void NLens::AddSavedParams()
{
    // The rows are added to the group in this order, which the header gives as the order of the
    // file, so moving a row changes the layout of stored data. Fields kept in memory only, such as
    // Recut, StepBevel, ABCSize and the Saved flags, have no row here.
    NUtils::NParam* const saved[] = {
        &Manufacturer, &Name,     &Type,      &Index,       &AR,          &Thick,         &Polarized,
        &GradientTinted, &Tint,   &Thickness, &ZOffset,     &Diameter,    &Crib,          &BlankToBlockX,
        &BlankToBlockY, &FrameToBlockX, &FrameToBlockY, &Sphere, &Cylinder, &Polish,     &FrontSB,
        &FrontSBWidth, &BackSB,   &BackSBWidth, &BoxSize,   &CircSize,    &UserBoxSize,   &UserCircSize,
        &UserShelfBoxSize, &ChemistrieClipBoxAdj, &LMATTYPE, &LMATID, &Material, &IPD,   &NPD,
        &PD,           &OCHT,     &SEGHT,     &SEGWIDTH,    &BCOCIN,      &BCOCUP,        &FBOCIN,
        &FBOCUP,       &FBERIN,   &FBERUP,    &FBSGIN,      &FBSGUP,      &SGOCIN,        &SGOCUP,
        &TIND,         &EROCIN,   &EROCUP,    &ERDRIN,      &ERDRUP,      &ERNRIN,        &ERNRUP,
        &ADD,          &ADD2,     &LDDRSPH,   &LDDRCYL,     &LDNRSPH,     &LDNRCYL,       &LDSPH,
        &LDCYL,        &LDADD,    &BCSGIN,    &BCSGUP,      &FCOCIN,      &FCOCUP,        &FBFCIN,
        &FBFCUP,       &ERSGIN,   &ERSGUP,    &CPID,        &RecutCounter};
    // The group is handed addresses of this object's own members, so a copied lens has to register
    // its fields for itself.
    for (NUtils::NParam* p : saved)
        mGroup.AddParam(p);
}

// Pairs a parameter with a mask and the key of its error text. The mask is a set of bits: 48 is 16
// and 32 together, and the 36 of Material is 32 and 4. The pointers refer to members of this lens,
// so a list filled for one lens is of no use to another, and the copy constructor fills a new one
// through Initialize.
void NLens::AddChecks()
{
    struct Check {
        const NUtils::NParam* param;
        uint32_t mask;
        const char* key;
    };
    const Check checks[] = {
        {&Manufacturer, 16, "ERR_MANUFACTURER_INVALID"},
        {&Name, 16, "ERR_NAME_INVALID"},
        {&Type, 16, "ERR_TYPE_INVALID"},
        {&Index, 48, "ERR_INDEX_INVALID"},
        {&AR, 0, "ERR_AR_INVALID"},
        {&Thick, 0, "ERR_THICK_INVALID"},
        {&Polarized, 16, "ERR_POLARIZED_INVALID"},
        {&GradientTinted, 16, "ERR_GRADIENT_TINTED_INVALID"},
        {&Tint, 16, "ERR_TINT_INVALID"},
        {&Thickness, 48, "ERR_THICKNESS_INVALID"},
        {&Diameter, 32, "ERR_DIAMETER_INVALID"},
        {&Crib, 0, "ERR_CRIB_INVALID"},
        {&Sphere, 48, "ERR_SPHERE_INVALID"},
        {&Cylinder, 48, "ERR_CYLINDER_INVALID"},
        {&Polish, 0, "ERR_POLISH_INVALID"},
        {&FrontSB, 0, "ERR_FRONT_SB_INVALID"},
        {&BackSB, 0, "ERR_BACK_SB_INVALID"},
        {&BoxSize, 0, "ERR_BOX_SIZE_INVALID"},
        {&CircSize, 0, "ERR_CIRC_SIZE_INVALID"},
        {&LMATTYPE, 32, "ERR_LMATTYPE_INVALID"},
        {&LMATID, 32, "ERR_LMATID_INVALID"},
        {&Material, 36, "ERR_MATERIAL_INVALID"},
        {&IPD, 16, "ERR_IPD_INVALID"},
        {&NPD, 16, "ERR_NPD_INVALID"},
        {&PD, 0, "ERR_PD_INVALID"},
        {&OCHT, 16, "ERR_OCHT_INVALID"},
        {&SEGHT, 16, "ERR_SEGHT_INVALID"},
        {&FBERIN, 16, "ERR_FBERIN_INVALID"},
        {&FBERUP, 16, "ERR_FBERUP_INVALID"},
        {&SGOCIN, 16, "ERR_SGOCIN_INVALID"},
        {&SGOCUP, 16, "ERR_SGOCUP_INVALID"},
        {&TIND, 16, "ERR_TIND_INVALID"},
        {&EROCIN, 16, "ERR_EROCIN_INVALID"},
        {&EROCUP, 16, "ERR_EROCUP_INVALID"},
        {&ERDRIN, 16, "ERR_ERDRIN_INVALID"},
        {&ERDRUP, 16, "ERR_ERDRUP_INVALID"},
        {&ERNRIN, 16, "ERR_ERNRIN_INVALID"},
        {&ERNRUP, 16, "ERR_ERNRUP_INVALID"},
        {&ADD, 16, "ERR_ADD_INVALID"},
        {&ADD2, 16, "ERR_ADD2_INVALID"},
        {&LDDRSPH, 16, "ERR_LDDRSPH_INVALID"},
        {&LDDRCYL, 16, "ERR_LDDRCYL_INVALID"},
        {&LDNRSPH, 16, "ERR_LDNRSPH_INVALID"},
        {&LDNRCYL, 16, "ERR_LDNRCYL_INVALID"},
        {&LDSPH, 16, "ERR_LDSPH_INVALID"},
        {&LDCYL, 16, "ERR_LDCYL_INVALID"},
        {&LDADD, 16, "ERR_LDADD_INVALID"},
        {&FCOCIN, 16, "ERR_FCOCIN_INVALID"},
        {&FCOCUP, 16, "ERR_FCOCUP_INVALID"},
        {&FBFCIN, 16, "ERR_FBFCIN_INVALID"},
        {&FBFCUP, 16, "ERR_FBFCUP_INVALID"},
        {&ERSGIN, 16, "ERR_ERSGIN_INVALID"},
        {&ERSGUP, 16, "ERR_ERSGUP_INVALID"},
    };
    for (const Check& c : checks)
        mCheckList.AddCheck(c.param, c.mask, c.key);
}

// The order of the steps matters. The parameters get their names and limits before they are added
// to the group, and the observers are added last, so on the first run the defaults written here do
// not set off UpdateObserver.
void NLens::Initialize()
{
    InitializeParams();
    BackCurve.BaseCurve.SetFormatOptions(1);
    BackCurve.CrossCurve.SetFormatOptions(1);
    // These three belong to the front curve and are not covered by InitializeParams, so they are
    // set to zero separately.
    FrontCurve.LayoutAxis.SetRadians(0.0);
    FrontCurve.Prism.SetValue(0.0);
    FrontCurve.PrismAxis.SetRadians(0.0);
    AddSavedParams();
    mCheckList.SetLanguage(this);
    // ClearLens runs this method again. Without the test a second pass would put the same checks
    // into the list once more.
    if (!mInitialized)
        AddChecks();
    InitializeDxDy();
    // DownloadingFromJob is observed as well, because its return to false is the signal on which
    // UpdateObserver catches up with changes it ignored during the download.
    for (NUtils::NObservable* o : std::initializer_list<NUtils::NObservable*>{
             &FBOCIN, &FBOCUP, &BCOCIN, &BCOCUP, &FCOCIN, &FCOCUP, &IPD, &NPD, &EdgeShape.BDisplay,
             &DownloadingFromJob, &Crib, &Type})
        o->AddObserver(this);
    mInitialized = true;
}

// Gives mDecentration pointers to the fields it works on, so it reads and writes the lens's
// parameters themselves and not copies. They point to members of this lens, except for dbl, which
// is the frame's parameter received by the constructor. This is why each lens, copies included,
// has to make the connection for itself.
void NLens::InitializeDxDy()
{
    // The side is taken from the group's name. A name that contains Right, such as RightLens,
    // gives true and other names give false; the match is case sensitive.
    mDecentration.SetLensSide(mGroup.GetName().find("Right") != std::string::npos);
    NLensDecentration::Fields f;
    f.dx = &BlankToBlockX;
    f.dy = &BlankToBlockY;
    f.ipd = &IPD;
    f.npd = &NPD;
    f.dbl = mFrameDBL;
    f.ocht = &OCHT;
    f.seght = &SEGHT;
    f.bcsgin = &BCSGIN;
    f.bcsgup = &BCSGUP;
    f.bcocin = &BCOCIN;
    f.bcocup = &BCOCUP;
    f.fbocin = &FBOCIN;
    f.fbocup = &FBOCUP;
    f.fbsgin = &FBSGIN;
    f.fbsgup = &FBSGUP;
    mDecentration.SetFields(f);
}

// Applies one mask first to the lens's own checks and then to its parts. The backup curves are
// left out, as they hold data put aside. In clip mode mCheckList has one more entry, for the front
// base curve.
void NLens::CheckIsJobValid(uint32_t mask) const
{
    mCheckList.Run(mask);
    FrontCurve.CheckIsJobValid(mask);
    BackCurve.CheckIsJobValid(mask);
    EdgeShape.CheckIsJobValid(mask);
    BevelPosition.CheckIsJobValid(mask);
    ShelfShape.CheckIsJobValid(mask);
    ShelfPosition.CheckIsJobValid(mask);
    GrooveAngle.CheckIsJobValid(mask);
}

// Copies field by field into parameters that already exist, so the target keeps its own group,
// check list and pointer to the frame's DBL. A field that is not named here keeps its old value in
// the target.
NLens& NLens::operator=(const NLens& other)
{
    if (this == &other)
        return *this;
    Manufacturer = other.Manufacturer;
    Name = other.Name;
    Type = other.Type;
    Index = other.Index;
    AR = other.AR;
    Thick = other.Thick;
    Polarized = other.Polarized;
    GradientTinted = other.GradientTinted;
    Tint = other.Tint;
    FrontCurve = other.FrontCurve;
    BackCurve = other.BackCurve;
    Thickness = other.Thickness;
    ZOffset = other.ZOffset;
    Diameter = other.Diameter;
    Crib = other.Crib;
    BlankToBlockX = other.BlankToBlockX;
    BlankToBlockY = other.BlankToBlockY;
    FrameToBlockX = other.FrameToBlockX;
    FrameToBlockY = other.FrameToBlockY;
    Sphere = other.Sphere;
    Cylinder = other.Cylinder;
    EdgeShape = other.EdgeShape;
    BevelPosition = other.BevelPosition;
    ShelfShape = other.ShelfShape;
    ShelfPosition = other.ShelfPosition;
    GrooveAngle = other.GrooveAngle;
    Polish = other.Polish;
    SavedPolish = other.SavedPolish;
    FrontSB = other.FrontSB;
    SavedFrontSB = other.SavedFrontSB;
    FrontSBWidth = other.FrontSBWidth;
    BackSB = other.BackSB;
    SavedBackSB = other.SavedBackSB;
    BackSBWidth = other.BackSBWidth;
    StepBevel = other.StepBevel;
    BoxSize = other.BoxSize;
    CircSize = other.CircSize;
    UserBoxSize = other.UserBoxSize;
    UserCircSize = other.UserCircSize;
    UserShelfBoxSize = other.UserShelfBoxSize;
    ChemistrieClipBoxAdj = other.ChemistrieClipBoxAdj;
    LMATTYPE = other.LMATTYPE;
    LMATID = other.LMATID;
    std::printf("Copy Material \n");
    Material = other.Material;
    // Pointers to members let one table serve both objects, since the loop applies an entry to
    // this lens and to the other. A new NDoubleParam needs a row here or a line of its own, as
    // FBFCIN to ERSGUP have below.
    NUtils::NDoubleParam NLens::* const doubles[] = {
        &NLens::IPD,     &NLens::NPD,     &NLens::PD,      &NLens::OCHT,    &NLens::SEGHT,   &NLens::SEGWIDTH,
        &NLens::BCOCIN,  &NLens::BCOCUP,  &NLens::FBOCIN,  &NLens::FBOCUP,  &NLens::FBERIN,  &NLens::FBERUP,
        &NLens::FBSGIN,  &NLens::FBSGUP,  &NLens::SGOCIN,  &NLens::SGOCUP,  &NLens::TIND,    &NLens::EROCIN,
        &NLens::EROCUP,  &NLens::ERDRIN,  &NLens::ERDRUP,  &NLens::ERNRIN,  &NLens::ERNRUP,  &NLens::ADD,
        &NLens::ADD2,    &NLens::LDDRSPH, &NLens::LDDRCYL, &NLens::LDNRSPH, &NLens::LDNRCYL, &NLens::LDSPH,
        &NLens::LDCYL,   &NLens::LDADD,   &NLens::BCSGIN,  &NLens::BCSGUP,  &NLens::FCOCIN,  &NLens::FCOCUP};
    for (auto member : doubles)
        this->*member = other.*member;
    Recut = other.Recut;
    ChemClipRecut = other.ChemClipRecut;
    RecutCounter = other.RecutCounter;
    Finished = other.Finished;
    FBFCIN = other.FBFCIN;
    FBFCUP = other.FBFCUP;
    ERSGIN = other.ERSGIN;
    ERSGUP = other.ERSGUP;
    CPID = other.CPID;
    ForceInitialProbing = other.ForceInitialProbing;
    return *this;
}

} // namespace NJob
