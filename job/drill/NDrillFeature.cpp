/*
 * Holds one hole, slot or rectangle as a set of parameters, converts its X values between center,
 * box and edge coordinates, and tests whether it collides at its drill angle. Conversions go
 * through center coordinates: one family of methods leads to them and another leads away, both
 * relying on the outline pointer and on Side. mValueCoordSystem remembers which system the numbers
 * are in, while CoordSystem is the one chosen, and the internal observers bring the two together.
 * Those observers are off until EnableInternalObservers is called, so code that fills a feature
 * must set dependent fields itself.
 */
#include "job/drill/NDrillFeature.h"

#include "job/lens/NLens.h"
#include "nutils/geometry/NInterpolate.h"
#include "nutils/thread/NLog.h"
#include "nutils/text/NWException.h"

#include <cmath>

namespace NJob {

void NDrillFeature_Language::DefineText()
{
    SetText("ERR_TYPE_INVALID", "The drill feature type is invalid.");
    SetText("ERR_COORD_SYSTEM_INVALID", "The drill feature coordinate system is invalid.");
    SetText("ERR_SIDE_INVALID", "The drill feature side is invalid.");
    SetText("ERR_START_X_INVALID", "The drill feature start X is invalid.");
    SetText("ERR_START_Y_INVALID", "The drill feature start Y is invalid.");
    SetText("ERR_END_X_INVALID", "The drill feature end X is invalid.");
    SetText("ERR_END_Y_INVALID", "The drill feature end Y is invalid.");
    SetText("ERR_DIAMETER_INVALID", "The drill feature diameter is invalid.");
    SetText("ERR_DEPTH_INVALID", "The drill feature depth is invalid.");
    SetText("ERR_ANGLE_MODE_INVALID", "The drill feature angle mode is invalid.");
    SetText("ERR_ANGLE_INVALID", "The drill feature angle is invalid.");
    SetText("ALL_FEATURES", "All Features");
    SetText("MODIFIED_FEATURES", "Modified Features");
    SetText("NONE", "None");
    SetText("HOLE", "Hole");
    SetText("SLOT", "Slot");
    SetText("RECT", "Rectangle");
    SetText("CENTER", "Center");
    SetText("EDGE", "Edge");
    SetText("BOX", "Box");
    SetText("NASAL", "Nasal");
    SetText("TEMPORAL", "Temporal");
    SetText("FRONT", "Front");
    SetText("BACK", "Back");
    SetText("ANGLE", "Angle");
    SetText("THROUGH", "Through");
    SetText("REMOVE", "Remove");
    SetText("REMAIN", "Remain");
}

NDrillFeature::NDrillFeature(const std::string& name, NSetupGroup* parent)
    : NWLanguage(NDrillFeature_Language().GetClassID()), mParentGroup(parent), mGroup(name)
{
    if (parent)
        parent->AddGroup(&mGroup);
    Initialize();
}

// A copy stands alone without a parent group, which lets other methods make temporary copies and
// convert them without disturbing the setup tree. Linked, Edited and the observers are not taken
// over, and the outline pointer is shared.
NDrillFeature::NDrillFeature(const NDrillFeature& other)
    : NObserver(), NWLanguage(other), mParentGroup(nullptr), mGroup(other.mGroup.GetName())
{
    // The lists and ranges have to exist before the assignment fills them with the other feature's
    // values.
    Initialize();
    *this = other;
}

NDrillFeature::~NDrillFeature()
{
    // The group is removed by its current name, so that name must be unique among its siblings. A
    // feature that has already left its parent skips this step.
    if (mParentGroup && mInParentGroup && !mGroup.GetName().empty())
        mParentGroup->RemoveGroup(mGroup.GetName());
    DisableInternalObservers();
}

// Lets another feature take this one's name while the object lives on for reuse; mParentGroup is
// kept so that ReturnToParentGroup can find the way back.
void NDrillFeature::LeaveParentGroup()
{
    if (mParentGroup && mInParentGroup && !mGroup.GetName().empty())
        mParentGroup->RemoveGroup(mGroup.GetName());
    mInParentGroup = false;
}

void NDrillFeature::ReturnToParentGroup(const std::string& name)
{
    // Renamed before it joins, because the parent finds its groups by name and the old name may
    // belong to another feature by now.
    mGroup.SetName(name);
    if (mParentGroup && !mInParentGroup)
        mParentGroup->AddGroup(&mGroup);
    mInParentGroup = true;
    NUtils::NParam* const params[] = {&Linked, &Type,     &CoordSystem, &Side,      &UIDepthType, &UIDepthEntry,
                                      &StartX, &StartY,   &EndX,        &EndY,      &Diameter,    &Depth,
                                      &AngleMode, &Angle, &DrillTag,    &Edited};
    // Values left by the previous use must not show through in the next one. Lists, ranges and
    // checks set up by Initialize stay, which is what makes reuse cheaper than building anew.
    for (NUtils::NParam* p : params)
        p->ResetToDefault();
    Side.SetVisible(true);
    UIDepthEntry.SetVisible(false);
    Angle.SetVisible(false);
    mEnabled = true;
    mShape = nullptr;
    // Zero marks values that have not been tied to a system; ConvertToCenterCoords treats it like
    // center.
    mValueCoordSystem = 0;
}

// Maps a drill angle in degrees to the radius a feature must reach to be clear. The limit falls to
// 13.9 at 15 degrees and rises again beyond, so turning the drill further is not always better.
std::map<double, double> NDrillFeature::CreateCollisionMap()
{
    return {{0.0, 19.6}, {5.0, 17.75}, {10.0, 15.85}, {15.0, 13.9}, {20.0, 14.55}, {25.0, 15.26}, {30.0, 15.93}};
}

void NDrillFeature::Initialize()
{
    auto fill = [this](NUtils::NUIListParam& list, const char* name,
                       std::initializer_list<std::pair<int, const char*>> items) {
        list.SetName(name);
        // Items are added once, but the selection returns to the first entry on every call, so the
        // order of the entries below decides the defaults.
        if (list.GetItemCount() == 0)
            for (const auto& [id, key] : items)
                list.AddItem(std::make_unique<NUtils::NListItem>(GetTranslatedText(key).GetUTF8(), "", id, true));
        list.GoToID(items.begin()->first, NUtils::NListParam::CURRENT_MOVED);
    };
    Linked.Init(false, "Linked");
    fill(Type, "Type", {{TYPE_HOLE, "HOLE"}, {TYPE_SLOT, "SLOT"}, {TYPE_RECT, "RECT"}});
    Type.SetUILabel("Type");
    fill(CoordSystem, "CoordSystem", {{DRILL_SYSTEM_CENTER, "CENTER"}, {DRILL_SYSTEM_BOX, "BOX"}, {DRILL_SYSTEM_EDGE, "EDGE"}});
    CoordSystem.SetUILabel("Reference");
    fill(Side, "Side", {{SIDE_NASAL, "NASAL"}, {SIDE_TEMPORAL, "TEMPORAL"}});
    Side.SetUILabel("Side");
    fill(UIDepthType, "UIDepthType", {{DEPTH_THROUGH, "THROUGH"}, {DEPTH_REMOVE, "REMOVE"}, {DEPTH_REMAIN, "REMAIN"}});
    UIDepthType.SetUILabel("Depth");
    UIDepthEntry.Init(0.0, 0.0, 10.0, "UIDepthEntry");
    UIDepthEntry.SetUnit(NUtils::NUIParam::UNIT_MM);
    UIDepthEntry.SetUILabel("Depth");
    UIDepthEntry.SetVisible(false);
    for (auto [param, name] : {std::pair{&StartX, "StartX"}, {&StartY, "StartY"}, {&EndX, "EndX"}, {&EndY, "EndY"}}) {
        param->Init(0.0, -50.0, 50.0, name);
        param->SetUILabel(name);
    }
    Diameter.Init(0.0, 0.0, 5.0, "Diameter");
    Diameter.SetUnit(NUtils::NUIParam::UNIT_MM);
    Diameter.SetUILabel("Diameter");
    // Depth allows negative values, unlike UIDepthEntry, because its sign tells how the depth is
    // meant; see UpdateDepthFields.
    Depth.Init(0.0, -10.0, 10.0, "Depth");
    Depth.SetUnit(NUtils::NUIParam::UNIT_MM);
    fill(AngleMode, "AngleMode", {{ANGLE_FRONT, "FRONT"}, {ANGLE_ANGLE, "ANGLE"}, {ANGLE_BACK, "BACK"}});
    Angle.InitAngle(NAngle(0.0, NAngle::DEGREES), NAngle(0.0, NAngle::DEGREES), NAngle(40.0, NAngle::DEGREES), "Angle");
    Angle.SetUILabel("");
    Angle.SetUnit(NUtils::NUIParam::UNIT_DEGREE);
    Angle.SetVisible(false);
    DrillTag.Init(0, 0, 2147483647, "DrillTag");
    Edited.Init(false, "Edited");

    // These parameters make up the feature's setup group. Linked and Edited are left out, so they
    // do not travel with it.
    NUtils::NParam* const saved[] = {&Type,     &CoordSystem, &Side,      &StartX,   &StartY,
                                     &EndX,     &EndY,        &Diameter,  &Depth,    &AngleMode,
                                     &Angle,    &DrillTag,    &UIDepthType, &UIDepthEntry};
    for (NUtils::NParam* p : saved)
        mGroup.AddParam(p);
    mCheckList.SetLanguage(this);
    // Cleared first so that a second Initialize does not register the checks twice.
    mCheckList.ClearChecks();
    const std::pair<const NUtils::NParam*, const char*> checks[] = {
        {&Type, "ERR_TYPE_INVALID"},       {&CoordSystem, "ERR_COORD_SYSTEM_INVALID"},
        {&Side, "ERR_SIDE_INVALID"},       {&StartX, "ERR_START_X_INVALID"},
        {&StartY, "ERR_START_Y_INVALID"},  {&EndX, "ERR_END_X_INVALID"},
        {&EndY, "ERR_END_Y_INVALID"},      {&Diameter, "ERR_DIAMETER_INVALID"},
        {&Depth, "ERR_DEPTH_INVALID"},     {&AngleMode, "ERR_ANGLE_MODE_INVALID"},
        {&Angle, "ERR_ANGLE_INVALID"}};
    for (const auto& [param, key] : checks)
        mCheckList.AddCheck(param, 4, key);
    mCollisionMap = CreateCollisionMap();
}

NDrillFeature& NDrillFeature::operator=(const NDrillFeature& other)
{
    if (this == &other)
        return *this;
    DrillTag = other.DrillTag;
    Type = other.Type;
    CoordSystem = other.CoordSystem;
    // Goes together with CoordSystem: if the two came from different features, the next system
    // change would convert from the wrong starting point.
    mValueCoordSystem = other.mValueCoordSystem;
    Side = other.Side;
    StartX = other.StartX;
    StartY = other.StartY;
    EndX = other.EndX;
    EndY = other.EndY;
    Diameter = other.Diameter;
    UIDepthType = other.UIDepthType;
    UIDepthEntry = other.UIDepthEntry;
    // Visibility depends on the depth type just assigned, so it is derived here without waiting
    // for an observer.
    UIDepthEntry.SetVisible(UIDepthType.GetId() != DEPTH_THROUGH);
    Depth = other.Depth;
    AngleMode = other.AngleMode;
    Angle = other.Angle;
    Angle.SetVisible(AngleMode.GetId() == ANGLE_ANGLE);
    mShape = other.mShape;
    mEnabled = other.mEnabled;
    return *this;
}

void NDrillFeature::CopyFromFeature(const NDrillFeature& other)
{
    DrillTag.SetValue(other.DrillTag.GetValue());
    Type.GoToID(other.Type.GetId(), NUtils::NListParam::CURRENT_MOVED);
    // Comes before the coordinates: should an observer convert on this change, it works on old
    // numbers that are overwritten just below.
    CoordSystem.GoToID(other.CoordSystem.GetId(), NUtils::NListParam::CURRENT_MOVED);
    Side.GoToID(other.Side.GetId(), NUtils::NListParam::CURRENT_MOVED);
    StartX.SetValue(other.StartX.GetRawValue());
    StartY.SetValue(other.StartY.GetRawValue());
    EndX.SetValue(other.EndX.GetRawValue());
    EndY.SetValue(other.EndY.GetRawValue());
    Diameter.SetValue(other.Diameter.GetRawValue());
    UIDepthType.GoToID(other.UIDepthType.GetId(), NUtils::NListParam::CURRENT_MOVED);
    UIDepthEntry.SetValue(other.UIDepthEntry.GetRawValue());
    UIDepthEntry.SetVisible(UIDepthType.GetId() != DEPTH_THROUGH);
    // Set after the depth type and entry, whose observer may compute a Depth of its own; the
    // source's value has to win.
    Depth.SetValue(other.Depth.GetRawValue());
    AngleMode.GoToID(other.AngleMode.GetId(), NUtils::NListParam::CURRENT_MOVED);
    Angle.SetRadians(other.Angle.GetRawValue());
    Angle.SetVisible(AngleMode.GetId() == ANGLE_ANGLE);
    mShape = other.mShape;
    mEnabled = other.mEnabled;
}

bool NDrillFeature::operator==(const NDrillFeature& other) const
{
    // Works on copies, so comparing changes neither feature. X may differ by up to 1e-5 because
    // conversion leaves rounding, while Y is compared exactly. The conversion does not alter
    // CoordSystem, so the same hole given in two different systems still counts as different.
    NDrillFeature a(*this);
    NDrillFeature b(other);
    if (a.mShape)
        a.ConvertToCenterCoords();
    if (b.mShape)
        b.ConvertToCenterCoords();
    return a.Type.GetId() == b.Type.GetId() && a.CoordSystem.GetId() == b.CoordSystem.GetId() &&
           a.Side.GetId() == b.Side.GetId() && std::fabs(a.StartX.GetValue() - b.StartX.GetValue()) < 1e-5 &&
           std::fabs(a.EndX.GetValue() - b.EndX.GetValue()) < 1e-5 && a.StartY.GetValue() == b.StartY.GetValue() &&
           a.EndY.GetValue() == b.EndY.GetValue() && a.Diameter.GetValue() == b.Diameter.GetValue() &&
           a.Depth.GetValue() == b.Depth.GetValue() && a.Angle.GetDegrees() == b.Angle.GetDegrees() &&
           a.UIDepthEntry.GetValue() == b.UIDepthEntry.GetValue() && a.AngleMode.GetId() == b.AngleMode.GetId() &&
           a.UIDepthType.GetId() == b.UIDepthType.GetId() && a.DrillTag.GetValue() == b.DrillTag.GetValue();
}

void NDrillFeature::CheckIsJobValid(uint32_t mask) const { mCheckList.Run(mask); }

// True when the feature's side lies at positive X, which is nasal on an R outline and temporal on
// an L one. The conversions then subtract from the edge instead of adding to it. Without an
// outline the answer is false.
bool NDrillFeature::OnRightSide() const
{
    if (!mShape)
        return false;
    const char side = mShape->GetFrameSide();
    return (Side.GetId() == SIDE_NASAL && side == 'R') || (Side.GetId() == SIDE_TEMPORAL && side == 'L');
}

bool NDrillFeature::IsMirrorImage(const NDrillFeature& other, NShape* otherShape) const
{
    if (!mShape || mShape->GetNumPoints() == 0 || !otherShape || otherShape->GetNumPoints() == 0)
        return false;
    NDrillFeature flipped(other);
    // The other feature must be seen against its own outline, as the comparison converts each
    // feature with the outline it carries.
    flipped.SetShapePointer(otherShape);
    flipped.FlipFeature();
    return *this == flipped;
}

void NDrillFeature::FlipFeature()
{
    // Edge and box values are distances from a side and read the same in a mirror. Only center
    // values change sign, so 12 becomes -12.
    if (CoordSystem.GetId() != DRILL_SYSTEM_CENTER)
        return;
    StartX.SetValue(-StartX.GetRawValue(), false, nullptr, false, false);
    EndX.SetValue(-EndX.GetRawValue(), false, nullptr, false, false);
}

void NDrillFeature::MinMaxX(double& minX, double& maxX) const
{
    // Without an outline both limits stay zero, so box conversion has no width to work with.
    double a = 0.0;
    minX = 0.0;
    maxX = 0.0;
    if (mShape)
        mShape->GetA(&a, &minX, &maxX);
}

// The outline's X at height y on the feature's own side, or zero without an outline. Side must
// therefore be right before an edge conversion.
double NDrillFeature::EdgeX(double y) const { return mShape ? mShape->GetXAtY(y, Side.GetId()) : 0.0; }

double NDrillFeature::GetStartXFromCenter() const
{
    // Conversion rewrites the values in place, so a copy is used and the stored feature keeps its
    // own system.
    NDrillFeature copy(*this);
    copy.ConvertToCenterCoords(copy.CoordSystem.GetId());
    return copy.StartX.GetValue();
}

double NDrillFeature::GetEndXFromCenter() const
{
    NDrillFeature copy(*this);
    copy.ConvertToCenterCoords(copy.CoordSystem.GetId());
    return copy.EndX.GetValue();
}

// The argument names the system the numbers are in now, and -1 stands for the feature's current
// CoordSystem. The numbers are replaced but CoordSystem is not, so the caller has to keep track of
// what they mean afterwards. An unknown system leaves everything unchanged.
void NDrillFeature::ConvertToCenterCoords(int system)
{
    double minX;
    double maxX;
    MinMaxX(minX, maxX);
    if (system == -1)
        system = CoordSystem.GetId();
    if (system == DRILL_SYSTEM_EDGE)
        EdgeToCenterCoords();
    else if (system == DRILL_SYSTEM_BOX)
        BoxToCenterCoords(minX, maxX);
    else if (system == 0 || system == DRILL_SYSTEM_CENTER)
        CenterToCenterCoords();
}

// Expects center values and turns them into the system that CoordSystem names. Calling it on
// values already in that system would convert them twice.
void NDrillFeature::ConvertFromCenterCoords()
{
    double minX;
    double maxX;
    MinMaxX(minX, maxX);
    const int system = CoordSystem.GetId();
    if (system == DRILL_SYSTEM_EDGE)
        EdgeFromCenterCoords();
    else if (system == DRILL_SYSTEM_BOX)
        BoxFromCenterCoords(minX, maxX);
    else if (system == 0 || system == DRILL_SYSTEM_CENTER)
        CenterFromCenterCoords();
}

void NDrillFeature::CenterToCenterCoords()
{
    Restore(StartX);
    Restore(StartY);
    if (Type.GetId() != TYPE_HOLE)
        Restore(EndX);
    Restore(EndY);
    const bool positive = StartX.GetValue() >= 0.0;
    const bool right = mShape && mShape->GetFrameSide() == 'R';
    // Positive X is nasal on an R outline and temporal otherwise, including when there is no
    // outline. Setting Side here matters for a following edge conversion, which looks up the
    // outline on that side.
    const int side = right ? (positive ? SIDE_NASAL : SIDE_TEMPORAL) : (positive ? SIDE_TEMPORAL : SIDE_NASAL);
    Side.GoToID(side, NUtils::NListParam::CURRENT_MOVED);
}

void NDrillFeature::BoxToCenterCoords(double minX, double maxX)
{
    const bool right = OnRightSide();
    // With limits of -25 and 25, a box value of 5 becomes 20 on the positive side and -20 on the
    // other.
    Set(StartX, right ? maxX - StartX.GetValue() : StartX.GetValue() + minX);
    Restore(StartY);
    if (Type.GetId() == TYPE_HOLE)
        Set(EndX, StartX.GetValue());
    else
        Set(EndX, right ? maxX - EndX.GetValue() : EndX.GetValue() + minX);
    Restore(EndY);
}

void NDrillFeature::EdgeToCenterCoords()
{
    const bool right = OnRightSide();
    // With the edge at X 24, a distance of 3 becomes 21; on the other side an edge at -24 gives
    // -21. The edge is looked up at the point's own height, so the two ends of a slot may be
    // measured from different X values.
    Set(StartX, right ? EdgeX(StartY.GetValue()) - StartX.GetValue() : StartX.GetValue() + EdgeX(StartY.GetValue()));
    Restore(StartY);
    if (Type.GetId() == TYPE_HOLE)
        Set(EndX, StartX.GetValue());
    else
        Set(EndX, right ? EdgeX(EndY.GetValue()) - EndX.GetValue() : EndX.GetValue() + EdgeX(EndY.GetValue()));
    Restore(EndY);
}

void NDrillFeature::CenterFromCenterCoords()
{
    Restore(StartX);
    Restore(StartY);
    Restore(EndX);
    Restore(EndY);
}

void NDrillFeature::BoxFromCenterCoords(double minX, double maxX)
{
    const double sx = StartX.GetValue();
    // The sign of X picks the side here, not the Side list: with limits of -25 and 25, both 20 and
    // -20 become 5. The two ends are judged separately.
    Set(StartX, sx >= 0.0 ? maxX - sx : sx - minX);
    if (Type.GetId() == TYPE_HOLE) {
        EndX.SetValue(StartX.GetValue());
    } else {
        const double ex = EndX.GetValue();
        Set(EndX, ex >= 0.0 ? maxX - ex : ex - minX);
    }
    Restore(StartY);
    Restore(EndY);
}

void NDrillFeature::EdgeFromCenterCoords()
{
    const bool right = OnRightSide();
    // Reverses EdgeToCenterCoords: 21 against an edge at 24 gives 3, and -21 against an edge at
    // -24 gives 3 as well.
    Set(StartX, right ? EdgeX(StartY.GetValue()) - StartX.GetValue() : StartX.GetValue() - EdgeX(StartY.GetValue()));
    Restore(StartY);
    if (Type.GetId() == TYPE_HOLE)
        Set(EndX, StartX.GetValue());
    else
        Set(EndX, right ? EdgeX(EndY.GetValue()) - EndX.GetValue() : EndX.GetValue() - EdgeX(EndY.GetValue()));
    Restore(EndY);
}

// Each helper checks the source itself and ignores changes that are not its concern, so they can
// be called for every notification.
void NDrillFeature::UpdateObserver(NUtils::NObservable* source, void*)
{
    UpdateAngleVisibility(source);
    UpdateDepthFields(source);
    UpdateCoordinateSystem(source);
}

void NDrillFeature::UpdateAngleVisibility(NUtils::NObservable* source)
{
    if (source == &AngleMode)
        Angle.SetVisible(AngleMode.GetId() == ANGLE_ANGLE);
}

void NDrillFeature::UpdateDepthFields(NUtils::NObservable* source)
{
    if (source != &UIDepthType && source != &UIDepthEntry)
        return;
    // Depth packs type and entry into one number: zero for through, positive for material to
    // remove, negative for material to remain. An entry of 2.5 thus becomes 2.5 or -2.5.
    const int type = UIDepthType.GetId();
    UIDepthEntry.SetVisible(type != DEPTH_THROUGH);
    if (type == DEPTH_THROUGH)
        Depth.SetValue(0.0);
    else if (type == DEPTH_REMOVE)
        Depth.SetValue(UIDepthEntry.GetValue());
    else if (type == DEPTH_REMAIN)
        Depth.SetValue(-UIDepthEntry.GetValue());
}

void NDrillFeature::UpdateCoordinateSystem(NUtils::NObservable* source)
{
    // Without an outline nothing is converted and mValueCoordSystem keeps naming the true system
    // of the numbers, so a later change can still start from it.
    if (source != &CoordSystem || CoordSystem.GetId() == mValueCoordSystem || !mShape)
        return;
    // Any pair of systems is bridged through center. A box value of 5 on the positive side, with
    // the box ending at 25 and the edge at 24, becomes 20 and then 4.
    ConvertToCenterCoords(mValueCoordSystem);
    ConvertFromCenterCoords();
    // Recorded last, once the numbers really are in the new system.
    mValueCoordSystem = CoordSystem.GetId();
}

// To be called once the fields are filled, since from here on a change of system or depth type
// rewrites other values. DisableInternalObservers must cover the same parameters, or one would go
// on calling a feature that no longer exists.
void NDrillFeature::EnableInternalObservers()
{
    for (NUtils::NObservable* o : std::initializer_list<NUtils::NObservable*>{&CoordSystem, &Side, &AngleMode,
                                                                             &UIDepthType, &UIDepthEntry})
        o->AddObserver(this);
    mObserving = true;
}

void NDrillFeature::DisableInternalObservers()
{
    for (NUtils::NObservable* o : std::initializer_list<NUtils::NObservable*>{&CoordSystem, &Side, &AngleMode,
                                                                             &UIDepthType, &UIDepthEntry})
        o->RemoveObserver(this);
    mObserving = false;
}

double NDrillFeature::LimitAt(double angle) const { return NInterpolate::InterpolateMap(mCollisionMap, angle); }

// Answers true both for a collision and for a feature that cannot be checked. The suggestion may
// be null, and it is written only when a collision is found and the table offers a free angle;
// otherwise the caller's value stays untouched.
bool NDrillFeature::DoesFeatureCollide(const NLens& lens, NAngle* suggestion) const
{
    static const NLogSource source("DrillFeature");
    // Taken off the distance from the center: a diameter of 2.0 gives 0.5, so a hole at 20 is
    // checked at 19.5.
    const double offset = Diameter.GetValue() * 0.5 - 0.5;
    double startX;
    double endX;
    try {
        startX = GetStartXFromCenter();
        endX = GetEndXFromCenter();
    } catch (const std::exception&) {
        // An outline lookup that fails leaves no position to judge, and that counts as a
        // collision.
        return true;
    }
    const double startR = std::hypot(startX, StartY.GetValue()) - offset;
    // A hole lies at its start point only; its end values take no part.
    const double endR =
        Type.GetId() == TYPE_HOLE ? startR : std::hypot(endX, EndY.GetValue()) - offset;
    // The end nearer the center decides, since a smaller radius is the more critical one.
    const double r = endR < startR ? endR : startR;

    // Starts as not-a-number so that a failed lens lookup is caught by the finite test below. A
    // fixed angle replaces it, so in that mode the lookup's failure does not matter.
    double p = std::nan("");
    try {
        NShapePoint point("", nullptr);
        point.R.SetValue(r);
        point.A.SetRadians(std::atan2(StartY.GetValue(), startX));
        p = lens.FrontCurve.GetLensAngle(point).GetDegrees();
    } catch (const std::exception&) {
        p = std::nan("");
    }
    if (AngleMode.GetId() == ANGLE_ANGLE)
        p = Angle.GetDegrees();
    if (!std::isfinite(r) || !std::isfinite(p)) {
        NLog::Log(&source, NLog::LOG_CYCLE, NLog::LEVEL_ERR,
                  "Collision detected, Drill feature Radius %f cannot be checked at drill angle %f", r, p);
        return true;
    }
    const double limit = LimitAt(p);
    // A radius equal to the limit is still free. At 15 degrees the limit is 13.9, so 14.0 passes
    // and 13.0 collides.
    if (!(limit > r))
        return false;
    NLog::Log(&source, NLog::LOG_CYCLE, NLog::LEVEL_ERR,
              "Collision detected, Drill feature Radius %f and radius to not collide %f", r, limit);

    const double toRad = NAngle::PI / 180.0;
    bool found = false;
    double q = 0.0;
    // Finds the table angle closest to the current one whose limit lies below the radius, as a
    // starting point known to be free. For a radius of 17 at 0 degrees that is 10.
    for (const auto& [angle, radius] : mCollisionMap) {
        if (!(radius < r))
            continue;
        if (!found || NAngle::AngleDelta(angle * toRad, p * toRad) < NAngle::AngleDelta(q * toRad, p * toRad)) {
            q = angle;
            found = true;
        }
    }
    // No table limit is below the radius, which happens at 13.9 or less, so no angle can be
    // offered.
    if (!found)
        return true;
    double best = q;
    // Walks from the free angle back toward the current one in half-degree steps and keeps the
    // last free step, so that the drill is tilted as little as possible. For a radius of 17 at 0
    // degrees, reading the table linearly, the walk from 10 ends with 7.0, where the limit is
    // 16.99; at 6.5 it is already 17.18.
    if (p > q) {
        for (double a = q; a < p; a += 0.5)
            if (!(LimitAt(a) > r))
                best = a;
    } else {
        for (double a = q; a > p; a -= 0.5)
            if (!(LimitAt(a) > r))
                best = a;
    }
    NLog::Log(&source, NLog::LOG_CYCLE, NLog::LEVEL_ERR,
              "Collision detected, Drill feature Radius % f could change angle from % f to % f to not collide", r, p,
              best);
    if (suggestion)
        suggestion->SetDegrees(best);
    // The feature still collides at its present angle, so the answer stays true even when a better
    // angle was found; applying it is up to the caller.
    return true;
}

} // namespace NJob
