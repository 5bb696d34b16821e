#pragma once
// Enumerations shared by the job classes.

namespace NJob {

// Whole-lens edge type of an eye, and the segment types of an edge style.
enum NFrameType {
    FRAME_NONE = 0,
    FRAME_PLASTIC = 1,
    FRAME_METAL = 2,
    FRAME_RIMLESS = 3,
    FRAME_GROOVE = 4,
    FRAME_CUSTOM = 5,
    FRAME_BACK_SAFETY_BEVEL = 6,
    FRAME_FRONT_SAFETY_BEVEL = 7,
};

// Placement types of a bevel or shelf.
enum NBevelType {
    BEVEL_NONE = 0,
    BEVEL_AUTOMATIC = 1,
    BEVEL_BACK = 2,
    BEVEL_CENTER = 3,
    BEVEL_BASE = 4,
    BEVEL_BASE_PERCENT = 5,
    BEVEL_FIXED = 6,
    BEVEL_PERCENT = 7,
    BEVEL_BEVEL = 8,
    BEVEL_FRONT = 10,
};

// Lens-type code: the low byte is the lens type, bits 8 to 11 the trifocal
// power, bits 12 to 15 the segment style and bits 20 to 25 the attributes.
enum NLensType {
    LENS_SV = 1,
    LENS_BI = 2,
    LENS_TR = 3,
    LENS_PR = 4,
    LENS_QD = 5,
    LENS_DS = 6,
    LENS_NV = 7,
    LENS_TRIFOCAL_40 = 0x100,
    LENS_TRIFOCAL_60 = 0x200,
    LENS_TRIFOCAL_70 = 0x300,
    LENS_SEGMENT_CT = 1 << 12,
    LENS_SEGMENT_EX = 1 << 13,
    LENS_SEGMENT_FT = 1 << 14,
    LENS_SEGMENT_RD = 1 << 15,
    LENS_ATTR_AS = 1 << 20,
    LENS_ATTR_AT = 1 << 21,
    LENS_ATTR_LT = 1 << 22,
    LENS_ATTR_FF = 1 << 23,
    LENS_ATTR_SO = 1 << 24,
    LENS_ATTR_OR = 1 << 25,
};

// Reference systems of drill coordinates.
enum NDrillSystemType {
    DRILL_SYSTEM_CENTER = 1,
    DRILL_SYSTEM_BOX = 2,
    DRILL_SYSTEM_EDGE = 3,
};

// "Not set" marker of angle defaults and saved values: the largest
// single-precision value.
constexpr double kJobUnsetValue = 3.4028234663852886e38;

} // namespace NJob
