#pragma once
// One point of a phase's finished tool path in machine-axis terms: axis
// positions X, Y, Z, A, B, C, the axis velocities from the previous point, the
// travel time from it, the feed rate and spindle speed, the two rotation
// offsets the motion profile carries, a lens-plane position used for path
// lengths, and the probe-measuring mark.
//
// Units: X, Y, Z and the plane position in mm, A, B, C in radians, times in
// seconds, linear velocities in mm/s. The timing operations take feeds in
// m/min and keep them as mm/s.

class NPoint5D;

class NToolPathPoint {
public:
    NToolPathPoint() = default;
    NToolPathPoint(const NToolPathPoint&) = default;
    NToolPathPoint& operator=(const NToolPathPoint&) = default;
    virtual ~NToolPathPoint() = default;

    // Axis positions and the plane position; nothing else.
    void SetP(double x, double y, double z, double a, double b, double c, double planeX, double planeY);
    void SetX(double x) { mX = x; }
    void SetY(double y) { mY = y; }
    void SetZ(double z) { mZ = z; }
    void SetA(double a) { mA = a; }
    void SetB(double b) { mB = b; }
    void SetC(double c) { mC = c; }
    void SetVelX(double v) { mVelX = v; }
    void SetVelZ(double v) { mVelZ = v; }
    void SetVelC(double v) { mVelC = v; }
    void SetTime(double time) { mTime = time; }
    void SetMotorSpeed(double speed) { mMotorSpeed = speed; }
    void SetRotationOffset(double xOffset, double zOffset)
    {
        mXRotationOffset = xOffset;
        mZRotationOffset = zOffset;
    }
    void SetMeasurePoint(bool measure) { mMeasurePoint = measure; }
    void ClearMeasurePoint() { mMeasurePoint = false; }

    double GetX() const { return mX; }
    double GetY() const { return mY; }
    double GetZ() const { return mZ; }
    double GetA() const { return mA; }
    double GetB() const { return mB; }
    double GetC() const { return mC; }
    double GetVelX() const { return mVelX; }
    double GetVelY() const { return mVelY; }
    double GetVelZ() const { return mVelZ; }
    double GetVelA() const { return mVelA; }
    double GetVelB() const { return mVelB; }
    double GetVelC() const { return mVelC; }
    double GetFeedRate() const { return mFeedRate; }
    double GetMotorSpeed() const { return mMotorSpeed; }
    double GetTime() const { return mTime; }
    double GetXRotationOffset() const { return mXRotationOffset; }
    double GetZRotationOffset() const { return mZRotationOffset; }
    bool GetMeasurePoint() const { return mMeasurePoint; }
    double GetPlaneX() const { return mPlaneX; }
    double GetPlaneY() const { return mPlaneY; }

    // Timing from the previous point at a feed in m/min. True: the point has
    // its time and velocities; false: it does not move away from the previous
    // one and should be left out of the path.
    // Probing moves: plane travel, Z and the rotation's arc at the mean radius.
    bool CalcVT(const NToolPathPoint* previous, double feed, bool force);
    // Drilling moves: as probing, with Z shifted by the Z rotation offset.
    bool CalcDrillingVT(const NToolPathPoint* previous, double feed, bool force);
    // Cutting moves: travel of the outline points the two path points stem from.
    bool CalcToolPathVT(const NToolPathPoint* previous, double feed, const NPoint5D& current,
                        const NPoint5D& previous5D);
    // Shelving moves: travel of the path points themselves.
    bool CalcShelvingVT(const NToolPathPoint* previous, double feed, const NPoint5D& current,
                        const NPoint5D& previous5D);
    // Velocities are left to the conversion's own pass.
    void CalcVels(const NToolPathPoint* previous, const NToolPathPoint* next);

    // Lens-plane distance, X read as a radius and C as its polar angle.
    double GetDistanceTo(const NToolPathPoint& other) const;

private:
    bool CalcPlaneVT(const NToolPathPoint* previous, double feed, bool force, double zShift);
    bool CalcCuttingVT(const NToolPathPoint* previous, double feed, const NPoint5D& current,
                       const NPoint5D& previous5D, bool shelving);
    // distance / feed rate, or 0 at a feed rate of 0.
    double TimeFor(double distance) const;

    double mX = 0.0;
    double mY = 0.0;
    double mZ = 0.0;
    double mA = 0.0;
    double mB = 0.0;
    double mC = 0.0;
    double mVelX = 0.0;
    double mVelY = 0.0;
    double mVelZ = 0.0;
    double mVelA = 0.0;
    double mVelB = 0.0;
    double mVelC = 0.0;
    double mFeedRate = 0.0;
    double mMotorSpeed = 0.0;
    double mTime = 0.0;
    double mXRotationOffset = 0.0;
    double mZRotationOffset = 0.0;
    double mPlaneX = 0.0;
    double mPlaneY = 0.0;
    bool mMeasurePoint = false;
};

// A tool-path point that also carries the probe's position.
class NProbePathPoint : public NToolPathPoint {
public:
    NProbePathPoint() = default;
    NProbePathPoint(double x, double y, double z, double a, double b, double c, double probePosition);
    ~NProbePathPoint() override = default;

    void SetProbePosition(double position) { mProbePosition = position; }
    double GetProbePosition() const { return mProbePosition; }

private:
    double mProbePosition = 0.0;
};
