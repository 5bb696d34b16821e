#pragma once
// Common base of the probing phases (initial, edge and recut probing): the
// builders that append probe moves to the phase's tool path, and the
// smallest radius at which the probe may touch the lens without touching the
// chuck, the top-side clamp or the block.
//
// The cycle's probe state plays the path through the phase's PVT profile and
// takes the points whose measure flag is set as the places of its readings
// (in simulation it makes readings there), so the builders decide exactly
// which point carries the flag and how long every move takes.
//
// Every appended point: X the probe contact radius (mm), C the lens angle
// (radians), Z 0 (the Z-trigger sequence dips to -0.1 mm), Y, A and B 0, the
// plane position (X, 0), the time (s) of the move from the point before.
// Speeds are in mm/s, dwells and durations in ms.
//
// A move builder measures from the last point of the path; on an empty path
// it starts at its own target (a move of length 0), so it never reads a
// point that is not there.
//
// Threads: planner thread only, while the phase calculates.

#include "toolpath/phase/NCyclePhase.h"

namespace NJob {
class NShapePoint;
}

class NProbePhaseBase : public NCyclePhase {
public:
    // The trigger axis that makes the probe trigger on Z; any other value
    // probes by a radial approach along X.
    static constexpr int kTriggerAxisZ = 2;
    // Fastest X (mm/s) and C (degrees/s) motions allowed between probe points.
    static constexpr double kMaxXSpeed = 15.0;
    static constexpr double kMaxCSpeed = 90.0;
    // Moves shorter than this (s) are left out where a builder says so.
    static constexpr double kMinMoveTime = 0.008;

    // The parameter block is kept by the base, not owned.
    NProbePhaseBase(NSpiralParameters* parameters, int triggerAxis);
    ~NProbePhaseBase() override;

    // The last point of the tool path, or null when it is empty.
    NToolPathPoint* GetLastToolPathPoint();

    // Four points at 0.1, 0.5, 0.9 and 1.0 of the straight line, each a
    // quarter of the duration; only the middle one (0.5) may be flagged.
    void AddSegment(double x0, double c0, double z0, double x1, double c1, double z1, double durationMs,
                    bool measure);
    // A dwell of three points (the middle one flagged when measure), or the
    // Z-trigger sequence when the probe triggers on Z.
    void AddProbePoint(double x, double c, double dwellMs, bool measure);
    // A measuring dwell of 75 ms at the point's radius and angle.
    void AddProbePoint(const NJob::NShapePoint& point);
    // Down to Z -0.1, dwell, up to Z 0, dwell with the measurement in its middle.
    void AddZTriggerProbePoint(double x, double c);
    // normal: a single point (left out under 8 ms); else the soft approach,
    // five steps of the full move time ending 0.7 % short of the target.
    void AddMoveToPoint(double x, double c, double speed, bool normal);
    void AddMoveToPoint(const NJob::NShapePoint& point, double speed);
    void AddMoveToPointNormal(const NJob::NShapePoint& point, double speed);
    // One point, always appended, its speed lowered until no axis is too fast.
    void AddSingleMoveToPoint(double x, double c, double speed, bool measure);
    void AddSingleMoveToPoint(const NJob::NShapePoint& point, double speed, bool measure);
    // One point, left out when its move takes under 8 ms.
    void AddMoveToZTriggerPoint(double x, double c, double speed);
    // The soft departure: five steps growing towards the target, which the
    // last one reaches exactly.
    void AddMoveToPointReversed(double x, double c, double speed);
    void AddMoveToPointReversed(const NJob::NShapePoint& point, double speed);
    // Soft approach, then a plain dwell and a measuring dwell (or the
    // Z-trigger move and one Z-trigger sequence).
    void AddMoveToAndProbePoint(double x, double c, double speed);

    // The factor (at most 1) the speed must be multiplied by so that the
    // move from the last point to the point stays within the X and C limits.
    double GetFeedModifierForPoint(const NToolPathPoint& point, double speed);
    // The smallest safe probe radius (mm) at an angle (radians), at least
    // the given minimum.
    double GetSmallProbeRadius(double angle, double minimum) const;

    int mTriggerAxis;

protected:
    // A probe point at (x, c, z) with the given time (s) and flag.
    static NToolPathPoint MakePoint(double x, double c, double z, double time, bool measure);
    // Seconds a move of that length takes at that speed; 0 for a speed that
    // is not positive or a result that is not finite.
    static double MoveTime(double distance, double speed);
    // The last point, or the given target at Z 0 on an empty path.
    NToolPathPoint LastOr(double x, double c) const;
};
