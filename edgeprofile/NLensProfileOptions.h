#pragma once
// The machine-wide settings of the edge profiles, stored in "LensProfile.xml":
// trace size adjustments and one group per finishing kind. Only the groups
// Bevel, Rimless, Groove and BackSB belong to the stored tree; Shelf, FrontSB
// and Drill always hold their defaults.
#include "nutils/param/NParamGroup.h"
#include "nutils/param/NUIParam.h"

#include <string>

namespace NEdgeProfile {

class NBevelOptions : public NUtils::NParamGroup {
public:
    explicit NBevelOptions(NUtils::NParamGroup* parent);
    ~NBevelOptions() override = default;
    NUtils::NUIBoolParam CenterIfThinBevel;
    NUtils::NUIDoubleParam BevelMinEdgeThick;
    NUtils::NUIDoubleParam BevelFrontMin;
    NUtils::NUIDoubleParam BevelBackMin;
};

class NRimlessOptions : public NUtils::NParamGroup {
public:
    explicit NRimlessOptions(NUtils::NParamGroup* parent);
    ~NRimlessOptions() override = default;
    // Milliseconds between tool-path points.
    NUtils::NUIIntParam TimeBtwPoints;
    NUtils::NUIIntParam SmoothingPasses;
};

class NGrooveOptions : public NUtils::NParamGroup {
public:
    explicit NGrooveOptions(NUtils::NParamGroup* parent);
    ~NGrooveOptions() override = default;
    NUtils::NUIBoolParam CenterIfThinGroove;
    NUtils::NUIDoubleParam GrooveMinEdgeThick;
    NUtils::NUIDoubleParam GrooveThinEdge;
};

class NShelfOptions : public NUtils::NParamGroup {
public:
    explicit NShelfOptions(NUtils::NParamGroup* parent);
    ~NShelfOptions() override = default;
    NUtils::NUIAngleParam MaxTiltShelf;
};

class NSBOptions : public NUtils::NParamGroup {
public:
    NSBOptions(NUtils::NParamGroup* parent, const std::string& name);
    ~NSBOptions() override = default;
    NUtils::NUIDoubleParam MinSBEdgeBevel;
    NUtils::NUIDoubleParam MinSBEdgeRimless;
    NUtils::NUIDoubleParam MinSBEdgeGroove;
    // Not part of the group: never stored nor shown.
    NUtils::NUIAngleParam TiltAngle;
};

class NFrontSBOptions : public NSBOptions {
public:
    explicit NFrontSBOptions(NUtils::NParamGroup* parent) : NSBOptions(parent, "FrontSB") {}
};

class NBackSBOptions : public NSBOptions {
public:
    explicit NBackSBOptions(NUtils::NParamGroup* parent) : NSBOptions(parent, "BackSB") {}
};

class NDrillOptions : public NUtils::NParamGroup {
public:
    explicit NDrillOptions(NUtils::NParamGroup* parent) : NParamGroup("Drill", parent) {}
    ~NDrillOptions() override = default;
};

class NLensProfileOptions : public NUtils::NParamGroup {
public:
    static constexpr const char* kFileName = "LensProfile.xml";

    NLensProfileOptions();
    NLensProfileOptions(const NLensProfileOptions&) = delete;
    NLensProfileOptions& operator=(const NLensProfileOptions&) = delete;
    ~NLensProfileOptions() override = default;

    // Registers the tree with the setup system as "LensProfile.xml" and loads it.
    void AddToSetupSystem();

    NUtils::NUIDoubleParam TraceSizeAdjustment;
    NUtils::NUIDoubleParam FrameEdgeTraceSizeAdj;
    NUtils::NUIDoubleParam FrameShelfTraceSizeAdj;

    NBevelOptions Bevel{this};
    NRimlessOptions Rimless{this};
    NGrooveOptions Groove{this};
    NShelfOptions Shelf{nullptr};
    NFrontSBOptions FrontSB{nullptr};
    NBackSBOptions BackSB{this};
    NDrillOptions Drill{nullptr};
};

} // namespace NEdgeProfile
