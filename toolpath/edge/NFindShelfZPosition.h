#pragma once
// Shelf (step bevel) cut: turns the shelving spiral into the shelf. Every
// point gets a tilt normal to the front surface, a Z on the shelf reference
// of the edge profile (deeper on the second and third passes) and its shelf
// offset; the first pass then corrects the tilt where the tilted tool would
// cut into the shelf elsewhere (plain shelving) or smooths the tilts
// (segmented shelving), later passes follow the first pass's tilts, and
// every pass lowers a tilt at which the tool would reach into the chuck.

#include "nutils/text/NWLanguage.h"
#include "nutils/thread/NLog.h"
#include "toolpath/step/NPoint5DTaskProcessor.h"

#include <cstdint>
#include <string>
#include <vector>

class NToolPathCollisionChecker;

class NFindShelfZPosition_Language : public NUtils::NWLanguageDefinition {
public:
    NFindShelfZPosition_Language() : NWLanguageDefinition("NToolPath", "NFindShelfZPosition") { LoadText(); }
    void DefineText() override;
};

class NFindShelfZPosition : public NPoint5DTaskProcessor, public NUtils::NWLanguage {
public:
    // Pass 0 is the first shelving pass; passes 1 and 2 follow the tilts of
    // the first pass's list (previous points; an empty list for pass 0).
    NFindShelfZPosition(NPoint5DTaskProcessor* input, NPoint5DTaskProcessor* second, NSpiralParameters* parameters,
                        NToolPathCollisionChecker* checker, int passIndex, NListOfPoint5D* previousPoints,
                        bool smoothTilt);
    ~NFindShelfZPosition() override = default;

    void PreExecute() override;
    void ExecuteTask(unsigned long task) override;
    void PostExecute() override;
    bool CanExecuteTask(unsigned long) const override { return true; }
    std::string GetTaskName() const override { return "FindShelfZPosition"; }
    // X, Y, Z, tilt in degrees, base X and Y, final X and Y.
    void AppendRow(std::string& text, unsigned long row) const override;
    unsigned long GetNumberOfTask() const override { return mTaskCount; }

    double GetTiltReduction() const { return mTiltReduction; }
    double GetTiltLimitation() const { return mTiltLimitation; }
    double GetMaxEdgeThinning() const { return mMaxEdgeThinning; }
    int GetCollisionStatus() const { return mCollisionStatus; }

    void FindZPosition();
    void AdjustForCollateralDamage();
    void AdjustForPreviousPhaseAngles();
    // A tilt at which the tool would reach into the chuck is lowered to clear
    // it by a degree; one that cannot be cleared raises ERR_CHUCK_NOT_CLEARED.
    void AdjustTiltForToolCollision();
    void SmoothZ(unsigned passes, int mode);
    void SmoothTilt(unsigned passes, int mode);
    // Mode 0 smooths, a positive mode only raises, a negative mode only lowers.
    static void Smooth(std::vector<double>& values, int mode);
    static double AngleDelta(double a, double b);
    // The radius of the points at an angle; raises ERR_RADIUS_NOT_FOUND when
    // no pair of points holds it.
    double Interpolate(const std::vector<NPoint5D>& points, double angle, uint32_t* start = nullptr) const;
    static double ComputeAngle(double x, double y);

private:
    bool SkipsBackwardPath(const NPoint5D& point) const;

    bool mSmoothTilt;
    NPoint5DTaskProcessor* mInput;
    NPoint5DTaskProcessor* mSecond;
    NToolPathCollisionChecker* mChecker;
    int mPassIndex;
    NListOfPoint5D* mPreviousPoints;
    NLogSource mLogSource{"FindShelfZPosition"};
    uint64_t mTaskCount = 1;
    double mTiltReduction = 0.0;
    double mTiltLimitation = 0.0;
    double mMaxEdgeThinning = 0.0;
    int mCollisionStatus = 0;
};
