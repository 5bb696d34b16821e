#pragma once
// Angle of the whole system: one value in radians, set and read in turns,
// radians, degrees or gradians. The value is never bounded on its own; only the
// circle helpers (Normalize, operator+, GetDelta, ...) bring it into one turn.

namespace NUtils {

class NAngle {
public:
    enum NUnits {
        TURNS = 0,
        RADIANS = 1,
        DEGREES = 2,
        GRADIANS = 3,
    };

    static constexpr double PI = 3.14159265358979323846;
    static constexpr double TWO_PI = 2.0 * PI;

    NAngle() = default;
    NAngle(double value, NUnits unit);
    NAngle(const NAngle& other) = default;
    // Copies the pointed-to angle; a null pointer gives angle 0.
    explicit NAngle(const NAngle* other);
    NAngle& operator=(const NAngle& other) = default;
    virtual ~NAngle() = default;

    // A unit code outside 0 to 3 leaves the angle as it was.
    void SetAngle(double value, NUnits unit);
    void SetTurns(double turns);
    void SetRadians(double radians);
    void SetDegrees(double degrees);
    void SetGradians(double gradians);

    // A unit code outside 0 to 3 gives 0.
    double GetAngle(NUnits unit) const;
    double GetTurns() const;
    double GetRadians() const;
    double GetDegrees() const;
    double GetGradians() const;

    double Sin() const;
    double Cos() const;
    double Tan() const;

    // Sum wrapped into [0, 2pi).
    NAngle operator+(const NAngle& other) const;
    // Difference, not wrapped.
    NAngle operator-(const NAngle& other) const;
    // Exact comparison of the radian values.
    bool operator==(const NAngle& other) const;
    bool operator!=(const NAngle& other) const;

    void Add(const NAngle& other);
    void Subtract(const NAngle& other);
    // Wraps into [0, 2pi) by whole turns.
    void Normalize();

    // Sets this angle to atan2(y, x) in (-pi, pi]; 0 when both are exactly 0.
    void Atan2(double y, double x);
    // Direction of the vector (x, y) in [0, 2pi); 0 when both are exactly 0.
    static double ComputeAngle(double x, double y);
    // Smallest distance between two angles in radians, in [0, pi].
    static double AngleDelta(double a, double b);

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
    double mAngle = 0.0; // radians
};

} // namespace NUtils

using NUtils::NAngle;
