#pragma once
// The probe's mechanics on the simulated machine: one arm with a lower and an
// upper tip, read by one sensor (the Z drive's second position).
//
// The lens (or the disk) moves with the axes: X moves it along the arm, Z up
// and down, C turns it. A tip sits at (xOffset - X, yOffset) from the C axis
// in the machine's plane; turning the lens by C shows the tip the lens-plane
// place at the angle 180 - C - (the tip's angle) degrees, the convention the
// probe's coordinate systems use. The arm rests at kRest. The lower tip is
// pushed down by the lower face above it: the reading follows
// Z + face - contactHeight while that is below the rest; the upper tip is
// pushed up by the upper face below it: the reading follows
// Z + face - contactHeight while that is above the rest. The arm travels at
// most kTravel either way.

#include "sim/drives/probe/NSimWorkpiece.h"

#include <cstdint>

// The drives the probe runs on and their internal units in millimetres
// (degrees for C); the probe value's internal unit in millimetres.
struct NSimProbeAxes {
    struct Axis {
        uint8_t mId = 0;
        double mUnit = 0.0;
    };
    Axis mX; // the drive that moves the lens along the arm (board "Y")
    Axis mZ; // the drive that moves it up and down and reads the probe (board "X")
    Axis mC;
    double mProbeUnit = 0.0;
};

class NSimProbeHead {
public:
    static constexpr double kRest = 0.0;
    static constexpr double kTravel = 8.0;

    struct Tip {
        double mXOffset;
        double mYOffset;
        double mContactHeight;
    };

    // Tips placed so that the calibration finds the disk's ring from its
    // start positions and reads 4 mm on it at the calibration's probing
    // heights (Z -24 for the lower tip, 32 for the upper). The lower tip
    // starts at X 22 mm beyond the safe 10 mm, on the ring. The upper starts
    // 1 mm back from where the lower tip's calibration ends: where its search
    // of the hub's edge stopped the X axis, a pause at crawl speed past that
    // edge (X 35 with the usual second); the upper tip is then on the ring
    // too, some 5 mm outside the hub.
    Tip mLower{55.0, 2.0, -16.8744};
    Tip mUpper{58.0, 2.0, 34.2244};

    // The reading (mm) with the axes at x (mm), z (mm) and c (degrees) and
    // that piece in the chuck (none: the arm rests).
    double Reading(const NSimWorkpiece* piece, double x, double z, double c) const;

    // The lens-plane place a tip touches with the axes at x and c.
    struct Place {
        double mX;
        double mY;
    };
    static Place TipPlace(const Tip& tip, double x, double c);
};
