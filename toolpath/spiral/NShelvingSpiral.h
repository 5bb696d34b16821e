#pragma once
// The cutting path of a shelving phase. Unlike the edge spirals it does not
// walk the points of the final outline: it advances its own angle one degree
// per point from the absolute start angle and interpolates both outlines
// there, so every revolution has exactly 360 points. One task makes the
// whole path: a run-on towards the start outline, a spiral down to the
// final shelf outline, one revolution on it and a lift-off. The later steps
// of the phase give the points their heights and motion.
//
// Runs on the planner thread inside the phase's calculation system; the
// start step's list is enlarged in place when the tool's tilt adds removal,
// which is safe only because the steps run one after the other.

#include "nutils/geometry/NAngle.h"
#include "nutils/thread/NLog.h"
#include "toolpath/point/NPoint5D.h"
#include "toolpath/spiral/NSpiralAngleIndex.h"
#include "toolpath/step/NPoint5DTaskProcessor.h"

#include <cstdint>
#include <string>
#include <vector>

class NShelvingSpiral : public NPoint5DTaskProcessor {
public:
    // What the look-ups answer when no segment holds the angle.
    static constexpr double NOT_FOUND = 3.4028234663852886e38;
    static constexpr unsigned NO_START_INDEX = 0x7FFFFFFF;
    // Upper bound of the points one shelving path may hold.
    static constexpr uint64_t MAX_POINTS = 4000000;

    NShelvingSpiral(NPoint5DTaskProcessor* startStep, NPoint5DTaskProcessor* finalStep,
                    NSpiralParameters* parameters);
    ~NShelvingSpiral() override;

    void PreExecute() override;
    void ExecuteTask(unsigned long task) override;
    void PostExecute() override;
    bool CanExecuteTask(unsigned long) const override { return true; }
    std::string GetTaskName() const override { return "SpiralToolPath"; }
    // One CSV line of output point task (the header first for task 0).
    void AppendRow(std::string& text, unsigned long task) const override;
    unsigned long GetNumberOfTask() const override { return static_cast<unsigned long>(mNumberOfTasks); }

    virtual void DetermineSpiralRevolutions();
    virtual void RunOn();
    virtual void SpiralIn();
    virtual void FinalShape();
    virtual void LiftOff();

    void Initialize();
    // P moved the fraction t of the way out to the outline shape on its ray,
    // its final position at its base position.
    void OffsetPoint(const std::vector<NPoint5D>& shape, NPoint5D p, double t, NPoint5D& out) const;
    void IncrementAngle();
    static bool InterpolateEx(double x, double& value, double a, double b, double valueA, double valueB);
    // Tool radius of the first segment that holds the angle, NOT_FOUND when
    // none does; the base radius and angle there are written only when both
    // outputs are given and a segment was found.
    double Interpolate(const std::vector<NPoint5D>& points, const NAngle& angle, double* baseRadius = nullptr,
                       double* baseAngle = nullptr) const;
    double InterpolateBase(const std::vector<NPoint5D>& points, const NAngle& angle,
                           unsigned* startIndex = nullptr) const;
    void SetUsePreviousAngle(bool use) { mUsePreviousAngle = use; }
    // Radians; kept in degrees.
    void SetAbsoluteStartAngle(double radians);
    void SetMinRemoval(double removal) { mMinRemoval = removal; }

    double GetSpiralRevolutions() const { return mSpiralRevolutions; }
    double GetAbsoluteStartAngle() const { return mAbsoluteStartAngle; }
    double GetAngle() const { return mAngle; }
    double GetTiltBox() const { return mTiltBox; }

protected:
    const std::vector<NPoint5D>& StartShape() const;
    const std::vector<NPoint5D>& FinalPath() const;
    // Points per revolution at the angle step.
    int PointsPerRevolution() const;
    // Points of a run-on or lift-off over the angle (degrees).
    static int WholeDegrees(double degrees);
    // Points of a section of the given revolutions (none for 0 or less).
    int SectionPoints(double revolutions) const;
    void Append(NPoint5D& point);
    void EnlargeStartShape(double box);
    void CheckParameters() const;
    [[noreturn]] void Fail(const std::string& key) const;

    // The outline values at the current angle; a look-up that finds no
    // segment keeps the values last found, so a gap in an outline never
    // sends the tool to a radius it was not given.
    struct Sample {
        double radius = 0.0;
        double baseRadius = 0.0;
        double baseAngle = 0.0;
    };
    void SampleAt(const std::vector<NPoint5D>& points, Sample& sample) const;

    // During a run (PreExecute to the end of PostExecute) the look-ups on
    // the final path, the start shape and the run list test only the
    // segments about the angle; a change of those lists in place drops the
    // buckets first. Outside a run, and for any other list, they walk every
    // segment.
    const NSpiralAngleIndex* AngleIndexFor(const std::vector<NPoint5D>& points, bool base) const;
    void DropLookups() const { mBuckets.Drop(); }
    // A list of the derived spiral's own that stays unchanged through the
    // run (its transition path), set before the run starts.
    void SetRunList(const std::vector<NPoint5D>* list) { mRunList = list; }
    // Off: every look-up walks every segment (to compare both ways).
    void UseBuckets(bool use) { mUseBuckets = use; }

    NLogSource mLogSource{"ShelvingSpiral"};
    NPoint5DTaskProcessor* mStartStep;
    NPoint5DTaskProcessor* mFinalStep;
    bool mUsePreviousAngle = false;
    double mMinRemoval = 0.0;
    double mSpiralRevolutions = -1.0;
    double mAbsoluteStartAngle = 0.0;
    double mAngle = 0.0;
    double mAngleStep = NAngle::PI / 180.0;
    double mTiltBox = -1.0;
    uint64_t mNumberOfTasks = 1;

private:
    bool mLookupsLive = false;
    bool mUseBuckets = true;
    const std::vector<NPoint5D>* mRunList = nullptr;
    mutable NSpiralPathBuckets mBuckets;
};
