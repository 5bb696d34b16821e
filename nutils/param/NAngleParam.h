#pragma once
// A real parameter whose value is an angle. Value, range and default are all
// held in radians; the text forms (setup files, the HMI) are degrees.

#include "nutils/geometry/NAngle.h"
#include "nutils/param/NDoubleParam.h"

namespace NUtils {

class NAngleParam : public NDoubleParam {
public:
    explicit NAngleParam(bool valueRequired);
    NAngleParam(double) = delete; // say whether a value is required
    NAngleParam(int) = delete;
    NAngleParam(const NAngleParam& other);
    NAngleParam& operator=(const NAngleParam& other);

    // Degrees in, degrees out.
    void SetValueAsString(const std::string& text, bool flag = false, void* updater = nullptr,
                          bool notify = true) override;
    void SetDefaultValueAsString(const std::string& text) override;
    std::string GetDefaultToString() const override;
    std::string ToString() const override; // degrees with 12 decimals
    // Back to the default angle, with notification and link update.
    void ResetToDefault() override;

    // Name, range, value, and the value as default (all in radians).
    virtual void InitAngle(const NAngle& value, const NAngle& minimum, const NAngle& maximum, const std::string& name);

    // The value (or the default while not valid) in a unit.
    double GetRadians() const { return GetValue(); }
    double GetDegrees() const { return NAngle(GetValue(), NAngle::RADIANS).GetDegrees(); }
    double GetGradians() const { return NAngle(GetValue(), NAngle::RADIANS).GetGradians(); }
    double GetTurns() const { return NAngle(GetValue(), NAngle::RADIANS).GetTurns(); }
    // The stored value, valid or not.
    NAngle GetAngle() const { return NAngle(mValue, NAngle::RADIANS); }
    NAngle GetMinAngle() const { return NAngle(mMin, NAngle::RADIANS); }
    NAngle GetMaxAngle() const { return NAngle(mMax, NAngle::RADIANS); }
    NAngle GetDefaultAngle() const { return NAngle(mDefault, NAngle::RADIANS); }
    void SetDefaultAngle(const NAngle& angle) { mDefault = angle.GetRadians(); }

    // Always notify (when the value moved) and update the link; the trailing
    // arguments have no effect.
    void SetRadians(double radians, bool flag = false, void* updater = nullptr, bool notify = true, bool link = true);
    void SetDegrees(double degrees, bool flag = false, void* updater = nullptr, bool notify = true, bool link = true);
    void SetGradians(double gradians);
    void SetTurns(double turns);
    void SetAngle(const NAngle& angle);
};

} // namespace NUtils
