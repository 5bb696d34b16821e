// Outlines outside a setup tree hold their points as plain values and build
// the points' setup groups only when asked for them. Whatever an outline
// goes through, it must read exactly as the same outline in a setup tree
// (whose points have their groups from the start): the same values bit for
// bit, the same validity, empty, written and changed flags; and once its
// group is asked for, the groups follow the list with parameters that hold
// the values and keep them tied to the points.

#include "job/outline/NShape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

using NJob::NShape;
using NJob::NShapePoint;
using NJob::NShapePointValue;

namespace {

void MakePlainLens(NShape& s, int n, double scale)
{
    for (int i = 0; i < n; ++i) {
        const double a = i * NAngle::TWO_PI / n;
        const double r = scale * (24.0 + 4.0 * std::cos(2.0 * a) + std::sin(3.0 * a));
        s.AddPoint(r * std::cos(a), r * std::sin(a), 0.01 * i);
    }
}

bool SamePlainBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void ExpectSamePlainValue(const NShapePointValue& got, const NShapePointValue& want, const std::string& where)
{
    EXPECT_TRUE(SamePlainBits(got.GetRawValue(), want.GetRawValue()))
        << where << ": " << got.GetRawValue() << " != " << want.GetRawValue();
    EXPECT_TRUE(SamePlainBits(got.GetValue(), want.GetValue())) << where;
    EXPECT_EQ(got.IsValid(), want.IsValid()) << where;
    EXPECT_EQ(got.IsEmpty(), want.IsEmpty()) << where;
    EXPECT_EQ(got.HasValueChanged(), want.HasValueChanged()) << where;
    EXPECT_EQ(got.HasChanged(), want.HasChanged()) << where;
}

void ExpectSamePlainOutline(const NShape& got, const NShape& want)
{
    ASSERT_EQ(got.GetNumPoints(), want.GetNumPoints());
    ASSERT_EQ(got.NumPoints.GetValue(), want.NumPoints.GetValue());
    for (int i = 0; i < got.GetNumPoints(); ++i) {
        const NShapePoint& g = got.GetOrigPoint(i);
        const NShapePoint& w = want.GetOrigPoint(i);
        const std::string at = "point " + std::to_string(i);
        ExpectSamePlainValue(g.R, w.R, at + " R");
        ExpectSamePlainValue(g.A, w.A, at + " A");
        ExpectSamePlainValue(g.X, w.X, at + " X");
        ExpectSamePlainValue(g.Y, w.Y, at + " Y");
        ExpectSamePlainValue(g.Z, w.Z, at + " Z");
        EXPECT_EQ(g.IsACorner(), w.IsACorner()) << at;
        EXPECT_EQ(g.IsCentralCorner(), w.IsCentralCorner()) << at;
        EXPECT_EQ(g.HasChanged(), w.HasChanged()) << at;
        if (::testing::Test::HasFailure())
            return;
    }
}

bool NoPlainPointHasAGroup(const NShape& s)
{
    for (int i = 0; i < s.GetNumPoints(); ++i)
        if (s.GetOrigPoint(i).HasGroup())
            return false;
    return true;
}

} // namespace

TEST(NShapePlainPoints, AWorkingOutlineReadsAsOneInASetupTree)
{
    // The steps the planner takes on its outlines, and the writes that
    // leave values out of range, invalid or empty.
    const std::vector<std::pair<const char*, std::function<void(NShape&)>>> steps = {
        {"offset and repair", [](NShape& s) {
             s.AdjustAlongNormal(-1.5, false, true);
             s.FixBadShapePoints();
         }},
        {"resize", [](NShape& s) { s.ResizeByRatio(1.03); }},
        {"smoothing", [](NShape& s) { s.SmoothPoints(3, NJob::SMOOTH_R); }},
        {"respacing", [](NShape& s) { s.LiniarDistributedOnPerimeter([](double) { return 0.7; }); }},
        {"polar writes", [](NShape& s) {
             s[1].R.SetValue(130.0); // beyond the range: invalid
             s[2].A.SetDegrees(30.0);
             s[3].Z.SetEmpty(true);
             s[4].X.SetValue(s[4].X.GetRawValue() + 5e-7); // below the notice threshold
         }},
        {"insert and delete", [](NShape& s) {
             s.InsertPoint(5, 20.0, NAngle(10.0, NAngle::DEGREES), 0.2);
             s.DeletePoint(9);
         }},
        {"rotate and flip", [](NShape& s) {
             s.RotatePoints(NAngle(12.0, NAngle::DEGREES), 0.5, -0.5);
             s.FlipPoints(NAngle(90.0, NAngle::DEGREES));
             s.NormalizePoints();
         }},
    };
    NSetupGroup lens("Lens");
    NShape tree("EdgeShape", &lens);
    NShape working("", nullptr);
    MakePlainLens(tree, 240, 1.0);
    MakePlainLens(working, 240, 1.0);
    for (const auto& [name, step] : steps) {
        SCOPED_TRACE(name);
        step(tree);
        step(working);
        ExpectSamePlainOutline(working, tree);
        EXPECT_TRUE(NoPlainPointHasAGroup(working));
        // Copies are working outlines, the same from either source.
        NShape copy(working);
        NShape treeCopy(tree);
        ExpectSamePlainOutline(copy, treeCopy);
        EXPECT_TRUE(NoPlainPointHasAGroup(copy));
        EXPECT_TRUE(NoPlainPointHasAGroup(treeCopy));
    }
    EXPECT_EQ(tree.GetGroup()->GetNbrOfGroup(), static_cast<unsigned>(tree.GetNumPoints()));
}

TEST(NShapePlainPoints, GroupsAskedForFollowTheListAndStayTiedToThePoints)
{
    NShape s("Working", nullptr);
    MakePlainLens(s, 60, 1.0);
    s[7].R.SetValue(-3.0); // invalid
    s[8].Z.SetEmpty(true);
    ASSERT_TRUE(NoPlainPointHasAGroup(s));
    // A point asks its outline: every point gets its group, in list order.
    NSetupGroup* group7 = s[7].GetGroup();
    ASSERT_EQ(s.GetGroup()->GetNbrOfGroup(), 60u);
    EXPECT_EQ(s.GetGroup()->GetGroup(7u), group7);
    for (unsigned i = 0; i < 60; ++i) {
        const NSetupGroup* g = s.GetGroup()->GetGroup(i);
        ASSERT_EQ(g->GetName(), "Point" + std::to_string(i));
        ASSERT_EQ(g, s[static_cast<int>(i)].GetGroup());
        const NShapePoint& p = s.GetOrigPoint(static_cast<int>(i));
        const NShapePointValue* values[] = {&p.R, &p.A, &p.X, &p.Y, &p.Z};
        ASSERT_EQ(g->GetNbrOfParam(), 5u);
        for (unsigned k = 0; k < 5; ++k) {
            const auto* param = static_cast<const NUtils::NDoubleParam*>(g->GetParam(k));
            ASSERT_TRUE(SamePlainBits(param->GetRawValue(), values[k]->GetRawValue())) << i << " " << k;
            ASSERT_EQ(param->IsValid(), values[k]->IsValid()) << i << " " << k;
            ASSERT_EQ(param->IsEmpty(), values[k]->IsEmpty()) << i << " " << k;
        }
    }
    // Written through the parameter (as a setup file does), the point's
    // other form follows and the outline is told.
    s.GetA();
    ASSERT_FALSE(s.IsShapeUpdating());
    s.GetGroup()->GetGroup(3u)->GetParam("X")->SetValueAsString("30.0");
    EXPECT_NEAR(s[3].R.GetValue(), std::hypot(30.0, s[3].Y.GetValue()), 1e-12);
    EXPECT_TRUE(s.IsShapeUpdating());
    // Written through the point, the parameter holds the value.
    s[4].Y.SetValue(-2.5);
    EXPECT_EQ(static_cast<const NUtils::NDoubleParam*>(s.GetGroup()->GetGroup(4u)->GetParam("Y"))->GetValue(), -2.5);
    // Points added later come with their groups, renamed in list order.
    s.InsertPoint(0, 1.0, 2.0, 0.0);
    ASSERT_EQ(s.GetGroup()->GetNbrOfGroup(), 61u);
    EXPECT_EQ(s.GetGroup()->GetGroup(0u), s[0].GetGroup());
    EXPECT_EQ(s[0].GetGroup()->GetName(), "Point0");
    EXPECT_EQ(s[60].GetGroup()->GetName(), "Point60");
}

TEST(NShapePlainPoints, AFileLoadsAlikeIntoWorkingAndTreeOutlines)
{
    const std::string path =
        (std::filesystem::temp_directory_path() / ("plain_points_" + std::to_string(::getpid()) + ".xml")).string();
    {
        NShape source("EdgeShape", nullptr);
        MakePlainLens(source, 90, 1.0);
        source[2].R.SetValid(false);
        source[3].Z.SetEmpty(true);
        source[4].A.SetDegrees(700.0);
        source[5].X.SetValue(140.0); // beyond the range
        source.SaveToXml(path);
    }
    NShape working("EdgeShape", nullptr);
    NSetupGroup lens("Lens");
    NShape tree("EdgeShape", &lens);
    working.LoadFromXml(path);
    tree.LoadFromXml(path);
    std::filesystem::remove(path);
    ASSERT_EQ(working.GetNumPoints(), 90);
    ExpectSamePlainOutline(working, tree);
    EXPECT_TRUE(NoPlainPointHasAGroup(working));
    EXPECT_TRUE(tree[3].Z.IsEmpty());
    EXPECT_FALSE(tree[5].X.IsValid());
}

TEST(NShapePlainPoints, PointCopiesHaveAGroupOnlyWhenTheSourceHasOne)
{
    NShape working("", nullptr);
    MakePlainLens(working, 12, 1.0);
    const NShapePoint plain = working[3];
    EXPECT_FALSE(plain.HasGroup());
    EXPECT_EQ(plain.GetParentGroup(), nullptr);
    EXPECT_TRUE(SamePlainBits(plain.X.GetRawValue(), working[3].X.GetRawValue()));

    NSetupGroup lens("Lens");
    NShape tree("EdgeShape", &lens);
    MakePlainLens(tree, 12, 1.0);
    const NShapePoint grouped = tree[3];
    ASSERT_TRUE(grouped.HasGroup());
    EXPECT_EQ(grouped.GetGroup()->GetName(), "Point3");
    EXPECT_EQ(grouped.GetParentGroup(), nullptr);
    EXPECT_EQ(tree.GetGroup()->GetNbrOfGroup(), 12u);
    // Plain values check against the very ranges and defaults of the
    // parameters a group is built with.
    const NShapePointValue* plainValues[] = {&plain.R, &plain.A, &plain.X, &plain.Y, &plain.Z};
    for (unsigned k = 0; k < 5; ++k) {
        const auto* param = static_cast<const NUtils::NDoubleParam*>(grouped.GetGroup()->GetParam(k));
        EXPECT_TRUE(SamePlainBits(plainValues[k]->GetMin(), param->GetMin())) << k;
        EXPECT_TRUE(SamePlainBits(plainValues[k]->GetMax(), param->GetMax())) << k;
        EXPECT_TRUE(SamePlainBits(plainValues[k]->GetDefaultValue(), param->GetDefaultValue())) << k;
    }
}
