// The cycle phase base: identity from the parameter block, the offset walk,
// the confirmation and previous-phase look-ups, the tilt at an angle, the
// outlines a phase starts from and leaves, and a stop that reaches a
// calculation system before it exists.

#include "toolpath/tests/PhaseFixture.h"

#include "toolpath/point/NCycleParams.h"

using namespace pathfixture;
using namespace phasefixture;

// Phases are built on their own and their members are set directly, so a test can put a phase into
// a given state without running a cycle. Data passes between phases in two ways: a running offset
// total is handed from the last phase to the first, and a previous-phase link lets a later phase
// read the status, outlines, tool paths and tilt of an earlier one. The link has to be set before
// such a look-up is made. A phase without one gives an empty or neutral answer in the cases tried
// here.
TEST(CyclePhase, TakesItsIdentityFromTheParameterBlockWithTheFoldedType)
{
    Job job;
    const auto partial = job.Params(NCyclePhase::PHASE_PARTIAL_GROOVING, &job.bevel);
    TestPhase phase(partial.get());
    EXPECT_EQ(phase.GetPhaseType(), NCyclePhase::PHASE_GROOVING);
    EXPECT_EQ(phase.GetRawPhaseType(), NCyclePhase::PHASE_GROOVING);
    // The phase class still tells the partial variant from its block.
    EXPECT_EQ(phase.mParameters->GetRawPhaseType(), NCyclePhase::PHASE_PARTIAL_GROOVING);
    EXPECT_EQ(phase.mLens, &job.lens);
    EXPECT_EQ(phase.mEye, &job.eye);
    EXPECT_EQ(phase.mCycleParams, &job.cycle);
    EXPECT_EQ(phase.mTool, &job.bevel);
    EXPECT_DOUBLE_EQ(phase.mFeedRate, partial->GetFeedRate());
    EXPECT_DOUBLE_EQ(phase.GetMotorSpeed(), partial->GetMotorRPM());
    EXPECT_DOUBLE_EQ(phase.GetCuttingRadius(), 10.0);
    EXPECT_FALSE(phase.NeedsMister());
    EXPECT_FALSE(phase.NeedsAir());
    EXPECT_TRUE(phase.NeedToExecute());
    EXPECT_FALSE(phase.HasBeenCalculated());

    // Folding picks out particular codes and is not a rule for even numbers: 14 becomes 13, yet 18
    // and 30 stay as they are. 13 and 15 map to themselves, so folding 14 or 16 a second time
    // changes nothing.
    for (int32_t raw : {14, 16, 20, 22, 24, 26})
        EXPECT_EQ(NCyclePhase::FoldPhaseType(raw), raw - 1) << raw;
    for (int32_t raw : {0, 1, 3, 13, 15, 17, 18, 27, 30, 31})
        EXPECT_EQ(NCyclePhase::FoldPhaseType(raw), raw) << raw;
}

TEST(CyclePhase, ChuckPressureIsClampedToItsRange)
{
    // Values outside 0 to 200 move to the nearer end, so 250 is stored as 200 and -5 as 0. Both
    // limits are themselves valid, and a fraction such as 120.5 is not rounded.
    const std::pair<double, double> cases[] = {{250, 200}, {-5, 0}, {200, 200}, {0, 0}, {120.5, 120.5}};
    for (const auto& [given, stored] : cases) {
        TestPhase phase;
        phase.SetChuckPressure(given);
        EXPECT_DOUBLE_EQ(phase.GetChuckPressure(), stored) << given;
    }
}

// The offset set on a phase goes in as its own allowance and comes out as the stock left for later
// phases. UpdateOffset returns the incoming total plus the phase's own allowance, and keeps the
// incoming total as the phase's new offset. A grooving phase also subtracts the groove depth from
// what it keeps, but not from what it returns.
TEST(CyclePhase, OffsetWalkGivesEachPhaseTheStockOfThePhasesAfterIt)
{
    for (bool grooving : {false, true}) {
        NCycleParams cycle;
        cycle.SetGrooveDepth(0.3);
        TestPhase first, middle(grooving ? NCyclePhase::PHASE_GROOVING : NCyclePhase::PHASE_FINISHING), last;
        first.SetOffset(0.5);
        middle.SetOffset(1.0);
        last.SetOffset(0.0);
        // The groove depth is read through the cycle parameters, so they are attached before the
        // walk starts.
        for (TestPhase* phase : {&first, &middle, &last})
            phase->SetCycleParams(&cycle);

        // The walk must go from last to first, because a phase needs the total of those after it.
        // Here last returns 0.0, middle keeps 0.0 and returns 0.0 + 1.0, and first keeps 1.0 and
        // returns 1.0 + 0.5. With grooving, middle keeps 0.0 - 0.3 instead, and the returned
        // totals are the same.
        double running = 0.0;
        std::vector<double> returns;
        for (TestPhase* phase : {&last, &middle, &first}) {
            running = phase->UpdateOffset(running);
            returns.push_back(running);
        }
        EXPECT_EQ(returns, (std::vector<double>{0.0, 1.0, 1.5})) << grooving;
        EXPECT_DOUBLE_EQ(first.GetOffset(), 1.0);
        EXPECT_DOUBLE_EQ(middle.GetOffset(), grooving ? -0.3 : 0.0);
        EXPECT_DOUBLE_EQ(last.GetOffset(), 0.0);
    }
}

TEST(CyclePhase, NeedToConfirmPrefersThePreviousPhasesStatus)
{
    struct Case {
        const char* name;
        bool hasPrevious;
        int32_t previousStatus;
        int collisionStatus;
        bool confirm;
        int message;
    };
    // In the first row both sources have something to report, and message 12 comes from the
    // previous phase's status while collision status 17 is passed over. With no such status,
    // collision status 18 is itself the message. The last row checks that a missing link is
    // accepted.
    const Case cases[] = {
        {"ReprobeBeforeCollision", true, NCyclePhase::STATUS_REPROBE_SMALLER, 17, true, 12},
        {"CollisionOnly", true, 0, 18, true, 18},
        {"NothingToReport", true, 0, 0, false, 0},
        {"NoPreviousPhase", false, 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        TestPhase previous, phase;
        previous.mStatus = c.previousStatus;
        if (c.hasPrevious)
            phase.SetPreviousPhase(&previous);
        phase.mCollisionStatus = c.collisionStatus;
        EXPECT_EQ(phase.NeedToConfirm(), c.confirm) << c.name;
        EXPECT_EQ(phase.GetConfirmMessage(), c.message) << c.name;
    }
}

TEST(CyclePhase, LinksFormABackwardChainSearchedByExactType)
{
    TestPhase blank(NCyclePhase::PHASE_BLANK), finishing(NCyclePhase::PHASE_FINISHING),
        dry(NCyclePhase::PHASE_DRY_POLISHING), pause(NCyclePhase::PHASE_PAUSING),
        grooving(NCyclePhase::PHASE_GROOVING);
    NCyclePhase* link = nullptr;
    // Each call stores the current link as the phase's predecessor and then moves the link on to
    // that phase. The order of the calls is therefore the order of the chain, and the first phase
    // is left with a null predecessor.
    for (TestPhase* phase : {&blank, &finishing, &dry, &pause, &grooving})
        phase->UpdatePreviousPhase(&link);
    EXPECT_EQ(link, &grooving);
    EXPECT_EQ(blank.GetPreviousPhase(), nullptr);
    EXPECT_EQ(grooving.GetPreviousPhase(), &pause);
    // The search steps back over pause and dry until the type matches. Types are compared without
    // folding, so the plain finishing phase does not answer a request for partial finishing.
    EXPECT_EQ(grooving.GetPreviousPhase(NCyclePhase::PHASE_FINISHING), &finishing);
    EXPECT_EQ(grooving.GetPreviousPhase(NCyclePhase::PHASE_PARTIAL_FINISHING), nullptr);
    EXPECT_EQ(grooving.GetPreviousPhase(NCyclePhase::PHASE_ROUGHING), nullptr);
    // Polishing comes before finishing in the search, whatever the order in the chain.
    EXPECT_EQ(grooving.GetFinishingPhase(), &dry);
    // The search begins at the predecessor and not at the phase itself. So dry finds finishing,
    // and finishing, with only blank before it, finds nothing.
    EXPECT_EQ(dry.GetFinishingPhase(), &finishing);
    EXPECT_EQ(finishing.GetFinishingPhase(), nullptr);
}

// Callers of the getter cannot tell a stored 4 from a stored 2. A new phase reports 1.
TEST(CyclePhase, ExitPositionFourIsReportedAsTwo)
{
    const std::pair<int, int> cases[] = {{1, 1}, {2, 2}, {3, 3}, {4, 2}};
    for (const auto& [stored, reported] : cases) {
        TestPhase phase;
        phase.mExitPosition = stored;
        EXPECT_EQ(phase.GetExitPosition(), reported) << stored;
    }
    EXPECT_EQ(TestPhase().GetExitPosition(), 1);
}

TEST(CyclePhase, TiltAtAngleIsTheLargestTiltOfTheSegmentsHoldingIt)
{
    TestPhase phase(NCyclePhase::PHASE_FINISHING);
    // An empty path gives a tilt of zero.
    EXPECT_DOUBLE_EQ(phase.GetTiltAtAngle(0.3), 0.0);
    phase.mCalcToolPath = {PolarPoint(30, Deg(0), 0.1),   PolarPoint(30, Deg(90), 0.3),
                           PolarPoint(30, Deg(180), 0.2), PolarPoint(30, Deg(270), 0.4),
                           PolarPoint(31, Deg(45), 0.05), PolarPoint(31, Deg(60), 0.05)};
    // 45 degrees lies on the first segment (0.2 there) and on two later
    // ones whose tilt is lower there.
    EXPECT_NEAR(phase.GetTiltAtAngle(Deg(45)), 0.2, 1e-12);
    // Tilt is interpolated linearly along a segment: 135 degrees is halfway from 90 to 180, so 0.3
    // and 0.2 give 0.25.
    EXPECT_NEAR(phase.GetTiltAtAngle(Deg(135)), 0.25, 1e-12);
    // The closing segment from the last point back to the first is not read.
    TestPhase open(NCyclePhase::PHASE_FINISHING);
    open.mCalcToolPath = {PolarPoint(30, Deg(0), 0.1), PolarPoint(30, Deg(90), 0.3), PolarPoint(30, Deg(180), 0.2),
                          PolarPoint(30, Deg(270), 0.4)};
    // 225 degrees is halfway between tilts 0.2 and 0.4. 300 degrees lies only on the unread
    // closing stretch from 270 back to 0, so no segment holds it and the answer is zero.
    EXPECT_NEAR(open.GetTiltAtAngle(Deg(225)), 0.3, 1e-12);
    EXPECT_DOUBLE_EQ(open.GetTiltAtAngle(Deg(300)), 0.0);
    TestPhase single(NCyclePhase::PHASE_FINISHING);
    // One point makes no segment, so its tilt of 0.4 is not reported even at its own angle.
    single.mCalcToolPath = {PolarPoint(30, 0, 0.4)};
    EXPECT_DOUBLE_EQ(single.GetTiltAtAngle(0.0), 0.0);

    // Shelving answers with its previous phase's tilt.
    for (int32_t type : {NCyclePhase::PHASE_SHELVING, NCyclePhase::PHASE_SEGMENTED_SHELVING}) {
        TestPhase shelving(type);
        // The shelving phase's own path also covers 45 degrees, with a tilt of 1.0, so a result of
        // 0.2 can only have come from the previous phase.
        shelving.mCalcToolPath = {PolarPoint(30, 0, 1.0), PolarPoint(30, Deg(180), 1.0)};
        shelving.SetPreviousPhase(&phase);
        EXPECT_NEAR(shelving.GetTiltAtAngle(Deg(45)), 0.2, 1e-12) << type;
    }
}

TEST(CyclePhase, FinalShapeComesFromTheOutlinePathOrCut)
{
    const NJob::NShape target = Circle(25, 72);
    const auto radii = [](const NJob::NShape& shape) {
        std::vector<double> r;
        for (int i = 0; i < shape.GetNumPoints(); ++i)
            r.push_back(shape[i].R.GetValue());
        return r;
    };

    TestPhase phase(NCyclePhase::PHASE_FINISHING);
    // The target is a const object and the cast only fits the member's type, so nothing may write
    // through mShape.
    phase.mShape = const_cast<NJob::NShape*>(&target);
    phase.FindFinalShape();
    // Offset 0 copies the target unchanged.
    ASSERT_EQ(phase.mFinalShape.GetNumPoints(), 72);
    EXPECT_TRUE(SamePoints(phase.mFinalShape, target));

    // Without a final tool path the final shape stands, cut shape or not.
    phase.mFinalCutShape = {XYPoint(1, 0), XYPoint(0, 1)};
    phase.mBladeRadius = 10;
    NJob::NShape out("", nullptr);
    phase.GetFinalShape(out);
    EXPECT_TRUE(SamePoints(out, target));
    // With a final tool path but no blade radius as well.
    phase.mFinalToolPath = CirclePath(35, 72);
    phase.mBladeRadius = 0;
    // GetFinalShape can add to the points already in the shape, so the output is emptied before it
    // is used again.
    out.ClearPoints();
    phase.GetFinalShape(out);
    EXPECT_TRUE(SamePoints(out, target));

    // A final cut shape is appended point by point.
    phase.mBladeRadius = 10;
    // The two points already present stay at indexes 0 and 1, and the cut points (1, 0) and (0, 1)
    // follow at 2 and 3.
    NJob::NShape appended = Circle(5, 2);
    phase.GetFinalShape(appended);
    ASSERT_EQ(appended.GetNumPoints(), 4);
    EXPECT_DOUBLE_EQ(appended[2].X.GetValue(), 1.0);
    EXPECT_DOUBLE_EQ(appended[3].Y.GetValue(), 1.0);

    // Else the final tool path moved inward by the blade radius.
    phase.mFinalCutShape.clear();
    out.ClearPoints();
    phase.GetFinalShape(out);
    // The path radius 35 less the blade radius 10 gives 25, with one outline point for each path
    // point.
    ASSERT_EQ(out.GetNumPoints(), 72);
    for (double r : radii(out))
        EXPECT_NEAR(r, 25.0, 1e-9);
}

TEST(CyclePhase, FindFinalShapeMovesTheTargetByTheOffset)
{
    const NJob::NShape target = Circle(25, 120);
    TestPhase phase(NCyclePhase::PHASE_ROUGHING);
    phase.mShape = const_cast<NJob::NShape*>(&target);
    phase.SetOffset(1.5);
    phase.FindFinalShape();
    // A positive offset moves the outline outward, 25 + 1.5 = 26.5. The moved outline is not held
    // to the target's 120 points, so the count has only a lower bound and the radius a tolerance
    // of 0.01.
    ASSERT_GT(phase.mFinalShape.GetNumPoints(), 100);
    for (int i = 0; i < phase.mFinalShape.GetNumPoints(); ++i)
        EXPECT_NEAR(phase.mFinalShape[i].R.GetValue(), 26.5, 0.01) << i;
    // The offset is applied to the phase's own outline, and the target keeps its points and
    // radius.
    EXPECT_EQ(target.GetNumPoints(), 120);
    EXPECT_NEAR(target[0].R.GetValue(), 25.0, 1e-12);
}

TEST(CyclePhase, StartsFromThePreviousPhasesOutline)
{
    const NJob::NShape blankOutline = Circle(40, 90);
    TestPhase blank(NCyclePhase::PHASE_BLANK);
    blank.mFinalShape = blankOutline;
    const NJob::NShape target = Circle(25, 60);
    TestPhase roughing(NCyclePhase::PHASE_ROUGHING);
    roughing.mShape = const_cast<NJob::NShape*>(&target);
    roughing.SetPreviousPhase(&blank);
    // One call fills both outlines: the start from the previous phase's final shape, and the final
    // from the target, here with no offset.
    roughing.GetShapes();
    EXPECT_TRUE(SamePoints(roughing.mStartShape, blankOutline));
    EXPECT_TRUE(SamePoints(roughing.mFinalShape, target));
    NJob::NShape start("", nullptr);
    roughing.GetStartShape(start);
    EXPECT_TRUE(SamePoints(start, blankOutline));

    // A phase that cuts nothing passes the previous phase's results on.
    roughing.mFinalToolPath = CirclePath(35, 60);
    roughing.mStartToolPath = CirclePath(45, 30);
    roughing.mBladeRadius = 10;
    roughing.mFinalAngle = 1.25;
    roughing.SetFinalCPosition(725);
    TestPhase pause(NCyclePhase::PHASE_PAUSING);
    // Without a previous phase the call has nothing to copy and leaves the final shape empty. It
    // can be repeated once the link is set.
    pause.UsePreviousShapeAndToolPaths();
    EXPECT_EQ(pause.mFinalShape.GetNumPoints(), 0);
    pause.SetPreviousPhase(&roughing);
    pause.UsePreviousShapeAndToolPaths();
    // The start outline is the one roughing started from, radius 40, and not the one it left. The
    // pause stands in for the phase before it.
    EXPECT_TRUE(SamePoints(pause.StartShape(), blankOutline));
    EXPECT_TRUE(SamePoints(pause.FinalShape(), target));
    EXPECT_EQ(pause.mFinalToolPath.size(), 60u);
    EXPECT_EQ(pause.mStartToolPath.size(), 30u);
    EXPECT_DOUBLE_EQ(pause.mBladeRadius, 10);
    EXPECT_DOUBLE_EQ(pause.GetFinalAngle(), 1.25);
    EXPECT_DOUBLE_EQ(pause.GetFinalCPosition(), 725);
    std::vector<NPoint> path;
    pause.GetFinalToolPath(path);
    EXPECT_EQ(path.size(), 60u);
}

TEST(CyclePhase, AStopBeforeTheCalculationSystemExistsStillStopsIt)
{
    std::vector<int> ran;
    class Step : public NPoint5DTaskProcessor {
    public:
        // The step records its run in a vector owned by the test, so the result can be read
        // without access to the step.
        explicit Step(std::vector<int>* ran) : NPoint5DTaskProcessor(nullptr), mRan(ran) {}
        void ExecuteTask(unsigned long) override { mRan->push_back(1); }
        bool CanExecuteTask(unsigned long) const override { return true; }
        unsigned long GetNumberOfTask() const override { return 1; }
        std::vector<int>* mRan;
    };
    for (bool stopFirst : {true, false}) {
        ran.clear();
        TestPhase phase;
        if (stopFirst) {
            // The stop is requested while no calculation system exists, so the phase has to
            // remember it and apply it to the system it creates later.
            phase.PrepareToTerminate();
            phase.StopTaskSystem();
        }
        NPhaseCalculationSystem* system = phase.CreateCalculationSystem("Roughing");
        EXPECT_EQ(system->GetPhaseId(), NCyclePhase::PHASE_ROUGHING);
        system->AddTaskProcessor(new Step(&ran));
        system->RunSequentially();
        // The pass without a stop shows that the single task does run, so the zero in the other
        // pass is the effect of the stop.
        EXPECT_EQ(ran.size(), stopFirst ? 0u : 1u) << stopFirst;
        EXPECT_EQ(phase.IsTerminating(), stopFirst);
    }
}
