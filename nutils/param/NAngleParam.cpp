/*
 * Converts between angle units at the edge of a parameter that is stored in radians. The unit
 * setters and the text setter turn their input into an NAngle, take its radians and end in the
 * base class's SetValue, which checks the range, notifies observers and updates the link.
 */
#include "nutils/param/NAngleParam.h"

#include <cstdlib>

namespace NUtils {

NAngleParam::NAngleParam(bool valueRequired) : NDoubleParam(ANGLE_PARAM, valueRequired) {}

// Starts as an empty ANGLE_PARAM, then assigns, so the copy notifies as any assignment does.
NAngleParam::NAngleParam(const NAngleParam& other) : NDoubleParam(ANGLE_PARAM, true) { *this = other; }

NAngleParam& NAngleParam::operator=(const NAngleParam& other)
{
    NDoubleParam::operator=(other);
    return *this;
}

void NAngleParam::SetValueAsString(const std::string& text, bool, void*, bool)
{
    // std::strtod stops at the first character that is not part of a number and gives 0 for text
    // without one.
    SetAngle(NAngle(std::strtod(text.c_str(), nullptr), NAngle::DEGREES));
}

void NAngleParam::SetDefaultValueAsString(const std::string& text)
{
    // Only the default is stored: no range check and no notification.
    mDefault = NAngle(std::strtod(text.c_str(), nullptr), NAngle::DEGREES).GetRadians();
}

std::string NAngleParam::GetDefaultToString() const { return Format("%.12f", GetDefaultAngle().GetDegrees()); }

std::string NAngleParam::ToString() const { return Format("%.12f", GetAngle().GetDegrees()); }

void NAngleParam::ResetToDefault() { SetRadians(mDefault); }

void NAngleParam::InitAngle(const NAngle& value, const NAngle& minimum, const NAngle& maximum, const std::string& name)
{
    Init(value.GetRadians(), minimum.GetRadians(), maximum.GetRadians(), name);
}

void NAngleParam::SetRadians(double radians, bool, void*, bool, bool)
{
    SetValue(NAngle(radians, NAngle::RADIANS).GetRadians(), false, nullptr, true, true);
}

void NAngleParam::SetDegrees(double degrees, bool, void*, bool, bool)
{
    // 90 degrees are stored as about 1.5708.
    SetValue(NAngle(degrees, NAngle::DEGREES).GetRadians(), false, nullptr, true, true);
}

void NAngleParam::SetGradians(double gradians)
{
    SetValue(NAngle(gradians, NAngle::GRADIANS).GetRadians(), false, nullptr, true, true);
}

void NAngleParam::SetTurns(double turns)
{
    SetValue(NAngle(turns, NAngle::TURNS).GetRadians(), false, nullptr, true, true);
}

void NAngleParam::SetAngle(const NAngle& angle) { SetValue(angle.GetRadians(), false, nullptr, true, true); }

} // namespace NUtils
