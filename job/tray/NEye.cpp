/*
 * Builds, copies, checks and clears one eye of a frame and the groove inside it. The plain
 * constructors hang the object's group under a parent's and then call Initialize for ranges, names
 * and checks; the copy constructors join no parent, initialize first and assign the values last.
 * The eye watches its own edge style and shows the groove fields only while that style is a
 * groove. A tool selection is borrowed: its tool parameters sit in the eye's group until
 * SetToolSelection replaces it.
 */
#include "job/tray/NEye.h"

#include "job/lens/NLensToolSelection.h"

#include <cstdio>
#include <vector>

namespace NJob {

void NGroove_Language::DefineText()
{
    SetText("ERR_WIDTH_INVALID", "The groove width is invalid.");
    SetText("ERR_DEPTH_INVALID", "The groove depth is invalid.");
}

void NEye_Language::DefineText() { SetText("ERR_CURVE_INVALID", "The eye's curve is invalid."); }

// ---------------------------------------------------------------- groove

NGroove::NGroove(const std::string& name, NSetupGroup* parent)
    : NWLanguage(NGroove_Language().GetClassID()), mGroup(name)
{
    if (parent)
        parent->AddGroup(&mGroup);
    Initialize();
}

NGroove::NGroove(const NGroove& other) : NWLanguage(other), mGroup(other.mGroup.GetName())
{
    Initialize();
    *this = other;
}

void NGroove::Initialize()
{
    // Both start at 0, within 0 to 1.25 mm, and hidden; NEye::UpdateObserver shows them once the
    // edge style is a groove.
    for (auto [param, name] : {std::pair{&Width, "Width"}, std::pair{&Depth, "Depth"}}) {
        param->Init(0.0, 0.0, 1.25, name);
        param->SetUnit(NUtils::NUIParam::UNIT_MM);
        param->SetUILabel(name);
        param->SetVisible(false);
        mGroup.AddParam(param);
    }
    mCheckList.SetLanguage(this);
    mCheckList.ClearChecks();
    mCheckList.AddCheck(&Width, 4, "ERR_WIDTH_INVALID");
    mCheckList.AddCheck(&Depth, 4, "ERR_DEPTH_INVALID");
}

// Only the two parameters are assigned. The group and the check list stay, since they were given
// the addresses of this object's own Width and Depth.
NGroove& NGroove::operator=(const NGroove& other)
{
    if (this != &other) {
        Width = other.Width;
        Depth = other.Depth;
    }
    return *this;
}

void NGroove::CheckIsJobValid(uint32_t mask) const { mCheckList.Run(mask); }

void NGroove::Reset()
{
    Width.SetValue(0.0);
    Width.SetVisible(false);
    Depth.SetValue(0.0);
    Depth.SetVisible(false);
}

// ---------------------------------------------------------------- eye

NEye::NEye(const std::string& name, NSetupGroup* parent)
    : NWLanguage(NEye_Language().GetClassID()),
      mGroup(name),
      EdgeStyle("EdgeStyle", &mGroup),
      EdgeTrace("EdgeTrace", &mGroup),
      Groove("Groove", &mGroup),
      ShelfTrace("ShelfTrace", &mGroup),
      Drill("Drill", &mGroup),
      SideDrill("SideDrill", &mGroup)
{
    if (parent)
        parent->AddGroup(&mGroup);
    Initialize();
}

NEye::NEye(const NEye& other)
    : NObserver(),
      NWLanguage(other),
      mGroup(other.mGroup.GetName()),
      EdgeStyle("EdgeStyle", &mGroup),
      EdgeTrace("EdgeTrace", &mGroup),
      Groove("Groove", &mGroup),
      ShelfTrace("ShelfTrace", &mGroup),
      Drill("Drill", &mGroup),
      SideDrill("SideDrill", &mGroup)
{
    Initialize();
    *this = other;
}

// This body runs before the members are destroyed, so EdgeStyle still exists here and can send no
// later notice to a half-destroyed eye.
NEye::~NEye() { EdgeStyle.Type.RemoveObserver(this); }

void NEye::Initialize()
{
    ReceivedFromHost.Init(false, "ReceivedFromHost");
    Curve.Init(0.0, 0.0, 14.0, "Curve");
    Curve.SetUILabel("FrameCurve");
    mGroup.AddParam(&ReceivedFromHost);
    mGroup.AddParam(&Curve);
    mCheckList.SetLanguage(this);
    mCheckList.ClearChecks();
    mCheckList.AddCheck(&Curve, 0, "ERR_CURVE_INVALID");
    EdgeStyle.Type.AddObserver(this);
}

void NEye::CheckIsJobValid(uint32_t mask) const
{
    mCheckList.Run(mask);
    EdgeStyle.CheckIsJobValid(mask);
    EdgeTrace.CheckIsJobValid(mask);
    Groove.CheckIsJobValid(mask);
    ShelfTrace.CheckIsJobValid(mask);
    Drill.CheckIsJobValid(mask);
    SideDrill.CheckIsJobValid(mask);
}

// The group and its name are not assigned: a left eye that takes over a right eye's data stays the
// left eye for GetEyeSide and operator==.
NEye& NEye::operator=(const NEye& other)
{
    if (this == &other)
        return *this;
    std::printf("Copy NEye::mEdgeStyle \n");
    EdgeStyle = other.EdgeStyle;
    EdgeTrace = other.EdgeTrace;
    Groove = other.Groove;
    Drill = other.Drill;
    SideDrill = other.SideDrill;
    ShelfTrace = other.ShelfTrace;
    ReceivedFromHost = other.ReceivedFromHost;
    Curve = other.Curve;
    std::printf("Copy Tool Selection \n");
    mToolSelection = other.mToolSelection;
    return *this;
}

namespace {

// One list serves both the adding and the removing in SetToolSelection, so a tool added here also
// leaves the group with its selection.
std::vector<NUtils::NParam*> SavedTools(NLensToolSelection& s)
{
    return {&s.mRoughUID, &s.mFinishUID, &s.mDryPolishUID, &s.mWetPolishUID, &s.mGrooveUID,
            &s.mShelfUID, &s.mDrillUID,  &s.mFrontSBUID,   &s.mBackSBUID};
}

} // namespace

// Setting the same selection again takes its parameters out before adding them, so none is listed
// twice. Null only detaches the old one.
void NEye::SetToolSelection(NLensToolSelection* selection)
{
    // The eye's saved group lets go of the selection it had: that one may
    // be gone by the next save.
    if (mToolSelection != nullptr)
        for (NUtils::NParam* p : SavedTools(*mToolSelection))
            mGroup.RemoveParam(p);
    mToolSelection = selection;
    if (!selection)
        return;
    for (NUtils::NParam* p : SavedTools(*selection))
        mGroup.AddParam(p);
}

void NEye::Reset()
{
    if (mToolSelection)
        mToolSelection->RemoveObservers();
    EdgeStyle.Reset();
    EdgeTrace.Reset();
    // Comes after the edge style: should clearing that call UpdateObserver, this still has the
    // last word and leaves width and depth hidden.
    Groove.Reset();
    ShelfTrace.Reset();
    Drill.Reset();
    SideDrill.Reset();
    ReceivedFromHost.SetValue(false);
    Curve.SetValue(0.0);
    if (mToolSelection)
        mToolSelection->Reset();
}

// The source is not looked at, as Initialize registers the eye with EdgeStyle.Type alone.
// FRAME_GROOVE shows both fields; FRAME_METAL, say, hides them and keeps their values.
void NEye::UpdateObserver(NUtils::NObservable*, void*)
{
    const bool groove = EdgeStyle.Type.GetId() == FRAME_GROOVE;
    Groove.Depth.SetVisible(groove);
    Groove.Width.SetVisible(groove);
}

} // namespace NJob
