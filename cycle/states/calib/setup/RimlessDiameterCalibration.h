#pragma once
// The course the two rimless diameter calibrations (the cutter and the
// polishing tool) share: the operator enters the diameter of a test lens,
// the machine edges it to a target a little smaller, the operator measures
// it, half the difference corrects the calibration, and the same lens is
// edged again 4 mm smaller until a measurement is on target (a new lens
// once it has become too small).
//
// Steps: 1 lens size, 2 insert a new lens (OK clamps and cuts at once),
// 3 the same lens back in (OK clamps and cuts), 4 unclamp, 5 measured
// diameter. Each cut ends the running instance: a follow-up, positioned at
// step 4, waits in the status while the edging run cuts the test job.

#include "cycle/states/NEdgerCalibrationCycleState.h"
#include "nutils/thread/NLog.h"
#include "nutils/text/NWLanguage.h"

#include <memory>

namespace NUtils {
class NListParam;
}
class NTool;

namespace NEdgerCycleStates {

class NRimlessDiameterCalibration : public NEdgerCalibrationCycleState, public NUtils::NWLanguage {
public:
    // What one of the calibrations does in its own way on the common course.
    struct Course {
        const char* startLine;     // logged when the calibration starts
        const char* newLensImage;  // step 2
        const char* sameLensImage; // step 3
        const char* unloadImage;   // step 4
        double largestLens;        // the start size offered and its maximum
        double startRadius;        // target radius until a size is entered
    };
    // The radius setting of a tool holds 0 to 12 mm.
    static constexpr double kToolRadiusMin = 0.0;
    static constexpr double kToolRadiusMax = 12.0;

    void ExecuteState() override;
    NCycleState* GetNextState(NCycleCommand* command) override;
    void PreCalibrationStep(NCycleMessage* message) override;
    void PostCalibrationStep(NCycleMessage* message) override;
    void SetCalibrationStartSize(unsigned step, NCycleMessage* message) override;
    void GetCalibrationStartSize(unsigned step, NCycleMessage* message) override;

    // The test cut of that step: loads and edits the test job, then throws
    // NCalibrationStartEdgingException.
    virtual void LoadJob(unsigned step) = 0;
    void AdjustCalibration(unsigned step, NCycleMessage* message);

    double GetCalibrationRadius() const { return mCalibrationRadius; }
    void SetCalibrationRadius(double radius) { mCalibrationRadius = radius; }
    bool IsSingleTool() const { return mSingleTool; }
    double GetSavedToolRadius() const { return mSavedToolRadius; }
    double GetRadiusCorrection() const { return mRadiusCorrection; }

protected:
    NRimlessDiameterCalibration(NEdgerCycleStatus* status, NMachine* machine, const Course& course,
                                const NUtils::NWClassID& languageClass, const char* logSource, bool singleTool);

    // The follow-up that resumes after the cut, with what this instance
    // carries over (besides the step and the target radius, set here).
    virtual std::unique_ptr<NRimlessDiameterCalibration> MakeFollowUp() = 0;
    // After the lens was unclamped at step 4.
    virtual void AfterUnclamp(unsigned step) { (void)step; }
    // Writes the correction c (mm of radius) where the calibration keeps it.
    virtual void ApplyCorrection(double c) = 0;

    // The calibration tool's radius + c; refused (nothing changed) when the
    // setting cannot hold the result.
    void CorrectToolRadius(NTool& tool, double c);
    // Writes a corrected value; one the setting cannot hold (or no number)
    // ends the calibration with nothing changed.
    void WriteChecked(NUtils::NUIDoubleParam& setting, double value);
    void RefuseResult(double value);

    // Looks for the calibration tool in a tool list of the right lens: the
    // item holding it is selected; while the status has none, the first
    // tool considered is adopted (the selection stays). Only installed
    // cylinder tools are considered when `cylindersOnly`.
    struct ToolChoice {
        const char* selectedLog = nullptr; // logged when the item is selected
        const char* adoptedLog = nullptr;  // logged when a tool is adopted
        bool cylindersOnly = true;
        bool printUse = true; // "Use Tool <label>" on standard output
    };
    void ChooseCalibrationTool(NUtils::NListParam& list, const ToolChoice& choice);

    const Course& mCourse;
    NLogSource mLogSource;
    double mSavedToolRadius = 0.0;
    double mRadiusCorrection = 0.0;
    double mCalibrationRadius;
    bool mSingleTool = false;
};

} // namespace NEdgerCycleStates
