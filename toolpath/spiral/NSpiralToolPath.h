#pragma once
// The cutting path of one spiral pass. From two earlier path steps of the
// phase (the tool-centre path around what is left of the lens, and the
// tool-centre path of the edge the pass must reach) it builds, one point per
// task: a run-on towards the lens, a spiral that moves in from the start
// outline to the final path over a number of revolutions, one revolution
// along the final path and a lift-off. PostExecute then ramps the tilt (four-
// axis finishing), re-spaces the points one time step apart at the wanted
// feed and finds each point's contact and final-edge point.
//
// Runs on the planner thread inside the phase's calculation system; the
// start step's list is enlarged in place when the tool's tilt adds removal,
// which is safe only because the steps run one after the other.
//
// Units: mm, radians inside points, degrees in the parameter block, feed
// rates in m/min, the feed in mm of stock per revolution.

#include "nutils/text/NWLanguage.h"
#include "nutils/thread/NLog.h"
#include "toolpath/point/NListOfPoint5D.h"
#include "toolpath/point/NPoint.h"
#include "toolpath/point/NPoint5D.h"
#include "toolpath/spiral/NSpiralAngleIndex.h"
#include "toolpath/step/NPoint5DTaskProcessor.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class NSpiralToolPath_Language : public NUtils::NWLanguageDefinition {
public:
    NSpiralToolPath_Language() : NWLanguageDefinition("NToolPath", "NSpiralToolPath") { LoadText(); }
    void DefineText() override;
};

class NSpiralToolPath : public NPoint5DTaskProcessor {
public:
    // What the radius look-ups answer when no segment holds the angle.
    static constexpr double NOT_FOUND = 3.4028234663852886e38;
    // Start index of Interpolate that asks for the plain search from segment 0.
    static constexpr unsigned NO_START_INDEX = 0x7FFFFFFF;
    static constexpr unsigned NO_INDEX = 0xFFFFFFFF;
    // Radial speed the X axis may reach while finishing (mm/s), and the
    // tolerance above it before the path is slowed down.
    static constexpr double MAX_RADIAL_SPEED = 12.0;
    static constexpr double RADIAL_SPEED_TOLERANCE = 0.5;
    static constexpr double MIN_MASTER_RATIO = 0.5;
    // Upper bounds of the work one spiral may plan: tasks and spaced points.
    static constexpr uint64_t MAX_TASKS = 4000000;
    static constexpr size_t MAX_SPACED_POINTS = 4000000;
    // Samples of the final cut shape, one every 0.9 degrees.
    static constexpr int FINAL_CUT_SAMPLES = 400;

    NSpiralToolPath(NPoint5DTaskProcessor* startStep, NPoint5DTaskProcessor* finalStep,
                    NSpiralParameters* parameters);
    ~NSpiralToolPath() override;

    // ---- Task processor
    void PreExecute() override;
    void ExecuteTask(unsigned long task) override;
    void PostExecute() override;
    bool CanExecuteTask(unsigned long) const override { return true; }
    std::string GetTaskName() const override { return "SpiralToolPath"; }
    // One CSV line of output point task (the header first for task 0).
    void AppendRow(std::string& text, unsigned long task) const override;
    unsigned long GetNumberOfTask() const override { return static_cast<unsigned long>(mNumberOfTasks); }

    // ---- Set-up by the phase between construction and the run
    virtual void Initialize();
    void SetUsePreviousAngle(bool use) { mUsePreviousAngle = use; }
    // Radians; kept in degrees.
    void SetAbsoluteStartAngle(double radians);
    void SetMinRemoval(double removal) { mMinRemoval = removal; }
    const std::vector<NPoint5D>& GetFinalCutShape() const { return mFinalCutShape; }
    const std::vector<CornerStruct>& GetCorners() const { return mCorners; }

    // ---- Plan (read by tests and derived spirals)
    double GetSpiralRevolutions() const { return mSpiralRevolutions; }
    double GetAbsoluteStartAngle() const { return mAbsoluteStartAngle; }
    int32_t GetRunOnTasks() const { return mRunOnTasks; }
    int32_t GetSpiralTasks() const { return mSpiralTasks; }
    int32_t GetFinalShapeTasks() const { return mFinalShapeTasks; }
    int32_t GetLiftOffTasks() const { return mLiftOffTasks; }
    int32_t GetPointIndex() const { return mPointIndex; }
    void SetPointIndex(int32_t index) { mPointIndex = index; }

    // ---- Sections: one point per task
    virtual bool RunOn(int task);
    virtual void SpiralIn(int task);
    virtual void FinalShape(int task);
    virtual void LiftOff(int task);

    virtual void DetermineSpiralRevolutions();
    virtual uint64_t DetermineNbrOfTasks();
    virtual void DetermineRunOnTasks();
    virtual void DetermineSpiralTasks();
    virtual void DetermineFinalShapeTasks();
    virtual void DetermineLiftOffTasks();
    void MoveOutOfSwitchBack();

    // ---- Angular interpolation
    // Largest radius of the list at the angle (0 when no segment holds it),
    // with the base radius and base angle there.
    virtual double InterpolateMaxR(const std::vector<NPoint5D>& points, double angle, double& baseRadius,
                                   double& baseAngle) const;
    // Whether x lies on the shorter arc from a to b; the value there is
    // written only then.
    virtual bool InterpolateEx(double x, double& value, double a, double b, double valueA, double valueB) const;
    // Radius at the angle, NOT_FOUND when no segment holds it. With a start
    // index (other than NO_START_INDEX) segments start .. 2m are tried and
    // the segment found is written back.
    virtual double Interpolate(const std::vector<NPoint5D>& points, const NAngle& angle,
                               unsigned* startIndex) const;
    virtual double InterpolateBase(const std::vector<NPoint5D>& points, const NAngle& angle,
                                   unsigned* startIndex) const;
    static void AngleDeltaEx(double a, double b, double& sum);
    // P moved the fraction f of the way out to the start outline on its ray.
    void OffsetPoint(const std::vector<NPoint5D>& startShape, NPoint5D p, double fraction, NPoint5D& out) const;
    static unsigned FindStartIndex(const std::vector<NPoint5D>& points, double angle);
    unsigned GetPointIndex(const std::vector<NPoint5D>& points, double angle) const;
    static void NormalizeAngle0To360(double& degrees);
    static double InterpolateValue(double x, double x0, double x1, double y0, double y1);
    static double GetInterpolatedShapeIndex(const NPoint5D& a, const NPoint5D& b, const NPoint5D& r);
    static double GetInterpolatedZValue(const NPoint5D& a, const NPoint5D& b, const NPoint5D& r);
    double GetSpeedRatioForCurrentPoint(const NAngle& angle) const;
    // Feed rate of spiral and final-shape points at a base angle (m/min).
    double SpiralFeedRate(const NAngle& angle) const;

    // ---- Contact points
    void FindContactPoints();
    void FindToolContactPoint(int index);
    void FindFinalShapeContactPoint(int index);
    static void FindAngles(unsigned index, const std::vector<NPoint5D>& points, double* direction,
                           double* opening);
    void AdjustAlongNormal(const std::vector<NPoint5D>& points, unsigned index, double distance);
    const std::vector<NPoint5D>& GetAdjustedPoints() const { return mAdjustedPoints; }

    // ---- Spacing by time
    void SpacePointsByTime();
    void SpacePointsByTimeFinishingOnly();
    unsigned GetEndIndexForOneRotation(unsigned start) const;
    double GetSpeedRatio(unsigned start, unsigned end) const;
    NPoint5D GetNextPointHybridCircleDistance(unsigned& cursor, const NPoint5D& previous, double step) const;
    // Pickers with a fitted radius: the point step further along the path
    // (ByDistance) or the angle step (degrees) further round (ByAngle) takes
    // the radius of a three-term fit through the source points about its
    // angle, so it lies on the smooth curve through them rather than on the
    // chord. The surface-speed picker answers the mean of both. Each answers
    // X = Y = 0 with the cursor on the last source point when the path ends
    // before the point.
    NPoint5D GetNextPointInterpolatedByDistance(unsigned& cursor, const NPoint5D& previous, double step) const;
    NPoint5D GetNextPointInterpolatedByAngle(unsigned& cursor, const NPoint5D& previous, double angleStep) const;
    NPoint5D GetNextPointInterpolatedSurfaceSpeedDistance(unsigned& cursor, const NPoint5D& previous, double step,
                                                          double angleStep) const;
    // Time between output points (ms).
    double GetTimeStep() const;
    double GetMasterRatio() const { return mMasterRatio; }

    // ---- Final cut shape
    void FindFinalCutShape(std::vector<NPoint5D>::const_iterator first, std::vector<NPoint5D>::const_iterator end);
    void AdjustPathAlongNormal(const std::vector<NPoint5D>& input, std::vector<NPoint5D>& output, double distance,
                               bool open);
    static void FillCornerPoints(CornerStruct& corner, double distance);
    void IncludeCorners(std::vector<NPoint>& points) const;
    void RemoveBadShapePoints(std::vector<NPoint5D>& points) const;
    // Whether the segments cross strictly inside both; the crossing is
    // written then, else (0, 0) (left alone for parallel segments).
    static bool LinesIntersect(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4,
                               double& px, double& py);

protected:
    const std::vector<NPoint5D>& StartShape() const;
    const std::vector<NPoint5D>& FinalPath() const;
    const NPoint5D& CurrentPoint() const;
    void ShiftPointIndex();
    // Number of final-path points; raises a keyed error below two.
    size_t FinalCount() const;
    void CheckParameters() const;
    // Counts the steps of the final path from mPointIndex until their signed
    // sum reaches target; refuses a path that never gets there.
    // With needDistance the count also stops once the start distance is 0;
    // with absolute every step counts by its size, switch-backs included.
    int32_t CountSweep(double target, double previousAngle, bool needDistance, bool absolute = false);
    // Whether the feeds the revolution count divides by are usable.
    virtual bool FeedsUsable() const;
    // One spacing pass of the source points into out with master ratio
    // master; w0 and w1 receive the first and last spaced index between
    // run-on and lift-off when track is set.
    void Space(const std::vector<NPoint5D>& source, std::vector<NPoint5D>& out, double master, bool fullFirst,
               size_t* w0, size_t* w1) const;
    void ReplacePoints(const std::vector<NPoint5D>& spaced);
    // The point at angle target (degrees) on segment index of the source
    // points, from a to b, with its radius fitted through the neighbours.
    NPoint5D FittedPointAt(size_t index, const NPoint5D& a, const NPoint5D& b, double target) const;
    void RampTilt();
    [[noreturn]] void Fail(const std::string& key) const;

    // The point of spiral task k (counted from the spiral section's start)
    // at final-path point index, as SpiralIn adds it.
    NPoint5D SpiralInPoint(int k, size_t index) const;
    // The spiral section's points are independent of each other: for a long
    // section of the standard spiral they are worked out before its first
    // task by the planner's thread and a helper together, and each task then
    // adds its point (the same point, bit for bit).
    void WorkOutSpiralAhead();
    static constexpr int32_t kSharedSpiralTasks = 2048;
    static constexpr size_t kSpiralPiece = 512;

    // The angle look-ups of a run test only the segments of the start and
    // final paths that lie about the angle. The buckets are built on first
    // use from PreExecute to the end of PostExecute, while no other step
    // changes those paths; a run that changes them itself (the start shape
    // widened for the tilt) drops them first. Outside a run, and for any
    // other list, the look-ups walk every segment.
    void BeginLookups();
    void DropLookups() const;
    void EndLookups();
    // The buckets of points by angle (base: by base angle), or null when the
    // look-up must walk every segment.
    const NSpiralAngleIndex* AngleIndexFor(const std::vector<NPoint5D>& points, bool base) const;
    // A list of the derived spiral's own that stays unchanged through the
    // run (its transition path), set before the run starts.
    void SetRunList(const std::vector<NPoint5D>* list) { mRunList = list; }
    // Off: every look-up walks every segment (to compare both ways).
    void UseBuckets(bool use) { mUseBuckets = use; }

    NLogSource mLogSource{"SpiralToolPath"};
    std::vector<CornerStruct> mCorners;
    NPoint5DTaskProcessor* mStartStep;
    NPoint5DTaskProcessor* mFinalStep;
    std::vector<NPoint5D> mFinalCutShape;
    std::vector<NPoint5D> mAdjustedPoints;
    std::vector<std::pair<NAngle, double>> mSpeedRatios;
    int32_t mPointIndex = 0;
    bool mUsePreviousAngle = false;
    double mMinRemoval = 0.0;
    double mSpiralRevolutions = -1.0;
    double mFinalShapeRevolutions = 1.0;
    double mAbsoluteStartAngle = 0.0;
    int32_t mRunOnTasks = 0;
    int32_t mSpiralTasks = 0;
    int32_t mFinalShapeTasks = 0;
    int32_t mLiftOffTasks = 0;
    uint64_t mNumberOfTasks = 1;
    double mMasterRatio = 1.0;
    // The spiral section's points worked out ahead and the final-path index
    // of its first task (-1: none).
    std::vector<NPoint5D> mSpiralAhead;
    int32_t mSpiralAheadFrom = -1;

private:
    bool mLookupsLive = false;
    bool mUseBuckets = true;
    const std::vector<NPoint5D>* mRunList = nullptr;
    // Final path, start shape and run list.
    mutable NSpiralPathBuckets mBuckets;
    mutable NSpiralNearestAngle mSpeedRatioLookup;
    mutable const std::pair<NAngle, double>* mSpeedRatioData = nullptr;
    mutable size_t mSpeedRatioSize = 0;
    mutable std::vector<uint32_t> mNearScratch;
    // A list of the caller's own that stays unchanged while its look-ups run
    // (the outline sampled for the final cut shape), with its buckets.
    const std::vector<NPoint5D>* mScopedList = nullptr;
    NSpiralAngleIndex mScopedIndex;
};
