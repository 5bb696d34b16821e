/*
 * Builds small outlines with known measurements and checks the stored points, the setup group tree
 * beside them and the values derived from them. Editing, copying, assigning and reallocating must
 * leave the point list and its child groups in the same order, named Point0 upwards. Other tests
 * follow an outline linked to a frame, whose origin can be set once per update, and the checks
 * that refuse a job. The last two run a reader thread against a writer on one outline, first with
 * the lock held over several calls and then with single assignments.
 */
#include "job/outline/NShape.h"
#include "job/tests/JobTestUtil.h"
#include "nutils/testing/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using NJob::NShape;
using jobtest::AddXY;
using jobtest::KeyOf;

namespace {
// Names come from the setup group and not from the point list, so a comparison also shows whether
// the tree follows the order of the points.
std::vector<std::string> ChildNames(const NShape& s)
{
    std::vector<std::string> out;
    for (unsigned i = 0; i < s.GetGroup()->GetNbrOfGroup(); ++i)
        out.push_back(s.GetGroup()->GetGroup(i)->GetName());
    return out;
}
} // namespace

TEST(NShape, NewOutline)
{
    NSetupGroup parent("Lens");
    NShape s("EdgeShape", &parent);
    EXPECT_EQ(parent.GetGroup("EdgeShape"), s.GetGroup());
    EXPECT_EQ(s.GetNumPoints(), 0);
    EXPECT_EQ(s.NumPoints.GetValue(), 0);
    EXPECT_EQ(s.GetA(), 0.0);
    EXPECT_EQ(s.GetB(), 0.0);
    EXPECT_EQ(s.GetC(), 0.0);
    EXPECT_EQ(s.GetED(), 0.0);
    EXPECT_EQ(s.GetFrameSide(), 'R');
    EXPECT_EQ(s.GetFrameShape(), nullptr);
    EXPECT_FALSE(s.IsShapeUpdating());
    EXPECT_FALSE(s.IsOriginUpdated());
    EXPECT_EQ(s.EDDisplay.GetUILabel(), "ED:");
    EXPECT_FALSE(s.ADisplay.IsEnabled());
    EXPECT_EQ(s.CDisplay.GetMax(), 300.0);
    // The display values are not parameters of the group; the point count is the only one there.
    // The assertion also guards the access to parameter 0 below.
    ASSERT_EQ(s.GetGroup()->GetNbrOfParam(), 1u);
    EXPECT_EQ(s.GetGroup()->GetParam(0u)->GetName(), "NumPoints");
}

TEST(NShape, InsertDeleteAndRenaming)
{
    NShape s("S", nullptr);
    AddXY(s, {{1, 0}, {0, 2}, {-3, 0}});
    // Inserting at the front shifts the others, so the former Point0 must be renamed Point1, and
    // the new group must come first in the tree.
    s.InsertPoint(0, 0.0, -4.0, 0.0);
    ASSERT_EQ(s.GetNumPoints(), 4);
    EXPECT_EQ(s.NumPoints.GetValue(), 4);
    EXPECT_EQ(ChildNames(s), (std::vector<std::string>{"Point0", "Point1", "Point2", "Point3"}));
    EXPECT_DOUBLE_EQ(s[0].Y.GetValue(), -4.0);
    EXPECT_EQ(s.GetGroup()->GetGroup(0u), s[0].GetGroup());
    // The angle of (0, -4) is kept as -90 and not turned into 270.
    EXPECT_NEAR(s[0].A.GetDegrees(), -90.0, 1e-12);

    // Deleting the first point closes the gap in the names again, and (1, 0) is back at index 0.
    s.DeletePoint(0);
    EXPECT_EQ(ChildNames(s), (std::vector<std::string>{"Point0", "Point1", "Point2"}));
    EXPECT_DOUBLE_EQ(s[0].X.GetValue(), 1.0);

    // With three points, index 3 appends and index 4 is refused. The refused call must leave the
    // count alone.
    EXPECT_EQ(KeyOf([&] { s.InsertPoint(4, 1.0, 1.0, 0.0); }), "ERR_SHAPE_POINT_CANT_INSERT");
    EXPECT_EQ(s.GetNumPoints(), 3);
    s.InsertPoint(3, 5.0, 5.0, 0.0);
    EXPECT_DOUBLE_EQ(s[3].X.GetValue(), 5.0);
    // There are four points by now, so index 4 is one past the last.
    EXPECT_EQ(KeyOf([&] { s.DeletePoint(4); }), "ERR_SHAPE_POINT_CANT_DELETE");
    EXPECT_EQ(KeyOf([&] { s.DeletePoint(-1); }), "ERR_SHAPE_POINT_CANT_DELETE");
    EXPECT_EQ(KeyOf([&] { s[4]; }), "ERR_SHAPE_POINT_OUT_OF_RANGE");
    EXPECT_EQ(KeyOf([&] { s[-1]; }), "ERR_SHAPE_POINT_OUT_OF_RANGE");

    // A point given by radius and angle keeps the angle as written, beyond one turn, while X comes
    // out as 10 times the cosine of 10 degrees.
    s.InsertPoint(1, 10.0, NAngle(370.0, NAngle::DEGREES), 1.0);
    EXPECT_NEAR(s[1].A.GetDegrees(), 370.0, 1e-9);
    EXPECT_NEAR(s[1].X.GetValue(), 9.848078, 1e-6);

    char name[20];
    // Only the text is formed here; the outline has five points and needs no point 12.
    s.NamePoint(12, name, sizeof(name));
    EXPECT_STREQ(name, "Point12");

    NShape empty("E", nullptr);
    // An empty outline has no last point, and this call reports it with a different key from the
    // one the index operator uses.
    EXPECT_EQ(KeyOf([&] { empty.back(); }), "Invalid Index");
}

TEST(NShape, BoxingOfTheWorkedSquares)
{
    NShape s("S", nullptr);
    AddXY(s, {{10, 10}, {-10, 10}, {-10, -10}, {10, -10}});
    // Adding points raises the flag, and it is down again once the measurements below have been
    // read.
    EXPECT_TRUE(s.IsShapeUpdating());
    EXPECT_NEAR(s.GetA(), 20.0, 1e-12);
    EXPECT_NEAR(s.GetB(), 20.0, 1e-12);
    // Four sides of 20, including the closing one from the last point to the first.
    EXPECT_NEAR(s.GetC(), 80.0, 1e-12);
    NAngle edAngle;
    // The diagonal of the square, 20 times the root of 2, here pointing at the corner at 45
    // degrees. The angle is an optional output.
    EXPECT_NEAR(s.GetED(nullptr, &edAngle), 28.284271, 1e-6);
    EXPECT_NEAR(edAngle.GetDegrees(), 45.0, 1e-9);
    EXPECT_NEAR(s.EDDisplay.GetValue(), 28.284271, 1e-6);
    EXPECT_NEAR(s.ADisplay.GetValue(), 20.0, 1e-12);
    double cx = 1, cy = 1;
    s.GetDecentration(&cx, &cy);
    EXPECT_NEAR(cx, 0.0, 1e-12);
    EXPECT_NEAR(cy, 0.0, 1e-12);
    EXPECT_FALSE(s.IsShapeUpdating());

    // The points now run from -5 to 15 in X: the width is still 20, but the middle of the box has
    // moved to 5.
    s.MoveOrigin(5.0, 0.0);
    EXPECT_TRUE(s.IsShapeUpdating());
    EXPECT_NEAR(s.GetA(), 20.0, 1e-9);
    s.GetDecentration(&cx, &cy);
    EXPECT_NEAR(cx, 5.0, 1e-9);

    // Off-centre: the box always holds the origin.
    NShape off("O", nullptr);
    // The points begin at 10, yet the width is measured from 0 to 20 and the decentration is half
    // of that.
    AddXY(off, {{20, 20}, {10, 20}, {10, 10}, {20, 10}});
    double minX = 0, maxX = 0;
    EXPECT_NEAR(off.GetA(nullptr, &minX, &maxX), 20.0, 1e-12);
    EXPECT_DOUBLE_EQ(minX, 0.0);
    EXPECT_DOUBLE_EQ(maxX, 20.0);
    EXPECT_NEAR(off.GetB(), 20.0, 1e-12);
    off.GetDecentration(&cx, &cy);
    EXPECT_NEAR(cx, 10.0, 1e-12);
    EXPECT_NEAR(cy, 10.0, 1e-12);
    auto box = off.GetBoundingBox();
    ASSERT_EQ(box->GetNumPoints(), 4);
    // The bounding box outline follows the points alone, 10 to 20 on both axes, unlike the widths
    // above. Its corners run counter-clockwise from the upper right.
    const double expect[4][2] = {{20, 20}, {10, 20}, {10, 10}, {20, 10}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR((*box)[i].X.GetValue(), expect[i][0], 1e-12);
        EXPECT_NEAR((*box)[i].Y.GetValue(), expect[i][1], 1e-12);
    }

    // Heights add to the circumference in space only.
    NShape z("Z", nullptr);
    // Two points form a closed outline, so their distance counts twice: 100 + 100 under the root
    // in the plane, and 1 more for the height difference in space.
    z.AddPoint(10.0, 0.0, 0.0);
    z.AddPoint(0.0, 10.0, 1.0);
    double c = 0, cSpace = 0;
    z.GetC(&c, &cSpace);
    EXPECT_NEAR(c, 2 * std::sqrt(200.0), 1e-9);
    EXPECT_NEAR(cSpace, 2 * std::sqrt(201.0), 1e-9);

    // Clearing must also reset the displayed values, which would otherwise go on showing the old
    // square.
    s.Clear();
    EXPECT_EQ(s.GetNumPoints(), 0);
    EXPECT_EQ(s.ADisplay.GetValue(), 0.0);
    EXPECT_EQ(s.BDisplay.GetValue(), 0.0);
    EXPECT_EQ(s.CDisplay.GetValue(), 0.0);
    EXPECT_EQ(s.EDDisplay.GetValue(), 0.0);
}

TEST(NShape, CopiesAndStorage)
{
    NShape one("One", nullptr);
    one.AddPoint(3.0, 4.0, 1.0);
    one[0].SetCorner(true);
    one.SetFrameSide('L');
    NShape copy(one);
    ASSERT_EQ(copy.GetNumPoints(), 1);
    EXPECT_EQ(copy.GetGroup()->GetName(), "One");
    EXPECT_EQ(copy.GetFrameSide(), 'L');
    EXPECT_TRUE(copy[0].IsACorner());
    // The radius of (3, 4) is 5; the height of 1 does not enter into it.
    EXPECT_NEAR(copy[0].R.GetValue(), 5.0, 1e-12);

    NShape target("T", nullptr);
    AddXY(target, {{1, 1}, {2, 2}, {3, 3}});
    // Assigning one point over three must also remove the two surplus groups from the tree.
    target = one;
    EXPECT_EQ(target.GetNumPoints(), 1);
    EXPECT_EQ(ChildNames(target), (std::vector<std::string>{"Point0"}));

    NShape alloc("A", nullptr);
    // The count is set first, as the allocation reads it to know how many points to make. The new
    // points have no valid radius yet.
    alloc.NumPoints.SetValue(3);
    alloc.AllocateStorage();
    EXPECT_EQ(alloc.GetNumPoints(), 3);
    EXPECT_EQ(ChildNames(alloc), (std::vector<std::string>{"Point0", "Point1", "Point2"}));
    EXPECT_FALSE(alloc[0].R.IsValid());

    // Copying points overwrites from the front and keeps the target's size: one point goes into
    // three places. Three points do not fit into one, so the reverse is refused.
    alloc.CopyPoints(one);
    EXPECT_NEAR(alloc[0].X.GetValue(), 3.0, 1e-12);
    EXPECT_EQ(alloc.GetNumPoints(), 3);
    EXPECT_EQ(KeyOf([&] { one.CopyPoints(alloc); }), "ERR_SHAPE_POINT_OUT_OF_RANGE");

    EXPECT_EQ(alloc.GetShapeAsVecXY().size(), 3u);
    EXPECT_EQ(alloc.GetPoints().size(), 3u);
}

// Outlines keep their point objects when written again, and points an
// outline gives up are used again by the next outline: either way a point
// must come out exactly as a new one would.
TEST(NShape, PointsUsedAgainComeOutAsNewOnes)
{
    struct Case {
        const char* what;
        int before; // points the outline holds before
        int after;  // points it is rebuilt with
    };
    // Rebuilding has to reuse points, give some up, and create more than it had; each case takes
    // one of these ways.
    const Case cases[] = {{"same count", 4, 4}, {"fewer", 6, 3}, {"more", 2, 5}, {"from none", 0, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NSetupGroup lens("Lens");
        NShape s("EdgeShape", &lens);
        for (int i = 0; i < c.before; ++i)
            s.AddPoint(5.0 + i, 1.0, 2.0);
        // Both marks are set on every old point, so one that is reused without being reset shows
        // up below.
        for (int i = 0; i < c.before; ++i) {
            s[i].SetCorner(true);
            s[i].SetCentralCorner(true);
        }
        {
            // A cleared outline's points are used again by the next one.
            NShape gone("Gone", nullptr);
            // This outline ends with the block, just before the rebuild, and its second point
            // carries a mark and an invalid radius that must not turn up in the new points.
            jobtest::MakePolygon(gone, 3, 30.0);
            gone[1].SetCentralCorner(true);
            gone[1].R.SetValid(false);
        }

        s.NumPoints.SetValue(c.after);
        s.AllocateStorage();
        ASSERT_EQ(s.GetNumPoints(), c.after);
        std::vector<std::string> names;
        for (int i = 0; i < c.after; ++i) {
            names.push_back("Point" + std::to_string(i));
            const NJob::NShapePoint& p = s.GetOrigPoint(i);
            // An unset radius holds -1 and is invalid, so it is read through the raw value. The
            // angle is 0 and valid from the start.
            EXPECT_EQ(p.R.GetRawValue(), -1.0);
            EXPECT_FALSE(p.R.IsValid());
            EXPECT_EQ(p.A.GetRadians(), 0.0);
            EXPECT_TRUE(p.A.IsValid());
            EXPECT_EQ(p.X.GetValue(), 0.0);
            EXPECT_EQ(p.Y.GetValue(), 0.0);
            EXPECT_EQ(p.Z.GetValue(), 0.0);
            EXPECT_FALSE(p.IsACorner());
            EXPECT_FALSE(p.IsCentralCorner());
            EXPECT_EQ(p.GetParentGroup(), s.GetGroup());
            EXPECT_EQ(s.GetGroup()->GetGroup(static_cast<unsigned>(i)), p.GetGroup());
        }
        EXPECT_EQ(ChildNames(s), names);
        EXPECT_EQ(s.NumPoints.GetValue(), c.after);
        // Rebuilding must not add the outline's own group to its parent a second time.
        EXPECT_EQ(lens.GetNbrOfGroup(), 1u);

        // Assignment: values and the corner mark come over, the central
        // corner does not, and the point objects now belong to this outline.
        NShape source("Source", nullptr);
        AddXY(source, {{3, 4}, {-3, 4}, {0, -5}});
        source[1].SetCorner(true);
        source[1].SetCentralCorner(true);
        // Marked on the target beforehand, to show that assignment clears an old central corner as
        // well as not copying one.
        s[0].SetCentralCorner(true);
        s = source;
        ASSERT_EQ(s.GetNumPoints(), 3);
        EXPECT_EQ(ChildNames(s), (std::vector<std::string>{"Point0", "Point1", "Point2"}));
        EXPECT_FALSE(s[0].IsCentralCorner());
        EXPECT_TRUE(s[1].IsACorner());
        EXPECT_FALSE(s[1].IsCentralCorner());
        EXPECT_NEAR(s[1].R.GetValue(), 5.0, 1e-12);
        EXPECT_EQ(source.GetNumPoints(), 3);
        EXPECT_EQ(ChildNames(source), (std::vector<std::string>{"Point0", "Point1", "Point2"}));
        // Writing to the target must not reach the source, whose third point keeps its X of 0.
        s[2].X.SetValue(1.0);
        EXPECT_NEAR(source[2].X.GetValue(), 0.0, 1e-12);
    }
}

TEST(NShape, FrameLinkAndOneTimeOrigin)
{
    NShape trace("EdgeTrace", nullptr);
    AddXY(trace, {{10, 10}, {-10, 10}, {-10, -10}, {10, -10}});
    trace.SetFrameSide('L');
    NShape lens("EdgeShape", nullptr);
    lens.UpdateFromFrame(); // no link: nothing
    EXPECT_EQ(lens.GetNumPoints(), 0);
    // The link alone copies nothing; the points arrive with the update, which also leaves the
    // updating flag down.
    lens.SetFrameInfo(&trace, 'L');
    lens.UpdateFromFrame();
    EXPECT_EQ(lens.GetNumPoints(), 4);
    EXPECT_FALSE(lens.IsShapeUpdating());
    EXPECT_EQ(lens.GetFrameShape(), &trace);

    double cx = 0, cy = 0;
    lens.SetOrigin(1.0, 2.0);
    EXPECT_TRUE(lens.IsOriginUpdated());
    // The origin has already been set since the last update, so this second call is ignored and
    // the decentration stays at (1, 2).
    lens.SetOrigin(3.0, 4.0);
    lens.GetDecentration(&cx, &cy);
    EXPECT_NEAR(cx, 1.0, 1e-9);
    EXPECT_NEAR(cy, 2.0, 1e-9);
    // Updating from the frame lowers the flag and allows the origin to be set once more, so the
    // same (3, 4) is now accepted.
    lens.UpdateFromFrame();
    EXPECT_FALSE(lens.IsOriginUpdated());
    lens.SetOrigin(3.0, 4.0);
    lens.GetDecentration(&cx, &cy);
    EXPECT_NEAR(cx, 3.0, 1e-9);
    EXPECT_NEAR(cy, 4.0, 1e-9);
}

TEST(NShape, ComparisonAndChecks)
{
    NShape a("A", nullptr);
    jobtest::MakePolygon(a, 8, 20.0);
    NShape b(a);
    EXPECT_TRUE(a.IsIdenticalShape(b));
    for (int i = 0; i < b.GetNumPoints(); ++i)
        b[i].A.SetDegrees(b[i].A.GetDegrees() + 360.0);
    // The comparison goes by the stored angles: a full turn more puts each point in the same place
    // but no longer counts as identical.
    EXPECT_FALSE(a.IsIdenticalShape(b));

    NShape shelf("ShelfShape", nullptr);
    // An empty ShelfShape passes the check, while the empty EdgeShape below is refused.
    EXPECT_EQ(KeyOf([&] { shelf.CheckIsJobValid(16); }), "");
    NShape edge("EdgeShape", nullptr);
    EXPECT_EQ(KeyOf([&] { edge.CheckIsJobValid(0); }), "ERR_SHAPE_NOT_DEFINED");
    edge.AddPoint(5.0, 0.0, 0.0);
    edge.AddPoint(0.0, 50.0, 0.0);
    // The large radius alone does not fail the check. It must first be marked invalid, and even
    // then the argument decides: 16 raises the error and 32 does not.
    EXPECT_EQ(KeyOf([&] { edge.CheckIsJobValid(16); }), "");
    edge.CheckAndSetPointRadiusInvalid(1); // R 50 > 45
    EXPECT_EQ(KeyOf([&] { edge.CheckIsJobValid(16); }), "ERR_R_INVALID");
    EXPECT_EQ(KeyOf([&] { edge.CheckIsJobValid(32); }), "");
    edge.CheckAndSetPointRadiusInvalid(7); // beyond the points: nothing
}

// Graphics threads read the points while the cycle rewrites the outline.
TEST(NShape, ReadersAndWritersShareTheLock)
{
    // Every kind of reader waits while another thread holds the outline's
    // lock, and then sees what that writer left, not the outline before it
    // nor anything in between. The writer holds the lock across several
    // calls, as code that changes an outline in steps does. Whatever the
    // scheduling, a reader that locks cannot finish early; one that does not
    // lock finishes during the pause or sees the old outline.
    struct Case {
        const char* name;
        std::function<double(NShape&)> read;
        double expected; // on the 200-point outline of radius 20 (15 before)
    };
    // Each expected value differs from what the old outline would give, except for the equality.
    // The width is twice the radius, so 40 and not 30.
    const Case cases[] = {
        {"GetNumPoints", [](NShape& s) { return double(s.GetNumPoints()); }, 200.0},
        {"GetShapeAsVecXY", [](NShape& s) { return double(s.GetShapeAsVecXY().size()); }, 200.0},
        {"GetPoint", [](NShape& s) { return s.GetPoint(7.5).R.GetValue(); }, 20.0},
        {"copy", [](NShape& s) { return double(NShape(s).GetNumPoints()); }, 200.0},
        {"GetBoundingBox", [](NShape& s) { return s.GetBoundingBox()->GetShapeAsVecXY().at(0).first; }, 20.0},
        {"GetA", [](NShape& s) { return s.GetA(); }, 40.0},
        {"equality", [](NShape& s) { return double(s == s); }, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NShape s("S", nullptr);
        jobtest::MakePolygon(s, 150, 15.0);
        std::atomic<bool> started{false};
        std::atomic<bool> done{false};
        // Written by the reader and read here only after the join, so it needs no atomic. No case
        // expects -1.
        double seen = -1.0;
        std::thread reader;
        {
            // The lock is taken before the reader thread exists, so the reader can never get in
            // first.
            auto hold = s.LockPoints();
            reader = std::thread([&] {
                started = true;
                seen = c.read(s);
                done = true;
            });
            // Waiting for the start makes the pause count: the reader is then running and about to
            // read, and must still be unfinished 20 ms later.
            ASSERT_TRUE(ArvexTest::WaitUntil([&] { return started.load(); }, 5000));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_FALSE(done.load());
            // These calls run while this thread holds the lock, so they must not block on it. A
            // reader let in between them would find an empty outline.
            s.ClearPoints();
            jobtest::MakePolygon(s, 200, 20.0);
        }
        // The block has released the lock by now. Joining inside it would wait forever, as the
        // reader could not finish.
        reader.join();
        EXPECT_TRUE(done.load());
        EXPECT_NEAR(seen, c.expected, 0.01);
    }
}

// Readers lock too: whatever a reader asks while a writer replaces the
// outline in single calls, it sees one whole outline, never half of each.
TEST(NShape, ReadersSeeWholeOutlinesWhileAWriterReplacesThem)
{
    // The two outlines differ in both count and radius, so a mixture of them can be recognised.
    NShape small("Small", nullptr);
    jobtest::MakePolygon(small, 150, 15.0);
    NShape large("Large", nullptr);
    jobtest::MakePolygon(large, 200, 20.0);
    NShape s("EdgeShape", nullptr);
    // Filled before the reader starts, so an empty outline never counts as torn.
    s = small;

    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::atomic<int> torn{0};
    std::thread reader([&] {
        while (!stop) {
            // The copy is one snapshot, whose count and radii must agree. The later calls each
            // lock anew and may meet the other outline, so each is compared with both.
            const NShape copy(s);
            const int n = copy.GetNumPoints();
            const double r = n == 150 ? 15.0 : 20.0;
            bool whole = n == 150 || n == 200;
            for (int i = 0; whole && i < n; ++i)
                whole = std::fabs(copy.GetOrigPoint(i).R.GetValue() - r) < 1e-9;
            const double a = s.GetA();
            whole = whole && (std::fabs(a - 30.0) < 0.01 || std::fabs(a - 40.0) < 0.01);
            const size_t xy = s.GetShapeAsVecXY().size();
            whole = whole && (xy == 150 || xy == 200);
            const NJob::NShapePoint p = s.GetPoint(7.5);
            whole = whole && std::isfinite(p.X.GetValue()) && p.R.GetValue() > 14.0 && p.R.GetValue() < 20.01;
            if (!whole)
                ++torn;
            ++reads;
        }
    });
    // At least 200 replacements are made, and more until a slow reader has finished 50 rounds. The
    // large outline goes first, because the small one is already there.
    for (int i = 0; i < 200 || reads.load() < 50; ++i) {
        s = (i % 2) ? small : large;
    }
    stop = true;
    reader.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_GE(reads.load(), 50);
}
