/*
 * Defines the parameter blocks for drilling and the extra blocks for roughing, grooving and
 * shelving. A default constructor gives each parameter its key, default, range and unit, then adds
 * it to the block's group. Copying always runs that constructor first and only then takes over
 * values, so the copy's group holds its own members and not those of the source. A new parameter
 * therefore needs three edits here: its setup, its Add, and its line in the copy code, without
 * which copies silently keep the default.
 */
#include "tooling/NDrillToolMaterialSettings.h"

using namespace NUtils;
using namespace NMaterialSettingsInit;

// ---------------------------------------------------------------- entry / exit

NMaterialDrillEntryExitSettings::NMaterialDrillEntryExitSettings() : NMaterialSettings("DrillEntryExitSettings")
{
    // The three numbers after the key are default, lowest and highest value: this distance starts
    // at 0 and runs from 0 to 15 mm.
    Real(safetyDistance, "safetyDistance", 0, 0, 15, NUIParam::UNIT_MM, -1, "Safety Distance");
    Real(totalDistance, "totalDistance", 0, 0, 15, NUIParam::UNIT_MM, -1, "Total Distance");
    // Counted in thousands of turns, so the range 5 to 30 means 5000 to 30000 rpm. The default is
    // the minimum, so a fresh block never asks for a standing spindle.
    Real(toolRpm, "toolRpm", 5, 5, 30, NUIParam::UNIT_KRPM, -1, "Tool RPM");
    Real(speed, "speed", 0, 0, 15, NUIParam::UNIT_MM_PER_S, -1, "Speed");
    Add(safetyDistance);
    Add(totalDistance);
    Add(toolRpm);
    Add(speed);
}

// Builds a complete block of its own before any value is copied.
NMaterialDrillEntryExitSettings::NMaterialDrillEntryExitSettings(const NMaterialDrillEntryExitSettings& other)
    : NMaterialDrillEntryExitSettings()
{
    // The assignment below does not carry the group name, so it is set here. A copy of the block
    // named "Exit" is thus also "Exit" and not "DrillEntryExitSettings".
    SetGroupName(other.GetName());
    *this = other;
}

// Copies values only and leaves the group name alone. That lets "Entry" be assigned to "Exit"
// without both ending up with one name.
NMaterialDrillEntryExitSettings& NMaterialDrillEntryExitSettings::operator=(
    const NMaterialDrillEntryExitSettings& other)
{
    if (this != &other) {
        safetyDistance = other.safetyDistance;
        totalDistance = other.totalDistance;
        toolRpm = other.toolRpm;
        speed = other.speed;
        // A hand-written operator= does not call the one of the base class, so this base member
        // has to be copied explicitly.
        MaterialSettingsGroupVisible.SetValue(other.MaterialSettingsGroupVisible.GetValue());
    }
    return *this;
}

// ---------------------------------------------------------------- drill

NMaterialDrillSettings::NMaterialDrillSettings() : NMaterialSettings("DrillSettings")
{
    Real(toolRpm, "toolRpm", 5, 5, 30, NUIParam::UNIT_KRPM, -1, "Tool RPM");
    Real(speed, "speed", 0, 0, 15, NUIParam::UNIT_MM_PER_S, -1, "Speed");
    // The stored choice is the item's id, 0 for "No" and 1 for "Yes", and it starts at "No". Keep
    // the ids if the texts change.
    List(pullback, "pullback", {{0, "No"}, {1, "Yes"}}, 0, "Pullback");
    Real(biteDepth, "biteDepth", 0, 0, 15, NUIParam::UNIT_MM, -1, "Bite Depth");
    Real(pullbackSpeed, "pullbackSpeed", 0, 0, 10000, NUIParam::UNIT_MM_PER_S, -1, "Pullback speed");
    Add(toolRpm);
    Add(speed);
    Add(pullback);
    Add(biteDepth);
    Add(pullbackSpeed);
}

NMaterialDrillSettings::NMaterialDrillSettings(const NMaterialDrillSettings& other) : NMaterialDrillSettings()
{
    SetGroupName(other.GetName());
    *this = other;
}

NMaterialDrillSettings& NMaterialDrillSettings::operator=(const NMaterialDrillSettings& other)
{
    if (this != &other) {
        toolRpm = other.toolRpm;
        speed = other.speed;
        // List parameters go through CopyList, while the real ones are assigned directly. Follow
        // the same split for new members.
        CopyList(pullback, other.pullback);
        biteDepth = other.biteDepth;
        pullbackSpeed = other.pullbackSpeed;
        MaterialSettingsGroupVisible.SetValue(other.MaterialSettingsGroupVisible.GetValue());
    }
    return *this;
}

// ---------------------------------------------------------------- widening

NMaterialDrillWideningSettings::NMaterialDrillWideningSettings() : NMaterialSettings("DrillWideningSettings")
{
    Real(slotEntrySpeed, "slotEntrySpeed", 0, 0, 15, NUIParam::UNIT_MM_PER_S, -1, "Slot Entry Speed");
    List(method, "method", {{0, "CW"}, {1, "CCW"}}, 0, "Method");
    // A percentage with 100 inside the range, not at its end: up to five times the reference can
    // be entered.
    Real(feed, "feed", 0, 0, 500, NUIParam::UNIT_PERCENT, -1, "Feed Rate");
    Real(speed, "speed", 0, 0, 15, NUIParam::UNIT_MM_PER_S, -1, "Speed");
    Real(skimCutTakeOffX, "skimCutTakeOffX", 0, 0, 30, NUIParam::UNIT_MM, -1, "Skim Cut TakeOff X");
    Real(skimCutSpeed, "skimCutSpeed", 0, 0, 15, NUIParam::UNIT_MM_PER_S, -1, "Skim cut Speed");
    List(pullback, "pullback", {{0, "No"}, {1, "Yes"}}, 0, "Pullback");
    // A percentage here, but millimetres in the drill block under the same key. A value must not
    // be carried from one block to the other.
    Real(biteDepth, "biteDepth", 0, 0, 500, NUIParam::UNIT_PERCENT, -1, "Bite Depth");
    Real(pullbackSpeed, "pullbackSpeed", 0, 0, 15, NUIParam::UNIT_MM_PER_S, -1, "PullBack Speed");
    Add(slotEntrySpeed);
    Add(method);
    Add(feed);
    Add(speed);
    Add(skimCutTakeOffX);
    Add(skimCutSpeed);
    Add(pullback);
    Add(biteDepth);
    Add(pullbackSpeed);
}

NMaterialDrillWideningSettings::NMaterialDrillWideningSettings(const NMaterialDrillWideningSettings& other)
    : NMaterialDrillWideningSettings()
{
    SetGroupName(other.GetName());
    *this = other;
}

NMaterialDrillWideningSettings& NMaterialDrillWideningSettings::operator=(const NMaterialDrillWideningSettings& other)
{
    if (this != &other) {
        slotEntrySpeed = other.slotEntrySpeed;
        CopyList(method, other.method);
        feed = other.feed;
        speed = other.speed;
        skimCutTakeOffX = other.skimCutTakeOffX;
        skimCutSpeed = other.skimCutSpeed;
        CopyList(pullback, other.pullback);
        biteDepth = other.biteDepth;
        pullbackSpeed = other.pullbackSpeed;
        MaterialSettingsGroupVisible.SetValue(other.MaterialSettingsGroupVisible.GetValue());
    }
    return *this;
}

// ---------------------------------------------------------------- drill tool

NDrillToolMaterialSettings::NDrillToolMaterialSettings() : NMaterialSettings("DrillToolMaterialSettings")
{
    // The names are set before the blocks join the group. Entry and exit are of one class and both
    // start as "DrillEntryExitSettings", so without this they would enter the parent under the
    // same name.
    mGeneral.SetGroupName("General");
    mEntry.SetGroupName("Entry");
    mExit.SetGroupName("Exit");
    mDrill.SetGroupName("Drill");
    mWidening.SetGroupName("Widening");
    // Hidden, not removed: the member still exists in mGeneral and code can still read it.
    mGeneral.takeOff.SetVisible(false);
    Add(*mGeneral.GetGroup());
    Add(*mEntry.GetGroup());
    Add(*mExit.GetGroup());
    Add(*mDrill.GetGroup());
    Add(*mWidening.GetGroup());
}

// Sets no group name, because the default constructor has already named the group and its five
// blocks.
NDrillToolMaterialSettings::NDrillToolMaterialSettings(const NDrillToolMaterialSettings& other)
    : NDrillToolMaterialSettings()
{
    *this = other;
}

NDrillToolMaterialSettings& NDrillToolMaterialSettings::operator=(const NDrillToolMaterialSettings& other)
{
    if (this != &other) {
        // Each block copies itself. The entry, exit, drill and widening blocks keep the names
        // given in the constructor, as their assignments do not touch them.
        mGeneral = other.mGeneral;
        mEntry = other.mEntry;
        mExit = other.mExit;
        mDrill = other.mDrill;
        mWidening = other.mWidening;
        MaterialSettingsGroupVisible.SetValue(other.MaterialSettingsGroupVisible.GetValue());
    }
    return *this;
}

// ---------------------------------------------------------------- extra blocks

NMaterialAdvancedRoughSettings::NMaterialAdvancedRoughSettings() : NMaterialSettings("AdvancedRoughingSettings")
{
    // The lower limit is above 0, so a clockwise feed of zero cannot be set. The counter-clockwise
    // feed below differs: it starts at 0 and may be negative, down to -20 mm.
    Real(cwFeed, "cwFeed", 0.001, 0.001, 20, NUIParam::UNIT_MM, 3, nullptr);
    Real(cwSpeed, "cwSpeed", 0.1, 0.1, 15, NUIParam::UNIT_MM_PER_S, -1, nullptr);
    Real(ccwFeed, "ccwFeed", 0, -20, 20, NUIParam::UNIT_MM, 3, nullptr);
    Real(ccwSpeed, "ccwSpeed", 0.1, 0.1, 15, NUIParam::UNIT_MM_PER_S, -1, nullptr);
    Add(cwFeed);
    Add(cwSpeed);
    Add(ccwFeed);
    Add(ccwSpeed);
}

// This class defines no operator= of its own, so the values are copied right here. The group name
// stays the one set by the default constructor.
NMaterialAdvancedRoughSettings::NMaterialAdvancedRoughSettings(const NMaterialAdvancedRoughSettings& other)
    : NMaterialAdvancedRoughSettings()
{
    cwFeed = other.cwFeed;
    cwSpeed = other.cwSpeed;
    ccwFeed = other.ccwFeed;
    ccwSpeed = other.ccwSpeed;
    MaterialSettingsGroupVisible.SetValue(other.MaterialSettingsGroupVisible.GetValue());
}

NMaterialGrooveWideningSettings::NMaterialGrooveWideningSettings() : NMaterialSettings("GrooveWideningSettings")
{
    // Narrow range: from 0.01 mm, which is also the default, to 0.5 mm.
    Real(wideningFeed, "wideningFeed", 0.01, 0.01, 0.5, NUIParam::UNIT_MM, 3, "Widening Feed");
    Add(wideningFeed);
}

NMaterialGrooveWideningSettings::NMaterialGrooveWideningSettings(const NMaterialGrooveWideningSettings& other)
    : NMaterialGrooveWideningSettings()
{
    wideningFeed = other.wideningFeed;
    MaterialSettingsGroupVisible.SetValue(other.MaterialSettingsGroupVisible.GetValue());
}

NMaterialSegmentedShelfSettings::NMaterialSegmentedShelfSettings() : NMaterialSettings("SegmentedShelfSettings")
{
    Real(cwFeed, "cwFeed", 0.001, 0.001, 20, NUIParam::UNIT_MM, 3, nullptr);
    Real(cwSpeed, "cwSpeed", 0.1, 0.1, 15, NUIParam::UNIT_MM_PER_S, -1, nullptr);
    // Only zero or a negative offset is accepted, down to -5 mm, so the default is the upper
    // limit.
    Real(feedZOffset, "feedZOffset", 0, -5, 0, NUIParam::UNIT_MM, -1, nullptr);
    Real(ccwFeed, "ccwFeed", 0, -20, 20, NUIParam::UNIT_MM, 3, nullptr);
    Real(ccwSpeed, "ccwSpeed", 0.1, 0.1, 15, NUIParam::UNIT_MM_PER_S, -1, nullptr);
    Real(pathExtension, "pathExtension", 0.1, 0.1, 15, NUIParam::UNIT_MM, -1, nullptr);
    Add(cwFeed);
    Add(cwSpeed);
    Add(feedZOffset);
    Add(ccwFeed);
    Add(ccwSpeed);
    Add(pathExtension);
}

// Same pattern as the advanced roughing block: set up first, then copy each value and the
// visibility.
NMaterialSegmentedShelfSettings::NMaterialSegmentedShelfSettings(const NMaterialSegmentedShelfSettings& other)
    : NMaterialSegmentedShelfSettings()
{
    cwFeed = other.cwFeed;
    cwSpeed = other.cwSpeed;
    feedZOffset = other.feedZOffset;
    ccwFeed = other.ccwFeed;
    ccwSpeed = other.ccwSpeed;
    pathExtension = other.pathExtension;
    MaterialSettingsGroupVisible.SetValue(other.MaterialSettingsGroupVisible.GetValue());
}
