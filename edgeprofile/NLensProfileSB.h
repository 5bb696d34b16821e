#pragma once
// Safety bevels: the narrow chamfer an angled tool cuts on the corner between
// the edge and the front surface (front) or the back surface (back). The
// profile places the tool's reference so that the chamfer has the width the
// lens asks for and sits beside the frame bevel, described by a reference
// bevel profile that the safety-bevel profile owns.
#include "edgeprofile/NLensProfileBevel.h"

#include <memory>

class NAngledTool;

namespace NEdgeProfile {

class NLensProfileSB : public NLensProfileBevel {
public:
    NLensProfileSB(NJob::NEye* eye, NJob::NLens* lens, bool front);
    NLensProfileSB(const NLensProfileSB& other);
    ~NLensProfileSB() override = default;

    virtual NJob::NShapePoint CalculateShapePoint(double index, NAngle c) = 0;
    virtual NAngle GetEdgeAngle(double index, NAngle c) = 0;

    // Takes ownership; the current reference profile is deleted.
    void SetReferenceProfile(NLensProfileBase* profile) { mReference.reset(profile); }
    NLensProfileBase* GetReferenceProfile() const { return mReference.get(); }

    // The chamfer triangle: angles in degrees, sides by the law of sines.
    static void GetFrontSBData(double w, const NAngle& c, const NAngle& e, const NAngle& v, NAngle* C, double* p,
                               NAngle* A, double* o, NAngle* B, double* q);
    static void GetBackSBData(double w, const NAngle& c, const NAngle& e, const NAngle& v, NAngle* C, double* p,
                              NAngle* A, double* o, NAngle* B, double* q);

protected:
    NJob::NShapePoint ShapePoint(double index, NAngle c);
    NAngle EdgeAngle(double index, NAngle c);
    NLensProfileReference SBRefPoint(double index);

    NLensProfileBevel* ReferenceBevel() const;
    const NBevelTool* ReferenceTool() const;
    bool IsBevelled(const NAngle& angle) const;
    double Width() const;
    double Surface(const NLensProfileReference& ref) const;
    double ShelfLength(double index);
    NAngle LensAngle(const NJob::NShapePoint& point) const;
    double FlankDepth(double s, double wc) const;
    NAngle ComplementaryAngle() const;

    bool mFront;
    std::unique_ptr<NLensProfileBase> mReference;
};

class NLensProfileFrontSB : public NLensProfileSB {
public:
    NLensProfileFrontSB(NJob::NEye* eye, NJob::NLens* lens) : NLensProfileSB(eye, lens, true) {}
    ~NLensProfileFrontSB() override = default;
    NLensProfileReference GetRefPoint(double index) override { return SBRefPoint(index); }
    using NLensProfileBevel::GetRefPoint;
    NLensProfileSegment GetEdgeProfile(double index) override;
    NJob::NShapePoint CalculateShapePoint(double index, NAngle c) override { return ShapePoint(index, c); }
    NAngle GetEdgeAngle(double index, NAngle c) override { return EdgeAngle(index, c); }
    bool CanSafetyBevelFit();
};

class NLensProfileBackSB : public NLensProfileSB {
public:
    NLensProfileBackSB(NJob::NEye* eye, NJob::NLens* lens) : NLensProfileSB(eye, lens, false) {}
    ~NLensProfileBackSB() override = default;
    NLensProfileReference GetRefPoint(double index) override { return SBRefPoint(index); }
    using NLensProfileBevel::GetRefPoint;
    NLensProfileSegment GetEdgeProfile(double index) override;
    NJob::NShapePoint CalculateShapePoint(double index, NAngle c) override { return ShapePoint(index, c); }
    NAngle GetEdgeAngle(double index, NAngle c) override { return EdgeAngle(index, c); }
};

} // namespace NEdgeProfile
