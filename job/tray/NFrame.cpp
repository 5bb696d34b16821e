/*
 * Keeps the frame's edge style and the host's ETYP and FTYP codes in step, and builds, copies,
 * checks and clears the frame around them. The frame observes the right eye's style, both codes
 * and DBFileLoaded, and UpdateObserver sends each change the right way: a style writes the codes,
 * the codes set the style of both eyes. The flag mApplyingCodes stops the second way from starting
 * the first. Copying and resetting unhook observers while values change, so that half-changed
 * codes are not acted on.
 */
#include "job/tray/NFrame.h"

#include "nutils/text/NWException.h"

namespace NJob {

void NFrame_Language::DefineText()
{
    SetText("ERR_MANUFACTURER_INVALID", "The frame manufacturer is invalid.");
    SetText("ERR_MODEL_INVALID", "The frame model is invalid.");
    SetText("ERR_EYE_SIZE_INVALID", "The frame eye size is invalid.");
    SetText("ERR_DBL_INVALID", "The DBL is invalid.");
    SetText("ERR_UPC_INVALID", "The frame UPC is invalid.");
    SetText("ERR_ETYP_INVALID", "The ETYP field is invalid.");
    SetText("ERR_FTYP_INVALID", "The FTYP field is invalid.");
    SetText("ERR_EDGE_STYLE_NOT_CHOSEN",
            "The job's edge type ETYP %STRING_A% with frame type FTYP %STRING_B% names no edge style this machine "
            "knows: choose the edge style of the lens, then start the job again.");
    SetText("EDGE_STYLE_FROM_ETYP",
            "The frame codes ETYP %STRING_A% and FTYP %STRING_B% are no pair of the edge-style table; ETYP "
            "%STRING_A% alone names the edge style %STRING_C%, which the job takes.");
}

NFrame::NFrame(const std::string& name, NSetupGroup* parent)
    : NWLanguage(NFrame_Language().GetClassID()),
      mGroup(name),
      RightEye("RightEye", &mGroup),
      LeftEye("LeftEye", &mGroup),
      DrillFeatureMgr(RightEye, LeftEye)
{
    if (parent)
        parent->AddGroup(&mGroup);
    Initialize();
    // The helper gets addresses inside this very frame, so each constructor has to make these
    // links for its own object.
    ChemistrieHelper.LinkDrillManager(&DrillFeatureMgr);
    ChemistrieHelper.LinkFrameDBL(&DBL);
}

NFrame::NFrame(const NFrame& other)
    : NObserver(),
      NWLanguage(other),
      mGroup(other.mGroup.GetName()),
      RightEye("RightEye", &mGroup),
      LeftEye("LeftEye", &mGroup),
      DrillFeatureMgr(RightEye, LeftEye)
{
    Initialize();
    ChemistrieHelper.LinkDrillManager(&DrillFeatureMgr);
    ChemistrieHelper.LinkFrameDBL(&DBL);
    *this = other;
}

// The observed parameters are members and still exist in this body, so the frame can sign off from
// them before they go.
NFrame::~NFrame() { Observe(false); }

void NFrame::Initialize()
{
    const struct {
        NUtils::NUIStringParam* param;
        const char* name;
        const char* label;
    } texts[] = {{&Manufacturer, "Manufacturer", "Mfr"}, {&Model, "Model", "Model"}, {&UPC, "UPC", "UPC"}};
    for (const auto& t : texts) {
        t.param->Init("", t.name);
        t.param->SetUILabel(t.label);
        t.param->SetEnabled(false);
    }
    EyeSize.Init(0, 0, 80, "EyeSize");
    EyeSize.SetUILabel("EyeSize");
    EyeSize.SetEnabled(false);
    DBL.Init(0, 0, 40, "DBL");
    DBL.SetUILabel("DBL");
    // Whole millimetres, which labs often write with decimals.
    DBL.SetTakesDecimals(true);
    Etyp.Init(0, -2147483647, 2147483647, "Etyp");
    Ftyp.Init(0, -2147483647, 2147483647, "Ftyp");
    DBFileLoaded.Init(false, "DBFileLoaded");
    AttempToLoadChem.Init(false, "AttempToLoadChem");
    // DBFileLoaded and AttempToLoadChem are left out of the group, so they take no part in what is
    // saved or read through it.
    for (NUtils::NParam* p : std::initializer_list<NUtils::NParam*>{&Manufacturer, &Model, &EyeSize, &DBL, &UPC,
                                                                    &Etyp, &Ftyp})
        mGroup.AddParam(p);
    Observe(true);
    mCheckList.SetLanguage(this);
    mCheckList.ClearChecks();
    mCheckList.AddCheck(&Manufacturer, 0, "ERR_MANUFACTURER_INVALID");
    mCheckList.AddCheck(&Model, 0, "ERR_MODEL_INVALID");
    mCheckList.AddCheck(&EyeSize, 0, "ERR_EYE_SIZE_INVALID");
    mCheckList.AddCheck(&DBL, 16, "ERR_DBL_INVALID");
    mCheckList.AddCheck(&UPC, 0, "ERR_UPC_INVALID");
    mCheckList.AddCheck(&Etyp, 21, "ERR_ETYP_INVALID");
    mCheckList.AddCheck(&Ftyp, 21, "ERR_FTYP_INVALID");
}

// The one list for signing on and off, which keeps both in balance. Of the two eyes only the right
// one is observed; the left one gets its style from the codes.
void NFrame::Observe(bool on)
{
    for (NUtils::NObservable* o : std::initializer_list<NUtils::NObservable*>{&RightEye.EdgeStyle.Type, &Etyp, &Ftyp,
                                                                             &DBFileLoaded}) {
        if (on)
            o->AddObserver(this);
        else
            o->RemoveObserver(this);
    }
}

NFrame& NFrame::operator=(const NFrame& other)
{
    if (this == &other)
        return *this;
    RightEye = other.RightEye;
    LeftEye = other.LeftEye;
    Manufacturer = other.Manufacturer;
    Model = other.Model;
    EyeSize = other.EyeSize;
    DBL = other.DBL;
    UPC = other.UPC;
    // With the observers on, assigning Etyp alone would pair the new edge type with the old frame
    // type and set both eyes from that, over the styles just copied. Whatever codes the copying of
    // the right eye may have written are replaced here too.
    DBFileLoaded.RemoveObserver(this);
    Etyp.RemoveObserver(this);
    Ftyp.RemoveObserver(this);
    DBFileLoaded = other.DBFileLoaded;
    AttempToLoadChem = other.AttempToLoadChem;
    Etyp = other.Etyp;
    Ftyp = other.Ftyp;
    // Copied while the codes are unobserved; otherwise EtypFtypToEdgeStyle would clear or rewrite
    // it.
    mEdgeStyleNote = other.mEdgeStyleNote;
    DBFileLoaded.AddObserver(this);
    Etyp.AddObserver(this);
    Ftyp.AddObserver(this);
    return *this;
}

void NFrame::CheckIsJobValid(uint32_t mask) const
{
    mCheckList.Run(mask);
    RightEye.CheckIsJobValid(mask);
    LeftEye.CheckIsJobValid(mask);
}

// The UPC is a second way to match, not a further condition: a frame of another eye size still
// matches when the UPC is the same.
bool NFrame::IsMatch(const std::string& manufacturer, const std::string& model, int eyeSize,
                     const std::string& upc) const
{
    if (Manufacturer.GetValue() == manufacturer && Model.GetValue() == model && EyeSize.GetValue() == eyeSize)
        return true;
    // An empty UPC identifies nothing.
    return !upc.empty() && UPC.GetValue() == upc;
}

// Each pair stands once, so the table can be read in both directions. Neither code is enough
// alone: edge type 1 is plastic or metal, frame type 3 rimless or groove.
NFrame::TypeMap NFrame::BuildTypeMap()
{
    return {{FRAME_PLASTIC, {1, 1}}, {FRAME_METAL, {1, 2}}, {FRAME_RIMLESS, {2, 3}}, {FRAME_GROOVE, {3, 3}},
            {FRAME_CUSTOM, {99, 99}}};
}

// A style without a row in the table, such as FRAME_NONE, leaves the codes as they are.
void NFrame::EdgeStyleToEtypFtyp(const TypeMap& map)
{
    const auto it = map.find(RightEye.EdgeStyle.Type.GetId());
    if (it == map.end())
        return;
    // The pair is complete only after the second line. Were Etyp acted on by itself, going from
    // groove (3, 3) to plastic (1, 1) would pass through (1, 3), which names no style and would
    // clear both eyes.
    Etyp.SetValue(it->second.first, false, nullptr, false);
    Ftyp.SetValue(it->second.second);
}

namespace {

// The edge types that name one style whatever the frame type beside them.
int StyleOfEdgeTypeAlone(int etyp)
{
    // Edge type 1 must not be added here: the table has it for both plastic and metal, so it does
    // not settle the style.
    switch (etyp) {
    case 2:
        return FRAME_RIMLESS;
    case 3:
        return FRAME_GROOVE;
    default:
        return FRAME_NONE;
    }
}

} // namespace

void NFrame::EtypFtypToEdgeStyle(const TypeMap& map)
{
    // Codes (1, 2) find metal in the table. Codes (2, 1) have no row, but edge type 2 alone gives
    // rimless and leaves a note. Codes (1, 3) give nothing, so both eyes go to FRAME_NONE and
    // CheckEdgeStyleChosen will throw for them.
    int type = FRAME_NONE;
    for (const auto& [id, codes] : map)
        if (codes.first == Etyp.GetValue() && codes.second == Ftyp.GetValue())
            type = id;
    mEdgeStyleNote.clear();
    if (type == FRAME_NONE) {
        type = StyleOfEdgeTypeAlone(Etyp.GetValue());
        if (type != FRAME_NONE) {
            NUtils::NWStringVar codes;
            codes.Set("STRING_A", std::to_string(Etyp.GetValue()));
            codes.Set("STRING_B", std::to_string(Ftyp.GetValue()));
            // Two names are enough because StyleOfEdgeTypeAlone returns no style but these two; a
            // new case there needs its name here.
            codes.Set("STRING_C", type == FRAME_GROOVE ? "Groove" : "Rimless");
            // The exception is only built for its translated text and is not thrown: the job goes
            // on with the style found.
            mEdgeStyleNote = NUtils::NWException(this, "EDGE_STYLE_FROM_ETYP", codes).GetStringTranslatedForUI(false);
        }
    }
    // The codes as sent stay: the style they gave does not write them back.
    mApplyingCodes = true;
    // If setting an eye throws, the flag has to fall all the same. Left on, it would keep every
    // later style choice of the right eye from reaching the codes.
    try {
        RightEye.EdgeStyle.Type.GoToID(type, NUtils::NListParam::CURRENT_MOVED);
        LeftEye.EdgeStyle.Type.GoToID(type, NUtils::NListParam::CURRENT_MOVED);
    } catch (...) {
        mApplyingCodes = false;
        throw;
    }
    mApplyingCodes = false;
}

void NFrame::CheckEdgeStyleChosen(const NEye& eye) const
{
    if (eye.EdgeStyle.Type.GetId() != FRAME_NONE)
        return;
    NUtils::NWStringVar codes;
    codes.Set("STRING_A", std::to_string(Etyp.GetValue()));
    codes.Set("STRING_B", std::to_string(Ftyp.GetValue()));
    throw NUtils::NWException(this, "ERR_EDGE_STYLE_NOT_CHOSEN", codes);
}

void NFrame::UpdateObserver(NUtils::NObservable* source, void* /*argument*/)
{
    const TypeMap map = BuildTypeMap();
    // Skipped while the codes are being applied: for codes (2, 1) the rimless style would
    // otherwise write (2, 3) over what the host sent.
    if (source == &RightEye.EdgeStyle.Type && !mApplyingCodes)
        EdgeStyleToEtypFtyp(map);
    if (source == &Etyp || source == &Ftyp)
        EtypFtypToEdgeStyle(map);
    // Acts only when the flag is true; a change to false does not hide the fields again.
    if (source == &DBFileLoaded && DBFileLoaded.GetValue()) {
        for (NEye* eye : {&RightEye, &LeftEye}) {
            eye->Drill.EdgeChemClip.SetVisible(true);
            eye->Drill.EdgeChemLens.SetVisible(true);
            eye->Drill.ChemBridgeSize.SetVisible(true);
        }
    }
}

void NFrame::Reset()
{
    // Off for the whole clearing, so that zeroed codes do not set the eyes and a cleared eye does
    // not write codes back. The note is therefore cleared by hand below.
    Observe(false);
    Manufacturer.SetValue(std::string());
    Model.SetValue(std::string());
    EyeSize.SetValue(0);
    DBL.SetValue(0);
    UPC.SetValue(std::string());
    Etyp.SetValue(0);
    Ftyp.SetValue(0);
    DBFileLoaded.SetValue(false);
    AttempToLoadChem.SetValue(false);
    mEdgeStyleNote.clear();
    RightEye.Reset();
    LeftEye.Reset();
    Observe(true);
}

} // namespace NJob
