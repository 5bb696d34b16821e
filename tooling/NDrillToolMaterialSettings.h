/*
 * Declares settings blocks whose parameters are public members, so pages and calculations can
 * reach them directly while the group in the base class ties them together. The four drilling
 * classes declare both a copy constructor and an assignment. The three extra blocks declare only
 * the copy constructor.
 */
#pragma once
// Drilling settings of one tool type and lens material: the general block
// and the entry, exit, drill and widening blocks under one group.

#include "tooling/NMaterialSettings.h"

// One class serves both entry and exit. Only the group name tells the two objects apart.
class NMaterialDrillEntryExitSettings : public NMaterialSettings {
public:
    NMaterialDrillEntryExitSettings();
    // Also takes the group name of the source, which the assignment does not.
    NMaterialDrillEntryExitSettings(const NMaterialDrillEntryExitSettings& other);
    NMaterialDrillEntryExitSettings& operator=(const NMaterialDrillEntryExitSettings& other);

    NUtils::NUIDoubleParam safetyDistance;
    NUtils::NUIDoubleParam totalDistance;
    NUtils::NUIDoubleParam toolRpm;
    NUtils::NUIDoubleParam speed;
};

class NMaterialDrillSettings : public NMaterialSettings {
public:
    NMaterialDrillSettings();
    NMaterialDrillSettings(const NMaterialDrillSettings& other);
    NMaterialDrillSettings& operator=(const NMaterialDrillSettings& other);

    NUtils::NUIDoubleParam toolRpm;
    NUtils::NUIDoubleParam speed;
    // Holds an id: 0 is no pullback, 1 is pullback.
    NUtils::NUIListParam pullback;
    NUtils::NUIDoubleParam biteDepth;
    NUtils::NUIDoubleParam pullbackSpeed;
};

class NMaterialDrillWideningSettings : public NMaterialSettings {
public:
    NMaterialDrillWideningSettings();
    NMaterialDrillWideningSettings(const NMaterialDrillWideningSettings& other);
    NMaterialDrillWideningSettings& operator=(const NMaterialDrillWideningSettings& other);

    NUtils::NUIDoubleParam slotEntrySpeed;
    // Direction by id: 0 is clockwise, 1 is counter-clockwise.
    NUtils::NUIListParam method;
    NUtils::NUIDoubleParam feed;
    NUtils::NUIDoubleParam speed;
    NUtils::NUIDoubleParam skimCutTakeOffX;
    NUtils::NUIDoubleParam skimCutSpeed;
    NUtils::NUIListParam pullback;
    // In percent, unlike the bite depth of the drill block, which is in millimetres.
    NUtils::NUIDoubleParam biteDepth;
    NUtils::NUIDoubleParam pullbackSpeed;
};

// Holds its five blocks by value, so they live and die with it, and copying it copies all of them.
class NDrillToolMaterialSettings : public NMaterialSettings {
public:
    NDrillToolMaterialSettings();
    NDrillToolMaterialSettings(const NDrillToolMaterialSettings& other);
    NDrillToolMaterialSettings& operator=(const NDrillToolMaterialSettings& other);

    NMaterialGeneralSettings mGeneral;
    NMaterialDrillEntryExitSettings mEntry;
    NMaterialDrillEntryExitSettings mExit;
    NMaterialDrillSettings mDrill;
    NMaterialDrillWideningSettings mWidening;
};

// The extra blocks of advanced roughing, grooving and shelving.
class NMaterialAdvancedRoughSettings : public NMaterialSettings {
public:
    NMaterialAdvancedRoughSettings();
    NMaterialAdvancedRoughSettings(const NMaterialAdvancedRoughSettings& other);

    NUtils::NUIDoubleParam cwFeed;
    NUtils::NUIDoubleParam cwSpeed;
    // Signed, from -20 to 20 mm, whereas the clockwise feed is always positive.
    NUtils::NUIDoubleParam ccwFeed;
    NUtils::NUIDoubleParam ccwSpeed;
};

// A block of its own although it has a single value, so it can be shown or hidden as a group.
class NMaterialGrooveWideningSettings : public NMaterialSettings {
public:
    NMaterialGrooveWideningSettings();
    NMaterialGrooveWideningSettings(const NMaterialGrooveWideningSettings& other);

    NUtils::NUIDoubleParam wideningFeed;
};

class NMaterialSegmentedShelfSettings : public NMaterialSettings {
public:
    NMaterialSegmentedShelfSettings();
    NMaterialSegmentedShelfSettings(const NMaterialSegmentedShelfSettings& other);

    NUtils::NUIDoubleParam cwFeed;
    NUtils::NUIDoubleParam cwSpeed;
    // Zero or negative, never above 0.
    NUtils::NUIDoubleParam feedZOffset;
    NUtils::NUIDoubleParam ccwFeed;
    NUtils::NUIDoubleParam ccwSpeed;
    NUtils::NUIDoubleParam pathExtension;
};
