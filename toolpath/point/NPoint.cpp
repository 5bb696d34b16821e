/*
 * Keeps each of a point's three positions in Cartesian and polar form together. The XY setters
 * store the coordinates and derive the polar pair through RAFromXY; the RA setters normalize the
 * angle first, then derive the coordinates through XYFromRA. Since both forms are stored, a
 * position must be changed through these setters or the two would drift apart.
 */
#include "toolpath/point/NPoint.h"

#include <cmath>
#include <numbers>

void NPoint::NormalizeAngle(double& angle)
{
    if (!std::isfinite(angle))
        return; // no number of turns brings it into range
    // Whole turns at once, so a far-off angle costs no more than a near one.
    if (angle > std::numbers::pi || angle <= -std::numbers::pi)
        angle -= 2.0 * std::numbers::pi * std::floor(angle / (2.0 * std::numbers::pi));
    // The step above leaves an angle of about 0 to 2 pi, so one turn at most comes off here: 7.5
    // pi becomes 1.5 pi, then -0.5 pi.
    while (angle > std::numbers::pi)
        angle -= 2.0 * std::numbers::pi;
    while (angle <= -std::numbers::pi)
        angle += 2.0 * std::numbers::pi;
}

void NPoint::XYFromRA(double radius, double angle, double& x, double& y)
{
    x = radius * std::cos(angle);
    y = radius * std::sin(angle);
}

void NPoint::RAFromXY(double x, double y, double& radius, double& angle)
{
    // Handled apart because atan2 tells signed zeros apart and could return pi for x = -0.0.
    if (x == 0.0 && y == 0.0) {
        radius = 0.0;
        angle = 0.0;
        return;
    }
    radius = std::hypot(x, y);
    angle = std::atan2(y, x);
}

void NPoint::SetXY(double x, double y)
{
    mX = x;
    mY = y;
    RAFromXY(x, y, mRadius, mAngle);
}

void NPoint::SetBaseXY(double x, double y)
{
    mBaseX = x;
    mBaseY = y;
    RAFromXY(x, y, mBaseRadius, mBaseAngle);
}

void NPoint::SetFinalXY(double x, double y)
{
    mFinalX = x;
    mFinalY = y;
    RAFromXY(x, y, mFinalRadius, mFinalAngle);
}

void NPoint::SetRA(double radius, double angle)
{
    // Normalizing the by-value parameter first means the stored angle and the coordinates come
    // from the same number.
    NormalizeAngle(angle);
    mRadius = radius;
    mAngle = angle;
    XYFromRA(radius, angle, mX, mY);
}

void NPoint::SetBaseRA(double radius, double angle)
{
    NormalizeAngle(angle);
    mBaseRadius = radius;
    mBaseAngle = angle;
    XYFromRA(radius, angle, mBaseX, mBaseY);
}

void NPoint::SetFinalRA(double radius, double angle)
{
    NormalizeAngle(angle);
    mFinalRadius = radius;
    mFinalAngle = angle;
    XYFromRA(radius, angle, mFinalX, mFinalY);
}

bool operator==(const NPoint& a, const NPoint& b)
{
    // Exact comparison without tolerance: points differing only by rounding are unequal, and a NaN
    // coordinate makes a point unequal even to itself.
    return a.GetX() == b.GetX() && a.GetY() == b.GetY();
}

bool operator!=(const NPoint& a, const NPoint& b)
{
    return !(a == b);
}
