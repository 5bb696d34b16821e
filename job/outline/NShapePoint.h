#pragma once
// One point of an outline, held in polar (R, A) and cartesian (X, Y) form at
// once, with a height Z and two corner marks. Writing either form with
// notification recomputes the other and tells the owning outline.

#include "job/outline/NJobValidCheck.h"
#include "nutils/geometry/NAngle.h"
#include "nutils/param/NAngleParam.h"
#include "nutils/param/NDoubleParam.h"
#include "nutils/param/NObservable.h"
#include "nutils/setup/NSetupGroup.h"
#include "nutils/text/NWLanguage.h"

#include <cstdint>
#include <string>

namespace NJob {

class NShapePoint_Language : public NUtils::NWLanguageDefinition {
public:
    NShapePoint_Language() : NWLanguageDefinition("NJob", "NShapePoint") { LoadText(); }
    void DefineText() override;
};

class NShapePoint : public NUtils::NObservable, public NUtils::NObserver, public NUtils::NWLanguage {
public:
    NShapePoint(const std::string& name, NSetupGroup* parent);
    // A free-standing copy: no parent, same group name, the source's values.
    NShapePoint(const NShapePoint& other);
    ~NShapePoint() override;

    void Initialize();
    // Back to the values and marks of a newly built point (R -1 and not
    // valid; A, X, Y and Z 0; no marks), quietly: outlines reuse their point
    // objects instead of building new ones.
    void ResetToNew();
    // A point that its outline gave up, made new again (ResetToNew) as the
    // point `name` of another parent group, to which its group is added.
    void Adopt(const std::string& name, NSetupGroup* parent);
    void CheckIsJobValid(uint32_t mask) const;
    NShapePoint& operator=(const NShapePoint& other);

    void UpdateObserver(NUtils::NObservable* source, void* argument) override;

    void Move(double dx, double dy);
    void Move(double distance, const NAngle& direction);

    void SetCentralCorner(bool corner) { mCentralCorner = corner; }
    bool IsCentralCorner() const { return mCentralCorner; }
    void SetCorner(bool corner) { mCorner = corner; }
    bool IsACorner() const { return mCorner; }

    // 3-D distance of the read values.
    double GetDistance(const NShapePoint& other) const;

    NSetupGroup* GetGroup() { return &mGroup; }
    const NSetupGroup* GetGroup() const { return &mGroup; }
    NSetupGroup* GetParentGroup() const { return mParentGroup; }
    void SetParentGroup(NSetupGroup* parent) { mParentGroup = parent; }

    NUtils::NDoubleParam R{true};
    NUtils::NAngleParam A{true};
    NUtils::NDoubleParam X{true};
    NUtils::NDoubleParam Y{true};
    NUtils::NDoubleParam Z{true};

private:
    NSetupGroup* mParentGroup = nullptr;
    bool mCentralCorner = false;
    bool mCorner = false;
    bool mCoupling = false;
    NSetupGroup mGroup;
};

} // namespace NJob
