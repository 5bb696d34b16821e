/*
 * Tests how the shift between blank and block is chosen from the labels of a job. A Labels object
 * plays the lens: it owns the parameters, hands their addresses to the decentration and then runs
 * X and Y, which write into dx and dy. The calculation picks either the optical centre labels or
 * the segment labels, depending on the lens type and on which labels are valid. An axis marked as
 * initialised is skipped until Reset.
 */
#include "job/lens/NLensDecentration.h"

#include <gtest/gtest.h>

#include <cmath>

using NJob::NLensDecentration;

namespace {
// The labels a lens would hand in; every label starts empty and invalid.
struct Labels {
    // The decentration works on the addresses of these members, so they have to live as long as it
    // does.
    NUtils::NDoubleParam dx{false}, dy{false}, ipd{true}, npd{true}, ocht{true}, seght{true};
    NUtils::NDoubleParam bcsgin{true}, bcsgup{true}, bcocin{true}, bcocup{true};
    NUtils::NDoubleParam fbocin{true}, fbocup{true}, fbsgin{true}, fbsgup{true};
    NUtils::NIntParam dbl{true};
    NLensDecentration decentration;

    explicit Labels(bool right)
    {
        for (auto* p : {&bcsgin, &bcsgup, &bcocin, &bcocup, &fbocin, &fbocup, &fbsgin, &fbsgup})
            p->SetRange(-30, 30);
        dx.SetRange(-45, 45);
        dy.SetRange(-45, 45);
        // 7.0 is a marker that no row of the table expects. Finding it afterwards means the axis
        // was not touched, which differs from an axis that was cleared.
        dx.SetValue(7.0);
        dy.SetValue(7.0);
        NLensDecentration::Fields f;
        f.dx = &dx;
        f.dy = &dy;
        f.ipd = &ipd;
        f.npd = &npd;
        f.dbl = &dbl;
        f.ocht = &ocht;
        f.seght = &seght;
        f.bcsgin = &bcsgin;
        f.bcsgup = &bcsgup;
        f.bcocin = &bcocin;
        f.bcocup = &bcocup;
        f.fbocin = &fbocin;
        f.fbocup = &fbocup;
        f.fbsgin = &fbsgin;
        f.fbsgup = &fbsgup;
        decentration.SetFields(f);
        decentration.SetLensSide(right);
    }
    void Run(bool sv)
    {
        // The expected results come from the labels alone; neither 50.0 nor 40.0 appears in them.
        decentration.SetBlankToBlockX(50.0, sv);
        decentration.SetBlankToBlockY(40.0, sv);
    }
};
} // namespace

TEST(NLensDecentration, TableOfLabelChoices)
{
    struct Case {
        const char* what;
        bool right;
        bool singleVision;
        double bcocin, fbocin, bcocup, fbocup; // NaN: left invalid
        double bcsgin, fbsgin, bcsgup, fbsgup;
        double dx, dy; // NaN: cleared
    };
    const double N = std::nan("");
    // X is frame minus block on the left lens, 5 - 2 = 3, and the negative of it on the right. Y
    // is block minus frame on both sides: 1 - 4 = -3. From the segment labels the third row gets 4
    // - 1 = 3 and 6 - 2 = 4. The two label sets are never mixed: in the fourth row the block has
    // an optical centre label and the frame has none, so the result is cleared although the
    // segment labels are complete.
    const Case cases[] = {
        {"left SV from OC labels", false, true, 2, 5, 1, 4, N, N, N, N, 3, -3},
        {"right SV from OC labels", true, true, 2, 5, 1, 4, N, N, N, N, -3, -3},
        {"SV falls back to segment labels", false, true, N, N, N, N, 1, 4, 6, 2, 3, 4},
        {"SV with OC block but no OC frame is cleared", false, true, 2, N, 1, N, 1, 4, 6, 2, N, N},
        {"multifocal: segment labels win", false, false, 2, 5, 1, 4, 1, 2, 6, 2, 1, 4},
        {"multifocal falls back to OC labels", true, false, 2, 5, 1, 4, N, N, N, N, -3, -3},
        {"no block label at all", false, false, N, 5, N, 4, N, 3, N, 3, N, N},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new object for each row, so no label or initialised axis carries over from the row
        // before.
        Labels l(c.right);
        auto set = [](NUtils::NDoubleParam& p, double v) {
            // NaN is skipped instead of stored, which leaves the label in its initial invalid
            // state.
            if (!std::isnan(v))
                p.SetValue(v);
        };
        set(l.bcocin, c.bcocin);
        set(l.fbocin, c.fbocin);
        set(l.bcocup, c.bcocup);
        set(l.fbocup, c.fbocup);
        set(l.bcsgin, c.bcsgin);
        set(l.fbsgin, c.fbsgin);
        set(l.bcsgup, c.bcsgup);
        set(l.fbsgup, c.fbsgup);
        l.Run(c.singleVision);
        if (std::isnan(c.dx)) {
            EXPECT_TRUE(l.dx.IsEmpty());
        } else {
            EXPECT_DOUBLE_EQ(l.dx.GetValue(), c.dx);
        }
        if (std::isnan(c.dy)) {
            EXPECT_TRUE(l.dy.IsEmpty());
        } else {
            EXPECT_DOUBLE_EQ(l.dy.GetValue(), c.dy);
        }
    }
}

TEST(NLensDecentration, InitialisedAxesAreLeftAloneUntilReset)
{
    Labels l(false);
    l.bcocin.SetValue(2);
    l.fbocin.SetValue(5);
    l.bcocup.SetValue(1);
    l.fbocup.SetValue(4);
    l.decentration.SetXInitialized(true);
    l.Run(true);
    EXPECT_DOUBLE_EQ(l.dx.GetValue(), 7.0);
    // Y is still calculated, 1 - 4 = -3, because each axis has its own flag.
    EXPECT_DOUBLE_EQ(l.dy.GetValue(), -3.0);
    l.decentration.Reset();
    l.Run(true);
    EXPECT_DOUBLE_EQ(l.dx.GetValue(), 3.0);
}

TEST(NLensDecentration, ValidityOfLabelsAndCalculation)
{
    Labels l(true);
    EXPECT_FALSE(l.decentration.IsDecentrationValid(true));
    for (auto* p : {&l.bcocin, &l.bcocup, &l.fbocin, &l.fbocup})
        p->SetValue(1.0);
    EXPECT_TRUE(l.decentration.IsDecentrationValid(true));
    // The four optical centre labels satisfy single vision only; the segment labels that the other
    // case needs are still invalid.
    EXPECT_FALSE(l.decentration.IsDecentrationValid(false));
    EXPECT_FALSE(l.decentration.IsCalculationValid(true));
    l.ocht.SetRange(0, 80);
    l.ocht.SetValue(20);
    l.ipd.SetRange(0, 80);
    l.ipd.SetValue(32);
    l.dbl.Init(18, 0, 100, "DBL");
    // The calculation needs more than the block and frame labels: here height, distance and DBL
    // complete it for single vision. For the other case seght and npd are still not set.
    EXPECT_TRUE(l.decentration.IsCalculationValid(true));
    EXPECT_FALSE(l.decentration.IsCalculationValid(false));
}
