// Reference points of the mirrored view read inside and outside a
// FixedOutlinesScope: the scope may only save work, never change an answer,
// and an outline changed outside every scope is always seen at once.
#include "edgeprofile/NLensProfile.h"

#include "job/tray/NEye.h"

#include "LensFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <thread>

using namespace NEdgeProfile;

namespace {

// Every value of the reference point, compared exactly.
void ExpectSameRef(const NLensProfileReference& a, const NLensProfileReference& b, double index)
{
    SCOPED_TRACE(index);
    EXPECT_EQ(a.X.GetValue(), b.X.GetValue());
    EXPECT_EQ(a.Y.GetValue(), b.Y.GetValue());
    EXPECT_EQ(a.R.GetValue(), b.R.GetValue());
    EXPECT_EQ(a.A.GetRadians(), b.A.GetRadians());
    EXPECT_EQ(a.Z.GetValue(), b.Z.GetValue());
    EXPECT_EQ(a.Tilt.GetRadians(), b.Tilt.GetRadians());
}

// Moves the list start of an ellipse of n points by `shift` points with
// silent writes of X and Y only (no notification reaches the outline),
// which moves the outline's 180 degree index by -shift.
void ShiftStartSilently(NJob::NShape& shape, double a, double b, int shift)
{
    const int n = shape.GetNumPoints();
    for (int i = 0; i < n; ++i) {
        const double t = 2.0 * M_PI * (i + shift) / n;
        shape[i].X.SetValue(a * std::cos(t), false, nullptr, false, false);
        shape[i].Y.SetValue(b * std::sin(t), false, nullptr, false, false);
    }
}

class FixedOutlinesTest : public testing::Test {
protected:
    FixedOutlinesTest()
    {
        f.SetBevel(NJob::BEVEL_FIXED, 1.0);
        // A shelf outline whose list starts elsewhere, so its turning index
        // differs from the edge outline's.
        for (int i = 0; i < 36; ++i) {
            const double t = 2.0 * M_PI * (i + 4) / 36;
            f.lens.ShelfShape.AddPoint(28.0 * std::cos(t), 18.0 * std::sin(t), 0.0);
        }
        profile = Make(f);
    }
    std::unique_ptr<NLensProfile> Make(lensfixture::Lens& lens)
    {
        auto made = std::make_unique<NLensProfile>(VIEW_MIRRORED, BASE_ADD_THICKNESS, &eye, &lens.lens);
        made->SetOptions(&options);
        made->mBevel.SetTool(&lens.tool);
        made->mShelf.SetTool(&lens.tool);
        return made;
    }
    // The mirrored answer built by hand from the member profile.
    NLensProfileReference Expected(int type, double index)
    {
        const double turn = type == PROFILE_SHELF ? f.lens.ShelfShape.Get180Index() : f.lens.EdgeShape.Get180Index();
        double mirrored = turn - index;
        while (mirrored < 0.0)
            mirrored += f.lens.EdgeShape.GetNumPoints();
        NLensProfileReference ref = type == PROFILE_SHELF     ? profile->mShelf.GetRefPoint(mirrored)
                                    : type == PROFILE_RIMLESS ? profile->mRimless.GetRefPoint(mirrored)
                                                              : profile->mBevel.GetRefPoint(mirrored);
        profile->AdjustShapeForView(type, &ref);
        profile->AdjustZPosition(&ref);
        return ref;
    }

    lensfixture::Lens f;
    NJob::NEye eye{"LeftEye", nullptr};
    NLensProfileOptions options;
    std::unique_ptr<NLensProfile> profile;
};

TEST_F(FixedOutlinesTest, ScopedLookupsGiveTheUnscopedAnswers)
{
    ASSERT_EQ(f.lens.EdgeShape.Get180Index(), 18.0);
    ASSERT_EQ(f.lens.ShelfShape.Get180Index(), 14.0);
    for (const int type : {PROFILE_BEVEL, PROFILE_RIMLESS, PROFILE_GROOVE, PROFILE_SHELF}) {
        std::vector<NLensProfileReference> unscoped;
        for (double index = 0.0; index < 36.0; index += 2.5)
            unscoped.push_back(profile->GetRefPoint(type, index));
        const NLensProfile::FixedOutlinesScope scope(profile.get());
        size_t k = 0;
        for (double index = 0.0; index < 36.0; index += 2.5)
            ExpectSameRef(profile->GetRefPoint(type, index), unscoped[k++], index);
    }
    // The whole-outline list reads in a scope of its own.
    const std::vector<NLensProfileReference> all = profile->GetRefPoints(PROFILE_SHELF);
    ASSERT_EQ(all.size(), 36u);
    for (int i = 0; i < 36; i += 7)
        ExpectSameRef(all[static_cast<size_t>(i)], Expected(PROFILE_SHELF, i), i);
}

TEST_F(FixedOutlinesTest, OutlineChangedOutsideAScopeIsSeenAtOnce)
{
    {
        const NLensProfile::FixedOutlinesScope scope(profile.get());
        ExpectSameRef(profile->GetRefPoint(PROFILE_BEVEL, 20.0), Expected(PROFILE_BEVEL, 20.0), 20.0);
    }
    // Silent writes: the outline is told nothing, its turning index moves.
    ShiftStartSilently(f.lens.EdgeShape, 30.0, 20.0, 5);
    ASSERT_EQ(f.lens.EdgeShape.Get180Index(), 13.0);
    ExpectSameRef(profile->GetRefPoint(PROFILE_BEVEL, 20.0), Expected(PROFILE_BEVEL, 20.0), 20.0);
    {
        // A new scope finds the new index.
        const NLensProfile::FixedOutlinesScope scope(profile.get());
        ExpectSameRef(profile->GetRefPoint(PROFILE_BEVEL, 2.0), Expected(PROFILE_BEVEL, 2.0), 2.0);
    }
    // Changes of under a micrometre are stored without notification too; a
    // point that just crosses the axis moves the index by one.
    f.lens.EdgeShape[13].Y.SetValue(-1e-7);
    ASSERT_EQ(f.lens.EdgeShape.Get180Index(), 12.0);
    ExpectSameRef(profile->GetRefPoint(PROFILE_BEVEL, 20.0), Expected(PROFILE_BEVEL, 20.0), 20.0);
    // A point list rebuilt with another count.
    f.lens.EdgeShape.Clear();
    for (int i = 0; i < 24; ++i) {
        const double t = 2.0 * M_PI * (i + 2) / 24;
        f.lens.EdgeShape.AddPoint(30.0 * std::cos(t), 20.0 * std::sin(t), 0.0);
    }
    ASSERT_EQ(f.lens.EdgeShape.Get180Index(), 10.0);
    ExpectSameRef(profile->GetRefPoint(PROFILE_RIMLESS, 15.0), Expected(PROFILE_RIMLESS, 15.0), 15.0);
}

TEST_F(FixedOutlinesTest, ScopeCoversOnlyItsProfileAndThread)
{
    // A second lens whose edge outline turns elsewhere.
    lensfixture::Lens other;
    other.SetBevel(NJob::BEVEL_FIXED, 1.0);
    ShiftStartSilently(other.lens.EdgeShape, 30.0, 20.0, 3);
    auto second = Make(other);
    ASSERT_EQ(other.lens.EdgeShape.Get180Index(), 15.0);
    const NLensProfileReference secondAt7 = second->GetRefPoint(PROFILE_BEVEL, 7.0);
    {
        const NLensProfile::FixedOutlinesScope outer(profile.get());
        ExpectSameRef(profile->GetRefPoint(PROFILE_BEVEL, 7.0), Expected(PROFILE_BEVEL, 7.0), 7.0);
        {
            const NLensProfile::FixedOutlinesScope inner(second.get());
            ExpectSameRef(second->GetRefPoint(PROFILE_BEVEL, 7.0), secondAt7, 7.0);
            ExpectSameRef(profile->GetRefPoint(PROFILE_BEVEL, 7.0), Expected(PROFILE_BEVEL, 7.0), 7.0);
        }
        // The inner scope is gone: the second profile reads its outline again.
        ShiftStartSilently(other.lens.EdgeShape, 30.0, 20.0, 0);
        ASSERT_EQ(other.lens.EdgeShape.Get180Index(), 18.0);
        ExpectSameRef(second->GetRefPoint(PROFILE_BEVEL, 7.0), profile->GetRefPoint(PROFILE_BEVEL, 7.0), 7.0);
    }

    // Another thread's scope of the same profile leaves this thread's look-ups alone.
    std::promise<void> pinned, release;
    std::thread reader([&] {
        const NLensProfile::FixedOutlinesScope scope(profile.get());
        profile->GetRefPoint(PROFILE_BEVEL, 1.0);
        pinned.set_value();
        release.get_future().wait();
    });
    pinned.get_future().wait();
    ShiftStartSilently(f.lens.EdgeShape, 30.0, 20.0, 5);
    ExpectSameRef(profile->GetRefPoint(PROFILE_BEVEL, 20.0), Expected(PROFILE_BEVEL, 20.0), 20.0);
    release.set_value();
    reader.join();
}

} // namespace
