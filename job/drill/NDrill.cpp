/*
 * Keeps the ordered drill features of a list together with their setup groups, names, count and
 * selection. The list owns its features, and each is named after its position, so code that adds
 * or removes one ends in UpdateNumFeatures to bring names and NumFeatures back in step. Features
 * enter by copying, either through CopyOf or field by field in InsertFeature, which can refill
 * objects set aside by ClearFeatures. The outline pointer is shared with the features and not
 * owned.
 */
#include "job/drill/NDrill.h"

#include "nutils/text/NWException.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace NJob {

void NDrill_Language::DefineText()
{
    SetText("ERR_DRILL_FEATURE_OUT_OF_RANGE", "The requested drill feature index is out of range.");
    SetText("ERR_DRILL_FEATURE_CANT_INSERT", "The drill feature cannot be inserted at the requested location.");
    SetText("ERR_DRILL_FEATURE_CANT_DELETE", "The drill feature cannot be deleted from the requested location.");
    SetText("ALL_FEATURES", "All Features");
    SetText("MODIFIED_FEATURES", "Modified Features");
}

NDrill::NDrill(const std::string& name, NSetupGroup* parent)
    : NWLanguage(NDrill_Language().GetClassID()), mGroup(name)
{
    if (parent)
        parent->AddGroup(&mGroup);
    Initialize();
}

// The copy gets the group name but no parent group, and it starts without the observers of the
// source. The list's own outline pointer also stays null, though the copied features carry theirs.
NDrill::NDrill(const NDrill& other) : NWLanguage(other), NObservable(), mGroup(other.mGroup.GetName())
{
    Initialize();
    *this = other;
}

NDrill::~NDrill()
{
    // Features take their groups out of mGroup when destroyed, so they go while mGroup and the
    // parameters are still alive.
    mFeatures.clear();
    mSpareFeatures.clear();
}

void NDrill::Throw(const char* key) const { throw NUtils::NWException(GetStringID(key)); }

void NDrill::Initialize()
{
    NumFeatures.Init(0, 0, 2147483647, "NumFeatures");
    // An index of -1 means that nothing is selected.
    SelectedIndex.Init(-1, -1, 1000, "SelectedIndex");
    RecutPref.SetName("RecutPref");
    RecutPref.SetUILabel("RecutPref");
    // Guards against doubled entries if Initialize runs again on the same object.
    if (RecutPref.GetItemCount() == 0) {
        RecutPref.AddItem(std::make_unique<NUtils::NListItem>(GetTranslatedText("MODIFIED_FEATURES").GetUTF8(), "",
                                                              RECUT_MODIFIED_FEATURES, true));
        RecutPref.AddItem(std::make_unique<NUtils::NListItem>(GetTranslatedText("ALL_FEATURES").GetUTF8(), "",
                                                              RECUT_ALL_FEATURES, true));
    }
    RecutPref.GoToID(RECUT_ALL_FEATURES, NUtils::NListParam::CURRENT_MOVED);
    EdgeChemLens.Init(true, "EdgeChemLens");
    EdgeChemLens.SetUILabel("EdgeLens");
    EdgeChemLens.SetVisible(false);
    EdgeChemClip.Init(false, "EdgeChemClip");
    EdgeChemClip.SetUILabel("EdgeChemClip");
    EdgeChemClip.SetVisible(false);
    ChemBridgeSize.Init("", "ChemBridgeSize");
    mGroup.AddParam(&NumFeatures);
    mCheckList.SetLanguage(this);
}

// The new feature joins this list's group under the name for the given index; the assignment then
// brings in values only, leaving that name and parent as they are.
std::unique_ptr<NDrillFeature> NDrill::CopyOf(const NDrillFeature& source, int index)
{
    auto feature = std::make_unique<NDrillFeature>(NameFeature(index), &mGroup);
    *feature = source;
    return feature;
}

NDrill& NDrill::operator=(const NDrill& other)
{
    if (this == &other)
        return *this;
    // The old features go first, which frees their names in mGroup for the copies made below.
    mFeatures.clear();
    for (const auto& source : other.mFeatures)
        mFeatures.push_back(CopyOf(*source, GetNumFeatures()));
    UpdateNumFeatures();
    // Must follow UpdateNumFeatures, which selects the first feature when none is selected; the
    // source's selection then has the last word.
    SelectedIndex = other.SelectedIndex;
    RecutPref = other.RecutPref;
    EdgeChemLens = other.EdgeChemLens;
    EdgeChemClip = other.EdgeChemClip;
    ChemBridgeSize = other.ChemBridgeSize;
    return *this;
}

NDrill& NDrill::operator+=(const NDrill& other)
{
    const size_t count = other.mFeatures.size(); // other may be this list
    // Indexing up to the count taken beforehand keeps this finite and valid when a list is added
    // to itself, since push_back grows and may move the very vector being read.
    for (size_t i = 0; i < count; ++i) {
        auto feature = CopyOf(*other.mFeatures[i], GetNumFeatures());
        // System 0 takes the center branch whatever the feature's CoordSystem says, so this sets
        // Side again from the sign of StartX and does not convert edge or box values.
        if (mShape && mShape->GetNumPoints() > 0)
            feature->ConvertToCenterCoords(0);
        mFeatures.push_back(std::move(feature));
    }
    UpdateNumFeatures();
    return *this;
}

void NDrill::CheckIsJobValid(uint32_t mask) const
{
    mCheckList.Run(mask);
    for (const auto& feature : mFeatures)
        feature->CheckIsJobValid(mask);
}

// Gives access to the stored feature, while the const form below hands out a detached copy. Both
// throw for an index outside 0 to count - 1.
NDrillFeature& NDrill::operator[](int index)
{
    if (index < 0 || index >= GetNumFeatures())
        Throw("ERR_DRILL_FEATURE_OUT_OF_RANGE");
    return *mFeatures[static_cast<size_t>(index)];
}

const NDrillFeature& NDrill::GetFeature(int index) const
{
    if (index < 0 || index >= GetNumFeatures())
        Throw("ERR_DRILL_FEATURE_OUT_OF_RANGE");
    return *mFeatures[static_cast<size_t>(index)];
}

NDrillFeature NDrill::operator[](int index) const
{
    if (index < 0 || index >= GetNumFeatures())
        Throw("ERR_DRILL_FEATURE_OUT_OF_RANGE");
    return NDrillFeature(*mFeatures[static_cast<size_t>(index)]);
}

void NDrill::SetShapePointer(NShape* shape)
{
    mShape = shape;
    for (auto& feature : mFeatures)
        feature->SetShapePointer(shape);
}

std::string NDrill::NameFeature(int index) { return "Feature" + std::to_string(index); }

void NDrill::UpdateNumFeatures(int from)
{
    NumFeatures.SetValue(GetNumFeatures());
    // Deleting position 2 of five features leaves the former Feature3 and Feature4 to become
    // Feature2 and Feature3; starting at the changed position spares the rest.
    for (int i = std::max(from, 0); i < GetNumFeatures(); ++i)
        mFeatures[static_cast<size_t>(i)]->GetGroup()->SetName(NameFeature(i));
    // A list that has just received its first feature gets it selected; an existing selection is
    // not moved.
    if (SelectedIndex.GetValue() == -1 && !mFeatures.empty())
        SelectedIndex.SetValue(0);
}

void NDrill::ClearFeatures()
{
    // Whoever follows the selected feature (the drill feature manager) lets
    // go of it before it goes.
    if (!mFeatures.empty() && SelectedIndex.GetValue() != -1)
        SelectedIndex.SetValue(-1);
    if (mKeepCleared) {
        for (auto& feature : mFeatures) {
            // A feature set aside must neither react to its parameters nor hold its name in the
            // group, because new features will take the same names.
            feature->DisableInternalObservers();
            feature->LeaveParentGroup();
            mSpareFeatures.push_back(std::move(feature));
        }
    }
    mFeatures.clear();
    UpdateNumFeatures();
}

void NDrill::KeepClearedFeatures(bool keep)
{
    mKeepCleared = keep;
    if (!keep)
        mSpareFeatures.clear();
}

void NDrill::AllocateStorage()
{
    // The count has to be read first, since ClearFeatures resets NumFeatures to zero.
    const int n = NumFeatures.GetValue();
    ClearFeatures();
    for (int i = 0; i < n; ++i)
        mFeatures.push_back(std::make_unique<NDrillFeature>(NameFeature(i), &mGroup));
    UpdateNumFeatures();
}

void NDrill::AddFlippedFeature(const NDrillFeature& feature, bool observers)
{
    NDrillFeature copy(feature);
    copy.Linked.SetValue(feature.Linked.GetValue()); // a feature copy leaves the link behind; the mirror keeps it
    // The mirroring is done on the copy, so the feature passed in stays as it was.
    copy.FlipFeature();
    AddFeature(copy, observers);
}

void NDrill::FlipFeatures()
{
    for (auto& feature : mFeatures)
        feature->FlipFeature();
}

void NDrill::InsertFeature(int position, const NDrillFeature& source, bool observers)
{
    const int count = GetNumFeatures();
    if (position == APPEND)
        position = count;
    if (position < 0 || position > count)
        Throw("ERR_DRILL_FEATURE_CANT_INSERT");
    std::unique_ptr<NDrillFeature> f;
    if (mSpareFeatures.empty()) {
        // With existing names running up to count - 1, the name for count is free. Inserting at
        // position 1 of three thus starts as Feature3 and is renamed to Feature1 at the end.
        f = std::make_unique<NDrillFeature>(NameFeature(count), &mGroup);
    } else {
        f = std::move(mSpareFeatures.back());
        mSpareFeatures.pop_back();
        f->ReturnToParentGroup(NameFeature(count));
    }
    using NUtils::NListParam;
    f->Linked.SetValue(source.Linked.GetValue());
    f->DrillTag.SetValue(source.DrillTag.GetValue());
    f->Type.GoToID(source.Type.GetId(), NListParam::CURRENT_MOVED);
    f->CoordSystem.GoToID(source.CoordSystem.GetId(), NListParam::CURRENT_MOVED);
    // Records which system the copied numbers are in, so that a later change of CoordSystem
    // converts from the right one.
    f->SetValueCoordSystem(source.CoordSystem.GetId());
    f->Side.GoToID(source.Side.GetId(), NListParam::CURRENT_MOVED);
    // Raw values carry an invalid entry over as it was typed; GetValue would replace it with the
    // default and hide it from the validity checks.
    f->StartX.SetValue(source.StartX.GetRawValue());
    f->StartY.SetValue(source.StartY.GetRawValue());
    f->EndX.SetValue(source.EndX.GetRawValue());
    f->EndY.SetValue(source.EndY.GetRawValue());
    f->Diameter.SetValue(source.Diameter.GetRawValue());
    f->UIDepthType.GoToID(source.UIDepthType.GetId(), NListParam::CURRENT_MOVED);
    f->UIDepthEntry.SetValue(source.UIDepthEntry.GetRawValue());
    // The feature's observers are still off here, so visibility that normally follows a change is
    // set by hand, as it is for Angle below.
    f->UIDepthEntry.SetVisible(f->UIDepthType.GetId() != NDrillFeature::DEPTH_THROUGH);
    f->Depth.SetValue(source.Depth.GetRawValue());
    f->AngleMode.GoToID(source.AngleMode.GetId(), NListParam::CURRENT_MOVED);
    f->Angle.SetVisible(f->AngleMode.GetId() == NDrillFeature::ANGLE_ANGLE);
    f->Angle.SetRadians(source.Angle.GetRawValue());
    f->SetEnabled(source.IsEnabled());
    // The feature follows this list's outline, not the one its source was attached to.
    f->SetShapePointer(mShape);
    // Taken before the move below, which leaves f empty.
    NDrillFeature* inserted = f.get();
    mFeatures.insert(mFeatures.begin() + position, std::move(f));
    // Observers come on after the fields are filled; earlier, copying the system or depth type
    // could convert or recompute values that are already right.
    if (observers)
        inserted->EnableInternalObservers();
    // The features before the new one keep their place and their names.
    UpdateNumFeatures(position);
}

void NDrill::DeleteFeature(int position)
{
    if (position < 0 || position >= GetNumFeatures())
        Throw("ERR_DRILL_FEATURE_CANT_DELETE");
    mFeatures.erase(mFeatures.begin() + position);
    UpdateNumFeatures(position);
}

void NDrill::RotateFeatures(const NAngle& angle)
{
    const double c = std::cos(angle.GetRadians());
    const double s = std::sin(angle.GetRadians());
    for (auto& f : mFeatures) {
        // Edge and box values are measured from the outline, so a turn about the center does not
        // apply to them.
        if (f->CoordSystem.GetId() != DRILL_SYSTEM_CENTER)
            continue;
        // All four values are read before any is written, because each new coordinate needs both
        // old ones. A quarter turn takes (10, 0) to (0, 10).
        const double sx = f->StartX.GetValue();
        const double sy = f->StartY.GetValue();
        const double ex = f->EndX.GetValue();
        const double ey = f->EndY.GetValue();
        f->StartX.SetValue(sx * c - sy * s);
        f->StartY.SetValue(sx * s + sy * c);
        f->EndX.SetValue(ex * c - ey * s);
        f->EndY.SetValue(ex * s + ey * c);
    }
}

void NDrill::HandleRecutLogic()
{
    // The system is passed explicitly, so the values are taken as center values even if
    // CoordSystem names another system; Side is then derived anew from StartX.
    for (auto& f : mFeatures)
        f->ConvertToCenterCoords(DRILL_SYSTEM_CENTER);
}

void NDrill::UpdateInitialBridgeSize(double bridge, double)
{
    // A bridge of zero counts as not given and falls back to 15, which shows as 30.00mm. A bridge
    // of 17.256 shows as 32.26mm after rounding to hundredths.
    if (bridge == 0.0)
        bridge = 15.0;
    const double size = static_cast<double>(static_cast<long long>((bridge + 15.0) * 100.0 + 0.5)) / 100.0;
    char text[64];
    std::snprintf(text, sizeof(text), "%.2fmm", size);
    ChemBridgeSize = std::string(text);
}

void NDrill::ConvertChemFeaturesToCenter()
{
    for (auto& f : mFeatures)
        if (IsChemFeature(f->DrillTag.GetValue()))
            f->CoordSystem.GoToID(DRILL_SYSTEM_CENTER, NUtils::NListParam::CURRENT_MOVED);
}

void NDrill::PostJobInitialize()
{
    for (int i = 0; i < GetNumFeatures(); ++i) {
        // The selection passes over every feature, so followers of SelectedIndex meet each one in
        // turn, and it finally rests on the first.
        SelectedIndex.SetValue(i);
        mFeatures[static_cast<size_t>(i)]->EnableInternalObservers();
    }
    if (!mFeatures.empty())
        SelectedIndex.SetValue(0);
}

void NDrill::HardRemoveObservers()
{
    // Removing the front observer until none is left avoids the skipped entries that counting
    // upward through a shrinking list would cause.
    while (GetNumberOfObserver() > 0)
        RemoveObserver(GetObserver(0));
    for (auto& f : mFeatures)
        f->DisableInternalObservers();
}

} // namespace NJob
