#pragma once
// The cutting path of the phases that do not cut the outline revolution by
// revolution but sweep forwards and backwards over angular ranges:
// - segmented shelving: the open shelf path is cut from its first to its last
//   point in forward passes (increasing angle) and backward passes, each pair
//   one step deeper, with a short transition at the shelf start between pairs
//   and, when the backward feed is not positive, a last pass on the shelf;
// - advanced roughing: the closed outline is split into angular regions that
//   still carry stock; each region is cut by its own forward/backward
//   sections and the tool travels along the start shape from one region to
//   the next.
//
// Every point is a final-path point at some angle moved towards the start
// shape at that angle by a fraction of the stock there (0 on the final path,
// 1 on the start shape). Advanced roughing re-spaces the finished path by
// time; the phase's later steps give the points their heights.
//
// Runs on the planner thread inside the phase's calculation system; the
// start step's list is enlarged in place when the tool's tilt adds removal,
// which is safe only because the steps run one after the other.
//
// Units: mm, radians inside points, region angles in degrees.

#include "nutils/text/NWLanguage.h"
#include "nutils/thread/NLog.h"
#include "toolpath/point/NPoint5D.h"
#include "toolpath/spiral/NSpiralAngleIndex.h"
#include "toolpath/step/NPoint5DTaskProcessor.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class NSegmentedSpiral_Language : public NUtils::NWLanguageDefinition {
public:
    NSegmentedSpiral_Language() : NWLanguageDefinition("NToolPath", "NSegmentedSpiral") { LoadText(); }
    void DefineText() override;
};

class NSegmentedSpiral : public NPoint5DTaskProcessor {
public:
    // What the look-ups answer when no segment holds the angle.
    static constexpr double NOT_FOUND = 3.4028234663852886e38;
    static constexpr unsigned NO_START_INDEX = 0x7FFFFFFF;
    // Stock a final-path point must carry to belong to a region (mm).
    static constexpr double REGION_STOCK = 0.05;
    // Regions whose ends lie this close (degrees) are cut as one.
    static constexpr double REGION_MERGE_GAP = 2.0;
    // Upper bounds of the work one path may plan: passes and output points.
    static constexpr int64_t MAX_PASSES = 100000;
    static constexpr size_t MAX_POINTS = 4000000;

    NSegmentedSpiral(NPoint5DTaskProcessor* startStep, NPoint5DTaskProcessor* finalStep,
                     NSpiralParameters* parameters);
    ~NSegmentedSpiral() override;

    // ---- Task processor
    void PreExecute() override;
    void ExecuteTask(unsigned long task) override;
    void PostExecute() override;
    bool CanExecuteTask(unsigned long task) const override;
    std::string GetTaskName() const override { return "SpiralToolPath"; }
    // One CSV row of output point task (the header first for task 0).
    void AppendRow(std::string& text, unsigned long task) const override;
    unsigned long GetNumberOfTask() const override { return static_cast<unsigned long>(mNumberOfTasks); }

    // ---- Plan
    void Initialize();
    virtual void DetermineSpiralPasses();
    uint32_t DetermineSegmentedRegions();
    // Largest stock of the final-path points between the angles (degrees).
    double GetMaxRemovalBetweenAngle(double start, double end) const;
    void SetupShelfBoundaries();
    double GetShelfStartAngle() const { return mShelfStartAngle; }
    double GetShelfEndAngle() const { return mShelfEndAngle; }
    void ExecuteAdvancedRoughingSpiral(uint32_t region);

    // ---- Passes (shelving)
    virtual void ForwardPath(int64_t task);
    virtual void BackwardPath(int64_t task);
    virtual void FinalShape(int64_t task);
    virtual void TransitionPath(int64_t task);
    // ---- Sections (advanced roughing)
    virtual void SpiralSection(uint32_t region);
    void SpiralToNextStart(uint32_t region);
    void SpiralSectionForward(uint32_t region, double fraction, double speed);
    void SpiralSectionBackward(uint32_t region, double fraction, double speed);
    // Whether a point near the given one runs the other way.
    bool IsDirectionSwitchSoon(int32_t index) const;

    // ---- Interpolation and offset
    static bool InterpolateEx(double x, double& value, double a, double b, double valueA, double valueB);
    // Radius at the angle, NOT_FOUND when no segment holds it; the base
    // radius and angle there and the segment are written only when found.
    double Interpolate(const std::vector<NPoint5D>& points, const NAngle& angle, double& baseRadius,
                       double& baseAngle, uint32_t& index) const;
    double Interpolate(const std::vector<NPoint5D>& points, const NAngle& angle) const;
    // Base radius at the angle (segments found by the cutting angles).
    double InterpolateBase(const std::vector<NPoint5D>& points, const NAngle& angle,
                           uint32_t* startIndex = nullptr) const;
    // P moved the fraction f of the way out to the start outline on its ray.
    void OffsetPoint(const std::vector<NPoint5D>& startShape, NPoint5D p, double fraction, NPoint5D& out) const;
    // Largest radius at the angle over the segments between consecutive
    // points (the closing segment is not tried); 0 when none holds it.
    double InterpolateMaxR(const std::vector<NPoint5D>& points, double angle, double& baseRadius,
                           double& baseAngle) const;
    // X, Y, base X or base Y at the angle from the last segment that holds
    // it; 0 when none does.
    double InterpolateX(const std::vector<NPoint5D>& points, double angle) const;
    double InterpolateY(const std::vector<NPoint5D>& points, double angle) const;
    double InterpolateBaseX(const std::vector<NPoint5D>& points, double angle) const;
    double InterpolateBaseY(const std::vector<NPoint5D>& points, double angle) const;

    // ---- Contact points of the own points
    void FindContactPoints();
    void FindToolContactPoint(int32_t index);
    void FindFinalShapeContactPoint(int32_t index);
    void InterpolateContactPoint(int32_t index);
    void InterpolateFinalShapePoint(int32_t index);
    static void FindAngles(int32_t index, const std::vector<NPoint5D>& points, double* bisector = nullptr,
                           double* opening = nullptr);
    // As FindAngles, with the neighbours swapped on a backward point so the
    // bisector points the same way on a path that runs backwards.
    static void FindAnglesNew(int32_t index, const std::vector<NPoint5D>& points, double* bisector = nullptr,
                              double* opening = nullptr);

    // ---- Spacing by time (advanced roughing)
    void SpacePointsByTime();
    uint32_t GetEndIndexForOneRotation(uint32_t start) const;
    double GetSpeedRatio(uint32_t start, uint32_t end) const;
    NPoint5D GetNextPointHybridCircleDistance(uint32_t& index, const NPoint5D& previous, double distance) const;
    static void GetInterpolatedBaseXY(const NPoint5D& a, const NPoint5D& b, const NPoint5D& p, double& x, double& y);
    static void GetInterpolatedFinalXY(const NPoint5D& a, const NPoint5D& b, const NPoint5D& p, double& x,
                                       double& y);

    // ---- State read by tests and the two-phase variant
    const std::vector<std::pair<double, double>>& GetRegions() const { return mRegions; }
    const std::vector<double>& GetPassAngles() const { return mPassAngles; }
    int32_t GetNbrOfPasses() const { return mNbrOfPasses; }
    double GetMaxRemoval() const { return mMaxRemoval; }
    double GetPassFeed() const { return mPassFeed; }
    double GetForwardFeed() const { return mForwardFeed; }

protected:
    const std::vector<NPoint5D>& StartShape() const;
    const std::vector<NPoint5D>& FinalPath() const;
    // Stock at a final-path point; NOT_FOUND when the start shape has no
    // segment at its angle.
    double StockAt(const NPoint5D& p) const;
    // Height through which the tool's tilt widens the cut at the point.
    double TiltHeight(const NPoint5D& p, double previous) const;
    // Adds the box to the start shape's radii (and its transformed copy).
    void EnlargeStartShape(double box);
    bool IsRegionMode() const;
    // The point of a pass at angle theta: on the final path (raised by extra
    // on all three radii) moved towards the start shape by fraction; false
    // when the final path has no segment at theta.
    bool PassPoint(double theta, double fraction, double speed, double extra, double z, NPoint5D& out) const;
    void Append(const NPoint5D& point);
    // The angles of a shelf sweep: fine steps near both ends.
    std::vector<double> ShelfSweep() const;
    double ForwardFraction(int32_t pass) const;
    void CheckPaths() const;
    void CheckPositive(double value) const;
    [[noreturn]] void Fail(const std::string& key) const;

    // During a run (PreExecute to the end of PostExecute) the look-ups on
    // the final path, the start shape and the run list test only the
    // segments about the angle; a change of those lists in place drops the
    // buckets first. Outside a run, and for any other list, they walk every
    // segment.
    void BeginLookups();
    const NSpiralAngleIndex* AngleIndexFor(const std::vector<NPoint5D>& points) const;
    // A list of the derived spiral's own that stays unchanged through the
    // run (its transition path), set before the run starts.
    void SetRunList(const std::vector<NPoint5D>* list) { mRunList = list; }
    // Off: every look-up walks every segment (to compare both ways).
    void UseBuckets(bool use) { mUseBuckets = use; }

    double mMaxRemoval = 0.0;
    double mPassFraction = 0.0;
    std::vector<std::pair<double, double>> mRegions;
    double mForwardFeed = 0.0;
    double mBackwardFeed = 0.0;
    double mPassFeed = 0.0;
    double mAngleStep = 0.017453292519943295;
    NPoint5DTaskProcessor* mStartStep;
    NPoint5DTaskProcessor* mFinalStep;
    NLogSource mLogSource{"SegmentedSpiral"};
    double mShelfStartAngle = 0.0;
    double mShelfEndAngle = 0.0;
    std::vector<double> mPassAngles;
    int32_t mNbrOfPasses = 1;
    int32_t mCurrentPass = 1;
    uint64_t mNumberOfTasks = 1;

private:
    bool mLookupsLive = false;
    bool mUseBuckets = true;
    const std::vector<NPoint5D>* mRunList = nullptr;
    mutable NSpiralPathBuckets mBuckets;
};
