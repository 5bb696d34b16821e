// A text trace written into an outline ends with every point exactly as
// writing all radii (each with its notification), marking the bad ones, then
// all angles gives it: radii, angles, positions and their flags bit for bit,
// and the same boxing, for fresh outlines, outlines written again, angles
// that move by less than a notification needs, and bad radii.

#include "dcs/protocol/NDcsPacket.h"
#include "dcs/protocol/records/NDcsRecordTRCFMT.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "job/outline/NShape.h"

namespace {

// A trace as the host writes it: radii and optional angles in hundredths;
// without a count the values fill the points the outline has.
struct Trace {
    std::vector<int> radii;
    std::vector<int> angles;
    bool withCount = true;
};

std::string ValueLines(const char* label, const std::vector<int>& values)
{
    std::string text;
    for (std::size_t i = 0; i < values.size(); i += 10) {
        text += label;
        text += '=';
        for (std::size_t k = i; k < values.size() && k < i + 10; ++k) {
            text += (k > i ? ";" : "") + std::to_string(values[k]);
        }
        text += "\r\n";
    }
    return text;
}

std::string TraceText(const Trace& trace)
{
    const std::string count = trace.withCount ? std::to_string(trace.radii.size()) : std::string();
    return "JOB=T-2\r\nTRCFMT=1;" + count + ";E;R;F\r\n" + ValueLines("R", trace.radii) + ValueLines("A", trace.angles);
}

void ReadRightTrace(const Trace& trace, NJob::NShape& right)
{
    NDcsPacket packet(TraceText(trace));
    NJob::NShape left("", nullptr);
    NDcsRecordTRCFMT record("TRCFMT");
    record.Parse(&packet, &right, &left, nullptr, nullptr);
}

// The straightforward sequence: every radius, every check, every angle.
void WriteOneByOne(const Trace& trace, NJob::NShape& shape)
{
    const auto lock = shape.LockPoints();
    if (trace.withCount) {
        shape.NumPoints.SetValue(static_cast<int>(trace.radii.size()));
        shape.AllocateStorage();
    }
    const int n = shape.GetNumPoints();
    for (std::size_t i = 0; i < trace.radii.size() && static_cast<int>(i) < n; ++i) {
        shape.GetOrigPoint(static_cast<int>(i)).R.SetValue(trace.radii[i] / 100.0);
    }
    for (int i = 0; i < n; ++i) {
        shape.CheckAndSetPointRadiusInvalid(i);
    }
    if (trace.angles.empty()) {
        for (int i = 0; i < n; ++i) {
            shape.GetOrigPoint(i).A.SetDegrees(i * 360.0 / n);
        }
        return;
    }
    for (std::size_t i = 0; i < trace.angles.size() && static_cast<int>(i) < n; ++i) {
        shape.GetOrigPoint(static_cast<int>(i)).A.SetDegrees(trace.angles[i] / 100.0);
    }
}

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void ExpectSameParam(const NJob::NShapePointValue& got, const NJob::NShapePointValue& want, const std::string& where)
{
    EXPECT_TRUE(SameBits(got.GetRawValue(), want.GetRawValue()))
        << where << ": " << got.GetRawValue() << " != " << want.GetRawValue();
    EXPECT_EQ(got.IsValid(), want.IsValid()) << where;
    EXPECT_EQ(got.IsEmpty(), want.IsEmpty()) << where;
    EXPECT_EQ(got.HasChanged(), want.HasChanged()) << where;
}

void ExpectSameOutline(NJob::NShape& got, NJob::NShape& want)
{
    ASSERT_EQ(got.GetNumPoints(), want.GetNumPoints());
    ASSERT_EQ(got.NumPoints.GetValue(), want.NumPoints.GetValue());
    for (int i = 0; i < got.GetNumPoints(); ++i) {
        const NJob::NShapePoint& g = got.GetOrigPoint(i);
        const NJob::NShapePoint& w = want.GetOrigPoint(i);
        const std::string at = "point " + std::to_string(i);
        ExpectSameParam(g.R, w.R, at + " R");
        ExpectSameParam(g.A, w.A, at + " A");
        ExpectSameParam(g.X, w.X, at + " X");
        ExpectSameParam(g.Y, w.Y, at + " Y");
        EXPECT_EQ(g.HasChanged(), w.HasChanged()) << at;
    }
    double gotMinX = 0, gotMaxX = 0, wantMinX = 0, wantMaxX = 0;
    EXPECT_TRUE(SameBits(got.GetA(nullptr, &gotMinX, &gotMaxX), want.GetA(nullptr, &wantMinX, &wantMaxX)));
    EXPECT_TRUE(SameBits(gotMinX, wantMinX));
    EXPECT_TRUE(SameBits(gotMaxX, wantMaxX));
    EXPECT_TRUE(SameBits(got.GetB(), want.GetB()));
}

std::vector<int> Oval(int n, double a, double b)
{
    std::vector<int> radii;
    for (int i = 0; i < n; ++i) {
        const double t = 2.0 * M_PI * i / n;
        radii.push_back(static_cast<int>(std::lround(std::hypot(a * std::cos(t), b * std::sin(t)) * 100.0)));
    }
    return radii;
}

// Angles in hundredths of a degree, evenly spaced: each lies within a hair
// of the evenly spaced angle an outline without angles gets.
std::vector<int> EvenAngles(int n)
{
    std::vector<int> angles;
    for (int i = 0; i < n; ++i) {
        angles.push_back(static_cast<int>(std::lround(i * 36000.0 / n)));
    }
    return angles;
}

struct WriteCase {
    const char* name;
    std::optional<Trace> before; // written first into the same outline
    Trace trace;
};

} // namespace

TEST(NDcsTraceWriteOrderTest, OutlineEndsAsWritingEachValueInTurnLeavesIt)
{
    const std::vector<int> oval = Oval(400, 25.0, 17.5);
    const std::vector<int> wider = Oval(400, 25.5, 18.0);
    std::vector<int> bad = Oval(120, 24.0, 16.0);
    bad[3] = 0;      // no radius
    bad[50] = 4600;  // beyond the largest radius
    bad[51] = 4500;  // the largest radius itself
    std::vector<int> skewed = EvenAngles(120);
    skewed[0] = 0;   // the angle a new point already has
    skewed[7] = skewed[6];
    const std::vector<WriteCase> cases = {
        {"evenly spaced, fresh outline", std::nullopt, {oval, {}, true}},
        {"explicit angles, fresh outline", std::nullopt, {oval, EvenAngles(400), true}},
        {"bad radii, repeated angles", std::nullopt, {bad, skewed, true}},
        {"the same trace again", Trace{oval, {}, true}, {oval, {}, true}},
        {"another trace over one", Trace{oval, EvenAngles(400), true}, {wider, {}, true}},
        // Without a count the points are kept: angles written again move by
        // a hair at most, or not at all, so only the radii notify.
        {"radii only over evenly spaced points", Trace{oval, {}, true}, {wider, EvenAngles(400), false}},
        {"radii only over explicit angles", Trace{oval, EvenAngles(400), true}, {wider, {}, false}},
        {"fewer radii than points", Trace{oval, {}, true},
         {std::vector<int>(wider.begin(), wider.begin() + 150), EvenAngles(400), false}},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        NJob::NShape read("", nullptr);
        NJob::NShape reference("", nullptr);
        if (c.before) {
            ReadRightTrace(*c.before, read);
            WriteOneByOne(*c.before, reference);
        }
        ReadRightTrace(c.trace, read);
        WriteOneByOne(c.trace, reference);
        ASSERT_GT(read.GetNumPoints(), 0);
        ExpectSameOutline(read, reference);
    }
}
