/*
 * Keeps a group of operator defaults per frame type and writes them into the eyes and lenses of a
 * job. UpdateTray fills the groove sizes of both eyes, then picks a group by each eye's edge style
 * id; that NFrameGroup handles box size, polish and the SB flags and passes bevel placement and SB
 * widths to its NDcsFrameGroup. Values the job already gave are mostly kept, but
 * ForceDefaultSBWidths overwrites both widths. AddToSetupSystem ties the tree to its setup file,
 * and the destructor undoes that.
 */
#include "dcs/lensdb/NFramePreferences.h"

#include "nutils/setup/NSetupSystem.h"
#include "nutils/text/NWException.h"

namespace {
constexpr int kUnitMm = 1;
constexpr int kUnitPercent = 7;

// A null label leaves the parameter's UI label unset.
void InitDouble(NUtils::NUIDoubleParam& p, const char* name, double value, double minimum, double maximum, int unit,
                const char* label, bool visible = true)
{
    p.Init(value, minimum, maximum, name);
    p.SetUnit(unit);
    if (label) {
        p.SetUILabel(label);
    }
    p.SetVisible(visible);
}

void InitBool(NUtils::NUIBoolParam& p, const char* name, const char* label, bool visible = true)
{
    p.Init(false, name);
    if (label) {
        p.SetUILabel(label);
    }
    p.SetVisible(visible);
}
} // namespace

// ---------------------------------------------------------------- NDcsFrameGroup

NDcsFrameGroup::NDcsFrameGroup(const std::string& frameType, NUtils::NParamGroup* parent)
    : NUtils::NParamGroup("Defaults", parent, 0), mFrameType(frameType)
{
    // The parameters are only initialised here. They join the group in AddToGroup, which the owner
    // calls once the parent is set.
    SetDescription("Defaults");
    const bool groove = frameType == "Groove";
    InitDouble(mFixedDistance, groove ? "DefaultFixedGrooveDistance" : "DefaultFixedBevelDistance", 1.5, 0, 5, kUnitMm,
               "Default Bevel Distance");
    InitDouble(mPlacement, groove ? "DefaultGroovePlacement" : "DefaultBevelPlacement", 42, 0, 100, kUnitPercent,
               "Default Bevel %");
    mDefaultPosition.SetName(groove ? "DefaultGroove" : "DefaultBevel");
    mDefaultPosition.SetUILabel("Default Position");
    // The ids are passed on to the bevel's own Type list and decide which default fills its
    // modifier: 2, 4 and 6 take the distance, 1, 5 and 7 the percentage, while 3 and 10 take
    // neither. Changing an id here means changing the tests in UpdateBevelFixedModifer and
    // UpdateBevelPercentModifer too.
    const std::pair<int, const char*> positions[] = {
        {1, "Automatic"}, {2, "Back"}, {3, "Center"}, {4, "Base"}, {5, "Base %"}, {6, "Fixed"}, {7, "Percent"},
    };
    for (const auto& [id, text] : positions) {
        mDefaultPosition.AddItem(std::make_unique<NUtils::NListItem>(text, "", id));
    }
    if (!groove) {
        mDefaultPosition.AddItem(std::make_unique<NUtils::NListItem>("Front", "", 10));
    }
    mDefaultPosition.GoToID(1, NUtils::NListParam::CURRENT_MOVED);
    InitDouble(mGrooveWidth, "DefaultGrooveWidth", 0.5, 0, 1.25, kUnitMm, "Default Groove Width");
    InitDouble(mGrooveDepth, "DefaultGrooveDepth", 0.5, 0, 1.25, kUnitMm, "Default Groove Depth");
    // Hidden and without a label, yet still added to the group and read by UpdateSafetyBevel.
    InitDouble(mFrontSBWidth, "DefaultFrontSBWidth", 0.5, 0, 10, kUnitMm, nullptr, false);
    InitDouble(mBackSBWidth, "DefaultBackSBWidth", 0.5, 0, 10, kUnitMm, "Default BSB Width");
    InitBool(mForceDefaultSBWidths, "ForceDefaultSBWidths", "Force Default SB Width");
}

void NDcsFrameGroup::AddToGroup()
{
    // Parameters left out of the group still hold the values set in the constructor, so reading
    // them stays valid for every frame type.
    if (mFrameType != "Rimless") {
        Add(mFixedDistance);
        Add(mPlacement);
        Add(mDefaultPosition);
    }
    if (mFrameType == "Groove") {
        Add(mGrooveWidth);
        Add(mGrooveDepth);
    }
    Add(mFrontSBWidth);
    Add(mBackSBWidth);
    Add(mForceDefaultSBWidths);
}

void NDcsFrameGroup::UpdateLens(NJob::NEye& eye, NJob::NLens& lens)
{
    if (mFrameType == "Groove") {
        UpdateGrooveLens(eye, lens);
    } else if (mFrameType == "Rimless") {
        UpdateRimlessLens(eye, lens);
    } else {
        // Every type other than "Groove" and "Rimless" lands here, so Metal and Plastic share the
        // bevel path.
        UpdateBevelLens(eye, lens);
    }
}

void NDcsFrameGroup::UpdateGrooveLens(NJob::NEye& /*eye*/, NJob::NLens& lens)
{
    UpdateBevelGroovePlacement(lens);
    UpdateSafetyBevel(lens);
}

void NDcsFrameGroup::UpdateRimlessLens(NJob::NEye& /*eye*/, NJob::NLens& lens)
{
    UpdateSafetyBevel(lens);
}

void NDcsFrameGroup::UpdateBevelLens(NJob::NEye& /*eye*/, NJob::NLens& lens)
{
    UpdateBevelGroovePlacement(lens);
    UpdateSafetyBevel(lens);
}

void NDcsFrameGroup::UpdateBevelGroovePlacement(NJob::NLens& lens)
{
    NJob::NBevel& bevel = lens.BevelPosition;
    // The bevel takes its default modifier when its position is chosen, so
    // the defaults go in first: a fresh bevel then starts from this group's
    // distance or percentage, not from whatever it held before.
    bevel.SetDefaultFixedModifier(mFixedDistance.GetValue());
    bevel.SetDefaultPercentModifier(mPlacement.GetValue());
    // An empty label means no position has been chosen yet; a position the job gave is kept.
    if (bevel.Type.GetLabel().empty()) {
        bevel.Type.GoToID(mDefaultPosition.GetId(), NUtils::NListParam::CURRENT_MOVED);
    }
    // Both calls test the position, so they must follow the choice above. At most one of them
    // writes the modifier, as their id lists do not overlap.
    UpdateBevelFixedModifer(&bevel);
    UpdateBevelPercentModifer(&bevel);
}

void NDcsFrameGroup::UpdateBevelFixedModifer(NJob::NBevel* bevel)
{
    const int type = bevel->Type.GetId();
    // A valid modifier from the job stays. For example, position 6 without a valid modifier gets
    // 1.5 while the distance is at its initial setting; position 7 is left to
    // UpdateBevelPercentModifer.
    if (!bevel->Modifier.IsValid() && bevel->Type.IsValid() && (type == 6 || type == 4 || type == 2)) {
        bevel->Modifier.SetValue(mFixedDistance.GetValue(), false, nullptr, true, true);
    }
    bevel->SetDefaultFixedModifier(mFixedDistance.GetValue());
}

void NDcsFrameGroup::UpdateBevelPercentModifer(NJob::NBevel* bevel)
{
    const int type = bevel->Type.GetId();
    // The counterpart for percentages: position 1, 5 or 7 without a valid modifier gets 42 at the
    // initial setting.
    if (!bevel->Modifier.IsValid() && bevel->Type.IsValid() && (type == 7 || type == 1 || type == 5)) {
        bevel->Modifier.SetValue(mPlacement.GetValue(), false, nullptr, true, true);
    }
    bevel->SetDefaultPercentModifier(mPlacement.GetValue());
}

void NDcsFrameGroup::UpdateSafetyBevel(NJob::NLens& lens)
{
    // Forcing replaces both widths whatever the lens holds and whether or not its SB flags are
    // set, so the tests below are skipped.
    if (mForceDefaultSBWidths.GetValue()) {
        lens.FrontSBWidth.SetValue(mFrontSBWidth.GetValue(), false, nullptr, true, true);
        lens.BackSBWidth.SetValue(mBackSBWidth.GetValue(), false, nullptr, true, true);
        return;
    }
    if (!lens.FrontSB.GetValue()) {
        lens.FrontSBWidth.SetValue(mFrontSBWidth.GetValue(), false, nullptr, true, true);
    }
    if (!lens.BackSB.GetValue() && lens.BackSBWidth.IsEmpty()) {
        lens.BackSBWidth.SetValue(mBackSBWidth.GetValue(), false, nullptr, true, true);
    }
}

// ---------------------------------------------------------------- NFrameGroup

NFrameGroup::NFrameGroup(const std::string& frameType, NUtils::NParamGroup* parent)
    : NUtils::NParamGroup(frameType, parent, 0), mDcs(frameType, nullptr)
{
    SetDescription(frameType);
    InitDouble(mBoxSize, "BoxSize", 0, -30, 30, kUnitMm, "Box Size");
    InitBool(mForceFrontSB, "ForceFrontSB", nullptr, false);
    InitBool(mForceBackSB, "ForceBackSB", "Force BSB");
    InitBool(mForcePolish, "ForcePolish", "Force Polish");
    Add(mBoxSize);
    Add(mForceFrontSB);
    Add(mForceBackSB);
    Add(mForcePolish);
    // mDcs was built without a parent and is attached here. AddToGroup must run before the loop,
    // which would otherwise find no parameters to add to this group.
    mDcs.SetParent(this);
    mDcs.AddToGroup();
    for (unsigned i = 0; i < mDcs.GetNbrOfParam(); ++i) {
        Add(mDcs.GetParam(i));
    }
}

void NFrameGroup::SetIfEmpty(NUtils::NBoolParam& flag, bool value)
{
    // Can only switch a flag on: an explicit false from the job is kept, and a false value leaves
    // an empty flag empty.
    if (flag.IsEmpty() && value) {
        flag.SetValue(true, false, nullptr, true, true);
    }
}

void NFrameGroup::SetDoubleIfEmpty(NUtils::NUIDoubleParam& param, double value)
{
    // A default of 0 counts as no default and leaves the field empty. The box size starts at 0, so
    // it has no effect until the operator sets one.
    if (param.IsEmpty() && value != 0.0) {
        param.SetValue(value, false, nullptr, true, true);
    }
}

void NFrameGroup::UpdateLens(NJob::NEye& eye, NJob::NLens& lens, bool applyBoxSize)
{
    if (applyBoxSize) {
        SetDoubleIfEmpty(lens.UserBoxSize, mBoxSize.GetValue());
    }
    // Must come before the SB flags are forced below. UpdateSafetyBevel fills a default width only
    // while the matching flag reads false, so forcing first would leave a newly switched on SB
    // without that width unless the widths are forced as well.
    mDcs.UpdateLens(eye, lens);
    SetIfEmpty(lens.Polish, mForcePolish.GetValue());
    // A saved SB value in the lens, whatever it is, stops the preference from forcing the flag.
    SetIfEmpty(lens.FrontSB, mForceFrontSB.GetValue() && lens.SavedFrontSB.IsEmpty());
    SetIfEmpty(lens.BackSB, mForceBackSB.GetValue() && lens.SavedBackSB.IsEmpty());
}

// ---------------------------------------------------------------- NFramePreferences

NFramePreferences::NFramePreferences() : NUtils::NParamGroup("root", nullptr, 0)
{
    SetDescription("Frame");
    // These names are more than titles: NDcsFrameGroup compares them with "Groove" and "Rimless"
    // to choose its parameters and its update path.
    mMetal = std::make_unique<NFrameGroup>("Metal", this);
    mPlastic = std::make_unique<NFrameGroup>("Plastic", this);
    mRimless = std::make_unique<NFrameGroup>("Rimless", this);
    mGroove = std::make_unique<NFrameGroup>("Groove", this);
}

NFramePreferences::~NFramePreferences()
{
    // The setup system was given a pointer to this object, so the entry goes before the groups are
    // destroyed.
    if (mRegistered) {
        NSetupSystem::RemoveParamGroup(mFileName);
    }
    mGroove.reset();
    mRimless.reset();
    mPlastic.reset();
    mMetal.reset();
}

void NFramePreferences::AddToSetupSystem()
{
    NSetupSystem::AddParamGroup(mFileName, this, true);
    // Set before loading, so that the destructor still removes the entry if the load throws.
    mRegistered = true;
    NSetupSystem::LoadParamGroup(mFileName);
}

NFrameGroup& NFramePreferences::GetFrameGroup(unsigned int frameType)
{
    // Callers cast a signed list id to unsigned, so a negative id becomes a large number and also
    // ends in the throw.
    switch (frameType) {
    case 1: return *mPlastic;
    case 2: return *mMetal;
    case 3: return *mRimless;
    case 4: return *mGroove;
    default: throw NUtils::NWException("Unknown Frame Type");
    }
}

// Uses the sizes of the Groove group whatever the eye's frame type is. The first step fills empty
// sizes, the second replaces an explicit 0: a width given as 0 is not empty, so it passes the
// first step unchanged and becomes 0.5 in the second at the initial setting.
void NFramePreferences::UpdateDefaultGrooveInfo(NJob::NEye* eye)
{
    const NDcsFrameGroup& groove = mGroove->mDcs;
    NFrameGroup::SetDoubleIfEmpty(eye->Groove.Width, groove.mGrooveWidth.GetValue());
    NFrameGroup::SetDoubleIfEmpty(eye->Groove.Depth, groove.mGrooveDepth.GetValue());
    // A size of 0 (or none) asks for the default. A size outside the groove's
    // range also reads 0, but it is no request for the default: it stays as
    // the job gave it, and the job's checks refuse it.
    const auto asksForDefault = [](const NUtils::NUIDoubleParam& size) {
        return (size.IsEmpty() || size.IsValid()) && size.GetValue() == 0.0;
    };
    if (asksForDefault(eye->Groove.Width)) {
        eye->Groove.Width.SetValue(groove.mGrooveWidth.GetValue(), false, nullptr, true, true);
    }
    if (asksForDefault(eye->Groove.Depth)) {
        eye->Groove.Depth.SetValue(groove.mGrooveDepth.GetValue(), false, nullptr, true, true);
    }
}

void NFramePreferences::UpdateTray(NJob::NEye& rightEye, NJob::NLens& rightLens, NJob::NEye& leftEye,
                                   NJob::NLens& leftLens, bool applyBoxSize)
{
    // Done outside the try blocks and before the group lookup, so the groove sizes are filled even
    // for an eye whose frame type is unknown.
    UpdateDefaultGrooveInfo(&rightEye);
    UpdateDefaultGrooveInfo(&leftEye);
    const int rightType = rightEye.EdgeStyle.Type.GetId();
    const int leftType = leftEye.EdgeStyle.Type.GetId();
    // Each eye has its own try block: an unknown frame type on the right leaves that lens without
    // the group's defaults, and the left one is still handled. An exception partway through keeps
    // the fields written up to then.
    try {
        GetFrameGroup(static_cast<unsigned>(rightType)).UpdateLens(rightEye, rightLens, applyBoxSize);
    } catch (...) {
    }
    try {
        GetFrameGroup(static_cast<unsigned>(leftType)).UpdateLens(leftEye, leftLens, applyBoxSize);
    } catch (...) {
    }
}

void NFramePreferences::UpdateTrayBevelGroovePlacement(NJob::NEye& rightEye, NJob::NLens& rightLens,
                                                       NJob::NEye& leftEye, NJob::NLens& leftLens)
{
    // Refreshes only the bevel position and modifier, leaving box size, polish, SB and groove
    // sizes alone. The pairs hold pointers so that the job's own lenses are changed, and a failure
    // for one eye does not stop the other.
    for (auto [eye, lens] : {std::pair{&rightEye, &rightLens}, std::pair{&leftEye, &leftLens}}) {
        try {
            GetFrameGroup(static_cast<unsigned>(eye->EdgeStyle.Type.GetId())).mDcs.UpdateBevelGroovePlacement(*lens);
        } catch (...) {
        }
    }
}
