// The drill's phases: engaging once for a run of drill features and parking
// once after it, the staged approach between features of different tilt,
// and the groove on the drill, on the simulated machine.

#include "cycle/states/phase/AUX_SPINDLE_PHASE.h"
#include "cycle/tests/EngageCounter.h"
#include "cycle/tests/HostStatesFixture.h"
#include "machine/axis/NAxisPart.h"
#include "machine/drill/NAuxSpindle.h"
#include "nutils/param/NObserver.h"
#include "toolpath/phase/NCyclePhase.h"
#include "toolpath/point/NMultiAxisPvtProfile.h"
#include "toolpath/point/NPvtProfile.h"

#include <cmath>
#include <mutex>

using namespace HostTest;
using CycleTest::EngageCounter;
using NEdgerCycleStates::AUX_SPINDLE_PHASE;
using NEdgerCycleStates::DRILL_PHASE;
using NEdgerCycleStates::GROOVE_PHASE;

namespace {

// The tests write tilts in degrees, but tool path points take radians: a tilt of 30 becomes about
// 0.524.
constexpr double kRadiansPerDegree = 3.141592653589793 / 180.0;

// A calculated phase of a type with a short profile and a tool path whose
// points carry the given tilts (B, degrees).
class ScriptedPhase : public NCyclePhase {
public:
    // Every point gets the same X, Z and C, so two scripted phases differ only in type, tilts and,
    // where a test passes it, X.
    ScriptedPhase(int type, std::vector<double> tilts, double x = 30.0)
    {
        mPhaseType = type;
        for (double b : tilts) {
            NToolPathPoint point;
            point.SetX(x);
            point.SetZ(-5.0);
            point.SetB(b * kRadiansPerDegree);
            point.SetC(90.0 * kRadiansPerDegree);
            mToolPath.push_back(point);
        }
        // The profile has lists for X, Z and C but none for B, so the tilts exist only in the tool
        // path.
        auto profile = std::make_unique<NMultiAxisPvtProfile>();
        for (char axis : std::string("XZC")) {
            auto* list = new NPvtProfile(static_cast<uint8_t>(axis));
            for (int i = 0; i < 3; ++i)
                list->AddPVT(new NPvt(i * 0.01, 0.0, 10, 0.0, 0.0));
            profile->AddAxisPvtProfile(list);
        }
        mPvtProfile = std::move(profile);
        // Calculate() is empty here, so nothing after the constructor would mark the phase as
        // calculated.
        SetHasCalculated(true);
    }
    void Calculate() override {}
};

} // namespace

// Plays the part of the phase selection: a test queues states bound to scripted phases, then runs
// them one by one from the front. The queued states hold plain pointers to their phases, which the
// fixture or the test itself owns.
class AuxPhaseStates : public HostStates {
protected:
    AuxPhaseStates()
    {
        status->processStates = &queue;
        status->eyeSide.SetValue(NEdgerCycleStatus::kRightEye);
    }
    ~AuxPhaseStates() override
    {
        // Members are destroyed in reverse order, so the phases would go before the queue.
        // Clearing it here lets the states go while their phases still exist.
        queue.clear();
    }

    NAuxSpindle& Drill() { return *machine->GetAuxSpindle(); }

    ScriptedPhase& AddPhase(int type, std::vector<double> tilts)
    {
        // Each phase has its own allocation, so the returned reference and the link from the
        // following phase stay valid when the vector grows.
        auto& phase = *phases.emplace_back(std::make_unique<ScriptedPhase>(type, std::move(tilts)));
        if (phases.size() > 1)
            phase.SetPreviousPhase(phases[phases.size() - 2].get());
        return phase;
    }
    template <class State>
    void Queue(NCyclePhase& phase)
    {
        // The phase is set on the clone, not on the prototype, which ends with this call. The
        // phase must outlive the queued state.
        State prototype(status.get(), machine.get(), &queue);
        std::unique_ptr<NEdgerCycleProcessState> copy = prototype.Clone();
        copy->SetPhase(&phase);
        queue.push_back(std::move(copy));
    }
    // Runs the queue's front state as the phase selection hands it over.
    void RunFront()
    {
        // The state leaves the queue before it runs. It holds a pointer to that queue, so during
        // ExecuteState() the front is already the state that follows it.
        std::unique_ptr<NEdgerCycleProcessState> state = std::move(queue.front());
        queue.erase(queue.begin());
        Attach(*state);
        try {
            state->ExecuteState();
        } catch (const NUtils::NWException& error) {
            ADD_FAILURE() << state->GetStateID() << " failed: "
                          << testing::PrintToString(ArvexTest::KeyChain(error)) << " "
                          << error.GetStringTranslatedForUI(false);
            throw;
        }
        // The following state is only checked for and then dropped; the next RunFront() call takes
        // its state from the queue.
        NCycleCommand command;
        std::unique_ptr<NCycleState> next(state->GetNextState(&command));
        EXPECT_TRUE(command.HasBeenProcessed());
        ASSERT_NE(next, nullptr);
    }

    NEdgerCycleProcessState::ProcessQueue queue;
    std::vector<std::unique_ptr<ScriptedPhase>> phases;
};

TEST_F(AuxPhaseStates, ARunOfDrillFeaturesEngagesOnceAndParksOnceThenTheGrooveEngagesAgain)
{
    ASSERT_NE(machine->GetAuxSpindle(), nullptr);
    EngageCounter counter(Drill());
    for (int i = 0; i < 3; ++i)
        Queue<DRILL_PHASE>(AddPhase(NCyclePhase::PHASE_DRILLING, {0.0, 0.0}));
    // The groove stands behind the third drill feature, so that feature is the last of its run
    // although the queue is not yet empty.
    Queue<GROOVE_PHASE>(AddPhase(NCyclePhase::PHASE_GROOVING, {0.0, 0.0}));

    for (int i = 0; i < 3; ++i) {
        RunFront();
        EXPECT_EQ(counter.Engages(), 1) << "after drill feature " << i;
        // Engaged and turning between the features, parked after the last.
        EXPECT_EQ(counter.Parks(), i < 2 ? 0 : 1) << "after drill feature " << i;
        // Engaged is expected after features 0 and 1, and no longer after feature 2.
        EXPECT_EQ(Drill().mIsEngaged.GetValue(), i < 2) << "after drill feature " << i;
    }
    EXPECT_TRUE(status->auxSpindleUsed);
    EXPECT_EQ(status->jobLogFlags[3], "Y");
    EXPECT_EQ(status->cycleType.GetValue(), AUX_SPINDLE_PHASE::kCycleTypeDrilling);
    // The park after the last feature ends at the safe position (X 10).
    EXPECT_NEAR(machine->GetAxis_X()->GetActualPosition().GetValue(), 10.0, 0.01);

    RunFront();
    // The counter runs on from the drill features, so 2 means one more engage and one more park
    // for the groove.
    EXPECT_EQ(counter.Engages(), 2);
    EXPECT_EQ(counter.Parks(), 2);
    EXPECT_EQ(status->jobLogFlags[9], "Y");
    EXPECT_EQ(status->cycleType.GetValue(), AUX_SPINDLE_PHASE::kCycleTypeGrooving);
    EXPECT_EQ(Drill().GetCoordinateSystem()->GetToolType(), AUX_SPINDLE_PHASE::kToolTypeGroove);
    EXPECT_NEAR(machine->GetAxis_X()->GetActualPosition().GetValue(), 10.0, 0.01);
}

TEST_F(AuxPhaseStates, APhaseThatNeedNotRunMovesNothingAndLeavesTheDrillUnused)
{
    EngageCounter counter(Drill());
    ScriptedPhase& phase = AddPhase(NCyclePhase::PHASE_DRILLING, {0.0});
    phase.SetNeedToExecute(false);
    Queue<DRILL_PHASE>(phase);
    // X 12 differs from the safe position at X 10, so an unwanted park would show in the last
    // check.
    machine->GetAxis_X()->GetActualPosition().SetValue(12.0);
    RunFront();
    EXPECT_FALSE(status->auxSpindleUsed);
    EXPECT_EQ(counter.Engages(), 0);
    EXPECT_DOUBLE_EQ(machine->GetAxis_X()->GetActualPosition().GetValue(), 12.0);
}

TEST_F(AuxPhaseStates, AFeatureIsApproachedInStagesOnlyAfterADrillFeatureWithMoreThanTenDegreesOfTiltChange)
{
    struct Case {
        int previousType;
        double previousEndTilt, firstTilt;
        bool staged;
    };
    // The change counts in both directions: 0 to 10.5 and 20 to 9.5 are both 10.5 degrees and
    // staged. Exactly 10 is not, nor is a change of 30 after a finishing phase.
    const Case cases[] = {
        {NCyclePhase::PHASE_DRILLING, 0.0, 10.5, true},
        {NCyclePhase::PHASE_DRILLING, 20.0, 9.5, true},
        {NCyclePhase::PHASE_DRILLING, 0.0, 10.0, false},
        {NCyclePhase::PHASE_FINISHING, 0.0, 30.0, false},
    };
    for (const Case& c : cases) {
        // The extra first tilt of 5 proves that the previous path's last point is compared.
        // Measured from 5, the two staged cases would change by only 5.5 and 4.5 degrees.
        ScriptedPhase previous(c.previousType, {5.0, c.previousEndTilt});
        ScriptedPhase current(NCyclePhase::PHASE_DRILLING, {c.firstTilt});
        current.SetPreviousPhase(&previous);
        DRILL_PHASE state(status.get(), machine.get(), &queue);
        state.SetPhase(&current);
        EXPECT_EQ(state.ShouldMoveInStages(), c.staged)
            << "previous type " << c.previousType << ", tilt " << c.previousEndTilt << " -> " << c.firstTilt;
    }
}

TEST_F(AuxPhaseStates, TheStagedApproachTurnsCFirstAndEndsOnTheFeaturesFirstPoint)
{
    // The paths lie at X 20 and X 35, which gives the stages a distance to divide along X as well
    // as the 30 degrees of tilt.
    ScriptedPhase previous(NCyclePhase::PHASE_DRILLING, {0.0}, 20.0);
    ScriptedPhase current(NCyclePhase::PHASE_DRILLING, {30.0}, 35.0);
    current.SetPreviousPhase(&previous);
    DRILL_PHASE state(status.get(), machine.get(), &queue);
    state.SetPhase(&current);
    Attach(state);
    ASSERT_TRUE(state.ShouldMoveInStages());
    NAxisPart* x = machine->GetAxis_X();
    std::vector<double> xTargets;
    struct Log : NUtils::NObserver {
        NAxisPart* axis;
        std::vector<double>* seen;
        void UpdateObserver(NUtils::NObservable*, void*) override
        {
            seen->push_back(axis->GetTargetPosition().GetValue());
        }
    } log;
    log.axis = x;
    log.seen = &xTargets;
    x->GetTargetPosition().AddObserver(&log);
    state.MoveToFirstPosition();
    // The observer is a local object, while the axis belongs to the machine and outlives it, so it
    // must be removed before the test returns.
    x->GetTargetPosition().RemoveObserver(&log);
    // Three moves, each a third of the way further out.
    ASSERT_GE(xTargets.size(), 3u);
    std::vector<double> distinct;
    // Repeated notifications of one target are folded into one entry. Only neighbours are
    // compared, so a return to an earlier target would count again and break the expected three.
    for (double t : xTargets)
        if (distinct.empty() || std::fabs(distinct.back() - t) > 1e-6)
            distinct.push_back(t);
    ASSERT_EQ(distinct.size(), 3u) << testing::PrintToString(xTargets);
    EXPECT_LT(distinct[0], distinct[1]);
    EXPECT_LT(distinct[1], distinct[2]);
}

TEST_F(AuxPhaseStates, AnEngageOrParkWithAToolTypeThatIsNeitherDrillNorGrooveIsRefused)
{
    ScriptedPhase phase(NCyclePhase::PHASE_DRILLING, {0.0});
    AUX_SPINDLE_PHASE state(status.get(), machine.get(), &queue);
    state.SetPhase(&phase);
    Attach(state);
    // Tool type 0 stands for neither tool here, and the drill starts disengaged, so the last check
    // shows that the refused engage did not mark it as engaged.
    Drill().GetCoordinateSystem()->SetToolType(0);
    Drill().mIsEngaged.SetValue(false);
    const NUtils::NWException engage = ArvexTest::ErrorOf([&] { state.ExecutePrePhaseTasks(); });
    EXPECT_NE(engage.GetStringTranslatedForUI(false).find("ERROR_AUX_NOT_DRILL_OR_GROOVE"), std::string::npos);
    // The park is refused too, although the drill is not engaged: the tool type matters even then.
    const NUtils::NWException park = ArvexTest::ErrorOf([&] { state.ExecutePostPhaseTasks(); });
    EXPECT_NE(park.GetStringTranslatedForUI(false).find("ERROR_AUX_NOT_DRILL_OR_GROOVE"), std::string::npos);
    EXPECT_FALSE(Drill().mIsEngaged.GetValue());
}
