#pragma once
// The outline type of the whole system: a closed, ordered list of points about
// an origin with its boxing values (A, B, C, ED), its decentration, its frame
// side and the link to the frame outline it is derived from.
//
// Threads. An outline is read by threads other than the one that writes it:
// the graphics, page and planner threads read the job's outlines while the
// host link or the cycle replaces them. The rule is that readers lock: every
// member function below takes the outline's lock (a recursive mutex) for its
// whole run, const ones included, so a reader always sees the outline as one
// writer left it, never half copied, cleared or rebuilt. A function that
// works on two outlines takes both locks together (deadlock-free whatever
// the order). Points handed out by reference (operator[], GetOrigPoint,
// back, GetPoints, GetClosestPoint, GetPointsAtAngle) are outside that
// protection: code that reads or writes them while another thread may use
// the outline holds LockPoints() for as long as it uses them. The copies
// returned by the const operator[], GetPoint and the other queries are the
// caller's own.
//
// Cost. Clearing, copying, rebuilding from a point count and destroying are
// linear in the points: point groups leave the outline's group all at once,
// and an outline that is written again keeps its point objects and gives
// them the new values instead of building new ones. An outline outside any
// setup tree (the planner's working outlines, copies) holds its points as
// plain values and builds their setup groups only when its group is asked
// for.

#include "job/outline/NJobValidCheck.h"
#include "job/outline/NShapePoint.h"
#include "nutils/geometry/NAngle.h"
#include "nutils/param/NBoolParam.h"
#include "nutils/param/NDoubleParam.h"
#include "nutils/param/NIntParam.h"
#include "nutils/setup/NSetupGroup.h"
#include "nutils/param/NUIDoubleParam.h"
#include "nutils/geometry/NVec2.h"
#include "nutils/text/NWLanguage.h"

class XMLNode;

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace NJob {

enum NSmoothingMethodType { SMOOTH_R = 0, SMOOTH_XY = 1, SMOOTH_Z = 2 };
enum NInterpolationMethodType { INTERPOLATE_LINEAR = 0, INTERPOLATE_ANGULAR = 1 };
enum NSizingMethodType { SIZING_BOX = 0, SIZING_CIRCUMFERENCE = 1 };

class NShape_Language : public NUtils::NWLanguageDefinition {
public:
    NShape_Language() : NWLanguageDefinition("NJob", "NShape") { LoadText(); }
    void DefineText() override;
};

class NShape : public NUtils::NObserver, public NUtils::NWLanguage {
public:
    static constexpr int APPEND = 2147483647;
    using XYPair = std::pair<double, double>;

    NShape(const std::string& name, NSetupGroup* parent);
    NShape(const NShape& other);
    ~NShape() override;

    void Initialize();
    NShape& operator=(const NShape& other);

    void UpdateObserver(NUtils::NObservable* source, void* argument) override;

    // The outline's lock, for code that works on its points by reference
    // while another thread may use the outline.
    std::unique_lock<std::recursive_mutex> LockPoints() const { return std::unique_lock(mLock); }

    // ---- Point list
    int GetNumPoints() const
    {
        std::lock_guard lock(mLock);
        return static_cast<int>(mPoints.size());
    }
    void AddPoint(double x, double y, double z);
    void AddPoint(double r, const NAngle& a, double z);
    void InsertPoint(int index, double x, double y, double z);
    void InsertPoint(int index, double r, const NAngle& a, double z);
    void DeletePoint(int index);
    void ClearPoints();
    void Clear();
    void Reset() { Clear(); }
    void Reserve(int count);
    void AllocateStorage();
    void CopyPoints(const NShape& source);
    NShapePoint& operator[](int index);
    NShapePoint operator[](int index) const;
    NShapePoint& back();
    std::vector<NShapePoint*> GetPoints() const;
    void NamePoint(int index, char* buffer, size_t size) const;
    void UpdateNumPoints(bool rename);

    // ---- Boxing values
    double GetA(double* a = nullptr, double* minX = nullptr, double* maxX = nullptr);
    double GetB(double* b = nullptr, double* minY = nullptr, double* maxY = nullptr);
    double GetC(double* c = nullptr, double* cSpace = nullptr);
    double GetED(double* ed = nullptr, NAngle* edAngle = nullptr);
    void GetDecentration(double* x, double* y);
    void Recalculate();
    void RecalculatePoint(NShapePoint*& previous, int index);
    bool IsShapeUpdating() const { return mValuesStale.load(); }

    // ---- Frame side and link
    void SetFrameSide(char side);
    char GetFrameSide() const;
    void SetFrameInfo(NShape* frameShape, char side);
    NShape* GetFrameShape() const;
    void UpdateFromFrame();

    // ---- Origin
    void MoveOrigin(double dx, double dy);
    void SetOrigin(double x, double y);
    bool IsOriginUpdated() const;

    // ---- Comparison and validity
    bool IsIdenticalShape(const NShape& other) const;
    bool IsFlippedShape(const NShape& other) const;
    bool operator==(const NShape& other) const;
    void CheckIsJobValid(uint32_t mask) const;
    void CheckAndSetPointRadiusInvalid(int index);

    // ---- Drawing and boxes
    std::vector<XYPair> GetShapeAsVecXY() const;
    std::unique_ptr<NShape> GetBoundingBox() const;

    // ---- Queries
    NShapePoint GetPoint(double position, bool unwrap = false) const;
    static NShapePoint FindPointAlongLine(const NShapePoint& a, const NShapePoint& b, double t);
    NShapePoint& GetOrigPoint(int index) const;
    NShapePoint* GetClosestPoint(const NShapePoint& point, int* index = nullptr);
    NShapePoint GetPointAtAngle(const NAngle& angle, int* index = nullptr) const;
    NShapePoint GetInterpolatedPointAtAngle(const NAngle& angle, double* position = nullptr) const;
    std::vector<NShapePoint*> GetPointsAtAngle(const NAngle& angle, const NAngle& tolerance);
    bool Interpolate(const NAngle& angle, double* radius = nullptr, double* z = nullptr,
                     bool nearestFallback = false) const;
    double GetLargestRadius(const NAngle& angle, NAngle* normal = nullptr, double* position = nullptr) const;
    double GetSmallestRadius(const NAngle& angle, NAngle* normal = nullptr, double* position = nullptr) const;
    double GetExtremeRadius(const NAngle& angle, NAngle* normal, double* position, bool largest) const;
    void InterpolateExtremeRadius(int index, const NAngle& angle, NAngle* normal, double& extreme, double* position,
                                  bool largest) const;
    void SetExtremeRadiusNormalAngle(NAngle* normal, double x1, double y1, double x2, double y2) const;
    void SetExtremeRadiusIndex(double* position, int index, double x, double y, double x1, double y1, double x2,
                               double y2) const;
    NShapePoint GetPointWithLargestRadius() const;
    NShapePoint GetPointWithSmallestRadius() const;
    int GetPointIndexWithLargestRadius() const;
    int GetPointIndexWithSmallestRadius() const;
    double GetMaxRadiusDiff(const NShape& other) const;
    NAngle GetNormal(int i, int j) const;
    NAngle GetNormal(int i) const;
    NAngle GetNormal(double position) const;
    NShapePoint GetNormalPoint(double position, double distance) const;
    double GetXAtY(double y, int side) const;
    double Get180Index() const;
    double GetMinEdgeDistanceFromPoint(const XYPair& point) const;
    bool GetIntersectionWithLine(const XYPair& p1, const XYPair& p2, XYPair& crossing);
    std::unique_ptr<NShape> GetHullShape();
    static double GetTotalErrorBeweenShapes(const NShape& first, const NShape& second);
    double ComputeAngle(double x, double y) const;
    static bool LinesIntersect(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                               double& x, double& y);
    bool HasSwitchBack() const;
    bool IsEvenlySpaced() const;
    void UpdateEvenlySpacedFlag();

    // ---- Transforms and resizing
    void FlipPoints(const NAngle& axis);
    void RotatePoints(const NAngle& angle, double cx, double cy);
    static void Smooth(unsigned passes, std::vector<double>& values);
    void SmoothR(unsigned passes);
    void SmoothX(unsigned passes);
    void SmoothY(unsigned passes);
    void SmoothZ(unsigned passes);
    void SmoothPoints(unsigned passes, NSmoothingMethodType method);
    void NormalizePoints();
    void RealignPoints(unsigned n);
    void InterpolateLinear(unsigned index, const NShapePoint& p1, const NShapePoint& p2, unsigned count);
    void InterpolateAngular(unsigned index, const NShapePoint& p1, const NShapePoint& p2, unsigned count);
    void InterpolateMissingPoints(double largestStep, NInterpolationMethodType method);
    void FindRatioForCircumference(double target);
    void FindResizeRatio(double value, NSizingMethodType method, double size, double& ratio);
    void Resize(double value, NSizingMethodType method);
    void ResizeByRatio(double ratio);
    double GetSizeRatio() const { return mSizeRatio; }

    // ---- Offsetting and repair
    void AdjustAlongNormal(double distance, bool leaveOutEnds, bool removeOverlaps);
    void CalculateRollCurve(double radius);
    void RemoveOverlapsAndSave(std::vector<NVec2>& points, double distance);
    void LiniarDistributedOnPerimeter(const std::function<double(double)>& spacing);
    void AdjustRotateCount(unsigned i, unsigned j, unsigned& start);
    bool RemoveBadPoints(unsigned i, unsigned j);
    void FixBadShapePoints();
    void FixBadShapePointsWithIdealShape(const NShape& ideal);

    // ---- Analysis
    std::vector<int> GetRoughPoints();
    std::vector<std::pair<NAngle, NAngle>> GetSwitchBackBounds() const;
    std::vector<std::pair<NAngle, NAngle>> GetRadiusDecreaseSlowdownBounds(int before, int after) const;
    std::vector<std::pair<NAngle, double>> GetSpeedRatioForEffectivePointDelta();
    int DetectCorners(double angleLimit, double radiusLimit);
    void InterpolatePointsNearCorners(int unused);
    void AnalyzeShapePoint(int index, std::vector<double>& first, std::vector<double>& second) const;
    double AnalyzeShape() const;

    // ---- Files
    void SaveToXml(const std::string& path);
    // A file whose "NumPoints" is negative, above kMaxFilePoints or above the
    // number of groups the file holds is refused with ERR_SHAPE_FILE_DAMAGED
    // before anything is allocated; the outline stays as it was.
    void LoadFromXml(const std::string& path);
    static constexpr int kMaxFilePoints = 100000;
    // The number of points an outline file element may announce: its point
    // groups, and never more than kMaxFilePoints.
    static int MaxPointsHeldBy(const XMLNode& element);
    void Export(const std::string& path) const;
    void Import(const std::string& path);
    void ExportAsImage(const std::string& path) const;

    // The outline's setup group; the groups of its points are built on the
    // first request (an outline in a setup tree has them from the start).
    NSetupGroup* GetGroup();
    const NSetupGroup* GetGroup() const;

    NUtils::NIntParam NumPoints{true};
    NUtils::NBoolParam IsEvenlySpacedFlag{false};
    // Display copies of the boxing values for the operator pages.
    NUtils::NUIDoubleParam ADisplay;
    NUtils::NUIDoubleParam BDisplay;
    NUtils::NUIDoubleParam CDisplay;
    NUtils::NUIDoubleParam EDDisplay;

protected:
    // Takes ownership of a point built with this outline's group as parent.
    NShapePoint* NewPoint(const std::string& name);
    // The same with a spare point object to use (a new one when null).
    NShapePoint* NewPoint(const std::string& name, std::unique_ptr<NShapePoint> spare);
    // Replaces the point list by free (x, y) positions, Z 0.
    void SetPointsXY(const std::vector<NVec2>& points);
    void MarkStale() { mValuesStale = true; }
    // Moves the first count points to the end of the list.
    void RotateListStart(int count);
    void ReverseList();
    void DeletePointNoLock(int index);

private:
    friend class NShapePoint;
    // Builds the group of every point, in list order, into the outline's
    // group; from then on the outline keeps them there.
    void BuildPointGroups();
    // A point that leaves the outline: it keeps no group and no owner, and
    // may serve another outline.
    void ReleasePoint(NShapePoint& p);
    // Makes the list hold `count` points: the first ones stay as they are
    // (made new again when `reset`), the ones beyond go, new ones are added.
    void ResizePointList(std::size_t count, bool reset);
    // Destroys the points from `first` on; their groups leave the outline's
    // group in one pass.
    void DropPointsFrom(std::size_t first);
    // The outline's group holds exactly the point groups, in list order.
    bool GroupsFollowPoints() const;
    // operator=, telling whether any point was written, added or dropped.
    bool AssignPoints(const NShape& other);
    // Steps of the repair: the list start moved out of crossing stretches,
    // the crossings collapsed, and the points too close to the one before
    // them deleted.
    // They share the plane positions of the points (read once, kept in
    // list order) and leave the renaming of the point groups to the caller,
    // which renames once at the end; each returns whether the list changed
    // order or length.
    struct PlanePoints {
        std::vector<double> x;
        std::vector<double> y;
    };
    PlanePoints ReadPlanePoints() const;
    unsigned FindListStartOutsideCrossings(const PlanePoints& pts) const;
    bool RotateListStartOutsideCrossings(PlanePoints& pts);
    void CollapseCrossings(PlanePoints& pts);
    bool RemoveClosePoints(const PlanePoints& pts);
    // NormalizePoints without the renaming.
    bool NormalizePointOrder();
    void InsertNewPoint(int index, NShapePoint* point);
    void CheckInsertIndex(int& index) const;
    [[noreturn]] void Throw(const char* key) const;
    // One point's share of the boxing values (RecalculatePoint without its lock).
    void MeasurePoint(const NShapePoint& point, const NShapePoint& previous);
    // The boxing values just measured into the display fields and centre.
    void PublishBoxing();
    // Multiplies every radius by the ratio; true when a radius (its value or
    // validity) changed, false when every point stayed as it was.
    bool ScaleRadii(double ratio);

    NSetupGroup mGroup;
    // Whether the points' groups are built and held in mGroup.
    bool mPointGroups = false;
    NJobValidCheck mCheckList;
    NShape* mFrameShape = nullptr;
    mutable std::recursive_mutex mLock;
    // Set by the points' notifications, which may come from a writer that
    // reached a point by reference; polled by the host-job download.
    std::atomic<bool> mValuesStale{false};
    bool mOriginMoved = false;
    double mA = 0.0;
    double mMaxX = 0.0;
    double mMinX = 0.0;
    double mB = 0.0;
    double mMaxY = 0.0;
    double mMinY = 0.0;
    double mC = 0.0;
    double mCSpace = 0.0;
    double mED = 0.0;
    double mBoxCenterX = 0.0;
    double mBoxCenterY = 0.0;
    NAngle mEDAngle;
    double mSizeRatio = 1.0;
    std::vector<std::unique_ptr<NShapePoint>> mPoints;
    char mFrameSide = 'R';
};

// Point-order helpers used by the transforms and the switch-back tests.
void NormalizePointAngle(NShapePoint& point);
void MirrorPointAngle(NShapePoint& point);
bool PointAngleLess(const NShapePoint& p, const NShapePoint& q);

class PositiveRotationFunctor {
public:
    explicit PositiveRotationFunctor(const NShapePoint* previous) : mPrevious(previous) {}
    bool operator()(const NShapePoint* point);

private:
    const NShapePoint* mPrevious;
};

} // namespace NJob
