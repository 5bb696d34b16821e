// The probe XYZ calibration with a scripted operator on the simulated
// machine. The simulated probe finds every edge at one place; a stand-in for
// the disk (EdgeScript) moves each found edge to where a disk of known
// geometry would have put it, so the tip offsets come out as worked by hand.

#include "cycle/states/calib/setup/PROBE_XYZ.h"
#include "cycle/tests/CalibTestSupport.h"
#include "machine/axis/NAxisPart.h"
#include "machine/part/NCycleExceptions.h"
#include "machine/probe/NProbe.h"
#include "machine/probe/NProbe_Simulated.h"

#include <atomic>
#include <cmath>
#include <mutex>

using namespace CalibTest;
using NEdgerCycleStates::PROBE_XYZ;

namespace {

// Rewrites the simulated edge result of each search: the outer edge 14 mm
// left of where the lens shaft stood at the tip's first search, the inner
// ring `ringDistance` further right (per tip).
class EdgeScript : public NUtils::NObserver {
public:
    // Keeps references to the machine's probe and X axis, so the machine must outlive this object.
    // From here on it is told of each change to either edge value.
    EdgeScript(NMachine& machine, double lowerRing, double upperRing)
        : mProbe(*machine.GetProbe()), mX(*machine.GetAxis_X()), mLowerRing(lowerRing), mUpperRing(upperRing)
    {
        mProbe.mEdgeLowerProbeX.AddObserver(this);
        mProbe.mEdgeUpperProbeX.AddObserver(this);
    }
    // Unregisters from both parameters; otherwise the next edge change would notify a destroyed
    // object. The looped test depends on this, as it builds a new script for every case on the
    // same machine.
    ~EdgeScript() override
    {
        mProbe.mEdgeLowerProbeX.RemoveObserver(this);
        mProbe.mEdgeUpperProbeX.RemoveObserver(this);
    }
    void UpdateObserver(NUtils::NObservable* source, void*) override
    {
        // Our own rewrite notifies again: leave it.
        if (mWriting.load())
            return;
        // The two tips share this one method, and the address of the notifying parameter tells
        // which of them was searched.
        const bool lower = source == &mProbe.mEdgeLowerProbeX;
        auto& param = lower ? mProbe.mEdgeLowerProbeX : mProbe.mEdgeUpperProbeX;
        // Only the simulated result itself, not the reset before each search.
        if (param.GetValue() != NProbe_Simulated::kSimulatedEdgeX)
            return;
        double edge = 0.0;
        {
            std::lock_guard<std::mutex> lock(mLock);
            Tip& tip = lower ? mLower : mUpper;
            // The outer edge is fixed at the tip's first search and reused, so a second pass finds
            // the same edges and averaging them changes nothing. With the shaft at X 100, for
            // example, the outer edge is 86 and a ring distance of 16 puts the inner one at 102.
            if (!tip.started) {
                tip.started = true;
                tip.outer = mX.GetActualPosition().GetValue() - 14.0;
            }
            // searches alternate: outer edge, inner ring
            edge = tip.searches++ % 2 == 0 ? tip.outer : tip.outer + (lower ? mLowerRing : mUpperRing);
        }
        // The flag has to be up before SetValue, which notifies this observer again. Should the
        // new edge happen to equal kSimulatedEdgeX, only the flag keeps it from being counted as
        // another search. The lock has already been released, so observers are not notified while
        // it is held.
        mWriting = true;
        param.SetValue(edge);
        mWriting = false;
    }
    // The edge the script handed out, from which a test works out the expected X offset. It is 0
    // until the tip has been searched.
    double Outer(bool lower)
    {
        std::lock_guard<std::mutex> lock(mLock);
        return lower ? mLower.outer : mUpper.outer;
    }
    int Searches(bool lower)
    {
        std::lock_guard<std::mutex> lock(mLock);
        return lower ? mLower.searches : mUpper.searches;
    }

private:
    struct Tip {
        bool started = false;
        double outer = 0.0;
        // Counts from 0, so even counts give the outer edge and odd ones the inner ring. The order
        // of the searches in the calibration therefore matters: a skipped or repeated search would
        // swap the edges of all later ones.
        int searches = 0;
    };
    NProbe& mProbe;
    NAxisPart& mX;
    double mLowerRing, mUpperRing;
    std::mutex mLock;
    std::atomic<bool> mWriting{false};
    Tip mLower, mUpper;
};

struct TipValues {
    double x, y, z, deadband;
};

class CalibSetupProbe : public CalibStates {
protected:
    NProbeCoordinateSystem& Lower() { return machine->GetProbe()->GetLowerTip().GetProbeCoordinateSystem(); }
    NProbeCoordinateSystem& Upper() { return machine->GetProbe()->GetUpperTip().GetProbeCoordinateSystem(); }
    // Returns a copy of the numbers as they are now, so it has to be called after the run whose
    // result is wanted.
    static TipValues Values(NProbeCoordinateSystem& cs)
    {
        return {cs.mXOffset.GetValue(), cs.mYOffset.GetValue(), cs.mZOffset.GetValue(), cs.mDeadband.GetValue()};
    }
    // Settings different from every value a run measures, so a restore shows.
    void PresetProbe()
    {
        for (NProbeCoordinateSystem* cs : {&Lower(), &Upper()}) {
            cs->mXOffset.SetValue(50.0);
            cs->mYOffset.SetValue(3.0);
            cs->mZOffset.SetValue(-10.0);
            cs->mDeadband.SetValue(0.5);
        }
        // The two reading offsets differ from each other, so a restore that mixed up the tips
        // would show.
        machine->GetProbe()->mLowerProbeReadingOffset.SetValue(0.25);
        machine->GetProbe()->mUpperProbeReadingOffset.SetValue(0.75);
        // Both flags are set opposite to what a full calibration leaves behind, so a change of
        // either can be seen.
        machine->GetProbe()->mHasBeenCalibrated.SetValue(false);
        machine->GetProbe()->mNeedsFullCalibration.SetValue(true);
    }
    void ExpectPreset(const std::string& what)
    {
        for (NProbeCoordinateSystem* cs : {&Lower(), &Upper()}) {
            const TipValues v = Values(*cs);
            EXPECT_DOUBLE_EQ(v.x, 50.0) << what;
            EXPECT_DOUBLE_EQ(v.y, 3.0) << what;
            EXPECT_DOUBLE_EQ(v.z, -10.0) << what;
            EXPECT_DOUBLE_EQ(v.deadband, 0.5) << what;
        }
        EXPECT_DOUBLE_EQ(machine->GetProbe()->mLowerProbeReadingOffset.GetValue(), 0.25) << what;
        EXPECT_DOUBLE_EQ(machine->GetProbe()->mUpperProbeReadingOffset.GetValue(), 0.75) << what;
        EXPECT_FALSE(machine->GetProbe()->mHasBeenCalibrated.GetValue()) << what;
    }
    // Picks the screen changes out of everything shown, in the order they came. An empty result
    // means that the run never switched the screen.
    std::vector<int> Screens() const
    {
        std::vector<int> screens;
        for (const SeenDialog& dialog : hmi.Seen())
            if (dialog.type == NCycleMessage::MSG_TYPE_SHOW_SCREEN)
                screens.push_back(dialog.intValue);
        return screens;
    }
};

} // namespace

// The tip lies where the disk's outer circle of radius 29 and the inner ring meet. For the lower
// tip, a = 23 puts it 23 mm from the first centre and 23 - 16 = 7 mm from the second, with height
// sqrt(29^2 - 23^2) = sqrt(312). For the upper tip, a = 22 gives sqrt(841 - 484) = sqrt(357).
TEST_F(CalibSetupProbe, FullCalibrationWritesBothTipsFromTheDiskGeometry)
{
    PresetProbe();
    // lower tip: rings 16 mm apart (a = 23); upper tip: 20 mm apart (a = 22)
    EdgeScript disk(*machine, 16.0, 20.0);
    PROBE_XYZ state(status.get(), machine.get(), false, false);
    Script script;
    Answering(script);
    auto next = Run(state);

    EXPECT_EQ(disk.Searches(true), 4) << "two passes of outer edge and inner ring";
    EXPECT_EQ(disk.Searches(false), 4);
    const TipValues lower = Values(Lower());
    EXPECT_NEAR(lower.x, disk.Outer(true) + 23.0, 1e-9);
    EXPECT_NEAR(lower.y, std::sqrt(312.0), 1e-9);
    EXPECT_NEAR(lower.z, PROBE_XYZ::kLowerProbingZ, 1e-6);
    const TipValues upper = Values(Upper());
    EXPECT_NEAR(upper.x, disk.Outer(false) + 22.0, 1e-9);
    EXPECT_NEAR(upper.y, std::sqrt(357.0), 1e-9);
    EXPECT_NEAR(upper.z, PROBE_XYZ::kUpperProbingZ, 1e-6);
    for (const TipValues& v : {lower, upper})
        EXPECT_TRUE(std::isfinite(v.deadband) && v.deadband != 0.5) << "the dead band was measured";

    EXPECT_TRUE(machine->GetProbe()->mHasBeenCalibrated.GetValue());
    EXPECT_FALSE(machine->GetProbe()->mNeedsFullCalibration.GetValue());
    char expected[128];
    // The labels do not follow the parameter names: what the text calls Y Offset is the tip's
    // mXOffset, and its Probe Height is the mYOffset. The side called right is the upper tip.
    std::snprintf(expected, sizeof expected, "Y Offset (right) = %0.4f.  Probe Height (right) = %0.4f.", upper.x,
                  upper.y);
    EXPECT_EQ(CountShown(expected), 1) << testing::PrintToString(Texts());
    EXPECT_EQ(CountShown("Remove the smart disk from the lens chuck"), 1);
    EXPECT_TRUE(Screens().empty()) << "the calibration run shows no screen";
    EXPECT_EQ(EdgerTest::Describe(next.get()), "CALIBRATION_RUN");
}

// With both constructor flags true, each tip gets one pass instead of two, and only Z and the dead
// band are written. The disk script still supplies edges that would give other X and Y offsets, so
// the preset 50 and 3 show that these were left alone.
TEST_F(CalibSetupProbe, IndexOnlyKeepsTheXYOffsetsAndReturnsToReady)
{
    PresetProbe();
    EdgeScript disk(*machine, 16.0, 20.0);
    PROBE_XYZ state(status.get(), machine.get(), true, true);
    Script script;
    Answering(script);
    auto next = Run(state);

    EXPECT_EQ(disk.Searches(true), 2) << "one pass per tip";
    EXPECT_EQ(disk.Searches(false), 2);
    for (NProbeCoordinateSystem* cs : {&Lower(), &Upper()}) {
        EXPECT_DOUBLE_EQ(cs->mXOffset.GetValue(), 50.0);
        EXPECT_DOUBLE_EQ(cs->mYOffset.GetValue(), 3.0);
        EXPECT_NE(cs->mDeadband.GetValue(), 0.5);
    }
    EXPECT_NEAR(Lower().mZOffset.GetValue(), PROBE_XYZ::kLowerProbingZ, 1e-6);
    EXPECT_NEAR(Upper().mZOffset.GetValue(), PROBE_XYZ::kUpperProbingZ, 1e-6);
    EXPECT_TRUE(machine->GetProbe()->mHasBeenCalibrated.GetValue());
    EXPECT_TRUE(machine->GetProbe()->mNeedsFullCalibration.GetValue()) << "index only leaves it";
    EXPECT_EQ(CountShown("Reading Offset (right) = "), 1);
    EXPECT_EQ(CountShown("Probe Height"), 0);
    EXPECT_EQ(Screens(), std::vector<int>{NEdgerCycleState::SCREEN_PRODUCTION});
    EXPECT_EQ(EdgerTest::Describe(next.get()), "READY:home");
}

// A cancel at the first prompt goes straight back to the ready state, while the later cancel and
// the error go there through a reset. In the error case the lower tip has a normal ring distance
// of 16 and the upper one has 0, so its two circles share one centre and have no single crossing
// point.
TEST_F(CalibSetupProbe, CancelStopAndErrorPutTheProbeBack)
{
    struct Case {
        const char* name;
        const char* cancelAt; // "" none
        double upperRing;     // 0: the upper tip's edges coincide
        bool error;
        const char* next;
    };
    const Case cases[] = {
        {"cancel at step 1", "Insert the probe calibration disk", 20.0, false, "CALIBRATION_READY"},
        {"cancel at step 3", "Remove the smart disk", 20.0, false, "RESET(CALIBRATION_READY)"},
        {"no centre", "", 0.0, true, "RESET(CALIBRATION_READY)"},
    };
    for (const Case& c : cases) {
        PresetProbe();
        // Built anew for every case, so the search counts start at 0 and the outer edge is taken
        // from the present shaft position.
        EdgeScript disk(*machine, 16.0, c.upperRing);
        PROBE_XYZ state(status.get(), machine.get(), false, false);
        Attach(state);
        Script script;
        if (*c.cancelAt != '\0')
            script.Then(c.cancelAt, Respond(NCycleMessage::RES_CANCEL));
        Answering(script);
        std::unique_ptr<NCycleState> next;
        try {
            // Called directly so that the exceptions arrive here. The test then does the caller's
            // part and passes them to HandleStop or HandleError, which put the probe back and name
            // the next state.
            state.ExecuteState();
            ADD_FAILURE() << c.name << ": the calibration ended normally";
        } catch (const NCycleStopException&) {
            EXPECT_FALSE(c.error) << c.name;
            next.reset(state.HandleStop(false));
        } catch (const NUtils::NWException& error) {
            EXPECT_TRUE(c.error) << c.name << ": " << testing::PrintToString(ArvexTest::KeyChain(error));
            EXPECT_EQ(ArvexTest::KeyOf(error), "ERR_UNABLE_TO_COMPUTE_CENTER") << c.name;
            next.reset(state.HandleError(error.what()));
        }
        // Checked after the handler has run, since the restore is part of the way out and not of
        // ExecuteState alone.
        ExpectPreset(c.name);
        EXPECT_EQ(EdgerTest::Describe(next.get()), c.next) << c.name;
    }
}
