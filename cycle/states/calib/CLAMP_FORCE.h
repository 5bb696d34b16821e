#pragma once
// Measures how hard the lens clamp presses for a given close-speed
// percentage and stores the result as the clamp's force table. With a force
// gauge in the chuck and a force-clamp fixture in the clamp arm, the machine
// closes the clamp again and again and the operator reads the gauge each
// time: the percentage first walks down until the clamp presses about 50 lb,
// then up until it presses 150 lb. Afterwards the clamp converts requested
// forces through the table (its linear factors are set to 0).
//
// The table holds measurements only: the rows above the last measurement
// repeat it. Cancel and a stop or an error before the table is complete give
// the clamp back its table, factors and close speed from before.
//
// Next: CALIBRATION_RUN.

#include "cycle/states/NEdgerCalibrationCycleState.h"
#include "machine/io/clamp/NLensClamp.h"
#include "nutils/text/NWLanguage.h"

#include <array>
#include <functional>

namespace NEdgerCycleStates {

class CLAMP_FORCE_Language : public NUtils::NWLanguageDefinition {
public:
    CLAMP_FORCE_Language() : NWLanguageDefinition("Kv4", "CLAMP_FORCE") { LoadText(); }
    void DefineText() override;
};

class CLAMP_FORCE : public NEdgerCalibrationCycleState, public NUtils::NWLanguage {
public:
    static constexpr unsigned kMeasureStep = 8;
    static constexpr double kPreparePercentage = 27.5;
    static constexpr double kStartPercentage = 27.0;
    static constexpr double kMeasureForce = 50.0;
    static constexpr double kLowForce = 50.0;
    static constexpr double kHighForce = 150.0;
    // The close speed the drive accepts (percent).
    static constexpr double kMinPercentage = 1.0;
    static constexpr double kMaxPercentage = 100.0;
    // What the gauge can show (pounds).
    static constexpr double kMaxReading = 300.0;
    static constexpr int kRows = NLensClamp::TABLE_ROWS;

    struct Entry {
        double percent = 0.0;
        double pounds = 0.0;
        bool operator==(const Entry& other) const { return percent == other.percent && pounds == other.pounds; }
    };
    using Table = std::array<Entry, kRows>;
    // Closes the clamp at the percentage and returns the gauge's reading;
    // key: the text of the measuring dialog, previous: the reading before.
    using Measure = std::function<double(const char* key, double percent, double previous)>;

    CLAMP_FORCE(NEdgerCycleStatus* status, NMachine* machine);
    // Lets the clamp convert forces again.
    ~CLAMP_FORCE() override;

    void ExecuteState() override;
    NCycleState* GetNextState(NCycleCommand* command) override;
    void PreCalibrationStep(NCycleMessage* message) override;
    void PostCalibrationStep(NCycleMessage* message) override;
    void CancelCalibration(NCycleMessage* message) override;
    NCycleState* HandleStop(bool force) override;
    NCycleState* HandleError(std::string errorText) override;

    // The measuring loops from the first reading at the start percentage.
    static Table MeasureTable(double firstReading, double startPercent, const Measure& measure);

    void CloseClampSoft(unsigned step);
    void CloseClampHard(unsigned step, double percent, double pounds);
    void RecordStepMeasurements(unsigned step, NCycleMessage* message);

private:
    void Restore();

    NLensClamp* mClamp;
    double mClosePercentage = kStartPercentage;
    double mSavedLbPerPercentage = 0.0;
    double mSavedLbOffset = 0.0;
    double mSavedCloseSpeedPercentage = 0.0;
    Table mSavedTable{};
    // The clamp's settings were changed and the new table is not complete yet.
    bool mMeasuring = false;
};

} // namespace NEdgerCycleStates
