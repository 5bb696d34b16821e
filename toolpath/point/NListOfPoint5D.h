#pragma once
// The point list every path step owns: its working points and its output
// (the transformed points), with the geometry several steps share:
// interpolation at an angle, the dimensions of a path, the bisector and
// included angle at a point, offsetting along the bisector, rounding corners
// with arc points, dropping points that come too close to a reference path or
// whose cutting circle is not clear, and recursive smoothing of one value with
// a memo.
//
// Neighbour indices wrap with the number of working points, so paths count
// as closed. One thread uses a list at a time; only the smoothing memo is
// guarded ("MapSemaphore").

#include "nutils/text/NWLanguage.h"
#include "toolpath/point/NPoint.h"
#include "toolpath/point/NPoint5D.h"

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace NUtils {
class NSemaphore;
}

class NListOfPoint5D_Language : public NUtils::NWLanguageDefinition {
public:
    NListOfPoint5D_Language() : NWLanguageDefinition("NToolPath", "NListOfPoint5D") { LoadText(); }
    void DefineText() override;
};

class NListOfPoint5D : public NUtils::NWLanguage {
public:
    // One corner of the list's own corner rounding.
    struct NCornerStruct {
        // Direction from the centre where the arc starts; the first arc point
        // lies one step beyond it.
        double mStartAngle = 0.0;
        // Angle the arc covers: included angle minus pi.
        double mSweep = 0.0;
        // Reference-path point the arc is drawn around (position only).
        NPoint5D mCentre;
        // Offset point at the corner (position only).
        NPoint5D mCornerPoint;
    };

    enum SmoothingType { WEIGHTED_AVERAGE = 0, SAVITZKY_GOLAY = 1 };

    NListOfPoint5D();
    NListOfPoint5D(const NListOfPoint5D&) = delete;
    NListOfPoint5D& operator=(const NListOfPoint5D&) = delete;
    ~NListOfPoint5D() override;

    // ---- Contents
    void AddPoint(const NPoint5D* point) { mPoints.push_back(*point); }
    void InsertPoint(size_t index, const NPoint5D* point);
    void RemovePoint(size_t index);
    // Empties both sequences (the memo stays).
    void ClearPoints();
    void Reserve(size_t count);
    void CopyPoints(const NListOfPoint5D& other);
    // Takes the other list's output as this list's points.
    void CopyTransformedPoints(const NListOfPoint5D& other);
    // Publishes the points unchanged as the output.
    void CopyPointsToTransformed();
    // Grows or shrinks the output to the number of points (new entries are origin points).
    void AllocateSpace();

    size_t GetNbrOfPoint() const { return mPoints.size(); }
    NPoint5D& GetPoint(size_t index) { return mPoints.at(index); }
    const NPoint5D& GetPoint(size_t index) const { return mPoints.at(index); }
    std::vector<NPoint5D>& GetPoints() { return mPoints; }
    const std::vector<NPoint5D>& GetPoints() const { return mPoints; }
    size_t GetNbrOfTransformedPoint() const { return mTransformedPoints.size(); }
    NPoint5D& GetTransformedPoint(size_t index) { return mTransformedPoints.at(index); }
    const NPoint5D& GetTransformedPoint(size_t index) const { return mTransformedPoints.at(index); }
    std::vector<NPoint5D>& GetTransformedPoints() { return mTransformedPoints; }
    const std::vector<NPoint5D>& GetTransformedPoints() const { return mTransformedPoints; }

    // Every crossing of the angle by the path, in path order (a spiral
    // crosses an angle once per turn).
    std::vector<NPoint5D> GetPoint(const NAngle& angle) const;
    std::vector<NPoint5D> GetTransformedPoint(const NAngle& angle) const;
    // Interpolates the path at the angle on the first segment from start on
    // that contains it; on success start moves past that segment.
    static bool Interpolate(double angle, const std::vector<NPoint5D>& points, NPoint5D& result, size_t& start);

    // Width, height, 2-D and 3-D length and diameter of the path (each
    // pointer may be null); the extremes start at the lens centre.
    void GetLensDimensions(double* width, double* height, double* length2D, double* length3D,
                           double* diameter) const;
    void GetTransformedLensDimensions(double* width, double* height, double* length2D, double* length3D,
                                      double* diameter) const;

    // ---- Geometry
    // The index wrapped into the working points.
    size_t ModIndex(int64_t index) const;
    // Bisector of the neighbours' directions and the included angle at point
    // index of the sequence, neighbours wrapped by the working point count.
    void FindAngles(int64_t index, const std::vector<NPoint5D>& sequence, double* bisector, double* included) const;
    // The included angle is within 0.001 rad of pi.
    bool IsFlat(int64_t index) const;
    // Offsets point index along its bisector into the output. Mode 1 divides
    // the distance by sin(included / 2), so a mitred corner keeps the true
    // offset from both sides.
    void AdjustAlongNormal(int64_t index, double distance, int mode);
    void AdjustAlongNormalLoop(double distance, int mode);
    // Rounds the corner at point index of an offset path with arc points
    // around the reference point, or appends the point.
    void FindAndIncludeCorners(int64_t index, double distance, const NListOfPoint5D& reference);
    void FindAndIncludeCorners(int64_t index, double distance, const std::vector<NPoint5D>& reference);
    void FindAndIncludeCornersLoop(double distance, const NListOfPoint5D& reference);
    void FillCornerPoints(const NCornerStruct& corner, double distance);
    // The reference points of the collateral-damage check cut by x into
    // strips of a few points each, every strip sorted by y, so that each
    // path point looks only at those within reach in x and y instead of the
    // whole outline. Points without a finite position are left out: they
    // can never lie within reach.
    class NDamageReference {
    public:
        NDamageReference() = default;
        explicit NDamageReference(const std::vector<NPoint5D>& reference);

    private:
        friend class NListOfPoint5D;
        struct Entry {
            double x;
            double y;
        };
        struct Strip {
            double minX;
            double maxX;
            size_t begin;
            size_t end;
        };
        std::vector<Entry> mEntries;
        std::vector<Strip> mStrips;
    };

    // Appends point index unless a reference point lies closer than |distance|.
    void FindAndRemoveCollateralDamage(int64_t index, double distance, const NListOfPoint5D& reference);
    void FindAndRemoveCollateralDamage(int64_t index, double distance, const std::vector<NPoint5D>& reference);
    // The same with the reference prepared once for all points of a path.
    void FindAndRemoveCollateralDamage(int64_t index, double distance, const NDamageReference& reference);
    void FindAndRemoveCollateralDamageLoop(double distance, const NListOfPoint5D& reference);
    // Appends point index unless the tool centred beyond it along its
    // bisector would reach another point.
    void FindFinalCutPoint(int64_t index, double distance);
    void FindFinalCutPointLoop(double distance);

    // ---- Smoothing of one value (0 radius, 1 z, 2 tilt, 3 wrap) by passes of
    // a weighted average (type 0) or a nine-point Savitzky-Golay filter (type 1).
    // Each call of Smooth or SmoothLoop is one run with a fresh memo.
    void Smooth(uint32_t index, uint32_t passes, int type, uint32_t valueIndex);
    void SmoothLoop(uint32_t passes, int type, uint32_t valueIndex);
    bool ShouldSmooth(uint32_t index, uint32_t valueIndex) const;
    double RecursiveWeightedAvg(uint32_t index, uint32_t passes, uint32_t valueIndex);
    double RecursiveSavitzkyGolay(uint32_t index, uint32_t passes, uint32_t valueIndex);
    bool FoundInSmoothingMap(uint32_t pass, uint32_t index, double* value) const;
    void StoreInSmoothingMap(uint32_t pass, uint32_t index, double value);

private:
    static void Dimensions(const std::vector<NPoint5D>& points, double* width, double* height, double* length2D,
                           double* length3D, double* diameter);
    std::vector<NPoint5D> Crossings(const std::vector<NPoint5D>& points, const NAngle& angle) const;
    void CheckNotEmpty() const;
    // One point of a run; the memo is kept.
    void SmoothPoint(uint32_t index, uint32_t passes, int type, uint32_t valueIndex);
    // Empties the memo and binds it to a filter type and value.
    void StartSmoothingRun(int type, uint32_t valueIndex);
    // Empties the memo when it was filled for another filter type or value.
    void BindMemo(int type, uint32_t valueIndex);

    std::vector<NPoint5D> mPoints;
    std::vector<NPoint5D> mTransformedPoints;
    std::map<std::pair<uint32_t, uint32_t>, double> mSmoothingMap;
    std::unique_ptr<NUtils::NSemaphore> mMapSemaphore;
    int mMemoType = -1;
    uint32_t mMemoValueIndex = 0;
};

// One rounded join of a phase's offset path (lists of NPoint): the arc drawn
// about an input point between the directions perpendicular to its incoming
// and outgoing segments, split by the offset point in its middle.
struct CornerStruct {
    // Position of the offset point in the offset output list.
    int32_t mIndex = 0;
    // Arc points of the join: 2 * (n - 1), n being half the number of arc steps.
    int32_t mFillCount = 0;
    // The input point the join is made at: the centre of the arc.
    NPoint mCornerPoint;
    // Direction from the centre to the start of the arc, and the signed sweep (radians).
    double mStartAngle = 0.0;
    double mSpan = 0.0;
    // Arc points before the offset point, in the direction of the sweep.
    std::vector<NPoint> mArcBefore;
    NPoint mOffsetPoint;
    // Arc points after the offset point, in the direction of the sweep.
    std::vector<NPoint> mArcAfter;
};
