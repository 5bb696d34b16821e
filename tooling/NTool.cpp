/*
 * Defines the parameters that the tools share, and computes for each geometry the outline of the
 * tool as a list of points. The base constructor sorts the parameters into a setup group and
 * display groups, and the constructors of the geometries add their own dimensions to these. A tool
 * finds its process data through a uid, and the list methods use that data to offer the tool just
 * for materials and phases it can do. SetLocation keeps the installed flags in step with the
 * tool's place. CreateNew makes a new tool of the same geometry with copied values.
 */
#include "tooling/NTool.h"

#include "nutils/text/NWException.h"
#include "tooling/NMaterialLibrary.h"
#include "tooling/NProcessDataLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace NUtils;

namespace {
// Without a label the parameter also gets no display precision; the back-off values use this, as
// they go into no display group.
void Dimension(NUIDoubleParam& p, const char* name, double minimum, double maximum, const char* label)
{
    p.Init(0.0, minimum, maximum, name);
    if (label) {
        p.SetUILabel(label);
        p.SetPrecision(3);
    }
}

// The value is switched to disabled, so it is set by code and not edited by the user.
void Text(NUIStringParam& p, const char* name, const std::string& value)
{
    p.Init(value, name);
    p.SetEnabled(false);
}
} // namespace

NTool::NTool(const std::string& geometry, const std::string& name)
{
    Text(mName, "name", name);
    Text(mGeometry, "geometry", geometry);
    Text(mProcessDataName, "processData", "");
    Text(mImage, "image", "");
    Text(mCounterID, "counterID", "");
    mUID.Init(0, 0, 1000, "uid");
    mUID.SetEnabled(false);
    Dimension(mZ, "z", -50.0, 200.0, "Z");
    Dimension(mRadius, "radius", 0.0, 12.0, "Radius");
    Dimension(mLength, "length", 0.0, 25.3, "Length");
    Dimension(mBackOffX, "BackOffX", -20.0, 20.0, nullptr);
    Dimension(mBackOffZ, "BackOffZ", -20.0, 20.0, nullptr);
    Dimension(mBackOffB, "BackOffB", -20.0, 20.0, nullptr);
    Dimension(mBackOffC, "BackOffC", -20.0, 20.0, nullptr);
    mInstalled.Init(false, "Installed");
    mInstalled.SetUILabel("Installed");
    mNotInstalled.Init(true, "NotInstalled");
    mNotInstalled.SetDefaultValue(true);
    mNotInstalled.SetUILabel("NotInstalled");

    AddSetting(mName, true);
    AddSetting(mGeometry, true);
    AddSetting(mUID, true);
    AddSetting(mProcessDataName, true);
    AddSetting(mCounterID, true);
    AddSetting(mImage, true);
    // The two subgroups join the setup group here; constructors of derived tools add further
    // dimensions to mDimensionGroup afterwards.
    mSetupGroup.Add(mDimensionGroup);
    mSetupGroup.Add(mBackOffGroup);
    AddDimensionSetting(mZ);
    AddDimensionSetting(mRadius);
    AddDimensionSetting(mLength);
    AddBackOffSetting(mBackOffX);
    AddBackOffSetting(mBackOffZ);
    AddBackOffSetting(mBackOffB);
    AddBackOffSetting(mBackOffC);
}

void NTool::AddSetting(NParam& param, bool display)
{
    mSetupGroup.Add(param);
    if (display)
        mDisplayGroup.Add(param);
}

// The same parameter goes into both groups, so the setup and the display work on one value.
void NTool::AddDimensionSetting(NParam& param)
{
    mDimensionGroup.Add(param);
    mDisplayDimensionGroup.Add(param);
}

void NTool::AddBackOffSetting(NParam& param)
{
    mBackOffGroup.Add(param);
}

void NTool::GetBackOffStrategy(double& x, double& z, double& b, double& c) const
{
    x = mBackOffX.GetValue();
    z = mBackOffZ.GetValue();
    b = mBackOffB.GetValue();
    c = mBackOffC.GetValue();
}

// The process data name is looked up as the uid of a tool type. A missing library changes nothing,
// while a uid that is not found clears the process data. The tool type dies when the library loads
// again, so this has to be called anew after that.
void NTool::SetProcess(NProcessDataLibrary* library)
{
    if (!library)
        return;
    try {
        mProcessData.SetProcessData(library->GetToolType(mProcessDataName.GetValue()));
    } catch (...) {
        mProcessData.SetProcessData(nullptr);
    }
}

NMaterial* NTool::GetMaterialSettings(const std::string& material) const
{
    if (!mMaterialLibrary)
        throw NWException("Material library pointer not set.");
    return mMaterialLibrary->GetMaterialByName(material);
}

// The two flags are kept opposite to each other: a location sets mInstalled, and null sets
// mNotInstalled. Change them here together, never one alone.
void NTool::SetLocation(NToolStoreLocation* location)
{
    mLocation = location;
    mInstalled.SetValue(location != nullptr);
    mNotInstalled.SetValue(location == nullptr);
    std::printf("NTool %s Location = %p mInstalled %d mNotInstalled %d\n", GetName().c_str(),
                static_cast<void*>(location), mInstalled.GetValue() ? 1 : 0, mNotInstalled.GetValue() ? 1 : 0);
    std::fflush(stdout);
}

// Throws instead of returning null, so ask IsInstalled first where a tool may be out of the store.
NToolStoreLocation* NTool::GetLocation() const
{
    if (!mLocation)
        throw NWException("Tool not installed " + GetName());
    return mLocation;
}

void NTool::AddItem(NListParam& list, bool displayed)
{
    // The item carries the uid as its number and a plain pointer to this tool, so the list must
    // not be used after the tool is gone.
    auto item = std::make_unique<NListItem>(GetName(), "", GetUID(), true, this);
    item->SetDisplayed(displayed);
    list.AddItem(std::move(item));
}

void NTool::GetListOfTool(NListParam& list, const std::string& material, const std::string& phase)
{
    if (mProcessData.CanDoPhase(material, phase))
        AddItem(list, true);
}

void NTool::GetFrameSpecificListOfTool(NListParam& list, const std::string& material, const std::string& phase,
                                       bool cylinderOnly)
{
    // The flag chooses between two separate sets: true lists cylinder tools alone, false lists the
    // other geometries alone. It is not a filter that can be turned off.
    const bool cylinder = GetGeometry() == NCylinderTool::GetGeometry();
    if (cylinder == cylinderOnly && mProcessData.CanDoPhase(material, phase))
        AddItem(list, true);
}

// Adds the tool whether installed or not; one that is not installed is in the list but not
// displayed.
void NTool::GetListOfTool(NListParam& list)
{
    AddItem(list, IsInstalled());
}

// Leaves out the name, counter ID, location and dimensions. The uid is copied, so the new tool
// shares it with the source until it is given another.
void NTool::CopyFrom(const NTool& other)
{
    mImage = other.mImage;
    mUID = other.mUID;
    mProcessData = other.mProcessData;
    mProcessDataName = other.mProcessDataName;
}

void NTool::CopyBaseDimensions(const NTool& other)
{
    mLength = other.mLength;
    mRadius = other.mRadius;
    mZ = other.mZ;
    mBackOffX = other.mBackOffX;
    mBackOffZ = other.mBackOffZ;
    mBackOffC = other.mBackOffC;
    mBackOffB = other.mBackOffB;
}

void NTool::DebugPrint() const
{
    std::printf("DrillTool::DebugPrint %p\n", static_cast<const void*>(this));
    std::printf("Name %s\n", mName.ToString().c_str());
    std::printf("Length %s\n", mLength.ToString().c_str());
    std::printf("Z %s\n", mZ.ToString().c_str());
    std::printf("Radius %s\n", mRadius.ToString().c_str());
    std::printf("UID %s\n", mUID.ToString().c_str());
    std::fflush(stdout);
}

// ---------------------------------------------------------------- cylinder

NCylinderTool::NCylinderTool(const std::string& name) : NTool(GetGeometry(), name) {}

// Runs from the axis at the upper end out to the radius, down the side and back to the axis. With
// Z 50, radius 10 and length 20, the points lie at Z 60, 60, 55, 50, 46, 45, 40 and 40. The codes
// pass through a double array, which holds integers of this size exactly.
NToolProfile NCylinderTool::GetToolProfile() const
{
    const double z = GetZ(), r = GetRadius(), l = GetLength();
    NToolProfile profile;
    const double points[][3] = {{0.0, z + l / 2, 0x8100}, {r, z + l / 2, 0x8100}, {r, z + l / 4, 0x8100},
                                {r, z, 0x810C},           {r, z - l / 5, 0x8100}, {r, z - l / 4, 0x8100},
                                {r, z - l / 2, 0x8100},   {0.0, z - l / 2, 0x8100}};
    for (const auto& p : points)
        profile.NewNToolAddToolPoint(NToolPoint(p[0], p[1], static_cast<unsigned>(p[2])));
    return profile;
}

// The caller owns the result. It starts out not installed, because the location is not copied.
NTool* NCylinderTool::CreateNew(const std::string& name) const
{
    auto* tool = new NCylinderTool(name);
    tool->CopyFrom(*this);
    tool->CopyBaseDimensions(*this);
    return tool;
}

// ---------------------------------------------------------------- bevel

NBevelTool::NBevelTool(const std::string& name) : NTool(GetGeometry(), name)
{
    Dimension(mRimlessRadius, "rimlessRadius", 0.0, 12.0, "RimlessRadius");
    mAngle.InitAngle(NAngle(0.0, NAngle::RADIANS), NAngle(0.0, NAngle::RADIANS), NAngle(M_PI, NAngle::RADIANS),
                     "angle");
    mAngle.SetUILabel("Angle");
    mAngle.SetPrecision(3);
    Dimension(mFrontRimless, "frontRimless", 0.0, 12.0, "FrontRimless");
    AddDimensionSetting(mAngle);
    AddDimensionSetting(mRimlessRadius);
    AddDimensionSetting(mFrontRimless);
}

// The depth of the V: with a rimless radius of 10 and a radius of 8 it is 2.
double NBevelTool::GetBevelHeight() const
{
    return GetRimlessRadius() - GetRadius();
}

// Half the opening of the V, as each flank leans by half the angle. At 90 degrees and a height of
// 2 this is tan(45°) * 2 = 2.
double NBevelTool::GetFrontBevelWidth() const
{
    return std::tan(mAngle.GetValue() / 2) * GetBevelHeight();
}

// The V is symmetric about Z, so both sides have the same width.
double NBevelTool::GetBackBevelWidth() const
{
    return GetFrontBevelWidth();
}

// With Z 50, length 20, radius 8, rimless radius 10, front rimless 1 and an angle of 90 degrees,
// the points are (10, 53), (10, 52), (9, 51), (8, 50), (10, 48) and (10, 33). The last is placed
// so that the outline spans exactly the length, here 53 - 33 = 20.
NToolProfile NBevelTool::GetToolProfile() const
{
    const double z = GetZ(), r = GetRadius(), l = GetLength(), rr = GetRimlessRadius(), fr = GetFrontRimlessWidth();
    const double w = GetFrontBevelWidth();
    NToolProfile profile;
    // Halfway up the flank: (w / 2) / tan(a / 2) is half the bevel height, also for a flat V.
    const double points[][3] = {{rr, z + w + fr, 0x300}, {rr, z + w, 0x200}, {(rr - r) / 2 + r, z + w / 2, 0x200},
                                {r, z, 0x202},           {rr, z - w, 0x200}, {rr, z + w - l + fr, 0x300}};
    for (const auto& p : points)
        profile.NewNToolAddToolPoint(NToolPoint(p[0], p[1], static_cast<unsigned>(p[2])));
    return profile;
}

// Copies the three bevel dimensions besides the shared ones. A dimension added to this class must
// be copied here too, or the new tool keeps its initial value.
NTool* NBevelTool::CreateNew(const std::string& name) const
{
    auto* tool = new NBevelTool(name);
    tool->CopyFrom(*this);
    tool->mAngle = mAngle;
    tool->CopyBaseDimensions(*this);
    tool->mRimlessRadius = mRimlessRadius;
    tool->mFrontRimless = mFrontRimless;
    return tool;
}

// ---------------------------------------------------------------- angled

NAngledTool::NAngledTool(const std::string& name) : NTool(GetGeometry(), name)
{
    // Unlike the bevel angle this one is signed; the sign tells which way the cutting edge leans
    // along Z.
    mAngle.InitAngle(NAngle(0.0, NAngle::RADIANS), NAngle(-M_PI, NAngle::RADIANS), NAngle(M_PI, NAngle::RADIANS),
                     "angle");
    mAngle.SetUILabel("Angle");
    mAngle.SetPrecision(3);
    AddDimensionSetting(mAngle);
}

// The sign is dropped first, so 30 and -30 degrees both give 60.
NAngle NAngledTool::GetComplementaryAngle() const
{
    return NAngle(90.0 - std::fabs(GetAngle().GetDegrees()), NAngle::DEGREES);
}

// The cutting point is the middle of the edge, hence half the length. With radius 10, length 4 and
// an angle of 30 degrees this is 10 - 2 * sin(60°), about 8.27.
double NAngledTool::GetCuttingRadius() const
{
    return GetRadius() - GetLength() / 2 * std::sin(GetComplementaryAngle().GetRadians());
}

double NAngledTool::GetCuttingZ() const
{
    // The complementary angle has lost the sign, so the direction is chosen from mAngle. In the
    // same example d is 2 * cos(60°) = 1, which puts the point at Z - 1 for 30 degrees and at Z +
    // 1 for -30.
    const double d = GetLength() / 2 * std::cos(GetComplementaryAngle().GetRadians());
    return mAngle.GetValue() < 0 ? GetZ() + d : GetZ() - d;
}

NToolProfile NAngledTool::GetToolProfile() const
{
    NToolProfile profile;
    const double a = mAngle.GetValue();
    // An angle of exactly zero leans neither way, so there is no front or back and the profile
    // stays empty.
    if (a == 0.0)
        return profile;
    const double z = GetZ(), r = GetRadius(), l = GetLength();
    // Gives the point at fraction f of the edge, from 0 at the tool's radius and Z to 1 at the far
    // end. With an angle of 30 degrees, radius 10, Z 50 and length 4, f = 1 gives about (6.54,
    // 48).
    auto at = [&](double f) { return std::pair<double, double>{r - f * l * std::cos(std::fabs(a)), z - f * l * std::sin(a)}; };
    const bool front = a > 0;
    const unsigned tool = front ? 0x1000 : 0x2000;
    const unsigned cut = front ? 0x1020 : 0x2010;
    // The marker stands where 0.5 would be, so the points stay in order along the edge.
    const double fractions[] = {0.0, 0.25, -1.0, 0.75, 1.0}; // -1: the cutting point
    std::vector<NToolPoint> points;
    for (double f : fractions) {
        if (f < 0)
            points.emplace_back(GetCuttingRadius(), GetCuttingZ(), cut);
        else
            points.emplace_back(at(f).first, at(f).second, tool);
    }
    // For a negative angle Z rises with the fraction; turning the list round makes the outline run
    // from high to low Z, as it does for a positive angle.
    if (!front)
        std::reverse(points.begin(), points.end());
    for (const auto& p : points)
        profile.NewNToolAddToolPoint(p);
    return profile;
}

// The angle is copied separately, since CopyBaseDimensions knows just the dimensions of the base
// class.
NTool* NAngledTool::CreateNew(const std::string& name) const
{
    auto* tool = new NAngledTool(name);
    tool->CopyFrom(*this);
    tool->mAngle = mAngle;
    tool->CopyBaseDimensions(*this);
    return tool;
}
