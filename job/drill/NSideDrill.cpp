/*
 * Implements the edge drill feature and the list that owns such features for one eye. Each feature
 * registers its parameters in its own setup group, and the list hangs those groups under its own
 * group as Feature0, Feature1 and so on. Changes to the list end in UpdateNumFeatures, which
 * brings the stored count and the names back in line with the vector. Mirroring works on angles
 * alone: FlipFeature changes a feature in place, and IsMirrorImage flips a temporary copy and
 * compares it.
 */
#include "job/drill/NSideDrill.h"

#include "job/outline/NDegrees.h"
#include "nutils/text/NWException.h"

#include <cmath>

namespace NJob {

// The keys must match the strings in the table in Initialize, which ties one message to each
// parameter.
void NSideDrillFeature_Language::DefineText()
{
    SetText("ERR_TYPE_INVALID", "Side drill feature type invalid.");
    SetText("ERR_START_ANGLE_INVALID", "Side drill feature start angle invalid.");
    SetText("ERR_START_DISTANCE_INVALID", "Side drill feature start distance invalid.");
    SetText("ERR_END_ANGLE_INVALID", "Side drill feature end angle invalid.");
    SetText("ERR_END_DISTANCE_INVALID", "Side drill feature end distance invalid.");
    SetText("ERR_DIAMETER_INVALID", "Side drill feature diameter invalid.");
    SetText("ERR_DEPTH_INVALID", "Side drill feature depth invalid.");
    SetText("ERR_LATERAL_ANGLE_INVALID", "Side drill feature lateral angle invalid.");
    SetText("ERR_ROTATIONAL_ANGLE_INVALID", "Side drill feature rotational angle invalid.");
}

// NSideDrill::Throw looks these keys up, so a renamed key has to change at its call sites too.
void NSideDrill_Language::DefineText()
{
    SetText("ERR_DRILL_FEATURE_OUT_OF_RANGE", "The requested drill feature index is out of range.");
    SetText("ERR_DRILL_FEATURE_CANT_INSERT", "The drill feature cannot be inserted at the requested location.");
    SetText("ERR_DRILL_FEATURE_CANT_DELETE", "The drill feature cannot be deleted from the requested location.");
}

// ---------------------------------------------------------------- feature

NSideDrillFeature::NSideDrillFeature(const std::string& name, NSetupGroup* parent)
    : NWLanguage(NSideDrillFeature_Language().GetClassID()), mParentGroup(parent), mGroup(name)
{
    if (parent)
        parent->AddGroup(&mGroup);
    Initialize();
}

// A copy has no parent group, so it never shows up in the setup tree and its destructor has
// nothing to remove. Initialize runs first because the parameters need their names, ranges and
// group before values are assigned.
NSideDrillFeature::NSideDrillFeature(const NSideDrillFeature& other)
    : NWLanguage(other), mParentGroup(nullptr), mGroup(other.mGroup.GetName())
{
    Initialize();
    *this = other;
}

NSideDrillFeature::~NSideDrillFeature()
{
    // Removal goes by the current name, so names under one parent have to be unique or the wrong
    // group could be taken out.
    if (mParentGroup && !mGroup.GetName().empty())
        mParentGroup->RemoveGroup(mGroup.GetName());
}

void NSideDrillFeature::Initialize()
{
    Type.SetName("Type");
    // The items are added only to an empty list, so a second call to Initialize does not double
    // them.
    if (Type.GetItemCount() == 0) {
        Type.AddItem(std::make_unique<NUtils::NListItem>("None", "", TYPE_NONE, true));
        Type.AddItem(std::make_unique<NUtils::NListItem>("Hole/Slot", "", TYPE_HOLE_SLOT, true));
        Type.AddItem(std::make_unique<NUtils::NListItem>("Rectangle", "", TYPE_RECTANGLE, true));
    }
    Type.GoToID(TYPE_NONE, NUtils::NListParam::CURRENT_MOVED);
    StartAngle.InitAngle(Degrees(0), Degrees(-360), Degrees(360), "StartAngle");
    StartDistance.Init(0.0, -10.0, 50.0, "StartDistance");
    EndAngle.InitAngle(Degrees(0), Degrees(-360), Degrees(360), "EndAngle");
    EndDistance.Init(0.0, -10.0, 50.0, "EndDistance");
    Diameter.Init(0.0, 0.0, 5.0, "Diameter");
    Depth.Init(0.0, 0.0, 10.0, "Depth");
    LateralAngle.InitAngle(Degrees(0), Degrees(-90), Degrees(90), "LateralAngle");
    RotationalAngle.InitAngle(Degrees(0), Degrees(-90), Degrees(90), "RotationalAngle");
    NUtils::NParam* const params[] = {&Type,     &StartAngle, &StartDistance, &EndAngle,       &EndDistance,
                                      &Diameter, &Depth,      &LateralAngle,  &RotationalAngle};
    // Runs parallel to params: entry i is the message for parameter i. A new parameter needs an
    // entry at the same position in both arrays and a higher loop limit below.
    const char* const keys[] = {"ERR_TYPE_INVALID",         "ERR_START_ANGLE_INVALID", "ERR_START_DISTANCE_INVALID",
                                "ERR_END_ANGLE_INVALID",    "ERR_END_DISTANCE_INVALID", "ERR_DIAMETER_INVALID",
                                "ERR_DEPTH_INVALID",        "ERR_LATERAL_ANGLE_INVALID",
                                "ERR_ROTATIONAL_ANGLE_INVALID"};
    mCheckList.SetLanguage(this);
    mCheckList.ClearChecks();
    for (size_t i = 0; i < 9; ++i) {
        mGroup.AddParam(params[i]);
        mCheckList.AddCheck(params[i], 4, keys[i]);
    }
}

// Copies the nine parameter values only. The group name, the parent group and the shape pointer
// stay those of the target, which lets the list assign into a feature it has already named.
NSideDrillFeature& NSideDrillFeature::operator=(const NSideDrillFeature& other)
{
    if (this == &other)
        return *this;
    Type = other.Type;
    StartAngle = other.StartAngle;
    StartDistance = other.StartDistance;
    EndAngle = other.EndAngle;
    EndDistance = other.EndDistance;
    Diameter = other.Diameter;
    Depth = other.Depth;
    LateralAngle = other.LateralAngle;
    RotationalAngle = other.RotationalAngle;
    return *this;
}

// The three angles that FlipFeature changes are compared within 1e-5 radians, since subtracting
// from PI can leave rounding errors. The distances, diameter, depth and lateral angle pass through
// a flip untouched and are compared exactly.
bool NSideDrillFeature::operator==(const NSideDrillFeature& other) const
{
    auto close = [](const NUtils::NAngleParam& a, const NUtils::NAngleParam& b) {
        return std::fabs(a.GetRadians() - b.GetRadians()) < 1e-5;
    };
    return Type.GetId() == other.Type.GetId() && close(StartAngle, other.StartAngle) &&
           close(EndAngle, other.EndAngle) && close(RotationalAngle, other.RotationalAngle) &&
           StartDistance.GetValue() == other.StartDistance.GetValue() &&
           EndDistance.GetValue() == other.EndDistance.GetValue() && Diameter.GetValue() == other.Diameter.GetValue() &&
           Depth.GetValue() == other.Depth.GetValue() && LateralAngle.GetValue() == other.LateralAngle.GetValue();
}

void NSideDrillFeature::CheckIsJobValid(uint32_t mask) const { mCheckList.Run(mask); }

// Mirrors the feature left to right. A start of 30 degrees becomes 180 - 30 = 150, an end of 100
// becomes 80, and a rotation of 10 becomes -10. Start and end keep their roles, and distances,
// diameter, depth and lateral angle do not change.
void NSideDrillFeature::FlipFeature()
{
    StartAngle.SetRadians(NAngle::PI - StartAngle.GetRadians());
    EndAngle.SetRadians(NAngle::PI - EndAngle.GetRadians());
    RotationalAngle.SetRadians(-RotationalAngle.GetRadians());
}

bool NSideDrillFeature::IsMirrorImage(const NSideDrillFeature& other, NShape* otherShape) const
{
    // Works on a parentless copy, so neither the other feature nor its setup group is altered.
    NSideDrillFeature flipped(other);
    flipped.SetShapePointer(otherShape);
    flipped.FlipFeature();
    return *this == flipped;
}

// ---------------------------------------------------------------- list

NSideDrill::NSideDrill(const std::string& name, NSetupGroup* parent)
    : NWLanguage(NSideDrill_Language().GetClassID()), mGroup(name)
{
    if (parent)
        parent->AddGroup(&mGroup);
    Initialize();
}

NSideDrill::NSideDrill(const NSideDrill& other) : NWLanguage(other), mGroup(other.mGroup.GetName())
{
    Initialize();
    *this = other;
}

// Each feature removes its group from mGroup when destroyed, so the features have to go while
// mGroup still exists.
NSideDrill::~NSideDrill() { mFeatures.clear(); }

void NSideDrill::Throw(const char* key) const { throw NUtils::NWException(GetStringID(key)); }

void NSideDrill::Initialize()
{
    NumFeatures.Init(0, 0, 2147483647, "NumFeatures");
    mGroup.AddParam(&NumFeatures);
    mCheckList.SetLanguage(this);
}

NSideDrill& NSideDrill::operator=(const NSideDrill& other)
{
    if (this == &other)
        return *this;
    // Clearing first frees the old names, because the new features are named from Feature0 upwards
    // by the growing vector size. Features of this list that were referenced from outside are gone
    // after this line.
    mFeatures.clear();
    for (const auto& source : other.mFeatures) {
        auto feature = std::make_unique<NSideDrillFeature>(NameFeature(GetNumFeatures()), &mGroup);
        *feature = *source;
        mFeatures.push_back(std::move(feature));
    }
    UpdateNumFeatures();
    return *this;
}

void NSideDrill::CheckIsJobValid(uint32_t mask) const
{
    mCheckList.Run(mask);
    for (const auto& feature : mFeatures)
        feature->CheckIsJobValid(mask);
}

// Hands out the stored feature for editing. The reference lasts until that feature is deleted or
// the list is cleared or assigned.
NSideDrillFeature& NSideDrill::operator[](int index)
{
    if (index < 0 || index >= GetNumFeatures())
        Throw("ERR_DRILL_FEATURE_OUT_OF_RANGE");
    return *mFeatures[static_cast<size_t>(index)];
}

const NSideDrillFeature& NSideDrill::GetFeature(int index) const
{
    if (index < 0 || index >= GetNumFeatures())
        Throw("ERR_DRILL_FEATURE_OUT_OF_RANGE");
    return *mFeatures[static_cast<size_t>(index)];
}

// Returns a detached copy, so edits to it do not reach the list. The copy has no parent group and
// no shape pointer; GetFeature avoids the copying.
NSideDrillFeature NSideDrill::operator[](int index) const
{
    if (index < 0 || index >= GetNumFeatures())
        Throw("ERR_DRILL_FEATURE_OUT_OF_RANGE");
    return NSideDrillFeature(*mFeatures[static_cast<size_t>(index)]);
}

std::string NSideDrill::NameFeature(int index) { return "Feature" + std::to_string(index); }

// Rewrites the count and renumbers the groups by position. After deleting the middle one of three
// features, Feature0 and Feature2 remain; the latter becomes Feature1 and NumFeatures becomes 2.
void NSideDrill::UpdateNumFeatures()
{
    NumFeatures.SetValue(GetNumFeatures());
    for (int i = 0; i < GetNumFeatures(); ++i)
        mFeatures[static_cast<size_t>(i)]->GetGroup()->SetName(NameFeature(i));
}

void NSideDrill::ClearFeatures()
{
    mFeatures.clear();
    UpdateNumFeatures();
}

// Turns a count already set in NumFeatures into that many default features, ready to have their
// values filled in.
void NSideDrill::AllocateStorage()
{
    // Must be read before ClearFeatures, which sets NumFeatures to 0; afterwards the loop would
    // create nothing.
    const int n = NumFeatures.GetValue();
    ClearFeatures();
    for (int i = 0; i < n; ++i)
        mFeatures.push_back(std::make_unique<NSideDrillFeature>(NameFeature(i), &mGroup));
    UpdateNumFeatures();
}

// Flips a copy, so the caller's feature keeps its own angles.
void NSideDrill::AddFlippedFeature(const NSideDrillFeature& feature)
{
    NSideDrillFeature copy(feature);
    copy.FlipFeature();
    AddFeature(copy);
}

void NSideDrill::FlipFeatures()
{
    for (auto& feature : mFeatures)
        feature->FlipFeature();
}

// Builds a new feature owned by this list and puts it before the given position. Positions 0 to
// count are accepted, so with three features 3 appends and 4 throws.
void NSideDrill::InsertFeature(int position, const NSideDrillFeature& source)
{
    const int count = GetNumFeatures();
    // APPEND is replaced by the real count before the range check, which would otherwise reject
    // it.
    if (position == APPEND)
        position = count;
    if (position < 0 || position > count)
        Throw("ERR_DRILL_FEATURE_CANT_INSERT");
    // The names up to count - 1 are taken, so count is free for now. The final name follows the
    // position and is set by UpdateNumFeatures.
    auto feature = std::make_unique<NSideDrillFeature>(NameFeature(count), &mGroup);
    feature->Type.GoToID(source.Type.GetId(), NUtils::NListParam::CURRENT_MOVED);
    feature->StartAngle.SetRadians(source.StartAngle.GetRawValue());
    feature->StartDistance.SetValue(source.StartDistance.GetRawValue());
    feature->EndAngle.SetRadians(source.EndAngle.GetRawValue());
    feature->EndDistance.SetValue(source.EndDistance.GetRawValue());
    feature->Diameter.SetValue(source.Diameter.GetRawValue());
    feature->Depth.SetValue(source.Depth.GetRawValue());
    feature->LateralAngle.SetRadians(source.LateralAngle.GetRawValue());
    feature->RotationalAngle.SetRadians(source.RotationalAngle.GetRawValue());
    // The new feature gets the shape of this list, not the one the source points to.
    feature->SetShapePointer(mShape);
    // The source has been read completely by now, so it may itself be an element of this list.
    mFeatures.insert(mFeatures.begin() + position, std::move(feature));
    UpdateNumFeatures();
}

void NSideDrill::DeleteFeature(int position)
{
    if (position < 0 || position >= GetNumFeatures())
        Throw("ERR_DRILL_FEATURE_CANT_DELETE");
    // Erasing destroys the feature, which removes its group under its old name; only then may the
    // rest be renumbered.
    mFeatures.erase(mFeatures.begin() + position);
    UpdateNumFeatures();
}

} // namespace NJob
