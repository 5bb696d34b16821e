/*
 * Gives the edge profile settings their defaults, limits, units and labels and files them in named
 * parameter groups. The group constructors go through small helpers that initialise a parameter
 * first and set its UI attributes after that. The root object holds the groups as members: those
 * built with the root as parent hang below it, those built with a null parent stand alone.
 * AddToSetupSystem is meant for the finished object, so loading starts from a tree whose defaults
 * are in place.
 */
#include "edgeprofile/NLensProfileOptions.h"

#include "nutils/setup/NSetupSystem.h"

namespace NEdgeProfile {

using NUtils::NParamGroup;
using NUtils::NUIParam;

namespace {
void SetUp(NUIParam& ui, const std::string& label, int unit, bool visible = true)
{
    ui.SetUILabel(label);
    ui.SetUnit(unit);
    ui.SetVisible(visible);
}

// The three numbers run default, minimum, maximum: 3.0, 0.0, 6.0 starts at 3 and may move between
// 0 and 6. A parameter made invisible is still added to the group.
void Real(NParamGroup& group, NUtils::NUIDoubleParam& param, const char* name, double value, double min, double max,
          int unit, const std::string& label, bool visible = true)
{
    param.Init(value, min, max, name);
    SetUp(param, label, unit, visible);
    group.Add(param);
}

void Integer(NParamGroup& group, NUtils::NUIIntParam& param, const char* name, int value, int min, int max,
             const std::string& label)
{
    param.Init(value, min, max, name);
    SetUp(param, label, NUIParam::UNIT_NONE);
    group.Add(param);
}

void Boolean(NParamGroup& group, NUtils::NUIBoolParam& param, const char* name, bool value, const std::string& label)
{
    param.Init(value, name);
    SetUp(param, label, NUIParam::UNIT_NONE);
    group.Add(param);
}

// Takes its numbers in degrees. Unlike the other helpers it has no group argument and adds
// nothing, so a constructor that wants the angle in its group must call Add itself, as the shelf
// options do.
void Angle(NUtils::NUIAngleParam& param, const char* name, double value, double min, double max)
{
    param.InitAngle(NAngle(value, NAngle::DEGREES), NAngle(min, NAngle::DEGREES), NAngle(max, NAngle::DEGREES), name);
    SetUp(param, "", NUIParam::UNIT_DEGREE);
}
} // namespace

NBevelOptions::NBevelOptions(NParamGroup* parent) : NParamGroup("Bevel", parent)
{
    Boolean(*this, CenterIfThinBevel, "CenterIfThinBevel", true, "Center Bevel If Thin");
    Real(*this, BevelMinEdgeThick, "BevelMinEdgeThick", 3.0, 0.0, 6.0, NUIParam::UNIT_MM,
         "Centering Trigger Thickness");
    Real(*this, BevelFrontMin, "BevelFrontMin", 0.25, 0.0, 5.0, NUIParam::UNIT_MM, "Bevel Front Min");
    Real(*this, BevelBackMin, "BevelBackMin", 0.25, 0.0, 5.0, NUIParam::UNIT_MM, "Bevel Back Min");
}

NRimlessOptions::NRimlessOptions(NParamGroup* parent) : NParamGroup("Rimless", parent)
{
    Integer(*this, TimeBtwPoints, "TimeBtwPoints", 20, 8, 100, "Time Btw Pts");
    Integer(*this, SmoothingPasses, "SmoothingPasses", 0, 0, 1000, "Smoothing Passes");
}

NGrooveOptions::NGrooveOptions(NParamGroup* parent) : NParamGroup("Groove", parent)
{
    Boolean(*this, CenterIfThinGroove, "CenterIfThinGroove", true, "Center Groove If Thin");
    Real(*this, GrooveMinEdgeThick, "GrooveMinEdgeThick", 1.0, 0.0, 6.0, NUIParam::UNIT_MM, "Groove Min Edge Thick");
    Real(*this, GrooveThinEdge, "GrooveThinEdge", 2.0, 0.0, 30.0, NUIParam::UNIT_MM, "Groove Thin Edge");
}

NShelfOptions::NShelfOptions(NParamGroup* parent) : NParamGroup("Shelf", parent)
{
    Angle(MaxTiltShelf, "MaxTiltShelf", 40.0, 0.0, 40.0);
    Add(MaxTiltShelf);
}

// The subclass hands in the group name, so front and back share parameter names and defaults but
// sit in separately named groups.
NSBOptions::NSBOptions(NParamGroup* parent, const std::string& name) : NParamGroup(name, parent)
{
    Real(*this, MinSBEdgeBevel, "MinSBEdgeBevel", 1.0, 0.0, 30.0, NUIParam::UNIT_MM, "Min SB Edge Bevel");
    Real(*this, MinSBEdgeRimless, "MinSBEdgeRimless", 1.5, 0.0, 30.0, NUIParam::UNIT_MM, "Min SB Edge Rimless");
    Real(*this, MinSBEdgeGroove, "MinSBEdgeGroove", 1.6, 0.0, 30.0, NUIParam::UNIT_MM, "Min SB Edge Groove");
    Angle(TiltAngle, "TiltAngle", 0.0, 0.0, 90.0);
}

// The member groups are constructed before this body runs, so they already exist when the trace
// parameters are initialised and added here.
NLensProfileOptions::NLensProfileOptions() : NParamGroup("root", nullptr, 0)
{
    SetDescription("LensProfile");
    // The trace parameters come first in the group, before the member groups'
    // own parameters (those live in the sub-groups).
    Real(*this, TraceSizeAdjustment, "TraceSizeAdjustment", 0.0, -5.0, 5.0, NUIParam::UNIT_MM, "Trace Size Adj");
    Real(*this, FrameEdgeTraceSizeAdj, "FrameEdgeTraceSizeAdj", 0.0, -5.0, 5.0, NUIParam::UNIT_MM,
         "Frame Edge Trace Size Adj");
    Real(*this, FrameShelfTraceSizeAdj, "FrameShelfTraceSizeAdj", 0.0, -5.0, 5.0, NUIParam::UNIT_MM, "", false);
}

void NLensProfileOptions::AddToSetupSystem()
{
    // Registration comes first because the load call is given only the file name, not the group.
    NSetupSystem::AddParamGroup(kFileName, this, true);
    NSetupSystem::LoadParamGroup(kFileName);
}

} // namespace NEdgeProfile
