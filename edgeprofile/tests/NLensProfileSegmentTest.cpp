#include "edgeprofile/NLensProfileSegment.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace NEdgeProfile;

namespace {
struct RZT {
    double r, z;
    int type;
};

std::vector<RZT> Points(const NLensProfileSegment& s)
{
    std::vector<RZT> out;
    for (const auto& p : s.GetPoints())
        out.push_back({p.R.GetValue(), p.Z.GetValue(), p.Type.GetValue()});
    return out;
}

void ExpectPoints(const NLensProfileSegment& s, const std::vector<RZT>& expected)
{
    const auto got = Points(s);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_NEAR(got[i].r, expected[i].r, 1e-9) << "point " << i;
        EXPECT_NEAR(got[i].z, expected[i].z, 1e-9) << "point " << i;
        EXPECT_EQ(got[i].type, expected[i].type) << "point " << i;
    }
}
} // namespace

TEST(NLensProfileSegment, EmptyAndSinglePointSegmentsStayAsTheyAre)
{
    const NSphere sphere(NUtils::NPoint3D(0, 0, 100), 100.0);
    for (const auto& start : {Seg({}), Seg({RZ(20, 1, 3)})}) {
        NLensProfileSegment s = start;
        const NLensProfileSegment other = Seg({RZ(10, -5), RZ(30, 5)});
        s.RemoveDuplicates();
        s.MergeSegments(s, other);
        s.InsertSegment(s, other);
        s.TrimAtFront(sphere);
        s.TrimAtBack(sphere);
        EXPECT_FALSE(s.IntersectsBack(sphere));
        EXPECT_EQ(s.GetSize(), start.GetSize());
    }
}

TEST(NLensProfileSegment, RemoveDuplicatesMergesTypes)
{
    NLensProfileSegment s =
        Seg({RZ(10, 0, 1), RZ(10 + 0.5e-7, 0.5e-7, 2, 1.0), RZ(10, 0, 4), RZ(11, 0, 8), RZ(11 + 2e-7, 0, 16)});
    s.RemoveDuplicates();
    // The first three (differing only in A, or by less than 1e-7) become one;
    // a step of 2e-7 is not a duplicate.
    ExpectPoints(s, {{10, 0, 7}, {11, 0, 8}, {11 + 2e-7, 0, 16}});
}

TEST(NLensProfileSegment, MergeAtTheFirstCrossing)
{
    // a runs down at R = 20 (the edge), b is a chamfer from (15, 0) to (25, 4).
    const NLensProfileSegment a = Seg({RZ(20, -2, 1), RZ(20, 2, 1), RZ(20, 6, 1)});
    const NLensProfileSegment b = Seg({RZ(15, 0, 32), RZ(25, 4, 32), RZ(25, 8, 32)});
    NLensProfileSegment s;
    s.MergeBackSB(a, b);
    // The crossing (20, 2) takes the AND of each edge's types, OR-ed.
    ExpectPoints(s, {{20, -2, 1}, {20, 2, 33}, {25, 4, 32}, {25, 8, 32}});
    // Merging with itself as a gives the same as merging with a copy.
    NLensProfileSegment self = a;
    self.MergeBackSB(self, b);
    ExpectPoints(self, Points(s));

    // The crossing on b's end point coincides with b[j+1]: merged, types OR-ed.
    const NLensProfileSegment c = Seg({RZ(10, 2, 64), RZ(20, 2, 64), RZ(30, 2, 64)});
    NLensProfileSegment t;
    t.MergeShelfSegment(a, c);
    ExpectPoints(t, {{20, -2, 1}, {20, 2, 65}, {30, 2, 64}});

    // Never crossing, or parallel and overlapping: unchanged.
    for (const auto& other : {Seg({RZ(30, -2), RZ(30, 6)}), Seg({RZ(20, 0), RZ(20, 4)})}) {
        NLensProfileSegment u = a;
        u.MergeSegments(u, other);
        ExpectPoints(u, Points(a));
    }
}

TEST(NLensProfileSegment, InsertPutsTheGrooveIntoOneEdge)
{
    const NLensProfileSegment edge = Seg({RZ(20, -2, 1), RZ(20, 6, 1)});
    // A groove from outside into the edge and out again.
    const NLensProfileSegment groove = Seg({RZ(25, 1, 2), RZ(19, 1, 2), RZ(19, 3, 2), RZ(25, 3, 2)});
    NLensProfileSegment s;
    s.InsertSegment(edge, groove);
    ExpectPoints(s, {{20, -2, 1}, {20, 1, 3}, {19, 1, 2}, {19, 3, 2}, {20, 3, 3}, {20, 6, 1}});

    // Crossing edge i only once: b's points after the crossing up to, not
    // including, its last point, then a[i+1].
    const NLensProfileSegment once = Seg({RZ(25, 1, 2), RZ(19, 1, 2), RZ(19, 3, 2), RZ(18, 3, 2)});
    NLensProfileSegment t = edge;
    t.InsertSegment(t, once);
    ExpectPoints(t, {{20, -2, 1}, {20, 1, 3}, {19, 1, 2}, {19, 3, 2}, {20, 6, 1}});

    NLensProfileSegment u = edge;
    u.InsertSegment(u, Seg({RZ(25, 1), RZ(22, 1)}));
    ExpectPoints(u, Points(edge));
}

TEST(NLensProfileSegment, TrimsAgainstSpheres)
{
    // Front surface: sphere centre (0, 0, 100), radius 100; at R = 60 it lies at Z = 20.
    const NSphere front(NUtils::NPoint3D(0, 0, 100), 100.0);
    NLensProfileSegment s = Seg({RZ(60, 0, 1), RZ(60, 30, 2), RZ(60, 40, 4)});
    s.TrimAtFront(front);
    ExpectPoints(s, {{60, 20, 1}, {60, 30, 2}, {60, 40, 4}});

    // A polyline that meets the back sphere twice is cut at the meeting nearer the front end.
    const NSphere back(NUtils::NPoint3D(0, 0, -80), 100.0); // at R = 60: Z = 0 (and -160)
    NLensProfileSegment t = Seg({RZ(60, -5, 1), RZ(60, 5, 2), RZ(60, 10, 4), RZ(60, -300, 8)});
    EXPECT_TRUE(t.IntersectsBack(back));
    t.TrimAtBack(back);
    ExpectPoints(t, {{60, -5, 1}, {60, 0, 2}});

    NLensProfileSegment far = Seg({RZ(90, 30), RZ(95, 30)});
    EXPECT_FALSE(far.IntersectsBack(back));
    far.TrimAtBack(back);
    far.TrimAtFront(back);
    EXPECT_EQ(far.GetSize(), 2u);
}
