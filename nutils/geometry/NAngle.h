#pragma once
// Angle of the whole system: one value in radians, set and read in turns,
// radians, degrees or gradians. The value is never bounded on its own; only the
// circle helpers (Normalize, operator+, GetDelta, ...) bring it into one turn.
// The accessors are inline: the path planner reads angles millions of times
// per lens.

#include <cmath>

namespace NUtils {

class NAngle {
public:
    // Unit codes come from files and pages: any int is a value of the type,
    // and an unknown one is refused where it is used.
    enum NUnits : int {
        TURNS = 0,
        RADIANS = 1,
        DEGREES = 2,
        GRADIANS = 3,
    };

    static constexpr double PI = 3.14159265358979323846;
    static constexpr double TWO_PI = 2.0 * PI;

    NAngle() = default;
    NAngle(double value, NUnits unit) { SetAngle(value, unit); }
    NAngle(const NAngle& other) = default;
    // Copies the pointed-to angle; a null pointer gives angle 0.
    explicit NAngle(const NAngle* other) : mAngle(other ? other->mAngle : 0.0) {}
    NAngle& operator=(const NAngle& other) = default;
    ~NAngle() = default;

    // A unit code outside 0 to 3 leaves the angle as it was.
    void SetAngle(double value, NUnits unit)
    {
        switch (unit) {
        case TURNS: SetTurns(value); break;
        case RADIANS: SetRadians(value); break;
        case DEGREES: SetDegrees(value); break;
        case GRADIANS: SetGradians(value); break;
        default: break;
        }
    }
    void SetTurns(double turns) { mAngle = TWO_PI * turns; }
    void SetRadians(double radians) { mAngle = (TWO_PI * radians) / TWO_PI; }
    void SetDegrees(double degrees) { mAngle = (TWO_PI * degrees) / 360.0; }
    void SetGradians(double gradians) { mAngle = (TWO_PI * gradians) / 400.0; }

    // A unit code outside 0 to 3 gives 0.
    double GetAngle(NUnits unit) const
    {
        switch (unit) {
        case TURNS: return GetTurns();
        case RADIANS: return GetRadians();
        case DEGREES: return GetDegrees();
        case GRADIANS: return GetGradians();
        default: return 0.0;
        }
    }
    double GetTurns() const { return mAngle / TWO_PI; }
    double GetRadians() const { return (TWO_PI * mAngle) / TWO_PI; }
    double GetDegrees() const { return (360.0 * mAngle) / TWO_PI; }
    double GetGradians() const { return (400.0 * mAngle) / TWO_PI; }

    double Sin() const { return std::sin(mAngle); }
    double Cos() const { return std::cos(mAngle); }
    double Tan() const { return std::tan(mAngle); }

    // Sum wrapped into [0, 2pi).
    NAngle operator+(const NAngle& other) const
    {
        NAngle result;
        result.mAngle = mAngle + other.mAngle;
        result.Normalize();
        return result;
    }
    // Difference, not wrapped.
    NAngle operator-(const NAngle& other) const
    {
        NAngle result;
        result.mAngle = mAngle - other.mAngle;
        return result;
    }
    // Exact comparison of the radian values.
    bool operator==(const NAngle& other) const { return mAngle == other.mAngle; }
    bool operator!=(const NAngle& other) const { return !(*this == other); }

    void Add(const NAngle& other) { mAngle += other.mAngle; }
    void Subtract(const NAngle& other) { mAngle -= other.mAngle; }
    // Wraps into [0, 2pi) by whole turns.
    void Normalize() { mAngle = WrapRadians(mAngle); }

    // Sets this angle to atan2(y, x) in (-pi, pi]; 0 when both are exactly 0.
    void Atan2(double y, double x);
    // Direction of the vector (x, y) in [0, 2pi); 0 when both are exactly 0.
    static double ComputeAngle(double x, double y);
    // Smallest distance between two angles in radians, in [0, pi].
    static double AngleDelta(double a, double b)
    {
        a = WrapRadians(a);
        b = WrapRadians(b);
        return FoldedDelta(a, b);
    }
    // The value brought into [0, 2pi) by whole turns; NaN for a non-finite value.
    static double WrapRadians(double v)
    {
        // Most angles are already in the turn, or one turn off it (atan2
        // gives half of them negative): one step, as the stepping loop of the
        // general case would take it. A negative angle too small to survive
        // the addition lands on 2pi and needs the second step to 0.
        if (v >= 0.0 && v < TWO_PI)
            return v;
        if (v >= -TWO_PI && v < 0.0) {
            v += TWO_PI;
            return v < TWO_PI ? v : v - TWO_PI;
        }
        return WrapRadiansSlow(v);
    }
    // Smallest distance between two angles both already in [0, 2pi).
    static double FoldedDelta(double a, double b)
    {
        double d = std::fabs(a - b);
        if (d > PI)
            d = TWO_PI - d;
        return d;
    }

    // Moves this angle by whole turns so that reference <= this < reference + 2pi.
    void AlignHigher(const NAngle& reference);
    // Moves this angle by whole turns so that reference - 2pi <= this < reference.
    void AlignLower(const NAngle& reference);
    // Counter-clockwise sweep from other to this, in [0, 2pi).
    NAngle GetDelta(const NAngle& other) const;
    // Unsigned smaller sweep between the two, in [0, pi].
    NAngle GetSmallDelta(const NAngle& other) const;
    // Whether this angle lies on the counter-clockwise arc from a to b (both
    // ends included); fraction, when given, receives the position on the arc.
    bool IsBetween(const NAngle& a, const NAngle& b, double* fraction = nullptr) const;

private:
    static double WrapRadiansSlow(double v);

    double mAngle = 0.0; // radians
};

} // namespace NUtils

using NUtils::NAngle;
