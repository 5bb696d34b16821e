// The clamp-force calibration: the measuring walks down to 50 lb and up to
// 150 lb from scripted readings, the table built from the measurements only,
// and the clamp's settings given back on Cancel or a stop.

#include "cycle/states/calib/CLAMP_FORCE.h"
#include "cycle/tests/CalibTestSupport.h"
#include "machine/io/clamp/NLensClamp.h"
#include "machine/io/door/NOperatorDoor.h"

#include <deque>
#include <mutex>

using namespace CalibTest;
using EdgerTest::Describe;
namespace S = NEdgerCycleStates;
using Entry = S::CLAMP_FORCE::Entry;
using Table = S::CLAMP_FORCE::Table;

namespace {

// The percentages and pounds are cut to whole numbers, so 23.9 shows as 23 and two tables that
// differ only in fractions compare equal. One string per table makes a failed check print every
// row at once.
std::string Show(const Table& table)
{
    std::string text;
    for (const Entry& e : table)
        text += "(" + std::to_string(static_cast<int>(e.percent)) + "," + std::to_string(static_cast<int>(e.pounds)) +
                ")";
    return text;
}

// count rows all holding the entry.
std::string Rows(int count, Entry entry)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "(" + std::to_string(static_cast<int>(entry.percent)) + "," +
                std::to_string(static_cast<int>(entry.pounds)) + ")";
    return text;
}

// Works on the machine's own clamp object. A calibration changes that object in place, so the
// helpers write recognisable settings into it first and read them back afterwards.
class CalibClampForce : public CalibStates {
protected:
    NLensClamp* Clamp() { return machine->GetLensClamp(); }
    Table ClampTable()
    {
        // The clamp keeps the two columns in separate parameter lists. They are joined row by row
        // here, giving the same type that MeasureTable returns, so both can go through Show.
        Table table{};
        for (int row = 0; row < S::CLAMP_FORCE::kRows; ++row)
            table[row] = Entry{Clamp()->mPercentTable[row].GetValue(), Clamp()->mForceTable[row].GetValue()};
        return table;
    }
    // A table of the factory's making, to see whether it comes back.
    void FillFactoryTable()
    {
        // Row 0 becomes (10,40), row 1 (11,50) and so on. No two rows are alike, so a row that is
        // lost, shifted or overwritten shows up in the comparison.
        for (int row = 0; row < S::CLAMP_FORCE::kRows; ++row)
            Clamp()->StoreClampReading(row, 10.0 + row, 40.0 + 10.0 * row);
        // The offset and the slope are deliberately not zero: a calibration sets them to zero, and
        // only other values can prove that they were put back.
        Clamp()->mLbOffset.SetValue(202.7);
        Clamp()->mLbPerPercentage.SetValue(9.25);
        Clamp()->mCloseSpeed.SetValue(20.0);
    }
    void ExpectFactorySettings()
    {
        // Built from the same formula as FillFactoryTable. The two must be changed together, or
        // the restore checks fail on correct code.
        Table factory{};
        for (int row = 0; row < S::CLAMP_FORCE::kRows; ++row)
            factory[row] = Entry{10.0 + row, 40.0 + 10.0 * row};
        EXPECT_EQ(Show(ClampTable()), Show(factory));
        EXPECT_EQ(Clamp()->mLbOffset.GetValue(), 202.7);
        EXPECT_EQ(Clamp()->mLbPerPercentage.GetValue(), 9.25);
        EXPECT_EQ(Clamp()->mCloseSpeed.GetValue(), 20.0);
    }
};

} // namespace

TEST(CalibClampForceTable, TheReadingsWalkThePercentageDownAndUpAndFillTheTable)
{
    struct Case {
        const char* name;
        // The reading already taken at the starting 27 %. It is passed in ready made, so it does
        // not appear among the percents.
        double first;
        std::vector<double> lowering; // FIND_50 readings
        std::vector<double> rising;   // FIND_150 readings (the last repeats)
        std::vector<int> percents;    // at each measurement, in order
        std::string table;
    };
    // In the first case 95 is above 80, so 27 goes to 25; 70 and 60 then lower it by 1 each, to
    // 23, where 45 ends the walk. Only that last low reading enters the table, as row 0. The way
    // up measures 24 % afresh and stores 80, not the earlier 60. In the last case the step is 1
    // for five measurements, then 2, then 3, and 4 for the last four; with row 0 these fill the 20
    // rows.
    const Case cases[] = {
        {"95 lb first: down by 2 above 80, by 1 below", 95, {70, 60, 45}, {80, 100, 120, 140, 145, 160},
         {25, 24, 23, 24, 25, 26, 27, 28, 29},
         "(23,45)(24,80)(25,100)(26,120)(27,140)(28,145)(29,160)" + Rows(13, {29, 160})},
        {"a reading equal to the one before stops the walk down", 60, {60}, {150},
         {26, 27}, "(26,60)(27,150)" + Rows(18, {27, 150})},
        {"40 lb first: no walk down", 40, {}, {155}, {28}, "(27,40)(28,155)" + Rows(18, {28, 155})},
        {"150 lb never reached: 19 measurements, faster and faster", 40, {}, {70},
         {28, 29, 30, 31, 32, 34, 36, 38, 40, 42, 45, 48, 51, 54, 57, 61, 65, 69, 73},
         "(27,40)(28,70)(29,70)(30,70)(31,70)(32,70)(34,70)(36,70)(38,70)(40,70)"
         "(42,70)(45,70)(48,70)(51,70)(54,70)(57,70)(61,70)(65,70)(69,70)(73,70)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Copies, because the callback uses the readings up while the cases are const.
        std::deque<double> lowering(c.lowering.begin(), c.lowering.end());
        std::deque<double> rising(c.rising.begin(), c.rising.end());
        std::vector<int> percents;
        const Table table = S::CLAMP_FORCE::MeasureTable(c.first, 27.0, [&](const char* key, double p, double) {
            percents.push_back(static_cast<int>(p));
            std::deque<double>& readings = std::string(key) == "FIND_50" ? lowering : rising;
            EXPECT_FALSE(readings.empty()) << "an unexpected " << key << " measurement at " << p << " %";
            // EXPECT_FALSE only records the failure and goes on, and front() on an empty deque is
            // undefined, so the callback has to leave here.
            if (readings.empty())
                return 0.0;
            const double r = readings.front();
            // Lowering readings are each used once, which lets the check after the walk prove that
            // all were asked for. The last rising reading stays in the queue and answers every
            // further measurement.
            if (readings.size() > 1 || std::string(key) == "FIND_50")
                readings.pop_front();
            return r;
        });
        EXPECT_EQ(percents, c.percents);
        EXPECT_EQ(Show(table), c.table);
        EXPECT_TRUE(lowering.empty());
    }
}

TEST(CalibClampForceTable, TheCloseSpeedStaysWithinWhatTheDriveAccepts)
{
    // Readings that keep falling but stay above 50 lb: the walk ends at 1 %.
    double reading = 300.0;
    // Counts both walks, since it is raised before the key is looked at. From 27 % in steps of 2
    // it takes 13 measurements to reach 1 %. The reading there is 287 lb, already above 150, so
    // the upward walk adds none.
    int measurements = 0;
    const Table table = S::CLAMP_FORCE::MeasureTable(300.0, 27.0, [&](const char* key, double p, double) {
        EXPECT_GE(p, 1.0);
        EXPECT_LE(p, 100.0);
        ++measurements;
        if (std::string(key) == "FIND_150")
            return 200.0;
        return reading -= 1.0;
    });
    EXPECT_EQ(table[0].percent, 1.0);
    EXPECT_EQ(measurements, 13);
}

TEST_F(CalibClampForce, TheClampIsMeasuredFromTheOperatorsReadingsAndConvertsThroughTheTable)
{
    FillFactoryTable();
    std::mutex mutex;
    std::vector<std::string> atDialogs;
    // Each answer also notes the close speed and the calibration flag at the moment the dialog is
    // open, which can't be seen any more once the run has ended.
    auto look = [&](double answer) {
        return Respond(NCycleMessage::RES_OK, [&, answer](NCycleMessage& m) {
            std::lock_guard<std::mutex> lock(mutex);
            atDialogs.push_back(std::to_string(static_cast<int>(Clamp()->mCloseSpeed.GetValue())) + "% " +
                                (Clamp()->mForceCalibrationActive ? "calibrating" : "converting"));
            m.doubleValueA.SetValue(answer);
        });
    };
    // The measuring dialogs carry the step's text in front: they are matched first.
    Script ordered;
    ordered.Then("(Increasing to Max Pressure)", look(160))
        .Then("Wait 10 seconds then Enter the current pressure measurement", look(40));
    Answering(ordered);

    auto calibration = std::make_unique<S::CLAMP_FORCE>(status.get(), machine.get());
    calibration->SetStep(S::CLAMP_FORCE::kMeasureStep);
    std::unique_ptr<NCycleState> next(Run(*calibration));

    // The first answer, 40 lb at 27 %, needs no walk down; the second, 160 lb at 28 %, ends the
    // walk up. The remaining 18 rows repeat that last measurement.
    EXPECT_EQ(atDialogs, (std::vector<std::string>{"27% calibrating", "28% calibrating"}));
    EXPECT_EQ(Show(ClampTable()), "(27,40)" + Rows(19, {28, 160}));
    // With a table set, the linear values must no longer hold the factory's 202.7 and 9.25.
    EXPECT_EQ(Clamp()->mLbOffset.GetValue(), 0.0);
    EXPECT_EQ(Clamp()->mLbPerPercentage.GetValue(), 0.0);
    EXPECT_TRUE(Clamp()->IsTableSet());
    // Two, because the dialog for the increasing pressure contains this text as well.
    EXPECT_EQ(CountShown("Wait 10 seconds then Enter the current pressure measurement"), 2);
    EXPECT_EQ(CountShown("Remove the force sensor"), 1);
    EXPECT_FALSE(status->resetRequired);
    EXPECT_EQ(Describe(next.get()), "CALIBRATION_RUN");
    // The clamp converts forces again once the calibration is gone.
    EXPECT_TRUE(Clamp()->mForceCalibrationActive);
    // The flag follows the lifetime of the state object, not the end of its run: it is still set
    // after Run returns and falls when the state is destroyed.
    calibration.reset();
    EXPECT_FALSE(Clamp()->mForceCalibrationActive);
}

TEST_F(CalibClampForce, CancelAndStopGiveTheClampBackItsSettings)
{
    FillFactoryTable();
    // Cancel after the measurement, while the operator takes the fixture out.
    Script script;
    script.Then("(Increasing to Max Pressure)", Enter(150))
        .Then("Wait 10 seconds then Enter the current pressure measurement", Enter(40))
        .Then("Remove the top force clamp fixture", Respond(NCycleMessage::RES_CANCEL));
    Answering(script);
    {
        S::CLAMP_FORCE calibration(status.get(), machine.get());
        calibration.SetStep(S::CLAMP_FORCE::kMeasureStep);
        std::unique_ptr<NCycleState> next(Run(calibration));
        // One rising measurement at 150 lb completes the table, so the Cancel arrives when the new
        // values are already measured, not before.
        EXPECT_EQ(CountShown("(Increasing to Max Pressure)"), 1);
        EXPECT_TRUE(status->resetRequired);
        EXPECT_EQ(CountShown("Reinstall the top side clamp"), 0);
    }
    // Checked after the block, when the state's destructor has run too.
    ExpectFactorySettings();
    EXPECT_FALSE(Clamp()->mForceCalibrationActive);

    // A stop in the middle of the measurement.
    {
        S::CLAMP_FORCE calibration(status.get(), machine.get());
        Attach(calibration);
        calibration.SetStep(S::CLAMP_FORCE::kMeasureStep);
        NCycleMessage dialog;
        calibration.PreCalibrationStep(&dialog);
        // Proves that the step had really cleared the clamp's settings before the stop. Without
        // this the restore check below would also pass if nothing had been touched.
        EXPECT_EQ(Clamp()->mLbOffset.GetValue(), 0.0);
        EXPECT_FALSE(Clamp()->IsTableSet());
        std::unique_ptr<NCycleState> next(calibration.HandleStop(false));
        EXPECT_EQ(Describe(next.get()), "DIAGNOSTICS_READY");
    }
    // The factory values were filled in only once, at the top, so this part also relies on the
    // Cancel above having restored them.
    ExpectFactorySettings();
}
