#pragma once
// One phase of a lens's edging cycle: the blank, a probing, cutting, pause
// or drilling step. The lens's planner thread creates the phases in cycle
// order, links each to the phase before it, calculates them one after the
// other and, for probe and pause phases, waits inside the phase until the
// cycle thread hands data back. The edging process states then read each
// calculated phase on the cycle thread: its type, tool path, multi-axis PVT
// profile, spindle speed, clamp pressure and estimated time.
//
// Threads: everything is written on the planner thread, by the constructors,
// the planner and Calculate. The cycle thread reads a phase only once
// HasBeenCalculated answers true; that flag is stored (release) after
// Calculate returned, so the reader sees the complete paths. The stop flags
// (PrepareToTerminate, StopTaskSystem) come from the cycle thread.
//
// Units: lengths in mm, angles in radians unless named otherwise, the C axis
// of a PVT profile in degrees, profile times in whole milliseconds.

#include "job/outline/NShape.h"
#include "nutils/thread/NLog.h"
#include "toolpath/phase/NPhaseCalculationSystem.h"
#include "toolpath/point/NListOfPoint5D.h"
#include "toolpath/point/NMultiAxisPvtProfile.h"
#include "toolpath/point/NPoint.h"
#include "toolpath/point/NToolPathPoint.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <future>
#include <mutex>
#include <string>
#include <vector>

class NChuck;
class NCycleParams;
class NSpiralParameters;
class NTool;
class NToolPath;
class NToolPathCollisionChecker;
class NTopSideClamp;

namespace NUtils {
class NSemaphore;
}

namespace NJob {
class NEye;
class NLens;
} // namespace NJob

// One record per tool-path point for the simulator: the tool position seen
// from the lens centre, its height above the lens's front, tilt, table angle
// and the point's time (s).
struct SimulatorData {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double spare = 0.0;
    double b = 0.0;
    double c = 0.0;
    double time = 0.0;
};

class NCyclePhase {
public:
    enum NPhaseType : int32_t {
        PHASE_NONE = 0,
        PHASE_BLANK = 1,
        PHASE_INITIAL_PROBING = 2,
        PHASE_ROUGHING = 3,
        PHASE_PROBING = 8,
        PHASE_PAUSING = 11,
        PHASE_FINISHING = 13,
        PHASE_PARTIAL_FINISHING = 14,
        PHASE_GROOVING = 15,
        PHASE_PARTIAL_GROOVING = 16,
        PHASE_SHELVING = 17,
        PHASE_SEGMENTED_SHELVING = 18,
        PHASE_DRY_POLISHING = 19,
        PHASE_PARTIAL_DRY_POLISHING = 20,
        PHASE_WET_POLISHING = 21,
        PHASE_PARTIAL_WET_POLISHING = 22,
        PHASE_BACK_SAFETY_BEVELING = 23,
        PHASE_PARTIAL_BACK_SAFETY_BEVELING = 24,
        PHASE_FRONT_SAFETY_BEVELING = 25,
        PHASE_PARTIAL_FRONT_SAFETY_BEVELING = 26,
        PHASE_DRILLING = 27,
        PHASE_ADVANCED_ROUGHING = 30,
        PHASE_RECUT_PROBING = 31,
    };

    // Status codes a probe phase reports through GetPhaseStatus (0: nothing).
    enum NPhaseStatus : int32_t {
        STATUS_NONE = 0,
        STATUS_MISSING_LENS = 3,
        STATUS_LENS_TOO_THIN = 4,
        STATUS_LENS_TOO_SMALL = 5,
        STATUS_LENS_FOUND_DURING_RECUT = 7,
        STATUS_REPROBE_SMALLER = 12,
        STATUS_REPROBE_FAILED = 13,
    };

    // The answer of the radius look-ups that find no segment at the angle:
    // the largest single-precision value.
    static constexpr double NOT_FOUND = 3.4028234663852886e38;
    // Start index of Interpolate that asks for the plain search from segment 0.
    static constexpr unsigned NO_START_INDEX = 0x7FFFFFFF;

    using ProgressCallback = std::function<void(int, int, int)>;

    // Partial variants stand for their full type: 14, 16, 20, 22, 24, 26
    // fold to 13, 15, 19, 21, 23, 25; every other value to itself.
    static int32_t FoldPhaseType(int32_t rawType);

    // Type 0 until the derived class sets it.
    NCyclePhase();
    // Identity and process settings from the parameter block (not owned: the
    // phase class that receives it deletes it).
    explicit NCyclePhase(NSpiralParameters* parameters);
    NCyclePhase(const NCyclePhase&) = delete;
    NCyclePhase& operator=(const NCyclePhase&) = delete;
    virtual ~NCyclePhase();

    // ---- Virtual operations of every phase
    virtual std::string GetDescription() const;
    virtual std::string GetName() const;
    virtual double GetCuttingRadius() const;
    virtual double GetCuttingZ() const;
    // The planner walks its phases from the last to the first with the stock
    // the later phases remove: the phase takes that as its offset (a grooving
    // phase less the groove depth) and returns it plus its own former offset.
    virtual double UpdateOffset(double accumulatedOffset);
    virtual bool NeedToExecute() const;
    // True when the previous phase reports a status or this phase a collision
    // status; the code is kept in the confirm message.
    virtual bool NeedToConfirm();
    virtual int32_t GetPhaseStatus() const;
    virtual int32_t CheckTiltStatus();
    virtual void Calculate() = 0;
    // Probe and pause phases block here until the cycle hands data back.
    virtual void WaitForTask();
    virtual void TaskComplete(NToolPath* toolPath);
    // Releases a waiting probe or pause phase when the planner stops.
    virtual void ImprovedTaskComplete(NToolPath* toolPath);
    virtual NUtils::NSemaphore* GetCycleStateSema();
    // FindFinalShape, then FindStartShape.
    virtual void GetShapes();

    // ---- Construction and linking (planner thread)
    void Initialize();
    // Links this phase behind the phase *last designates and makes *last this phase.
    void UpdatePreviousPhase(NCyclePhase** last);
    void SetPreviousPhase(NCyclePhase* phase) { mPreviousPhase = phase; }
    void SetCycleParams(NCycleParams* cycleParams) { mCycleParams = cycleParams; }
    void SetOffset(double offset) { mOffset = offset; }
    double GetOffset() const { return mOffset; }
    void SetMinSafetyBevelEdge(double edge) { mMinSafetyBevelEdge = edge; }
    void SetCollisionChecker(NToolPathCollisionChecker* checker) { mCollisionChecker = checker; }
    void SetProgressCallback(ProgressCallback callback) { mProgressCallback = std::move(callback); }
    void SetNeedToExecute(bool needToExecute) { mNeedToExecute = needToExecute; }
    void SetToolInsert(int toolInsert) { mToolInsert = toolInsert; }
    // Clamped to 0 .. 200.
    void SetChuckPressure(double pressure);

    // ---- Calculation and stop
    void PrepareToTerminate() { mTerminating.store(true, std::memory_order_release); }
    bool IsTerminating() const { return mTerminating.load(std::memory_order_acquire); }
    void SetHasCalculated(bool calculated) { mHasCalculated.store(calculated, std::memory_order_release); }
    bool HasBeenCalculated() const { return mHasCalculated.load(std::memory_order_acquire); }
    // Makes the phase's calculation system (replacing an earlier one). A stop
    // that came before is passed on, so the system runs no step.
    NPhaseCalculationSystem* CreateCalculationSystem(const std::string& name);
    // Stops the calculation system when there is one: the running step
    // finishes, no further step starts. Safe from any thread.
    void StopTaskSystem();
    // Waits until the writer has written the files of this phase's steps
    // (and freed them, once released).
    void WaitForExport() const;
    // A calculated phase's steps are read by nothing but the writer of
    // their files (the phase keeps its results in its own lists), so the
    // planner lets them go phase by phase instead of holding every step of
    // the plan until the next one: the writer frees them after their files.
    // Left alone when a later phase reads them.
    void ReleaseCalculationSystem();
    virtual bool LaterPhasesReadSteps() const { return false; }

    // ---- What the process states read
    int32_t GetPhaseType() const { return mPhaseType; }
    int32_t GetRawPhaseType() const { return mPhaseType; }
    std::vector<NToolPathPoint>* GetToolPath() { return &mToolPath; }
    // A copy of the point; an index outside the path gives a default point.
    NToolPathPoint GetToolPathPoint(int index) const;
    double GetMotorSpeed() const { return mMotorSpeed; }
    double GetChuckPressure() const { return mChuckPressure; }
    NCyclePhase* GetPreviousPhase() const { return mPreviousPhase; }
    // The nearest earlier phase of exactly that (folded) type, or null.
    NCyclePhase* GetPreviousPhase(int32_t type) const;
    // The nearest earlier wet polishing, dry polishing, finishing or type-12
    // phase, tried in that order, or null.
    NCyclePhase* GetFinishingPhase() const;
    bool IsBevelLens() const { return mBevelLens; }
    double GetFinalAngle() const { return mFinalAngle; }
    double GetFinalTiltAngle() const { return mFinalTiltAngle; }
    // In degrees.
    double GetTiltReduction() const;
    double GetTiltLimitation() const;
    double GetEdgeThinning() const { return mEdgeThinning; }
    bool NeedsMister() const { return mNeedsMister; }
    bool NeedsAir() const { return mNeedsAir; }
    bool NeedDecentration() const { return mDecentration; }
    int GetConfirmMessage() const { return mConfirmMessage; }
    bool IsCuttingPhase() const { return mIsCuttingPhase; }
    int GetToolInsert() const { return mToolInsert; }
    // The exit position, with code 4 reported as 2.
    int GetExitPosition() const;
    // Replaces the outline's points by copies of the start shape's.
    void GetStartShape(NJob::NShape& shape) const;
    // The outlines the phase starts from and leaves: its own, or those of the
    // earlier phase whose outlines it passes on (UsePreviousShapeAndToolPaths).
    const NJob::NShape& StartShape() const { return mShapeSource ? mShapeSource->mStartShape : mStartShape; }
    const NJob::NShape& FinalShape() const { return mShapeSource ? mShapeSource->mFinalShape : mFinalShape; }
    void GetFinalToolPath(std::vector<NPoint>& path) const;
    std::vector<NPoint> GetFinalCutShape() const { return mFinalCutShape; }
    // The largest tool tilt of the calculated path at a polar angle (0 when
    // no segment holds it); a shelving phase answers its previous phase's.
    double GetTiltAtAngle(double angle) const;

    // ---- Outlines
    // The target outline moved by the phase's offset along its normals.
    void FindFinalShape();
    // The previous phase's final outline, repaired.
    void FindStartShape();
    // The outline the phase leaves on the lens, appended to shape: the final
    // shape, the final cut shape, or the final tool path moved inward by the
    // blade radius.
    void GetFinalShape(NJob::NShape& shape);
    // Takes over the previous phase's outlines, paths, blade radius, final
    // angle and final C position (phases that cut nothing). The outlines are
    // not copied: the phase reads those of the phase that made them until
    // either of the two writes its own (PrepareShapesForWrite).
    void UsePreviousShapeAndToolPaths();
    // Called before the phase writes mStartShape or mFinalShape: outlines
    // passed on from an earlier phase become the phase's own copies, and the
    // later phases that pass this phase's outlines on keep copies of them as
    // they stand.
    void PrepareShapesForWrite();

    // ---- Motion profile and simulator data
    // Builds the three-axis (X, Z, C) PVT profile from a non-empty tool path.
    void CreateMotionProfile();
    void CreatePVTProfile();
    // Appends the C point of tool-path point index, unwrapped against the
    // point before (or against the previous phase's final C position).
    void CalcPvtCAxis(int index, int time);
    // Null until the phase is calculated; the profile itself, or a copy the
    // phase keeps until it is destroyed.
    NMultiAxisPvtProfile* GetPvtProfile(bool copy);
    // Numbered profile 1 .. count; raises "INVALID_INDEX" outside.
    NMultiAxisPvtProfile* GetPvtProfile(unsigned index, bool copy);
    // -1 until calculated or without a profile; else the whole seconds of the path.
    int GetEstimatedTimeInSeconds() const;
    void SetFinalCPosition(double degrees) { mFinalCPosition = degrees; }
    double GetFinalCPosition() const { return mFinalCPosition; }
    // Appends one record per tool-path point.
    void FillSimulatorData(double zOffset);
    std::vector<SimulatorData>& GetSimulatorData() { return mSimulatorData; }
    void CalcToolPathVelocity();

    // ---- Path geometry on plane points
    // Whether angle x lies on the shorter arc from a to b; the value there,
    // linear in the angle, is written only then.
    static bool InterpolateEx(double x, double& value, double a, double b, double valueA, double valueB);
    // Radius of a closed path at an angle. Without a start index (or with
    // NO_START_INDEX) segments 0 .. n are tried, else start .. 2n, and the
    // start index receives the segment found. NOT_FOUND when none holds.
    static double Interpolate(const std::vector<NPoint>& points, double angle, unsigned* startIndex);
    // As Interpolate, on the base angles and radii.
    static double InterpolateBase(const std::vector<NPoint>& points, double baseAngle, unsigned* startIndex);
    // As Interpolate, with the base radius and base angle at that place.
    static double Interpolate(const std::vector<NPoint>& points, double angle, unsigned* startIndex,
                              double& baseRadius, double& baseAngle);
    // The largest radius over all segments at the angle, 0 when none holds;
    // the closing segment is left out for a segmented shelving phase.
    double InterpolateMaxR(const std::vector<NPoint>& points, double angle, double* baseRadius,
                           double* baseAngle) const;
    // Radius of an outline at an angle; NOT_FOUND when no segment holds it.
    static double Interpolate(const NJob::NShape* shape, double angle);
    // Unsigned shortest angle between a and b, 0 .. pi.
    static double AngleDelta(double a, double b);
    // Adds the signed step from a to b: positive when the angle grows or
    // falls by pi or more (across 0), negative when it falls by less.
    static void AngleDeltaEx(double a, double b, double& sum);
    // Direction of (dx, dy) in [0, 2pi); 0 for the zero vector.
    static double ComputeAngle(double dx, double dy);
    void FillCornerPoints(CornerStruct& corner, double distance) const;
    // Offsets a path along its normals (positive outward on a
    // counter-clockwise path) with rounded joins at its corners, whose records
    // replace mCorners. An open path keeps its end points out.
    void AdjustPathAlongNormal(const std::vector<NPoint>& input, std::vector<NPoint>& output, double distance,
                               bool open);
    // Three-point radius smoothing of every non-corner point.
    void Smooth(std::vector<NPoint>& points, bool open) const;
    // Three-point smoothing of values: direction 0 both ways, above 0 only
    // raising, below 0 only lowering. The end values stay.
    static void Smooth(std::vector<double>& values, int direction);
    // Nine-point Savitzky-Golay radius smoothing.
    void SmoothToolPath(std::vector<NPoint>& points, bool unused) const;
    // Three-point radius smoothing of every non-corner point, wrapping.
    static void SmoothShape(std::vector<NPoint>& points);

    // ---- Fields (read and written directly by the phase classes, the
    // planner and the process states)
    int32_t mPhaseType = PHASE_NONE;
    NJob::NEye* mEye = nullptr;
    NToolPathCollisionChecker* mCollisionChecker = nullptr;
    // Owned; created through CreateCalculationSystem.
    std::unique_ptr<NPhaseCalculationSystem> mCalculationSystem;
    NCycleParams* mCycleParams = nullptr;
    std::vector<SimulatorData> mSimulatorData;
    double mFinalAngle = 0.0;
    double mFinalTiltAngle = 0.0;
    bool mNeedToExecute = true;
    int mConfirmMessage = 0;
    int mCollisionStatus = 0;
    double mTiltReduction = 0.0;
    double mTiltLimitation = 0.0;
    double mEdgeThinning = 0.0;
    double mChuckPressure = 0.0;
    double mMinSafetyBevelEdge = 0.0;
    int mExitPosition = 1;
    bool mIsCuttingPhase = false;
    NJob::NShape mStartShape{"", nullptr};
    std::vector<NPoint> mStartToolPath;
    NJob::NShape mFinalShape{"", nullptr};
    std::vector<NPoint> mFinalCutShape;
    std::vector<NPoint> mFinalToolPath;
    std::vector<NPoint> mCalcToolPath;
    std::vector<CornerStruct> mCorners;
    std::vector<NToolPathPoint> mToolPath;
    NCyclePhase* mPreviousPhase = nullptr;
    double mFeedRate = 0.0;
    double mOffset = 0.0;
    bool mBevelLens = false;
    double mCuttingZ = 0.0;
    double mMotorSpeed = 0.0;
    bool mNeedsMister = false;
    bool mNeedsAir = false;
    ProgressCallback mProgressCallback;
    NSpiralParameters* mParameters = nullptr;
    NTool* mTool = nullptr;
    NChuck* mChuck = nullptr;
    NTopSideClamp* mTopSideClamp = nullptr;
    int mToolInsert = 0;
    double mBladeRadius = 0.0;
    bool mDecentration = false;
    NJob::NLens* mLens = nullptr;
    NJob::NShape* mShape = nullptr;
    std::atomic<bool> mTerminating{false};
    std::atomic<bool> mHasCalculated{false};
    NLogSource mLogSource{"CyclePhase"};
    std::unique_ptr<NMultiAxisPvtProfile> mPvtProfile;
    std::vector<std::unique_ptr<NMultiAxisPvtProfile>> mPvtProfiles;
    std::vector<std::unique_ptr<NMultiAxisPvtProfile>> mPvtProfileCopies;
    double mFinalCPosition = 0.0;

private:
    void InitializeFromParameters(NSpiralParameters* parameters);
    NMultiAxisPvtProfile* KeepCopy(const NMultiAxisPvtProfile* profile);
    // Gives every phase reading this phase's outlines copies of its own.
    void HandOverShapesToReaders();
    void StopReadingShapeSource();
    // The phase whose outlines this phase passes on (null: its own), and the
    // phases passing on this phase's outlines. A phase with a source has no
    // readers: a reader always points at the phase holding the outlines.
    // Both are used on the planner thread only. A reader that goes leaves
    // its source's list; a source that goes first hands its readers copies.
    NCyclePhase* mShapeSource = nullptr;
    std::vector<NCyclePhase*> mShapeReaders;

    // Guards mCalculationSystem between its creation on the planner thread
    // and a stop from the cycle thread.
    mutable std::mutex mCalculationSystemMutex;
    // Ready once the writer has freed the released calculation system.
    std::shared_future<void> mCalculationReleased;
    // Guards the copies the cycle thread asks for.
    std::mutex mCopiesMutex;
};
