#pragma once
// First step of a drilling phase: turns one front drill feature into 5-D
// points along the drill's axis: approach in front of the lens, slow entry
// through the front surface, drilling (in one stroke or in bites with
// pullbacks), exit through the back surface and return to the front. Every
// point sits at the feature's position with Z on the front surface; its drill
// offset is the depth of the drill tip below that point. This class drills a
// plain round hole the drill's own size and is the base of the finders that
// mill wider features.

#include "nutils/thread/NLog.h"
#include "toolpath/step/NPoint5DTaskProcessor.h"

#include <string>

class NDrillToolMaterialSettings;

namespace NJob {
class NDrillFeature;
}

class NFindDrillPath : public NPoint5DTaskProcessor {
public:
    // The previous step is kept, not read: the drilling phase passes none.
    NFindDrillPath(NPoint5DTaskProcessor* previous, NSpiralParameters* parameters, NJob::NDrillFeature* feature,
                   NDrillToolMaterialSettings* settings);
    ~NFindDrillPath() override;

    void PreExecute() override {}
    // Runs the whole cycle; the index is not used.
    void ExecuteTask(unsigned long task) override;
    void PostExecute() override;
    bool CanExecuteTask(unsigned long) const override { return true; }
    std::string GetTaskName() const override { return "FindDrillPath"; }
    unsigned long GetNumberOfTask() const override { return static_cast<unsigned long>(mNumberOfTasks); }

    virtual void GetDrillData();
    virtual void FindFeatureBaseData();
    virtual void FindDrillDepth();
    virtual void GetNbrOfPullbacks();
    virtual void EnterFront();
    virtual void Drill();
    virtual void ExitBack();
    virtual void DrillFeature() {}
    virtual void ExitFront();

    void DrillPullback();
    void DrillThrough();

    double GetX() const { return mX; }
    double GetY() const { return mY; }
    double GetRadius() const { return mRadius; }
    double GetAngle() const { return mAngle; }
    double GetBack() const { return mBack; }
    double GetFront() const { return mFront; }
    int GetPullbacks() const { return mPullbacks; }
    bool GetShouldEnter() const { return mShouldEnter; }
    bool GetShouldDrill() const { return mShouldDrill; }
    bool GetShouldExit() const { return mShouldExit; }
    double GetStart() const { return mStart; }
    double GetEntry() const { return mEntry; }
    double GetExit() const { return mExit; }
    double GetEnd() const { return mEnd; }

protected:
    friend class NDrillMilling;

    // Front and back heights of the lens at a point of the lens plane.
    double FrontAt(double x, double y) const;
    double BackAt(double x, double y) const;
    // Position, radius, angle and surface heights at a point.
    void SetCentre(double x, double y);
    // Appends a point at (x, y) on the front surface height z.
    void Emit(double x, double y, double z, double depth, double feed, double rpm);
    // Appends a point at the feature's position.
    void Emit(double depth, double feed, double rpm) { Emit(mX, mY, mFront, depth, feed, rpm); }
    // The rimless point period, seconds.
    double PointPeriod() const;
    double ToolRadius() const;
    // The depth the milling runs at: the end beyond the back when the
    // feature goes through, else the final depth.
    double MillingDepth() const { return mShouldExit ? mEnd : mExit; }
    // The bite count of a depth run divided into bites (0 for no bite).
    static int BiteCount(double run, double bite);
    // The widening settings' bite count, shared by the milled features.
    void WideningPullbacks();
    bool DrillPullbackOn() const;
    bool WideningPullbackOn() const;

    NPoint5DTaskProcessor* mPrevious;
    NJob::NDrillFeature* mFeature;
    NDrillToolMaterialSettings* mSettings;
    NLogSource mLogSource{"FindDrillPath"};
    int mNumberOfTasks = 1;
    double mX = 0.0;
    double mY = 0.0;
    double mRadius = 0.0;
    double mAngle = 0.0;
    double mBack = 0.0;
    double mFront = 0.0;
    int mPullbacks = 0;
    bool mShouldEnter = true;
    bool mShouldDrill = true;
    bool mShouldExit = true;
    double mStart = 0.0;
    double mEntry = 0.0;
    double mExit = 0.0;
    double mEnd = 0.0;
};
