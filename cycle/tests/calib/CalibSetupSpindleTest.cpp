// The spindle set-up calibrations with a scripted operator on the simulated
// machine: rough cutter Z (the worked value, Cancel at each step) and the X position and Y offset (the worked
// values, the clean-up after a Cancel, a result out of range).

#include "cycle/states/calib/setup/ROUGH_CUTTER_Z.h"
#include "cycle/states/calib/setup/X_POSITION_AND_Y_OFFSET.h"
#include "cycle/tests/CalibTestSupport.h"
#include "machine/axis/NAxisPart.h"
#include "machine/spindle/NSpindle.h"
#include "tooling/NProcessData.h"
#include "tooling/NToolAssembly.h"
#include "tooling/NToolStore.h"

#include <cstdio>

using namespace CalibTest;
using NEdgerCycleStates::ROUGH_CUTTER_Z;
using NEdgerCycleStates::X_POSITION_AND_Y_OFFSET;

namespace {

// Four decimals, so 14.0 gives "14.0000". The expected value can then be searched for inside the
// dialog text, where a differently rounded number would not match.
std::string Fixed4(double v)
{
    char text[64];
    std::snprintf(text, sizeof text, "%0.4f", v);
    return text;
}

class CalibSetupSpindle : public CalibStates {
protected:
    NSpindleCoordinateSystem& Spindle() { return machine->GetSpindle()->GetSpindleCoordinateSystem(); }
    // Walks every assembly of the store and keeps the length of an installed one located at "MAIN
    // SPINDLE". The loop does not stop at a match, so with several the last one counts; with none
    // the result is 0.0. The rough cutter Z test adds this length to the measured 14 mm.
    double MainAssemblyLength()
    {
        NToolStore* store = machine->GetProcessData()->GetToolStore(true);
        double length = 0.0;
        for (unsigned i = 0; i < store->GetNumberOfTools(); ++i) {
            NToolAssembly* a = store->GetToolAssembly(i);
            // The location pointer is tested before its name is read, so an installed assembly
            // without a location is skipped.
            if (a->IsInstalled() && a->GetLocation() != nullptr && a->GetLocation()->GetName() == "MAIN SPINDLE")
                length = a->GetLength();
        }
        return length;
    }
    // OK, with the axis standing at the position when the machine reads it next.
    Answer OkWithAxisAt(NAxisPart* axis, double position)
    {
        // The position is set when the dialog is answered, not when the script is built. The
        // lambda runs after this function has returned, so it holds the axis pointer and the
        // position by value.
        return Respond(NCycleMessage::RES_OK, [axis, position](NCycleMessage&) {
            axis->GetActualPosition().SetValue(position);
        });
    }
};

} // namespace

// With the Z axis at 10 mm the calibration reports 14 mm, 4 mm more than the axis reads. The
// stored offset is that 14 mm plus the length of the main spindle's assembly, so both the dialog
// text and the spindle are checked against the same sum.
TEST_F(CalibSetupSpindle, RoughCutterZStoresTheFaceOfTheMainAssembly)
{
    const double length = MainAssemblyLength();
    ROUGH_CUTTER_Z state(status.get(), machine.get());
    Script script;
    script.Then("Move the smart disk", OkWithAxisAt(machine->GetAxis_Z(), 10.0));
    Answering(script);
    auto next = Run(state);

    ASSERT_EQ(hmi.Count(), 5u) << "one dialog per step";
    // The results are the third dialog, after inserting and moving the disk. The fixed index
    // relies on the count asserted just above.
    const std::string results = Texts()[2];
    EXPECT_NE(results.find("is 14.0000 mm. The calibration value is " + Fixed4(14.0 + length) + "."),
              std::string::npos)
        << results;
    EXPECT_DOUBLE_EQ(state.GetZAtBottomOfTool(), 14.0);
    EXPECT_NEAR(Spindle().GetZOffset().GetValue(), 14.0 + length, 1e-9);
    EXPECT_FALSE(status->resetRequired);
    EXPECT_EQ(EdgerTest::Describe(next.get()), "CALIBRATION_RUN");
}

// Cancels at one dialog per row and checks that the old Z offset returns and that the operator is
// still told to take the disk out, whichever step was cancelled.
TEST_F(CalibSetupSpindle, RoughCutterZCancelKeepsTheOffsetAndStillUnloadsTheDisk)
{
    struct Case {
        const char* cancelAt;
        // Dialogs shown in the whole run, the clean-up included. Cancelling the third dialog (the
        // distance) jumps to the removal, which makes 4. Cancelling the removal itself, the fifth,
        // shows it once more, which makes 6 with two removals.
        int dialogs;
        int removeShown;
    };
    const Case cases[] = {
        {"Insert a smart disk", 2, 1},
        {"The distance from the home position", 4, 1},
        {"Verify that the machine's lids", 5, 1},
        {"Remove the smart disk", 6, 2},
    };
    for (const Case& c : cases) {
        // Must come before the state is built: 100 is the value the state has to bring back.
        Spindle().GetZOffset().SetValue(100.0);
        ROUGH_CUTTER_Z state(status.get(), machine.get());
        // The dialog log keeps growing over the rows, so each row counts from here.
        const size_t before = hmi.Count();
        Script script;
        // the offset changes under the calibration (another page wrote it)
        script.Then("Move the smart disk", Respond(NCycleMessage::RES_OK, [this](NCycleMessage&) {
                        machine->GetAxis_Z()->GetActualPosition().SetValue(10.0);
                    }));
        script.Then(c.cancelAt, Respond(NCycleMessage::RES_CANCEL));
        Answering(script);
        // Written between building the state and running it. A return to 100 therefore proves that
        // the value was taken at construction; one read during the run would give 90. In the first
        // row the offset stays at 100 throughout.
        if (std::string(c.cancelAt) != "Insert a smart disk")
            Spindle().GetZOffset().SetValue(90.0);
        auto next = Run(state);
        const std::vector<std::string> texts = Texts();
        EXPECT_EQ(static_cast<int>(texts.size() - before), c.dialogs)
            << "cancel at " << c.cancelAt << "; shown: "
            << testing::PrintToString(std::vector<std::string>(texts.begin() + static_cast<long>(before), texts.end()));
        int removeShown = 0;
        for (size_t i = before; i < hmi.Count(); ++i)
            removeShown += Texts()[i].find("Remove the smart disk") != std::string::npos ? 1 : 0;
        EXPECT_EQ(removeShown, c.removeShown) << "cancel at " << c.cancelAt;
        EXPECT_DOUBLE_EQ(Spindle().GetZOffset().GetValue(), 100.0)
            << "cancel at " << c.cancelAt << ": the offset read at the start comes back";
        EXPECT_FALSE(state.IsCalibrationValid());
        EXPECT_FALSE(status->resetRequired) << "cancel at " << c.cancelAt;
        EXPECT_EQ(EdgerTest::Describe(next.get()), "CALIBRATION_RUN");
    }
}

namespace {
// The operator's answers through the X/Y calibration: the fixture number,
// the shaft centred at X, the two indicator readings; "Done" in the runout dialog.
void XYReadings(Script& script, NAxisPart* x, double fixture, double xCentre, double right, double left)
{
    script.Then("Enter the number printed", Enter(fixture));
    script.Always("Rotate the chuck shaft", Respond(NCycleMessage::RES_OK, [](NCycleMessage& m) {
                      m.listValueA.GoToID(NEdgerCalibrationCycleState::kRunoutDone);
                  }));
    // The X axis is moved as this dialog is answered, so the calibration finds the shaft centre at
    // xCentre when it goes on.
    script.Then("Slowly rotate the X-axis coupler", Respond(NCycleMessage::RES_OK, [x, xCentre](NCycleMessage&) {
                    x->GetActualPosition().SetValue(xCentre);
                }));
    script.Then("Zero the indicator at this point or just", Enter(right));
    script.Then("Record the indicator value", Enter(left));
}
} // namespace

// Readings of -0.03 and 0.06 give Ya = 0.06, two thirds of their difference of 0.09. The X offset
// is the fixture's 37.5 shortened by that Y error, less the shaft centre at 5.0.
TEST_F(CalibSetupSpindle, XPositionAndYOffsetWorkedValuesAreWrittenAtStep24)
{
    X_POSITION_AND_Y_OFFSET state(status.get(), machine.get());
    Script script;
    XYReadings(script, machine->GetAxis_X(), 37.5, 5.0, -0.03, 0.06);
    Answering(script);
    auto next = Run(state);

    // 25 steps; step 12 is the runout dialog in place of its own
    ASSERT_EQ(hmi.Count(), 25u);
    EXPECT_EQ(CountShown("Ya = 0.0600. X1 = 50.0000. X Fixture = 37.5000. X Calibration = 32.5000."), 1)
        << testing::PrintToString(Texts());
    // The first number is sqrt(37.5² - 0.06²). The correction is only about 0.00005 mm and
    // vanishes in the dialog's four decimals (32.5000), so this tight tolerance is what checks it.
    EXPECT_NEAR(Spindle().GetXOffset().GetValue(), 37.49995199996928 - 5.0, 1e-9);
    EXPECT_NEAR(Spindle().GetYOffset().GetValue(), 0.06, 1e-9);
    EXPECT_FALSE(status->resetRequired);
    EXPECT_EQ(EdgerTest::Describe(next.get()), "CALIBRATION_RUN");
}

// Each row cancels one dialog, then looks at what is shown next, at both offsets and at the reset
// flag. In these rows a reset is required exactly where no clean-up dialog follows the cancelled
// one.
TEST_F(CalibSetupSpindle, XYCancelRestoresTheOffsetsAndWalksThroughTheCleanUp)
{
    struct Case {
        const char* cancelAt;
        const char* firstCleanUp; // first dialog after the cancelled one ("" none)
        bool resetRequired;
    };
    // (the whole continuation table is checked with the arithmetic)
    const Case cases[] = {
        {"Verify that the machine's lids are closed", "", true}, // step 1 (no full stop)
        {"Remove the top side clamp", "Put the top side clamp back", false},
        {"Remove the tool from the spindle", "Reinstall the cutting tool", false},
        {"Rotate the chuck shaft", "Remove the indicator", false}, // inside the runout dialog
        {"Put the top side clamp back", "", true}, // after the values were written
    };
    for (const Case& c : cases) {
        // Values that a completed run would not leave: these readings give an X offset of 37.5 -
        // 5.0 = 32.5 and a Y offset of 0. The last row, cancelled after the write, thus shows a
        // real restore.
        Spindle().GetXOffset().SetValue(40.0);
        Spindle().GetYOffset().SetValue(0.5);
        // Cleared for each row, since the first one leaves it set.
        status->resetRequired = false;
        X_POSITION_AND_Y_OFFSET state(status.get(), machine.get());
        const size_t before = hmi.Count();
        Script script;
        // The "Rotate the chuck shaft" row matches the same dialog as the standing answer in
        // XYReadings, and the row holds only if this Cancel is the one used.
        script.Then(c.cancelAt, Respond(NCycleMessage::RES_CANCEL));
        XYReadings(script, machine->GetAxis_X(), 37.5, 5.0, 0.0, 0.0);
        Answering(script);
        auto next = Run(state);

        std::vector<std::string> texts = Texts();
        texts.erase(texts.begin(), texts.begin() + static_cast<long>(before));
        size_t cancelled = 0;
        // Finds the first dialog with the cancelled text. If it never appeared the index reaches
        // the end, and the assertion below stops the test before the next dialog is looked up.
        while (cancelled < texts.size() && texts[cancelled].find(c.cancelAt) == std::string::npos)
            ++cancelled;
        ASSERT_LT(cancelled, texts.size()) << c.cancelAt << " was not shown";
        if (*c.firstCleanUp == '\0') {
            EXPECT_EQ(cancelled + 1, texts.size()) << "cancel at " << c.cancelAt << " ends the steps";
        } else {
            ASSERT_LT(cancelled + 1, texts.size());
            EXPECT_NE(texts[cancelled + 1].find(c.firstCleanUp), std::string::npos)
                << "cancel at " << c.cancelAt << " goes on with " << texts[cancelled + 1];
            // Wherever the clean-up starts, it ends with the clamp going back on.
            EXPECT_NE(texts.back().find("Put the top side clamp back"), std::string::npos);
        }
        EXPECT_DOUBLE_EQ(Spindle().GetXOffset().GetValue(), 40.0) << "cancel at " << c.cancelAt;
        EXPECT_DOUBLE_EQ(Spindle().GetYOffset().GetValue(), 0.5) << "cancel at " << c.cancelAt;
        EXPECT_EQ(status->resetRequired.load(), c.resetRequired) << "cancel at " << c.cancelAt;
        EXPECT_EQ(EdgerTest::Describe(next.get()), "CALIBRATION_RUN");
    }
}

// Readings of -10 and 10 differ by 20, and two thirds of that is 13.3, beyond the Y limit of 10. X
// is not stored either, although only Y is too large: both offsets keep their starting values.
TEST_F(CalibSetupSpindle, XYResultOutOfRangeIsShownAndNotStored)
{
    Spindle().GetXOffset().SetValue(40.0);
    Spindle().GetYOffset().SetValue(0.5);
    X_POSITION_AND_Y_OFFSET state(status.get(), machine.get());
    Script script;
    XYReadings(script, machine->GetAxis_X(), 37.5, 0.0, -10.0, 10.0); // Ya = 13.3 > 10
    Answering(script);
    Run(state);
    EXPECT_EQ(CountShown("outside the range the machine accepts"), 1) << testing::PrintToString(Texts());
    EXPECT_DOUBLE_EQ(Spindle().GetXOffset().GetValue(), 40.0);
    EXPECT_DOUBLE_EQ(Spindle().GetYOffset().GetValue(), 0.5);
}
