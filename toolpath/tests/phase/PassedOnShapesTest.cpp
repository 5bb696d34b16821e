// Phases that cut nothing pass the outlines of the phase before them on
// without copying them: whatever either side writes later, and whichever
// goes first, each phase must keep showing the outlines it had.

#include "toolpath/tests/PhaseFixture.h"

#include <memory>

using namespace pathfixture;
using namespace phasefixture;

namespace {

// A roughing phase that starts from a blank of radius 40 and aims at target.
struct Source {
    explicit Source(const NJob::NShape& target)
    {
        blank.mFinalShape = Circle(40, 90);
        roughing->mShape = const_cast<NJob::NShape*>(&target);
        roughing->SetPreviousPhase(&blank);
        roughing->GetShapes();
    }
    TestPhase blank{NCyclePhase::PHASE_BLANK};
    std::unique_ptr<TestPhase> roughing = std::make_unique<TestPhase>(NCyclePhase::PHASE_ROUGHING);
};

void PassOn(TestPhase& phase, NCyclePhase& previous)
{
    phase.SetPreviousPhase(&previous);
    phase.UsePreviousShapeAndToolPaths();
}

} // namespace

TEST(PassedOnShapes, AChainShowsTheOutlinesOfThePhaseThatMadeThem)
{
    const NJob::NShape target = Circle(25, 60);
    Source source(target);
    TestPhase probe(NCyclePhase::PHASE_PROBING), pause(NCyclePhase::PHASE_PAUSING);
    PassOn(probe, *source.roughing);
    PassOn(pause, probe);
    for (const TestPhase* phase : {&probe, &pause}) {
        EXPECT_TRUE(SamePoints(phase->StartShape(), Circle(40, 90)));
        EXPECT_TRUE(SamePoints(phase->FinalShape(), target));
        NJob::NShape start("", nullptr), final("", nullptr);
        phase->GetStartShape(start);
        const_cast<TestPhase*>(phase)->GetFinalShape(final);
        EXPECT_TRUE(SamePoints(start, Circle(40, 90)));
        EXPECT_TRUE(SamePoints(final, target));
    }
    // Passing on again, from a phase with outlines of its own this time.
    TestPhase other(NCyclePhase::PHASE_ROUGHING);
    other.mStartShape = Circle(30, 20);
    other.mFinalShape = Circle(28, 24);
    PassOn(pause, other);
    EXPECT_TRUE(SamePoints(pause.StartShape(), other.mStartShape));
    EXPECT_TRUE(SamePoints(pause.FinalShape(), other.mFinalShape));
    EXPECT_TRUE(SamePoints(probe.FinalShape(), target));
}

TEST(PassedOnShapes, WritesOnEitherSideReachNoOtherPhase)
{
    const NJob::NShape target = Circle(25, 60);
    const NJob::NShape newTarget = Circle(22, 48);
    const NJob::NShape ownTarget = Circle(21, 36);

    // The phase that made the outlines writes new ones: the phases passing
    // them on keep the old.
    Source source(target);
    TestPhase probe(NCyclePhase::PHASE_PROBING), pause(NCyclePhase::PHASE_PAUSING);
    PassOn(probe, *source.roughing);
    PassOn(pause, probe);
    source.roughing->mShape = const_cast<NJob::NShape*>(&newTarget);
    source.roughing->FindFinalShape();
    EXPECT_TRUE(SamePoints(source.roughing->FinalShape(), newTarget));
    for (const TestPhase* phase : {&probe, &pause}) {
        EXPECT_TRUE(SamePoints(phase->FinalShape(), target));
        EXPECT_TRUE(SamePoints(phase->StartShape(), Circle(40, 90)));
    }
    // A phase after them still gets the outlines as they were passed on.
    TestPhase drill(NCyclePhase::PHASE_DRILLING);
    PassOn(drill, pause);
    EXPECT_TRUE(SamePoints(drill.FinalShape(), target));

    // A phase passing outlines on writes one of its own: the other stays the
    // passed-on one and the maker's are untouched.
    Source second(target);
    TestPhase reader(NCyclePhase::PHASE_ROUGHING);
    PassOn(reader, *second.roughing);
    reader.mShape = const_cast<NJob::NShape*>(&ownTarget);
    reader.FindFinalShape();
    EXPECT_TRUE(SamePoints(reader.FinalShape(), ownTarget));
    EXPECT_TRUE(SamePoints(reader.StartShape(), Circle(40, 90)));
    EXPECT_TRUE(SamePoints(second.roughing->FinalShape(), target));
    EXPECT_TRUE(SamePoints(second.roughing->mFinalShape, target));
}

TEST(PassedOnShapes, EitherPhaseMayGoFirst)
{
    const NJob::NShape target = Circle(25, 60);
    // The reader goes first: the maker writes afterwards without it.
    Source source(target);
    {
        TestPhase pause(NCyclePhase::PHASE_PAUSING);
        PassOn(pause, *source.roughing);
    }
    const NJob::NShape newTarget = Circle(22, 48);
    source.roughing->mShape = const_cast<NJob::NShape*>(&newTarget);
    source.roughing->FindFinalShape();
    EXPECT_TRUE(SamePoints(source.roughing->mFinalShape, newTarget));

    // The maker goes first: the readers keep its outlines.
    TestPhase probe(NCyclePhase::PHASE_PROBING), pause(NCyclePhase::PHASE_PAUSING);
    PassOn(probe, *source.roughing);
    PassOn(pause, probe);
    source.roughing.reset();
    EXPECT_TRUE(SamePoints(probe.FinalShape(), newTarget));
    EXPECT_TRUE(SamePoints(pause.FinalShape(), newTarget));
    EXPECT_TRUE(SamePoints(pause.StartShape(), Circle(40, 90)));
}
