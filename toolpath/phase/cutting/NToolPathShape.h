#pragma once
// The final outline of one lens, the outline every cutting phase of that lens
// follows. Besides being an outline it can smooth itself: it removes the
// small ripples a traced and splined outline carries while it keeps the
// outline's corners, its circular arcs and its circumference.
//
// The lens's planner fills it with the splined outline, hands it the number
// of plain smoothing passes and the indices of the rough points, calls
// SmoothAndResize and later re-seeds it with Reset. Only the planner thread
// of that lens touches it; the smoothing itself may be worked out ahead on
// another thread from a copy (WorkOutSmoothing) and applied there.
//
// SmoothAndResize never leaves a silently wrong size behind: an outline it
// cannot work on, or whose circumference it cannot bring back to the traced
// one, raises a keyed error and the caller must not cut that outline.

#include "job/outline/NShape.h"
#include "nutils/text/NWLanguage.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace NJob {

class NToolPathShape_Language : public NUtils::NWLanguageDefinition {
public:
    NToolPathShape_Language() : NWLanguageDefinition("NJob", "NToolPathShape") { LoadText(); }
    void DefineText() override;
};

class NToolPathShape : public NShape {
public:
    // Fewest points the smoothing reads around a point (two on each side).
    static constexpr int MIN_POINTS = 5;
    static constexpr int RADIAL_PASSES = 1500;
    static constexpr int SIZE_ROUNDS = 21;
    // Largest circumference difference (mm) the smoothed outline may keep.
    static constexpr double SIZE_TOLERANCE = 0.0005;

    NToolPathShape(const std::string& name, NSetupGroup* parent);
    // Copies the outline only: no working copies, no rough points, 0 passes.
    NToolPathShape(const NToolPathShape& other);
    NToolPathShape& operator=(const NToolPathShape&) = delete;
    ~NToolPathShape() override;

    void SetSmoothingPasses(int passes) { mSmoothingPasses = passes; }
    int GetSmoothingPasses() const { return mSmoothingPasses; }
    void SetRoughPoints(std::vector<int> indices) { mRoughPoints = std::move(indices); }
    const std::vector<int>& GetRoughPoints() const { return mRoughPoints; }

    // Marks corners and arcs, smooths, and brings the circumference back to
    // the one the outline had. Raises ERR_TOOLPATH_SHAPE_TOO_SHORT,
    // ERR_TOOLPATH_SHAPE_NOT_FINITE or ERR_TOOLPATH_SHAPE_SIZE; the outline is
    // then left as it was.
    void SmoothAndResize();

    // What SmoothAndResize works out for an outline, apart from the outline
    // itself: worked out ahead (WorkOutSmoothing, on any thread, for example
    // from a copy holding the same points, passes and rough points) and
    // applied by SmoothAndResize(ahead), with the same effect, messages and
    // errors as SmoothAndResize(). An outline that no longer holds the points,
    // passes and rough points it was worked out from is smoothed anew; true
    // when what was worked out ahead was applied.
    struct Point;
    struct Smoothed;
    Smoothed WorkOutSmoothing() const;
    bool SmoothAndResize(const Smoothed& ahead);
    // Re-seeds the outline with the given one's X and Y (Z 0, no marks) and
    // forgets the rough points.
    using NShape::Reset;
    void Reset(NShape& shape);
    // The same from X, Y pairs.
    void Reset(const std::vector<std::pair<double, double>>& points);

    // Box width a, height b (extremes start at 0, so the box holds the
    // origin) and circumference c of a closed outline; null outputs are skipped.
    static void CalcABC(const NShape& shape, double* a, double* b, double* c);
    // Direction of (dx, dy) in [0, 2pi); 0 for the zero vector.
    static double ComputeAngle(double dx, double dy);

    // The working copies, for inspection; null before SmoothAndResize or
    // Reset. They are outlines of the procedure's point lists (coordinates
    // and corner marks), built on the first request: the planner never
    // reads them.
    const NShape* GetWorkShape() const { return Inspect(mWorkPoints, mWorkShape); }
    const NShape* GetResultShape() const { return Inspect(mResultPoints, mResultShape); }
    const NShape* GetOriginalShape() const { return Inspect(mOriginalPoints, mOriginalShape); }

    // One point as the procedure works on it.
    struct Point {
        double x = 0.0;
        double y = 0.0;
        double z = 0.0;
        bool corner = false;
        bool central = false;
    };
    using Points = std::vector<Point>;

    struct Smoothed {
        // What it was worked out from.
        int passes = 0;
        std::vector<int> rough;
        int count = 0;
        Points own;
        // The working copies, the result and the points the duplicate
        // removal takes out (indices in removal order).
        Points work;
        Points result;
        std::vector<int> removed;
        // The key of the error SmoothAndResize raises; whether it keeps
        // copies of the points before (a failure after the marking).
        const char* failure = nullptr;
        bool copiesKept = false;
        // The outline is too rough for the marking: a line on standard output.
        bool reallyRough = false;
    };

    // ---- The steps of the procedure, on plain point lists
    // Corners: central-corner and corner marks, then corner marks five
    // points around each central corner.
    static void FindCorners(Points& shape);
    // Circular arcs: points on an arc are moved onto it, and the inner points
    // of each arc are marked as corners so that nothing smooths them.
    static void FindArcs(Points& shape);
    // Plain three-point smoothing of a closed list of values; values of
    // corner points stay.
    static void StandardSmooth(unsigned passes, std::vector<double>& values, const Points& shape);
    // The same, restricted to the indices first .. last.
    static void SmoothSection(unsigned passes, unsigned first, unsigned last, std::vector<double>& values,
                              const Points& shape);
    // Scales the outline about the origin until its circumference is target
    // (within SIZE_TOLERANCE) in at most SIZE_ROUNDS rounds; false when it
    // does not get there.
    static bool CorrectSize(Points& points, double target);
    // The rough indices grouped into sections ([first, last] pairs).
    static std::vector<std::pair<int, int>> RoughSections(const std::vector<int>& indices);

private:
    // True when the outline has more central corners than a fifth of its points.
    bool MarkCorners(Points& work) const;
    void ApplySmoothing(const Smoothed& smoothed);
    // Same points, bit for bit, with the same marks.
    static bool SamePoints(const Points& a, const Points& b);
    void InitialSmoothing(Points& work) const;
    void SmoothRoughSections(Points& work) const;
    // Radial smoothing of result.
    static void Smooth(Points& work, Points& result, const Points& original);
    [[noreturn]] void Fail(const char* key) const;

    static Points Read(const NShape& shape);
    static void Write(const Points& points, NShape& shape);
    static void SmoothCoordinate(Points& work, unsigned passes, bool x);

    const NShape* Inspect(const Points& points, std::unique_ptr<NShape>& built) const;
    // Keeps the point lists of the working copies and drops their outlines.
    void KeepCopies(const Points& work, const Points& result, const Points& original);

    bool mHaveCopies = false;
    Points mWorkPoints;
    Points mResultPoints;
    Points mOriginalPoints;
    mutable std::unique_ptr<NShape> mWorkShape;
    mutable std::unique_ptr<NShape> mResultShape;
    mutable std::unique_ptr<NShape> mOriginalShape;
    std::vector<int> mRoughPoints;
    int mSmoothingPasses = 0;
};

} // namespace NJob
