// Copying a point onto one that already holds the same values (as an
// outline reloaded from its frame trace does): the point ends exactly as a
// copy onto a new point ends, whatever marks it had, and a linked partner
// still takes the values.

#include "job/outline/NShape.h"
#include "job/outline/NShapePoint.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using NJob::NShapePoint;

namespace {

// What a copy must reproduce for one value of a point: the raw number, kept even when it is marked
// invalid or empty, and its three marks.
struct ParamState {
    double raw;
    bool valid, empty, changed;
};

// Lists the values in the order R, A, X, Y, Z, which the names in ExpectSameState rely on. R and A
// are cast because a braced list in a range-for needs one element type.
std::vector<ParamState> StateOf(const NShapePoint& p)
{
    std::vector<ParamState> out;
    for (const NJob::NShapePointValue* param : {static_cast<const NJob::NShapePointValue*>(&p.R),
                                                static_cast<const NJob::NShapePointValue*>(&p.A), &p.X, &p.Y, &p.Z})
        out.push_back({param->GetRawValue(), param->IsValid(), param->IsEmpty(), param->HasValueChanged()});
    return out;
}

void ExpectSameState(const NShapePoint& got, const NShapePoint& want)
{
    const char* names[] = {"R", "A", "X", "Y", "Z"};
    const auto g = StateOf(got);
    const auto w = StateOf(want);
    for (std::size_t i = 0; i < g.size(); ++i) {
        SCOPED_TRACE(names[i]);
        // Comparing bytes tells -0.0 from 0.0, which an ordinary equality check would treat as the
        // same.
        EXPECT_EQ(std::memcmp(&g[i].raw, &w[i].raw, sizeof(double)), 0) << g[i].raw << " vs " << w[i].raw;
        EXPECT_EQ(g[i].valid, w[i].valid);
        EXPECT_EQ(g[i].empty, w[i].empty);
        EXPECT_EQ(g[i].changed, w[i].changed);
    }
    EXPECT_EQ(got.IsACorner(), want.IsACorner());
}

// A source point with an invalid radius and a position beyond the range.
void FillSource(NShapePoint& p, bool awkward)
{
    p.R.SetValue(24.5);
    p.A.SetDegrees(33.0);
    p.Z.SetValue(0.25);
    p.SetCorner(true);
    if (awkward) {
        p.R.SetValid(false);
        p.X.SetValue(150.0, false, nullptr, false, false);
    }
}

} // namespace

TEST(NShapePointCopy, CopyOntoAnEqualPointEndsAsACopyOntoANewOne)
{
    // Each entry disturbs the target after a first copy, to catch a second copy that skips work
    // because the numbers already match. The radius entry flips the mark instead of clearing it,
    // so it makes a difference for the awkward source too, whose radius is already invalid.
    const std::vector<std::pair<const char*, std::function<void(NShapePoint&)>>> marks = {
        {"nothing", [](NShapePoint&) {}},
        {"saved", [](NShapePoint& p) {
             for (NJob::NShapePointValue* param : {static_cast<NJob::NShapePointValue*>(&p.R),
                                                   static_cast<NJob::NShapePointValue*>(&p.A), &p.X, &p.Y, &p.Z})
                 param->SetSaved();
         }},
        {"radius validity flipped", [](NShapePoint& p) { p.R.SetValid(!p.R.IsValid()); }},
        {"angle marked invalid", [](NShapePoint& p) { p.A.SetValid(false); }},
        {"height emptied", [](NShapePoint& p) { p.Z.SetEmpty(true); }},
        {"negative zero height", [](NShapePoint& p) { p.Z.SetValue(-0.0, false, nullptr, false, false); }},
        {"corner cleared", [](NShapePoint& p) { p.SetCorner(false); }},
    };
    // Source and target hold plain values, or (named) have their setup
    // groups with the values in their parameters: a copy ends the same
    // either way.
    for (const bool awkward : {false, true}) {
        NShapePoint plainSource("", nullptr);
        FillSource(plainSource, awkward);
        // The yardstick is a single copy onto a new point, not the source itself, because the
        // changed marks of a copy need not equal those of its source.
        NShapePoint reference("", nullptr);
        reference = plainSource;
        NShapePoint groupedSource("Source", nullptr);
        FillSource(groupedSource, awkward);
        ASSERT_TRUE(groupedSource.HasGroup());
        // Both sources must start out alike, since results from either one are compared with the
        // same reference.
        ExpectSameState(groupedSource, plainSource);
        for (const auto& [name, mark] : marks) {
            for (const auto& [grouped, sourceGrouped] :
                 {std::pair{false, false}, std::pair{true, false}, std::pair{false, true}, std::pair{true, true}}) {
                const NShapePoint& source = sourceGrouped ? groupedSource : plainSource;
                SCOPED_TRACE(std::string(name) + (awkward ? ", awkward source" : "") +
                             (grouped ? ", target with its group" : "") +
                             (sourceGrouped ? ", source with its group" : ""));
                NShapePoint target(grouped ? "Point0" : "", nullptr);
                ASSERT_EQ(target.HasGroup(), grouped);
                target = source;
                mark(target);
                // This second assignment is the one under test; the first only makes target equal
                // to source before the mark is applied.
                target = source;
                ExpectSameState(target, reference);
            }
        }
    }
}

// The partner is moved to -7 while target.X keeps the source's value, so the two linked values
// disagree. A copy that skipped target.X because it already matched would leave the partner at -7.
TEST(NShapePointCopy, LinkedPartnerTakesTheValuesOfAnEqualCopy)
{
    NShapePoint source("", nullptr);
    FillSource(source, false);
    NShapePoint target("", nullptr);
    target = source;
    NUtils::NDoubleParam partner(true);
    partner.Init(0.0, -100.0, 100.0, "Partner");
    target.X.LinkWith(&partner, true);
    partner.SetValue(-7.0, false, nullptr, false, false);
    // Confirms that the partner's write did not travel back through the link; otherwise target.X
    // would no longer equal the source and the case would not be tested.
    ASSERT_NE(partner.GetValue(), target.X.GetValue());
    target = source;
    EXPECT_EQ(partner.GetValue(), source.X.GetValue());
}

TEST(NShapePointCopy, CopiedOutlineNamesItsPointsByTheirPlace)
{
    NJob::NShape source("", nullptr);
    for (int i = 0; i < 1234; ++i)
        source.AddPoint(20.0, NAngle(i * 360.0 / 1234, NAngle::DEGREES), 0.0);
    NJob::NShape copy("Copy", nullptr);
    copy = source;
    ASSERT_EQ(copy.GetNumPoints(), 1234);
    // These places lie on both sides of each change in digit count, from Point9 to Point10 up to
    // Point999 to Point1000, plus the first and last points. Names are checked against NamePoint
    // and against a separately built string, so an error shared by NamePoint and the copy still
    // shows.
    for (const int i : {0, 9, 10, 99, 100, 999, 1000, 1233}) {
        char expected[20];
        copy.NamePoint(i, expected, sizeof expected);
        EXPECT_EQ(copy.GetOrigPoint(i).GetGroup()->GetName(), expected);
        EXPECT_EQ(copy.GetOrigPoint(i).GetGroup()->GetName(), "Point" + std::to_string(i));
    }
}
