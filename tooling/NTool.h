/*
 * Keeps the values of one tool in parameter objects sorted into groups, and leaves the outline to
 * the subclasses. NToolAssembly owns the tools: it clones them with CreateNew, puts their setup
 * group into its file, then hands over the process and material libraries. Where a tool is
 * installed is set separately, through SetLocation. The material library and the location are
 * plain pointers that a tool does not delete, so they must outlive their use here.
 */
#pragma once
// A cutting or polishing wheel of a tool assembly: identity, dimensions,
// back-off distances, process data and installation. Three geometries:
// cylinder, bevel wheel and angled blade, each building its own profile.

#include "nutils/geometry/NAngle.h"
#include "nutils/param/NListParam.h"
#include "nutils/param/NParamGroup.h"
#include "nutils/param/NUIAngleParam.h"
#include "nutils/param/NUIBoolParam.h"
#include "nutils/param/NUIDoubleParam.h"
#include "nutils/param/NUIIntParam.h"
#include "nutils/param/NUIStringParam.h"
#include "tooling/NToolProcessData.h"
#include "tooling/NToolProfile.h"

#include <string>

class NMaterial;
class NMaterialLibrary;
class NProcessDataLibrary;
class NToolStoreLocation;

// Groups and parameters are handed out by reference, and NToolAssembly::Exist compares tools by
// address. Copying is disabled, which rules out moving too, so a tool keeps its address for life.
class NTool {
public:
    NTool(const std::string& geometry, const std::string& name);
    virtual ~NTool() = default;
    NTool(const NTool&) = delete;
    NTool& operator=(const NTool&) = delete;

    virtual NToolProfile GetToolProfile() const = 0;
    // A new tool of the same class with that name and this tool's values; the caller owns it.
    virtual NTool* CreateNew(const std::string& name) const = 0;

    std::string GetName() const { return mName.GetValue(); }
    std::string GetShortName() const { return mName.GetValue(); }
    // Reads the stored parameter. The subclasses hide this with a static function of the same
    // name, so a call through an NTool pointer gives the stored value, while a call on a subclass
    // gives its literal.
    std::string GetGeometry() const { return mGeometry.GetValue(); }
    std::string GetImage() const { return mImage.GetValue(); }
    // NToolAssembly filters on this number: below 300 a tool follows the active cutter and matches
    // when its UID equals the cutter ID or that ID plus 100. With cutter 101, tools 101 and 201
    // match and 102 does not. From 300 up the cutter plays no part.
    int GetUID() const { return mUID.GetValue(); }
    double GetZ() const { return mZ.GetValue(); }
    double GetRadius() const { return mRadius.GetValue(); }
    double GetLength() const { return mLength.GetValue(); }
    void SetZ(double z) { mZ.SetValue(z); }
    void SetRadius(double r) { mRadius.SetValue(r); }
    void SetLength(double l) { mLength.SetValue(l); }
    std::string GetToolCounterID() const { return mCounterID.GetValue(); }
    void SetToolCounterID(const std::string& id) { mCounterID.SetValue(id); }
    void GetBackOffStrategy(double& x, double& z, double& b, double& c) const;
    NUtils::NParamGroup& GetSetupData() { return mSetupGroup; }
    // Measure links of the assembly look up their dimension in this group by parameter name, so
    // renaming a dimension parameter breaks that lookup.
    NUtils::NParamGroup& GetSetupDimensionData() { return mDimensionGroup; }
    NUtils::NParamGroup& GetDisplayData() { return mDisplayGroup; }
    NUtils::NParamGroup& GetDisplayDimensionData() { return mDisplayDimensionGroup; }
    std::string GetProcessDataName() const { return mProcessDataName.GetValue(); }

    void SetProcess(NProcessDataLibrary* library);
    void SetMaterialLibrary(NMaterialLibrary* library) { mMaterialLibrary = library; }
    NMaterial* GetMaterialSettings(const std::string& material) const;
    const NToolProcessData& GetProcessData() const { return mProcessData; }
    // Returns the same object as GetProcessData but writable, so a change made here shows at once
    // to everyone reading the process data.
    NToolProcessData& GetProcessDataUnsafeCalibrationOnly() { return mProcessData; }

    // Decided by the location pointer alone; mInstalled and mNotInstalled are not consulted.
    bool IsInstalled() const { return mLocation != nullptr; }
    void SetLocation(NToolStoreLocation* location);
    NToolStoreLocation* GetLocation() const;

    // NToolAssembly passes one list through its tools in turn, so entries have to be added to what
    // the list already holds; clearing it would leave only the last tool's.
    void GetListOfTool(NUtils::NListParam& list, const std::string& material, const std::string& phase);
    void GetFrameSpecificListOfTool(NUtils::NListParam& list, const std::string& material, const std::string& phase,
                                    bool cylinderOnly);
    void GetListOfTool(NUtils::NListParam& list);
    void CopyFrom(const NTool& other);
    void SetMatchesPolishGeometry(bool matches) { mMatchesPolishGeometry = matches; }
    bool MatchesPolishGeometry() const { return mMatchesPolishGeometry; }
    void DebugPrint() const;

protected:
    void AddSetting(NUtils::NParam& param, bool display);
    void AddDimensionSetting(NUtils::NParam& param);
    void AddBackOffSetting(NUtils::NParam& param);
    // Dimensions and back-offs of the base, by assignment.
    void CopyBaseDimensions(const NTool& other);

    NUtils::NUIStringParam mName;
    NUtils::NUIStringParam mGeometry;
    NUtils::NUIStringParam mProcessDataName;
    NUtils::NUIStringParam mImage;
    NUtils::NUIStringParam mCounterID;
    NUtils::NUIIntParam mUID;
    // NToolAssembly::Load counts and reads groups under this very name, so a different name here
    // would no longer match the files.
    NUtils::NParamGroup mSetupGroup{"tool"};
    NUtils::NParamGroup mDimensionGroup{"dimensions"};
    NUtils::NParamGroup mBackOffGroup{"backoff_safety"};
    NToolProcessData mProcessData;

public:
    NUtils::NUIDoubleParam mZ;
    NUtils::NUIDoubleParam mRadius;
    NUtils::NUIDoubleParam mLength;
    NUtils::NUIDoubleParam mBackOffX;
    NUtils::NUIDoubleParam mBackOffZ;
    NUtils::NUIDoubleParam mBackOffB;
    NUtils::NUIDoubleParam mBackOffC;
    NUtils::NUIBoolParam mInstalled;
    NUtils::NUIBoolParam mNotInstalled;

protected:
    NUtils::NParamGroup mDisplayGroup{""};
    NUtils::NParamGroup mDisplayDimensionGroup{"Dimensions"};
    NMaterialLibrary* mMaterialLibrary = nullptr;
    NToolStoreLocation* mLocation = nullptr;
    bool mMatchesPolishGeometry = true;

private:
    void AddItem(NUtils::NListParam& list, bool displayed);
};

// Adds no fields of its own: mZ, mRadius and mLength of the base are its dimensions.
class NCylinderTool : public NTool {
public:
    explicit NCylinderTool(const std::string& name);
    static std::string GetGeometry() { return "CYLINDER"; }
    NToolProfile GetToolProfile() const override;
    NTool* CreateNew(const std::string& name) const override;
    NUtils::NUIDoubleParam& GetZParam() { return mZ; }
    NUtils::NUIDoubleParam& GetRadiusParam() { return mRadius; }
    NUtils::NUIDoubleParam& GetLengthParam() { return mLength; }
};

// Keeps three values beyond the base. The height and the widths of the bevel have no field and are
// worked out on request.
class NBevelTool : public NTool {
public:
    explicit NBevelTool(const std::string& name);
    static std::string GetGeometry() { return "BEVEL"; }
    NToolProfile GetToolProfile() const override;
    NTool* CreateNew(const std::string& name) const override;

    double GetRimlessRadius() const { return mRimlessRadius.GetValue(); }
    void SetRimlessRadius(double r) { mRimlessRadius.SetValue(r); }
    // The parameter's plain number is in radians and gets its unit here; code that reads the value
    // through GetAngleParam gets radians as well.
    NAngle GetAngle() const { return NAngle(mAngle.GetValue(), NAngle::RADIANS); }
    void SetAngle(const NAngle& angle) { mAngle.SetAngle(angle); }
    double GetFrontRimlessWidth() const { return mFrontRimless.GetValue(); }
    double GetBevelHeight() const;
    double GetFrontBevelWidth() const;
    double GetBackBevelWidth() const;
    NUtils::NUIDoubleParam& GetZParam() { return mZ; }
    NUtils::NUIDoubleParam& GetRadiusParam() { return mRadius; }
    NUtils::NUIDoubleParam& GetLengthParam() { return mLength; }
    NUtils::NUIDoubleParam& GetRimlessRadiusParam() { return mRimlessRadius; }
    NUtils::NUIAngleParam& GetAngleParam() { return mAngle; }
    NUtils::NUIDoubleParam& GetFrontRimlessParam() { return mFrontRimless; }

private:
    NUtils::NUIDoubleParam mRimlessRadius;
    NUtils::NUIAngleParam mAngle;
    NUtils::NUIDoubleParam mFrontRimless;
};

// Has one value beyond the base, the angle. The cutting radius, cutting Z and complementary angle
// have no fields, so they cannot go stale when a dimension changes.
class NAngledTool : public NTool {
public:
    explicit NAngledTool(const std::string& name);
    static std::string GetGeometry() { return "ANGLED"; }
    NToolProfile GetToolProfile() const override;
    NTool* CreateNew(const std::string& name) const override;

    NAngle GetAngle() const { return NAngle(mAngle.GetValue(), NAngle::RADIANS); }
    void SetAngle(const NAngle& angle) { mAngle.SetAngle(angle); }
    NAngle GetComplementaryAngle() const;
    double GetCuttingRadius() const;
    double GetCuttingZ() const;
    NUtils::NUIDoubleParam& GetZParam() { return mZ; }
    NUtils::NUIDoubleParam& GetRadiusParam() { return mRadius; }
    NUtils::NUIDoubleParam& GetLengthParam() { return mLength; }
    NUtils::NUIAngleParam& GetAngleParam() { return mAngle; }

private:
    NUtils::NUIAngleParam mAngle;
};
