#pragma once
// The point of every path step's point list: a position in the lens plane in
// polar form, the Z height, the tool tilt and the wrap angle (the five axes),
// plus the outline point it came from (base), its place on the final shape
// (final), per-point offsets, feed and spindle values and the marks later
// steps read. Cartesian values are derived from the polar ones; the sine and
// cosine of the position's angle are kept with it (set together with the
// angle) because the path steps read x and y far more often than they move a
// point. A plain value.

#include "nutils/geometry/NAngle.h"

#include <cstdint>

class NPoint5D {
public:
    // Position from x and y (angle in (-pi, pi]); base and final at the origin.
    NPoint5D(double x = 0.0, double y = 0.0, double z = 0.0, double tilt = 0.0, double wrap = 0.0);
    // Position from radius and angle as given; base and final radius 0 at angle 0.
    NPoint5D(double radius, const NAngle& angle, double z = 0.0, double tilt = 0.0, double wrap = 0.0);
    explicit NPoint5D(const NPoint5D* other) : NPoint5D(*other) {}
    NPoint5D(const NPoint5D&) = default;
    NPoint5D(NPoint5D&&) = default;
    NPoint5D& operator=(const NPoint5D&) = default;
    NPoint5D& operator=(NPoint5D&&) = default;

    double GetRadius() const { return mRadius; }
    NAngle GetAngle() const { return mAngle; }
    double GetX() const { return mRadius * mCos; }
    double GetY() const { return mRadius * mSin; }
    double GetBaseRadius() const { return mBaseRadius; }
    NAngle GetBaseAngle() const { return mBaseAngle; }
    double GetBaseX() const;
    double GetBaseY() const;
    double GetFinalRadius() const { return mFinalRadius; }
    NAngle GetFinalAngle() const { return mFinalAngle; }
    double GetFinalX() const;
    double GetFinalY() const;
    double GetZ() const { return mZ; }
    NAngle GetTilt() const { return mTilt; }
    NAngle GetWrap() const { return mWrap; }
    bool IsCorner() const { return mCorner; }
    bool IsBackwardPath() const { return mBackwardPath; }
    bool IsOffShape() const { return mOffShape; }
    bool IsPhaseTwoPoint() const { return mPhaseTwoPoint; }
    double GetShelfOffset() const { return mShelfOffset; }
    double GetGrooveOffset() const { return mGrooveOffset; }
    double GetDrillOffset() const { return mDrillOffset; }
    double GetFeedRate() const { return mFeedRate; }
    double GetMotorSpeed() const { return mMotorSpeed; }
    int32_t GetRotation() const { return mRotation; }
    double GetShapeIndex() const { return mShapeIndex; }
    double GetGamma() const { return mGamma; }

    void SetRadius(double radius) { mRadius = radius; }
    void SetAngle(const NAngle& angle)
    {
        mAngle = angle;
        UpdateTrig();
    }
    void SetRA(double radius, const NAngle& angle)
    {
        mRadius = radius;
        SetAngle(angle);
    }
    void SetXY(double x, double y);
    void SetBaseRA(double radius, const NAngle& angle);
    void SetBaseXY(double x, double y);
    void SetFinalRA(double radius, const NAngle& angle);
    void SetFinalXY(double x, double y);
    void SetZ(double z) { mZ = z; }
    void SetTilt(const NAngle& tilt) { mTilt = tilt; }
    void SetWrap(const NAngle& wrap) { mWrap = wrap; }
    void SetCorner(bool corner) { mCorner = corner; }
    void SetBackwardPath(bool backward) { mBackwardPath = backward; }
    void SetOffShape(bool offShape) { mOffShape = offShape; }
    void SetPhaseTwoPoint(bool phaseTwo) { mPhaseTwoPoint = phaseTwo; }
    void SetShelfOffset(double offset) { mShelfOffset = offset; }
    void SetGrooveOffset(double offset) { mGrooveOffset = offset; }
    // Stored negated: the drill steps and the drilling conversion both count
    // on reading back the negation of what was set.
    void SetDrillOffset(double offset) { mDrillOffset = -offset; }
    void SetFeedRate(double feedRate) { mFeedRate = feedRate; }
    void SetMotorSpeed(double speed) { mMotorSpeed = speed; }
    void SetRotation(int32_t rotation) { mRotation = rotation; }
    void SetShapeIndex(double index) { mShapeIndex = index; }
    void SetGamma(double gamma) { mGamma = gamma; }

    // Values addressed by number for smoothing: 0 radius, 1 z, 2 tilt and
    // 3 wrap (radians); any other number reads 0 and writes nothing.
    double GetValue(uint32_t index) const;
    void SetValue(uint32_t index, double value);

    // Adds the angle to the polar angle, not wrapped.
    void Rotate(const NAngle& angle);
    // Moves the position to the Cartesian sum of both positions.
    void Add(const NPoint5D& other);
    double GetDistance2D(const NPoint5D& other) const;
    double GetDistance3D(const NPoint5D& other) const;
    // Brings the polar angle into [0, 2pi).
    void NormalizeAngle();

private:
    void UpdateTrig()
    {
        mCos = mAngle.Cos();
        mSin = mAngle.Sin();
    }

    double mRadius = 0.0;
    NAngle mAngle;
    double mCos = 1.0; // cosine and sine of mAngle
    double mSin = 0.0;
    double mBaseRadius = 0.0;
    NAngle mBaseAngle;
    double mFinalRadius = 0.0;
    NAngle mFinalAngle;
    double mZ = 0.0;
    NAngle mTilt;
    NAngle mWrap;
    bool mCorner = false;
    bool mBackwardPath = false;
    bool mOffShape = false;
    bool mPhaseTwoPoint = false;
    double mFeedRate = 0.0;
    double mMotorSpeed = 0.0;
    int32_t mRotation = 0;
    double mShelfOffset = 0.0;
    double mGrooveOffset = 0.0;
    double mDrillOffset = 0.0;
    double mShapeIndex = 0.0;
    double mGamma = 0.0;
};
