#pragma once
// Positions of the edge profiles, held in polar (R, A) and Cartesian (X, Y)
// form at once with a height Z: a change of R or A moves X and Y, a change of
// X or Y moves R and A. NLensProfilePoint is a vertex of an edge
// cross-section with a Type tag; NLensProfileReference is the reference point
// of an edge profile with a Tilt.
#include "job/outline/NShapePoint.h"
#include "nutils/geometry/NAngle.h"
#include "nutils/param/NAngleParam.h"
#include "nutils/param/NDoubleParam.h"
#include "nutils/param/NIntParam.h"
#include "nutils/param/NObserver.h"

namespace NEdgeProfile {

class NLensProfilePointBase : private NUtils::NObserver {
public:
    NLensProfilePointBase();
    NLensProfilePointBase(const NLensProfilePointBase& other);
    NLensProfilePointBase& operator=(const NLensProfilePointBase& other);
    NLensProfilePointBase& operator=(const NJob::NShapePoint& other);
    ~NLensProfilePointBase() override;

    void Initialize();
    void AddObservers();
    void RemoveObservers();

    NJob::NShapePoint GetShapePoint() const;
    void Move(double distance, const NAngle& direction);
    void Move(double dx, double dy);

    NUtils::NDoubleParam R{true};
    NUtils::NAngleParam A{true};
    NUtils::NDoubleParam X{true};
    NUtils::NDoubleParam Y{true};
    NUtils::NDoubleParam Z{true};

protected:
    void UpdateObserver(NUtils::NObservable* source, void* argument) override;
    // Copies the five values as they are stored, without notifications.
    void CopyValues(double r, double a, double x, double y, double z);
};

class NLensProfilePoint : public NLensProfilePointBase {
public:
    NLensProfilePoint();
    NLensProfilePoint(const NLensProfilePoint& other);
    NLensProfilePoint& operator=(const NLensProfilePoint& other);
    NLensProfilePoint& operator=(const NJob::NShapePoint& other);
    ~NLensProfilePoint() override = default;

    void Initialize();

    NUtils::NIntParam Type{true};
};

class NLensProfileReference : public NLensProfilePointBase {
public:
    NLensProfileReference();
    NLensProfileReference(const NLensProfileReference& other);
    explicit NLensProfileReference(const NJob::NShapePoint& point);
    NLensProfileReference& operator=(const NLensProfileReference& other);
    // The five values of the outline point; Tilt 0.
    NLensProfileReference& operator=(const NJob::NShapePoint& other);
    ~NLensProfileReference() override = default;

    void Initialize();

    NUtils::NAngleParam Tilt{true};
};

} // namespace NEdgeProfile
