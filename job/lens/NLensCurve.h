#pragma once
// One surface of a lens: a toric curve (base curve, cross curve, axis of the
// base curve), a prism with its axis and the refractive index, and what edging
// asks of it: the curve along a direction, the sag at a distance from the
// centre, the thickness the prism adds and the tilt at an outline point.

#include "job/outline/NJobValidCheck.h"
#include "job/outline/NShapePoint.h"
#include "nutils/geometry/NAngle.h"
#include "nutils/setup/NSetupGroup.h"
#include "nutils/param/NUIParam.h"
#include "nutils/text/NWLanguage.h"

#include <cstdint>
#include <string>

namespace NJob {

class NLensCurve_Language : public NUtils::NWLanguageDefinition {
public:
    NLensCurve_Language() : NWLanguageDefinition("NJob", "NLensCurve") { LoadText(); }
    void DefineText() override;
};

class NLensCurve : public NUtils::NWLanguage {
public:
    // The value of a curve that was not given.
    static constexpr double kCurveNotGiven = -50.0;

    NLensCurve(bool front, const std::string& name, NSetupGroup* parent);
    NLensCurve(const NLensCurve& other);
    ~NLensCurve() override;
    NLensCurve& operator=(const NLensCurve& other);

    void Initialize();
    void CheckIsJobValid(uint32_t mask) const;
    void Clear();

    // Dioptres along the polar direction.
    virtual double GetLensCurve(const NAngle& angle) const;
    // Height against the vertex in mm, signed as the curve (front) or opposite
    // (back), plus the prism thickness there.
    virtual double GetLensSag(const NAngle& angle, double radius, bool front) const;
    virtual double GetPrismThickness(const NAngle& angle, double radius) const;
    // Tilt of the surface at the point. A point beyond the curve's radius has
    // no tilt and raises ERR_LENS_ANGLE_OUT_OF_RANGE.
    virtual NAngle GetLensAngle(const NShapePoint& point) const;

    static double ComputeMaxRadius(double diopters, double index);
    static double ComputeSag(double diopters, double radius, double index);
    static double DioptersToRadius(double value, double index);
    static double RadiusToDiopters(double value, double index);

    bool IsFront() const { return mFront; }
    NSetupGroup* GetGroup() { return &mGroup; }
    const NSetupGroup* GetGroup() const { return &mGroup; }
    NJobValidCheck& GetCheckList() { return mCheckList; }

    NUtils::NUIDoubleParam BaseCurve;
    NUtils::NUIDoubleParam CrossCurve;
    NUtils::NUIAngleParam LayoutAxis;
    NUtils::NUIDoubleParam Prism;
    NUtils::NUIAngleParam PrismAxis;
    NUtils::NUIDoubleParam Index;

private:
    bool mFront;
    NSetupGroup mGroup;
    NJobValidCheck mCheckList;
};

} // namespace NJob
