// A job packet's sizes applied to the lens outlines: the outlines, their
// boxes and every size field end up exactly as the full sequence of
// resizes gives them (job correction: reload and resize by 0, then by the
// job's size; operator correction: resize by the job's size, then by job's
// plus operator's size), for both eyes, in both sizing methods, with the
// sizes set or 0, and with outlines tied to their frame trace or not.

#include "dcs/protocol/NDcsPacket.h"
#include "dcs/tests/JobPacketFixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "job/outline/NJobTypes.h"
#include "job/outline/NShape.h"
#include "job/tray/NTray.h"
#include "nutils/geometry/NAngle.h"

using NJob::NShape;

namespace {

// Checks that parsing a job packet leaves both lens outlines with exactly the numbers a plain run
// of single resizes gives. SizedPacket turns a SizingCase into packet text and traces, Parse
// applies them to a tray, and ExpectLens compares each lens with what ResizeStepByStep recorded on
// a separate reference shape. The tied test builds its reference after parsing, from the frame
// traces then in the tray; the untied test copies the outline before parsing changes it. Doubles
// are compared exactly, so the order of the resizes counts as much as their sizes.
struct EyeSizes {
    double box;      // "BSIZ"
    double circ;     // "CSIZ"
    double userBox;  // "_USERBSIZ"
    double userCirc; // "_USERCSIZ"
};

// The method number goes straight to SizingMethod.GoToID and is compared with
// NJob::SIZING_CIRCUMFERENCE, so it has to keep matching those ids.
struct SizingCase {
    const char* name;
    int method; // 0 box, 1 circumference
    EyeSizes right;
    EyeSizes left;
};

// The state after the last resize. The four vectors share one index per point, with angles in
// radians; the size fields hold the given sizes or the ones measured from the outline.
struct Expected {
    std::vector<double> x, y, r, a;
    double boxA = 0, boxB = 0, circumference = 0;
    double box = 0, circ = 0, userBox = 0, userCirc = 0;
};

// Only an exact 0 counts as not set, so a negative size such as -0.75 is a real resize.
bool NonZero(double value) { return value != 0.0; }

// The whole sequence of resizes, each one on its own, on `shape`.
Expected ResizeStepByStep(NShape& shape, int method, const EyeSizes& sizes)
{
    // Starts from the given sizes; the branches below then overwrite the counterpart of whichever
    // size drives the resize.
    Expected e;
    e.box = sizes.box;
    e.circ = sizes.circ;
    e.userBox = sizes.userBox;
    e.userCirc = sizes.userCirc;
    shape.UpdateFromFrame();
    if (shape.GetNumPoints() > 0) {
        // The circumference is asked first and wins over the box. With box 1.0 and circumference
        // 3.0 the outline is resized by 3.0, and the 1.0 is replaced by the measured growth of A.
        if (NonZero(sizes.circ)) {
            // Resizing by 0 sets the baseline, so the difference in A afterwards is the box change
            // that belongs to this circumference.
            shape.Resize(0.0, NJob::SIZING_CIRCUMFERENCE);
            const double a0 = shape.GetA();
            shape.Resize(sizes.circ, NJob::SIZING_CIRCUMFERENCE);
            e.box = shape.GetA() - a0;
        } else if (NonZero(sizes.box)) {
            shape.Resize(0.0, NJob::SIZING_BOX);
            const double c0 = shape.GetC();
            shape.Resize(sizes.box, NJob::SIZING_BOX);
            e.circ = shape.GetC() - c0;
        } else {
            e.box = e.circ = 0.0;
            shape.Resize(0.0, NJob::SIZING_BOX);
        }
    }
    // The second stage uses the sizes the first stage left in e, so a job box size still takes
    // effect under the circumference method through the e.circ derived from it.
    if (method == NJob::SIZING_CIRCUMFERENCE) {
        shape.Resize(e.circ, NJob::SIZING_CIRCUMFERENCE);
        const double a0 = shape.GetA();
        shape.Resize(e.circ + e.userCirc, NJob::SIZING_CIRCUMFERENCE);
        e.userBox = shape.GetA() - a0;
    } else {
        shape.Resize(e.box, NJob::SIZING_BOX);
        const double c0 = shape.GetC();
        // The operator's size is added to the job's size, not applied alone: job 1.0 and operator
        // 0.4 give a resize by 1.0, then by 1.4. The change in C between the two becomes userCirc.
        shape.Resize(e.box + e.userBox, NJob::SIZING_BOX);
        e.userCirc = shape.GetC() - c0;
    }
    for (int i = 0; i < shape.GetNumPoints(); ++i) {
        const NJob::NShapePoint& p = shape.GetOrigPoint(i);
        e.x.push_back(p.X.GetValue());
        e.y.push_back(p.Y.GetValue());
        e.r.push_back(p.R.GetValue());
        e.a.push_back(p.A.GetRadians());
    }
    e.boxA = shape.GetA();
    e.boxB = shape.GetB();
    e.circumference = shape.GetC();
    return e;
}

// The point count is asserted first because it keeps the indexes into the expected vectors in
// range. A failed assertion leaves only this helper; the calling test goes on.
void ExpectLens(NJob::NLens& lens, const Expected& e)
{
    NShape& shape = lens.EdgeShape;
    ASSERT_EQ(shape.GetNumPoints(), static_cast<int>(e.x.size()));
    for (int i = 0; i < shape.GetNumPoints(); ++i) {
        const NJob::NShapePoint& p = shape.GetOrigPoint(i);
        ASSERT_EQ(p.X.GetValue(), e.x[i]) << "point " << i;
        ASSERT_EQ(p.Y.GetValue(), e.y[i]) << "point " << i;
        ASSERT_EQ(p.R.GetValue(), e.r[i]) << "point " << i;
        ASSERT_EQ(p.A.GetRadians(), e.a[i]) << "point " << i;
    }
    EXPECT_EQ(shape.GetA(), e.boxA);
    EXPECT_EQ(shape.GetB(), e.boxB);
    EXPECT_EQ(shape.GetC(), e.circumference);
    EXPECT_EQ(lens.BoxSize.GetValue(), e.box);
    EXPECT_EQ(lens.CircSize.GetValue(), e.circ);
    EXPECT_EQ(lens.UserBoxSize.GetValue(), e.userBox);
    EXPECT_EQ(lens.UserCircSize.GetValue(), e.userCirc);
}

// %g keeps six significant digits, which covers the sizes in Cases. A longer value would be
// rounded in the packet text but not in the reference, and the exact comparison would fail.
std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// Each line holds the right eye's value first, then the left's, as in "BSIZ=1.5;-0.75". Sizes of 0
// are written out as "0", not left out.
NDcsPacket SizedPacket(const SizingCase& c)
{
    NDcsPacket packet("JOB=S-1\r\nBSIZ=" + Number(c.right.box) + ";" + Number(c.left.box) +
                      "\r\nCSIZ=" + Number(c.right.circ) + ";" + Number(c.left.circ) +
                      "\r\n_USERBSIZ=" + Number(c.right.userBox) + ";" + Number(c.left.userBox) +
                      "\r\n_USERCSIZ=" + Number(c.right.userCirc) + ";" + Number(c.left.userCirc) + "\r\n");
    // The two eyes get different ovals, so a mix-up of right and left shows in the points.
    const std::vector<int> right = dcstest::OvalRadii(120, 25.0, 17.5);
    const std::vector<int> left = dcstest::OvalRadii(120, 26.0, 16.5);
    packet.addShape("R", 120, right.data(), nullptr);
    packet.addShape("L", 120, left.data(), nullptr);
    return packet;
}

const std::vector<SizingCase>& Cases()
{
    static const std::vector<SizingCase> cases = {
        {"nothing", 0, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"job box, no operator size", 0, {1.5, 0, 0, 0}, {-0.75, 0, 0, 0}},
        {"operator box only", 0, {0, 0, 0.6, 0}, {0, 0, -1.2, 0}},
        {"job and operator box", 0, {1.0, 0, 0.4, 0}, {2.0, 0, 0, 0}},
        {"job circumference wins", 0, {1.0, 3.0, 0, 0}, {0, -2.5, 0.3, 0}},
        {"circumference method, nothing", 1, {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"circumference method, job only", 1, {0, 2.0, 0, 0}, {0.8, 0, 0, 0}},
        {"circumference method, operator", 1, {0, 1.0, 0, 1.5}, {0, 0, 0, -2.0}},
        {"operator sizes in the other method", 1, {0, 0, 0.9, 0}, {0, 0, 0, 0}},
    };
    return cases;
}

} // namespace

TEST(NDcsPacketSizingTest, LensOutlinesAndSizesFollowTheWholeResizeSequence)
{
    for (const SizingCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        NJob::NTray tray;
        // The method has to be set before Parse, because the outlines are compared directly after
        // it.
        tray.SizingMethod.GoToID(c.method, NUtils::NListParam::CURRENT_MOVED);
        NDcsPacket packet = SizedPacket(c);
        packet.Parse(&tray, nullptr);

        for (NJob::NLens* lens : {&tray.RightLens, &tray.LeftLens}) {
            const bool right = lens == &tray.RightLens;
            NShape reference("", nullptr);
            reference.SetFrameInfo(right ? &tray.Frame.RightEye.EdgeTrace : &tray.Frame.LeftEye.EdgeTrace,
                                   right ? 'R' : 'L');
            const Expected expected = ResizeStepByStep(reference, c.method, right ? c.right : c.left);
            // Two empty outlines would compare equal and prove nothing.
            ASSERT_GT(expected.x.size(), 0u);
            SCOPED_TRACE(right ? "right" : "left");
            ExpectLens(*lens, expected);
        }
    }
}

TEST(NDcsPacketSizingTest, OutlinesNotTiedToAFrameTraceAreResizedOnTopOfThemselves)
{
    // Without a frame trace to reload from, every resize scales the outline
    // as it stands, so resizing twice by the same size is not the same as once.
    for (const SizingCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        NJob::NTray tray;
        tray.SizingMethod.GoToID(c.method, NUtils::NListParam::CURRENT_MOVED);
        std::vector<Expected> expected;
        for (NJob::NLens* lens : {&tray.RightLens, &tray.LeftLens}) {
            const bool right = lens == &tray.RightLens;
            const std::vector<int> radii = dcstest::OvalRadii(90, right ? 24.0 : 23.0, 18.0);
            NShape& shape = lens->EdgeShape;
            shape.SetFrameInfo(nullptr, right ? 'R' : 'L');
            // 90 points at steps of 4 degrees make one full turn. The radii are whole numbers and
            // are divided by 100 to become point radii.
            for (int i = 0; i < 90; ++i) {
                shape.AddPoint(radii[i] / 100.0, NAngle(i * 4.0, NAngle::DEGREES), 0.0);
            }
            NShape reference("", nullptr);
            reference = shape;
            // Must run before Parse, which resizes this same outline in place.
            expected.push_back(ResizeStepByStep(reference, c.method, right ? c.right : c.left));
        }
        // The packet brings traces of 120 points, yet the outlines must keep their own 90; the
        // count check in ExpectLens would catch a replacement.
        NDcsPacket packet = SizedPacket(c);
        packet.Parse(&tray, nullptr);
        {
            SCOPED_TRACE("right");
            ExpectLens(tray.RightLens, expected[0]);
        }
        {
            SCOPED_TRACE("left");
            ExpectLens(tray.LeftLens, expected[1]);
        }
    }
}
