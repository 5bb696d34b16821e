// The coordinate system base: the point-by-point conversion of a multi-axis
// profile through the per-axis operations, its inverse, and the C-axis
// backlash adjustment with its trace.

#include "ProfileTestSupport.h"

#include "drive/profile/NCoordinateSystem.h"
#include "nutils/testing/TempFolder.h"
#include "nutils/text/NWException.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// Records the arguments of each call and answers with a recognisable value.
class RecordingSystem : public NCoordinateSystem {
public:
    // One call's arguments in the order the conversions take them. ConvertY, ConvertB and ConvertC
    // have no offset parameters and record 0 for both.
    struct Args {
        double x, y, z, b, c, xOffset, zOffset;
    };

    // The overrides use different formulas (x + 1000, y + 2000, z + x, c * 2), so a converted
    // position shows which operation produced it.
    double ConvertX(double x, double y, double z, double b, double c, double xo, double zo) const override
    {
        calls.push_back({'X', {x, y, z, b, c, xo, zo}});
        return x + 1000.0;
    }
    double ConvertY(double x, double y, double z, double b, double c) const override
    {
        calls.push_back({'Y', {x, y, z, b, c, 0, 0}});
        return y + 2000.0;
    }
    double ConvertZ(double x, double y, double z, double b, double c, double xo, double zo) const override
    {
        calls.push_back({'Z', {x, y, z, b, c, xo, zo}});
        // Depends on x: must see the x of the plan, not the converted one.
        return z + x;
    }
    double ConvertB(double x, double y, double z, double b, double c) const override
    {
        calls.push_back({'B', {x, y, z, b, c, 0, 0}});
        return b;
    }
    double ConvertC(double x, double y, double z, double b, double c) const override
    {
        calls.push_back({'C', {x, y, z, b, c, 0, 0}});
        return c * 2.0;
    }
    // Undoes ConvertX but records nothing, so after an Extract the calls list holds ExtractC
    // entries only.
    double ExtractX(double x, double, double, double, double, double, double) const override { return x - 1000.0; }
    // Recorded under a lower-case 'c' to tell it from ConvertC's 'C'. Halving undoes the doubling
    // there.
    double ExtractC(double x, double y, double z, double b, double c, double xo, double zo) const override
    {
        calls.push_back({'c', {x, y, z, b, c, xo, zo}});
        return c / 2.0;
    }

    // Mutable because the conversions are const in the base class, yet each call has to be
    // recorded. The order of the entries is the order of the calls.
    mutable std::vector<std::pair<char, Args>> calls;
};

TEST(CoordinateSystemTest, BaseLeavesEveryPositionVelocityAndTimeUnchanged)
{
    // Each point lists position, velocity, time and the two rotation offsets. The X points carry
    // non-zero offsets to show that the base ignores them too.
    auto profile = MakeProfile({{'X', {{1.5, 2.0, 10, 0.3, 0.4}, {2.5, 3.0, 12, 0.5, 0.6}}},
                                {'Y', {{7.0, 0, 10, 0, 0}, {8.0, 0, 12, 0, 0}}},
                                {'Z', {{-1.0, 1.0, 10, 0, 0}, {-2.0, 1.0, 12, 0, 0}}},
                                {'B', {{4.0, 0, 10, 0, 0}, {5.0, 0, 12, 0, 0}}},
                                {'C', {{90.0, 9.0, 10, 0, 0}, {180.0, 9.0, 12, 0, 0}}}});
    NCoordinateSystem system;
    system.Convert(profile.get());
    EXPECT_EQ(Positions(profile->GetProfile('X')), (std::vector<double>{1.5, 2.5}));
    EXPECT_EQ(Positions(profile->GetProfile('Y')), (std::vector<double>{7.0, 8.0}));
    EXPECT_EQ(Positions(profile->GetProfile('Z')), (std::vector<double>{-1.0, -2.0}));
    EXPECT_EQ(Positions(profile->GetProfile('B')), (std::vector<double>{4.0, 5.0}));
    EXPECT_EQ(Positions(profile->GetProfile('C')), (std::vector<double>{90.0, 180.0}));
    EXPECT_EQ(Velocities(profile->GetProfile('X')), (std::vector<double>{2.0, 3.0}));
    EXPECT_EQ(Times(profile->GetProfile('C')), (std::vector<int>{10, 12}));

    // With the base operations the inverse also changes nothing, so C still reads 90 and 180.
    system.Extract(profile.get());
    EXPECT_EQ(Positions(profile->GetProfile('C')), (std::vector<double>{90.0, 180.0}));
}

TEST(CoordinateSystemTest, EachConversionSeesThePlannedValuesOfItsPoint)
{
    // Axes X, Z and C only: y and b reach the conversions as 0, and the
    // rotation offsets come from the X axis's points.
    auto profile = MakeProfile({{'X', {{1.0, 0, 10, 0.25, 0.75}, {2.0, 0, 10, 0.5, 1.5}}},
                                {'Z', {{10.0, 0, 10, 9, 9}, {20.0, 0, 10, 9, 9}}},
                                {'C', {{30.0, 0, 10, 9, 9}, {40.0, 0, 10, 9, 9}}}});
    RecordingSystem system;
    system.Convert(profile.get());

    EXPECT_EQ(Positions(profile->GetProfile('X')), (std::vector<double>{1001.0, 1002.0}));
    // Gives 10 + 1 = 11 and 20 + 2 = 22. Had Z been handed the converted x, the results would be
    // 1011 and 1022.
    EXPECT_EQ(Positions(profile->GetProfile('Z')), (std::vector<double>{11.0, 22.0})) << "z + unconverted x";
    EXPECT_EQ(Positions(profile->GetProfile('C')), (std::vector<double>{60.0, 80.0}));
    EXPECT_FALSE(profile->HasProfile('Y'));
    EXPECT_FALSE(profile->HasProfile('B'));

    ASSERT_EQ(system.calls.size(), 6u) << "no Y or B conversion for axes the profile lacks";
    std::string order;
    for (const auto& [axis, args] : system.calls)
        order += axis;
    // The walk goes point by point, with X, Z, C inside each point. An axis by axis walk would
    // give XXZZCC.
    EXPECT_EQ(order, "XZCXZC");
    // Entries 0 to 2 belong to the first point and 3 to 5 to the second, so index 4 is the second
    // point's Z. Its offsets are X's 0.5 and 1.5, not the 9 and 9 stored in the Z points.
    const auto& zOfSecond = system.calls[4].second;
    EXPECT_EQ(zOfSecond.x, 2.0);
    EXPECT_EQ(zOfSecond.y, 0.0);
    EXPECT_EQ(zOfSecond.z, 20.0);
    EXPECT_EQ(zOfSecond.b, 0.0);
    EXPECT_EQ(zOfSecond.c, 40.0);
    EXPECT_EQ(zOfSecond.xOffset, 0.5);
    EXPECT_EQ(zOfSecond.zOffset, 1.5);

    // The inverse runs the Extract operations; ExtractC gets no offsets.
    system.calls.clear();
    system.Extract(profile.get());
    EXPECT_EQ(Positions(profile->GetProfile('X')), (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(Positions(profile->GetProfile('C')), (std::vector<double>{30.0, 40.0}));
    // One ExtractC for each of the two points.
    ASSERT_EQ(system.calls.size(), 2u);
    EXPECT_EQ(system.calls[0].second.xOffset, 0.0);
    EXPECT_EQ(system.calls[0].second.zOffset, 0.0);
}

TEST(CoordinateSystemTest, UnequalAxesAreRefusedAndEmptyProfilesConvertNothing)
{
    // C gets 11 points here and 9 in the next profile, against 10 in X and Z, so both a longer and
    // a shorter axis are tried. X and Z agree, so a check of those two alone would miss it.
    auto uneven = RampProfile("XZC", 10, 10);
    uneven->GetProfile('C')->InsertPVT(new NPvt(5.0, 0, 10, 0, 0), 0);
    auto shorter = MakeProfile({{'X', std::vector<NPvt>(10, NPvt(1, 0, 10, 0, 0))},
                                {'Z', std::vector<NPvt>(10, NPvt(1, 0, 10, 0, 0))},
                                {'C', std::vector<NPvt>(9, NPvt(1, 0, 10, 0, 0))}});
    RecordingSystem system;
    for (NMultiAxisPvtProfile* profile : {uneven.get(), shorter.get()}) {
        const auto before = Positions(profile->GetProfile('X'));
        // Caught by hand because the message is checked as well as the type; reaching ADD_FAILURE
        // means Convert accepted the profile.
        try {
            system.Convert(profile);
            ADD_FAILURE() << "no exception";
        } catch (const NUtils::NWException& error) {
            EXPECT_NE(error.ToString().find("NCoordinateSystem - All axes don't have the same number of points"),
                      std::string::npos);
        }
        // The counts are compared before the first point is converted, so a refused profile keeps
        // its positions. The empty calls list below confirms it.
        EXPECT_EQ(Positions(profile->GetProfile('X')), before);
    }
    EXPECT_TRUE(system.calls.empty());

    // Three axes of no points have equal lengths, so this passes the check and the loop has
    // nothing to do.
    auto empty = RampProfile("XZC", 0, 10);
    EXPECT_NO_THROW(system.Convert(empty.get()));
    // Without a Z axis a profile counts as one of no points.
    auto noZ = RampProfile("XC", 3, 10);
    EXPECT_NO_THROW(system.Convert(noZ.get()));
    EXPECT_TRUE(system.calls.empty());
}

TEST(CoordinateSystemTest, FieldsKeepWhatIsSet)
{
    NCoordinateSystem system;
    // Starting values are checked for the tool type and backlash only; the blade radius and
    // reference are read only after being set.
    EXPECT_EQ(system.GetToolType(), 0u);
    EXPECT_EQ(system.GetCAxisBacklash(), 0.0);
    EXPECT_EQ(system.GetSettings()->GetName(), "coordinate_system");
    system.SetToolType(7);
    system.SetBladeRadius(55.5);
    system.SetBladeRefZ(-3.0);
    system.SetCAxisBacklash(0.2);
    EXPECT_EQ(system.GetToolType(), 7u);
    EXPECT_EQ(system.GetBladeRadius(), 55.5);
    EXPECT_EQ(system.GetBladeRefZ(), -3.0);
    EXPECT_EQ(system.GetCAxisBacklash(), 0.2);
}

TEST(CoordinateSystemTest, BacklashShiftsRisingRunsAndDuplicatesTheirFirstPoint)
{
    WorkingFolder folder;
    // The trace goes to the relative path temp/backlash.csv, so the folder is created before the
    // adjustment runs.
    std::filesystem::create_directory("temp");
    // C: 0 10 20 | 15 | 25 35 ; runs rise at points 1-2 and 4-5.
    const std::vector<double> c = {0, 10, 20, 15, 25, 35};
    std::vector<NPvt> cPoints, xPoints;
    for (size_t i = 0; i < c.size(); ++i) {
        // Every point has its own time, and X its own position, so a duplicate can be traced to
        // the point it copies.
        cPoints.emplace_back(c[i], 1.0, 10 + static_cast<int>(i), 0, 0);
        xPoints.emplace_back(100.0 + static_cast<double>(i), 0, 10 + static_cast<int>(i), 0, 0);
    }
    auto profile = MakeProfile({{'X', xPoints}, {'C', cPoints}});
    NCoordinateSystem system;
    system.SetCAxisBacklash(0.5);
    system.AdjustForBacklash(profile.get());

    // Point 1 (10) starts a rise: it stays at 10 and its copy becomes 10.5, then 20 becomes 20.5.
    // The fall to 15 is left alone. At 25 the pattern repeats with 25, 25.5 and 35.5. The first
    // point has no predecessor and is not shifted. Two runs add two points, 6 becoming 8.
    EXPECT_EQ(Positions(profile->GetProfile('C')), (std::vector<double>{0, 10, 10.5, 20.5, 15, 25, 25.5, 35.5}));
    // A duplicate keeps the time of its point, hence 11 and 14 twice.
    EXPECT_EQ(Times(profile->GetProfile('C')), (std::vector<int>{10, 11, 11, 12, 13, 14, 14, 15}));
    // The other axes get the same duplicates at the same places.
    EXPECT_EQ(Positions(profile->GetProfile('X')),
              (std::vector<double>{100, 101, 101, 102, 103, 104, 104, 105}));
    // Each line holds the position before and after, the time twice, and a tag. NEW marks an
    // inserted duplicate, whose positions are equal; MOD marks a shifted point. Unshifted points
    // such as 0 and 15 leave no line.
    EXPECT_EQ(folder.ReadFile("temp/backlash.csv"), "10.000000,10.000000,11,11,NEW\n"
                                                    "10.000000,10.500000,11,11,MOD\n"
                                                    "20.000000,20.500000,12,12,MOD\n"
                                                    "25.000000,25.000000,14,14,NEW\n"
                                                    "25.000000,25.500000,14,14,MOD\n"
                                                    "35.000000,35.500000,15,15,MOD\n");
}

} // namespace
