#pragma once
// A finished path point stored by a phase: current, base and final positions,
// each kept in Cartesian and polar form at once, with height, tilt, wrap,
// offsets, a feed rate, two counters and corner marks. A plain value.

#include <cstdint>

class NPoint {
public:
    NPoint() = default;

    // Position setters keep both forms of the position equal; nothing else changes.
    void SetXY(double x, double y);
    void SetBaseXY(double x, double y);
    void SetFinalXY(double x, double y);
    // The angle is first brought into (-pi, pi].
    void SetRA(double radius, double angle);
    void SetBaseRA(double radius, double angle);
    void SetFinalRA(double radius, double angle);

    void SetZ(double z) { mZ = z; }
    void SetTilt(double tilt) { mTilt = tilt; }
    void SetWrap(double wrap) { mWrap = wrap; }
    void SetShelfOffset(double offset) { mShelfOffset = offset; }
    void SetGrooveOffset(double offset) { mGrooveOffset = offset; }
    void SetFeedRate(double feedRate) { mFeedRate = feedRate; }

    double GetX() const { return mX; }
    double GetY() const { return mY; }
    double GetZ() const { return mZ; }
    double GetRadius() const { return mRadius; }
    double GetAngle() const { return mAngle; }
    double GetTilt() const { return mTilt; }
    double GetWrap() const { return mWrap; }
    double GetBaseX() const { return mBaseX; }
    double GetBaseY() const { return mBaseY; }
    double GetBaseR() const { return mBaseRadius; }
    double GetBaseA() const { return mBaseAngle; }
    double GetFinalX() const { return mFinalX; }
    double GetFinalY() const { return mFinalY; }
    double GetFinalR() const { return mFinalRadius; }
    double GetFinalA() const { return mFinalAngle; }
    double GetShelfOffset() const { return mShelfOffset; }
    double GetGrooveOffset() const { return mGrooveOffset; }
    double GetFeedRate() const { return mFeedRate; }

    void SetIndex(int32_t index) { mIndex = index; }
    void ClearIndex() { mIndex = 0; }
    void IncIndex() { ++mIndex; }
    int32_t GetIndex() const { return mIndex; }
    void ClearCollateralDamageCount() { mCollateralDamageCount = 0; }
    void IncCollateralDamageCount() { ++mCollateralDamageCount; }
    int32_t GetCollateralDamageCount() const { return mCollateralDamageCount; }

    void SetCentralCorner() { mCentralCorner = true; }
    bool IsCentralCorner() const { return mCentralCorner; }
    void SetCorner() { mCorner = true; }
    void ClearCorner() { mCorner = false; }
    bool IsACorner() const { return mCorner; }

    // Into (-pi, pi]: pi stays pi, -pi becomes pi.
    static void NormalizeAngle(double& angle);
    static void XYFromRA(double radius, double angle, double& x, double& y);
    // Radius and angle 0 for the origin.
    static void RAFromXY(double x, double y, double& radius, double& angle);

private:
    double mX = 0.0;
    double mY = 0.0;
    double mZ = 0.0;
    double mRadius = 0.0;
    double mAngle = 0.0;
    double mTilt = 0.0;
    double mWrap = 0.0;
    double mBaseX = 0.0;
    double mBaseY = 0.0;
    double mBaseRadius = 0.0;
    double mBaseAngle = 0.0;
    double mFinalX = 0.0;
    double mFinalY = 0.0;
    double mFinalRadius = 0.0;
    double mFinalAngle = 0.0;
    int32_t mIndex = 0;
    int32_t mCollateralDamageCount = 0;
    bool mCentralCorner = false;
    bool mCorner = false;
    double mShelfOffset = 0.0;
    double mGrooveOffset = 0.0;
    double mFeedRate = 0.0;
};

// Two points are equal when their current x and y are exactly equal.
bool operator==(const NPoint& a, const NPoint& b);
bool operator!=(const NPoint& a, const NPoint& b);
