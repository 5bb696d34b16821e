/*
 * Turns the dioptre curves, prism and refractive index of one lens surface into heights in
 * millimetres and tilt angles. Both constructors run Initialize, which gives the parameters their
 * defaults and ranges and registers them with the group and the check list. GetLensCurve resolves
 * the curve for one direction; GetLensSag passes it through ComputeSag and adds GetPrismThickness,
 * while GetLensAngle turns it into a tilt. The static functions keep no state and share the
 * relation radius = 1000 * (index - 1) / dioptres.
 */
#include "job/lens/NLensCurve.h"

#include "nutils/text/NWException.h"

#include <cmath>

namespace NJob {

namespace {
// The largest finite float, used as the radius of a flat surface: dividing an outline radius by it
// gives practically zero, so the tilt comes out as zero.
constexpr double kFlatRadius = 3.4028234663852886e38;
// GetLensAngle uses this fixed index and not the Index parameter, so changing Index alters the sag
// but not the tilt.
constexpr double kLensAngleIndex = 1.53;
constexpr double kPrismDivisor = 53.0;
} // namespace

// Initialize and GetLensAngle refer to these texts by their ID strings, so an ID must be changed
// in both places.
void NLensCurve_Language::DefineText()
{
    SetText("ERR_BASE_CURVE_INVALID", "The base curve is invalid.");
    SetText("ERR_CROSS_CURVE_INVALID", "The cross curve is invalid.");
    SetText("ERR_LAYOUT_AXIS_INVALID", "The layout axis is invalid.");
    SetText("ERR_PRISM_INVALID", "The prism is invalid.");
    SetText("ERR_PRISM_AXIS_INVALID", "The prism axis is invalid.");
    SetText("ERR_INDEX_INVALID", "The index of refraction is invalid.");
    SetText("ERR_LENS_ANGLE_OUT_OF_RANGE",
            "The outline point lies farther from the centre than the radius of the lens surface.");
}

NLensCurve::NLensCurve(bool front, const std::string& name, NSetupGroup* parent)
    : NWLanguage(NLensCurve_Language().GetClassID()), mFront(front), mGroup(name)
{
    if (parent)
        parent->AddGroup(&mGroup);
    Initialize();
}

// The copy gets a group of the same name holding its own parameters, and that group is not added
// to a parent here. Registration comes first, then the assignment brings over the values.
NLensCurve::NLensCurve(const NLensCurve& other)
    : NWLanguage(other), mFront(other.mFront), mGroup(other.mGroup.GetName())
{
    Initialize();
    *this = other;
}

NLensCurve::~NLensCurve() = default;

void NLensCurve::Initialize()
{
    using NUtils::NUIParam;
    // The default of -50 lies outside the range of -30 to 30, so it cannot be confused with a
    // curve that was really entered.
    BaseCurve.Init(kCurveNotGiven, -30.0, 30.0, "BaseCurve");
    BaseCurve.SetUnit(NUIParam::UNIT_DIOPTER);
    BaseCurve.SetValueRequired(false);
    BaseCurve.SetUILabel(mFront ? "Front" : "Base");

    CrossCurve.Init(kCurveNotGiven, -30.0, 30.0, "CrossCurve");
    CrossCurve.SetUnit(NUIParam::UNIT_DIOPTER);
    CrossCurve.SetValueRequired(false);
    CrossCurve.SetUILabel("Cross");

    LayoutAxis.InitAngle(NAngle(0.0, NAngle::DEGREES), NAngle(-360.0, NAngle::DEGREES),
                         NAngle(360.0, NAngle::DEGREES), "LayoutAxis");
    LayoutAxis.SetUnit(NUIParam::UNIT_DEGREE);
    LayoutAxis.SetValueRequired(false);
    LayoutAxis.SetUILabel("LayoutAxis");

    Prism.Init(0.0, -30.0, 30.0, "Prism");
    Prism.SetUnit(NUIParam::UNIT_DIOPTER);
    Prism.SetValueRequired(false);
    Prism.SetUILabel("Prism");

    PrismAxis.InitAngle(NAngle(0.0, NAngle::DEGREES), NAngle(-360.0, NAngle::DEGREES),
                        NAngle(360.0, NAngle::DEGREES), "PrismAxis");
    PrismAxis.SetUnit(NUIParam::UNIT_DEGREE);
    PrismAxis.SetValueRequired(false);
    PrismAxis.SetUILabel("PrismAxis");

    Index.Init(1.53, 1.0, 2.0, "Index");
    Index.SetUILabel("Index");

    mGroup.AddParam(&BaseCurve);
    mGroup.AddParam(&CrossCurve);
    mGroup.AddParam(&LayoutAxis);
    mGroup.AddParam(&Prism);
    mGroup.AddParam(&PrismAxis);
    mGroup.AddParam(&Index);

    mCheckList.SetLanguage(this);
    mCheckList.ClearChecks();
    mCheckList.AddCheck(&BaseCurve, 32, "ERR_BASE_CURVE_INVALID");
    mCheckList.AddCheck(&CrossCurve, 32, "ERR_CROSS_CURVE_INVALID");
    mCheckList.AddCheck(&LayoutAxis, 32, "ERR_LAYOUT_AXIS_INVALID");
    mCheckList.AddCheck(&Prism, 32, "ERR_PRISM_INVALID");
    mCheckList.AddCheck(&PrismAxis, 32, "ERR_PRISM_AXIS_INVALID");
    mCheckList.AddCheck(&Index, 32, "ERR_INDEX_INVALID");
}

// mGroup and mCheckList are left out on purpose of the copy: they were given the addresses of this
// object's own parameters in Initialize and must go on referring to them.
NLensCurve& NLensCurve::operator=(const NLensCurve& other)
{
    if (this == &other)
        return *this;
    mFront = other.mFront;
    BaseCurve = other.BaseCurve;
    CrossCurve = other.CrossCurve;
    LayoutAxis = other.LayoutAxis;
    Prism = other.Prism;
    PrismAxis = other.PrismAxis;
    Index = other.Index;
    return *this;
}

void NLensCurve::CheckIsJobValid(uint32_t mask) const { mCheckList.Run(mask); }

// Repeats the defaults set in Initialize; a default changed there has to be changed here too.
void NLensCurve::Clear()
{
    BaseCurve.SetValue(kCurveNotGiven);
    CrossCurve.SetValue(kCurveNotGiven);
    LayoutAxis.SetRadians(0.0);
    Prism.SetValue(0.0);
    PrismAxis.SetRadians(0.0);
    Index.SetValue(1.53);
}

// Blends the two curves by the squared sine of the angle from the layout axis. With base 4, cross
// 6 and axis 0 the result is 4 at 0 degrees, 4.5 at 30 degrees and 6 at 90 degrees.
double NLensCurve::GetLensCurve(const NAngle& angle) const
{
    // Without a valid cross curve the surface has one curve in all directions, so the angle plays
    // no part.
    if (!CrossCurve.IsValid())
        return BaseCurve.GetValue();
    if (!BaseCurve.IsValid())
        return 0.0;
    const double base = BaseCurve.GetValue();
    const double delta = CrossCurve.IsEmpty() ? 0.0 : CrossCurve.GetValue() - base;
    double phi = angle.GetRadians();
    if (LayoutAxis.IsValid())
        phi -= LayoutAxis.GetRadians();
    const double s = std::sin(phi);
    return base + delta * s * s;
}

// Radius of the sphere in mm, the farthest a point can lie from the centre: 5.3 dioptres at index
// 1.53 give 530 / 5.3 = 100. A negative curve would give a negative radius, so callers here pass
// the magnitude.
double NLensCurve::ComputeMaxRadius(double diopters, double index)
{
    if (diopters == 0.0)
        return kFlatRadius;
    return 1000.0 * (index - 1.0) / diopters;
}

double NLensCurve::ComputeSag(double diopters, double radius, double index)
{
    if (diopters == 0.0)
        return 0.0;
    // The depth is worked out on the magnitude and the sign put back at the end. For 5.3 dioptres,
    // index 1.53 and radius 60 it is 100 - sqrt(10000 - 3600) = 20, and for -5.3 it is -20.
    const double sign = diopters >= 0.0 ? 1.0 : -1.0;
    const double r = ComputeMaxRadius(sign * diopters, index);
    // Past the edge of the sphere the root would be of a negative number; the depth stays at that
    // of the half sphere, which joins on without a jump.
    if (radius > r)
        return sign * r;
    return sign * (r - std::sqrt(r * r - radius * radius));
}

double NLensCurve::GetLensSag(const NAngle& angle, double radius, bool front) const
{
    const double curve = GetLensCurve(angle);
    double sag = ComputeSag(curve, radius, Index.GetValue());
    // Only the curve's share changes sign for the back; the prism share is added unchanged. The
    // side comes from the argument, not from mFront.
    if (!front)
        sag = -sag;
    return GetPrismThickness(angle, radius) + sag;
}

// A wedge that grows linearly from the centre. Prism 2 at radius 26.5 gives 1 along the prism
// axis, 0 at right angles to it and -1 on the opposite side.
double NLensCurve::GetPrismThickness(const NAngle& angle, double radius) const
{
    if (!Prism.IsValid() || !PrismAxis.IsValid())
        return 0.0;
    return Prism.GetValue() * radius * std::cos(PrismAxis.GetRadians() - angle.GetRadians()) / kPrismDivisor;
}

// The sine of the tilt is the distance from the centre over the sphere radius: at 5.3 dioptres a
// point 50 mm out gives 0.5, so 30 degrees. The magnitude of the curve is used, so hollow and
// raised surfaces give the same tilt.
NAngle NLensCurve::GetLensAngle(const NShapePoint& point) const
{
    const double curve = std::fabs(GetLensCurve(point.A.GetAngle()));
    const double radius = ComputeMaxRadius(curve, kLensAngleIndex);
    const double ratio = point.R.GetValue() / radius;
    if (!(ratio >= -1.0 && ratio <= 1.0)) // also refuses NaN
        throw NUtils::NWException(GetStringID("ERR_LENS_ANGLE_OUT_OF_RANGE"));
    return NAngle(std::asin(ratio), NAngle::RADIANS);
}

// Keeps a divisor at least 0.0001 away from zero while preserving its sign; zero itself becomes
// positive.
static double ClampedDivisor(double x)
{
    if (std::fabs(x) < 0.0001)
        return x < 0.0 ? -0.0001 : 0.0001;
    return x;
}

// Zero dioptres give a large finite radius, 5300000 at index 1.53, where ComputeMaxRadius would
// return kFlatRadius.
double NLensCurve::DioptersToRadius(double value, double index)
{
    return 1000.0 * (index - 1.0) / ClampedDivisor(value);
}

// The same formula as DioptersToRadius, because radius times dioptres is constant for a given
// index: 100 mm at 1.53 gives back 5.3.
double NLensCurve::RadiusToDiopters(double value, double index)
{
    return 1000.0 * (index - 1.0) / ClampedDivisor(value);
}

} // namespace NJob
