#pragma once
// Makes a multi-axis PVT profile fit what the drives and the machine accept
// before it is converted and streamed: no segment longer than the maximum
// time per point (long segments are split), no point faster than its axis's
// speed limit and no segment shorter than the minimum time per point (the
// offending segments are stretched). Every change is applied at the same
// indices on all axes (X, Z, C, then B), so the axes stay synchronised point
// for point. Point 0 is never changed.
//
// Each step marks points on one axis, changes them, and marks again until a
// pass finds nothing. A point of 0 ms (or less) is stretched as if it lasted
// 1 ms, so that no step can repeat forever on it. The filter raises nothing;
// its log lines ("NTGroupFilter", category machine) are its only trace.

#include "nutils/thread/NLog.h"

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

class NMultiAxisPvtProfile;
class NPvtProfile;

// The machine's speed and time limits of a profile. The drive boards are
// named after the machine's axes: the profile's X axis moves the board "Y"
// and its Z axis the board "X", hence the crossed names of the settings the
// motion system fills these from ("MaxYVel", "MaxXVel").
struct MotionProfileLimits {
    double mMaxCSpeed = 90.0;       // degrees per second
    double mMaxZSpeed = 20.0;       // millimetres per second
    double mMaxXSpeed = 20.0;       // millimetres per second
    double mMinTimePerPoint = 8.0;  // milliseconds
    double mMaxTimePerPoint = 500.0; // milliseconds
};

class NMotionProfileFilter {
public:
    explicit NMotionProfileFilter(NMultiAxisPvtProfile* profile);

    void SetLimits(const MotionProfileLimits& limits) { mLimits = limits; }
    const MotionProfileLimits& GetLimits() const { return mLimits; }

    // Over-time, then over-speed, then under-time.
    void FilterAll();
    void CheckAndLimitOverTimePoints();
    void CheckAndLimitOverSpeedPoints();
    void CheckAndLimitUnderTimePoints();
    // One pass each on X (200), Z (200) and C (720 per second squared); not
    // part of FilterAll.
    void CheckAndLimitOverAccPoints();

    // The threshold the over-time step splits above, in whole milliseconds:
    // the drives' 511 ms (the limits' maximum time per point is not read).
    int GetMaxTimeMs() const;

private:
    using Marks = std::vector<std::pair<size_t, double>>;

    // Points i >= 1 of the axis whose factor exceeds 1, with that factor.
    template <typename Factor>
    Marks Mark(const NPvtProfile* axis, Factor factor) const;
    void Split(NPvtProfile* axis, const std::vector<size_t>& marks) const;
    // Stretches the marked points' times by their factors; the velocity
    // becomes the position change over the new time, keeping its old sign
    // when keepSign is set.
    void Stretch(NPvtProfile* axis, const Marks& marks, bool keepSign) const;
    void LimitSpeedOn(uint8_t axisId, double limit);
    void LimitUnderTimeOn(uint8_t axisId, int minimum);
    void LimitAccelerationOn(uint8_t axisId, double limit);
    // The axes a change is applied to, in order, skipping the missing ones.
    std::vector<NPvtProfile*> ChangedAxes() const;

    MotionProfileLimits mLimits;
    NMultiAxisPvtProfile* mProfile;
    NLogSource mLogSource{"NTGroupFilter"};
};
