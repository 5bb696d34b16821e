// PVT profile types: text parsing, deep copies, equal point counts across
// axes, duplicated points and the byte-exact CSV export.

#include "toolpath/point/NMultiAxisPvtProfile.h"

#include "nutils/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// Builds a profile with one point per given time. Positions run 1, 2, 3 and so on, and the
// velocity is twice the position, so points can be told apart. The result comes from new: the
// caller has to hold it or hand it on.
NPvtProfile* Axis(char id, std::initializer_list<int32_t> times)
{
    auto* profile = new NPvtProfile(static_cast<uint8_t>(id));
    double position = 0;
    for (int32_t t : times) {
        position += 1;
        profile->AddPVT(new NPvt(position, 2 * position, t, 0, 0));
    }
    return profile;
}

// One text line and the point expected from it. For an invalid line the expected numbers are all
// zero.
struct LineCase {
    const char* line;
    bool valid;
    double position, velocity;
    int32_t time;
};

TEST(PvtLine, ParsesThreeNumbersOrGivesAZeroPointAndAMessage)
{
    // Blanks and tabs separate the numbers, exponents are accepted, and text after the third
    // number is ignored. The time has to be a whole number that is not negative and fits 32 bits,
    // so -3 and 99999999999 are refused, as are nan and inf for position and velocity.
    const LineCase cases[] = {
        LineCase{"1.5 2.25 40", true, 1.5, 2.25, 40},
        LineCase{" -1.5\t2e1 7 trailing words\n", true, -1.5, 20, 7},
        LineCase{"0 0 0\n", true, 0, 0, 0},
        LineCase{"1.5 2.25", false, 0, 0, 0},
        LineCase{"", false, 0, 0, 0},
        LineCase{"\n", false, 0, 0, 0},
        LineCase{"a b c", false, 0, 0, 0},
        LineCase{"1 2 -3", false, 0, 0, 0},
        LineCase{"1 2 x", false, 0, 0, 0},
        LineCase{"nan 1 2", false, 0, 0, 0},
        LineCase{"1 inf 2", false, 0, 0, 0},
        LineCase{"1 2 99999999999", false, 0, 0, 0},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        // The message goes to standard output, so the capture has to start before the constructor
        // runs and end before the checks.
        testing::internal::CaptureStdout();
        const NPvt point{std::string(c.line)};
        const std::string printed = testing::internal::GetCapturedStdout();
        // The whole output is compared: nothing for a valid line, and the message exactly once for
        // an invalid one. The constructor doesn't throw, so the message and the zero point are
        // what a caller gets.
        EXPECT_EQ(printed, c.valid ? "" : "ERROR: invalid PVT data line\n");
        EXPECT_EQ(point.GetPosition(), c.position);
        EXPECT_EQ(point.GetVelocity(), c.velocity);
        EXPECT_EQ(point.GetTime(), c.time);
        EXPECT_EQ(point.GetXRotationOffset(), 0);
        EXPECT_EQ(point.GetZRotationOffset(), 0);
    }
}

TEST(PvtProfile, ReadsOnePointPerLineAndNothingFromAMissingFile)
{
    TempFolder folder;
    // The long line is 600 blanks, "5 6 7" and the line end. The first chunk takes 511 blanks and
    // holds no numbers; the second takes the other 89 blanks with "5 6 7" and parses.
    const std::string longLine(600, ' ');
    folder.WriteFile("x.pvt", "1 2 10\nbad\n3.5 -4 20\n" + longLine + "5 6 7\n");
    testing::internal::CaptureStdout();
    const NPvtProfile profile('X', folder / "x.pvt");
    const std::string printed = testing::internal::GetCapturedStdout();
    // The 600 blanks and "5 6 7" are read in two chunks of at most 511 characters.
    ASSERT_EQ(profile.GetNbrOfPoints(), 5u);
    EXPECT_EQ(profile.GetName(), 'X');
    EXPECT_EQ(profile.GetPoint(0)->GetTime(), 10);
    // An unreadable line keeps its place as a zero point and isn't dropped, so later points keep
    // their index.
    EXPECT_EQ(profile.GetPoint(1)->GetTime(), 0);
    EXPECT_EQ(profile.GetPoint(2)->GetVelocity(), -4);
    EXPECT_EQ(profile.GetPoint(3)->GetTime(), 0);
    EXPECT_EQ(profile.GetPoint(4)->GetPosition(), 5);
    // 10 + 0 + 20 + 0 + 7: the two zero points add no time.
    EXPECT_EQ(profile.GetSumOfTime(), 37);
    // One message is for "bad", the other for the chunk made up of blanks.
    EXPECT_EQ(printed, "ERROR: invalid PVT data line\nERROR: invalid PVT data line\n");

    const NPvtProfile missing('Z', folder / "none.pvt");
    EXPECT_EQ(missing.GetNbrOfPoints(), 0u);
    // An empty profile has no last point and returns null, so callers must check before using it.
    EXPECT_EQ(missing.GetLastPoint(), nullptr);
    EXPECT_EQ(missing.GetSumOfTime(), 0);
}

TEST(PvtProfile, InsertCopyAndSumOfTime)
{
    std::unique_ptr<NPvtProfile> profile(Axis('C', {10, 20, 30}));
    EXPECT_EQ(profile->GetSumOfTime(), 60);
    // An index equal to the point count, here 3, appends at the end.
    profile->InsertPVT(new NPvt(9, 9, 5, 1, 2), 3);
    profile->InsertPVT(new NPvt(8, 8, 5, 0, 0), 0);
    // Five points are held by now, so 7 lies past the end and the insert is refused.
    EXPECT_THROW(profile->InsertPVT(new NPvt(), 7), std::out_of_range);
    ASSERT_EQ(profile->GetNbrOfPoints(), 5u);
    EXPECT_EQ(profile->GetPoint(0)->GetPosition(), 8);
    // The point inserted at 3 has moved to index 4, pushed up by the later insert at 0. It is
    // still the last one.
    EXPECT_EQ(profile->GetLastPoint()->GetXRotationOffset(), 1);
    // The times are now 5, 10, 20, 30 and 5.
    EXPECT_EQ(profile->GetSumOfTime(), 70);
    const NPvtProfile copy(profile.get());
    // The source is changed after the copy was made; a copy that shared its points would show 1000
    // in its sum.
    profile->GetPoint(1)->SetTime(1000);
    EXPECT_EQ(copy.GetName(), 'C');
    EXPECT_EQ(copy.GetSumOfTime(), 70); // a deep copy
    EXPECT_EQ(copy.GetLastPoint()->GetZRotationOffset(), 2);
    EXPECT_THROW(copy.GetPoint(5), std::out_of_range);
}

TEST(MultiAxisPvtProfile, SameNumberOfPointsIsJudgedInAxisIdOrder)
{
    struct Case {
        std::vector<std::pair<char, int>> axes; // id, point count
        bool same;
    };
    // The axes are visited by rising id, whatever the order they were added in. The reference
    // count starts at 0, the first axis with points sets it, and later axes must match. In the
    // second case 'C' comes first and sets 4, then 'X' has 3 and the answer is false. With no axes
    // there is nothing to disagree.
    const Case cases[] = {
        {{{'X', 3}, {'Z', 3}, {'C', 3}}, true},
        {{{'X', 3}, {'Z', 3}, {'C', 4}}, false},
        // 'A' (65) comes before 'C' (67): while the reference is still 0 an empty axis is ignored.
        {{{'X', 3}, {'Z', 3}, {'C', 4}, {'A', 0}}, false},
        {{{'X', 4}, {'Z', 4}, {'C', 4}, {'A', 0}}, true},
        // An empty axis after the first non-empty one does not match.
        {{{'C', 4}, {'X', 0}}, false},
        {{}, true},
    };
    for (const Case& c : cases) {
        NMultiAxisPvtProfile profile;
        for (const auto& [id, count] : c.axes) {
            auto* axis = new NPvtProfile(static_cast<uint8_t>(id));
            for (int i = 0; i < count; ++i)
                axis->AddPVT(new NPvt());
            profile.AddAxisPvtProfile(axis);
        }
        EXPECT_EQ(profile.AxesHaveSameNumberOfPoints(), c.same) << c.axes.size();
    }
}

TEST(MultiAxisPvtProfile, ALaterProfileOfTheSameAxisTakesOverItsEntry)
{
    // Lookup by id and lookup by position differ here: the id leads to the profile added last,
    // while the position list keeps both, in the order they were added.
    NMultiAxisPvtProfile profile;
    NPvtProfile* first = Axis('X', {1});
    NPvtProfile* second = Axis('X', {1, 2});
    profile.AddAxisPvtProfile(first);
    profile.AddAxisPvtProfile(second);
    EXPECT_TRUE(profile.HasProfile('X'));
    EXPECT_FALSE(profile.HasProfile('Z'));
    EXPECT_EQ(profile.GetProfile('X'), second);
    // The count covers profiles added, not distinct ids, so two 'X' profiles count as two.
    EXPECT_EQ(profile.GetNbrOfAxes(), 2u);
    EXPECT_EQ(profile.GetAxisProfile(0), first);
}

TEST(MultiAxisPvtProfile, DuplicatePointDoublesThePointInEveryAxis)
{
    NMultiAxisPvtProfile profile;
    profile.AddAxisPvtProfile(Axis('X', {5, 6}));
    profile.AddAxisPvtProfile(Axis('C', {7, 8}));
    // The times 5, 6 become 5, 5, 6 in 'X', and 7, 8 become 7, 7, 8 in 'C'. Doubling the point in
    // both axes keeps their counts equal.
    profile.DuplicatePoint(0);
    for (char id : {'X', 'C'}) {
        const NPvtProfile* axis = profile.GetProfile(static_cast<uint8_t>(id));
        ASSERT_EQ(axis->GetNbrOfPoints(), 3u);
        EXPECT_EQ(axis->GetPoint(0)->GetPosition(), axis->GetPoint(1)->GetPosition());
        EXPECT_EQ(axis->GetPoint(0)->GetTime(), axis->GetPoint(1)->GetTime());
        // The double is an object of its own, so changing one of the two points leaves the other
        // alone.
        EXPECT_NE(axis->GetPoint(0), axis->GetPoint(1));
    }
    // An index past any axis changes nothing.
    EXPECT_THROW(profile.DuplicatePoint(3), std::out_of_range);
    // Valid indexes were 0 to 2 when the call was made, so 3 was the first one past the end. The
    // count shows that nothing was inserted before the exception.
    EXPECT_EQ(profile.GetProfile('X')->GetNbrOfPoints(), 3u);
}

TEST(MultiAxisPvtProfile, ACopyIsDeepAndNotAdjusted)
{
    NMultiAxisPvtProfile profile;
    profile.AddAxisPvtProfile(Axis('X', {5, 6}));
    profile.AddAxisPvtProfile(Axis('Z', {5, 6}));
    profile.SetDataAdjusted();
    EXPECT_TRUE(profile.IsDataAdjusted());
    const NMultiAxisPvtProfile copy(&profile);
    // The adjusted mark is not carried over: a copy starts as not adjusted even when its source is
    // marked.
    EXPECT_FALSE(copy.IsDataAdjusted());
    ASSERT_TRUE(copy.HasProfile('Z'));
    EXPECT_NE(copy.GetProfile('Z'), profile.GetProfile('Z'));
    profile.GetProfile('Z')->GetPoint(0)->SetPosition(99);
    // The copy still holds position 1, the first position that Axis gives out.
    EXPECT_EQ(copy.GetProfile('Z')->GetPoint(0)->GetPosition(), 1);
    // This profile lives on the stack, so it is added as a copy; its address must not be the one
    // stored.
    NPvtProfile own('C');
    NMultiAxisPvtProfile withCopy;
    withCopy.AddCopyOfAxisPvtProfile(&own);
    EXPECT_NE(withCopy.GetProfile('C'), &own);
}

TEST(MultiAxisPvtProfile, ExportWritesFourColumnsPerAxis)
{
    TempFolder folder;
    NMultiAxisPvtProfile profile;
    auto* x = new NPvtProfile('X');
    x->AddPVT(new NPvt(1, 2, 5, 0, 0));
    auto* c = new NPvtProfile('C');
    c->AddPVT(new NPvt(3, 0, 5, 0, 0));
    profile.AddAxisPvtProfile(x);
    profile.AddAxisPvtProfile(c);
    // Each axis writes position, speed and time followed by an empty column. Positions and speeds
    // have six decimals, the time is a whole number.
    profile.ExportProfile(folder / "profile.csv");
    EXPECT_EQ(folder.ReadFile("profile.csv"),
              "Pos(mm or degree),Speed(rad/s),Time(ms),,Pos(mm or degree),Speed(rad/s),Time(ms),,\n"
              "1.000000,2.000000,5,,3.000000,0.000000,5,,\n");
    // Back slashes in the name are folder separators; the file is replaced.
    x->AddPVT(new NPvt(-0.5, 1e-7, 1200, 0, 0));
    // The export doesn't create folders, so the target folder has to exist beforehand.
    std::filesystem::create_directory(folder.Path() / "temp");
    profile.ExportProfile(folder / "temp\\profile.csv");
    EXPECT_EQ(folder.ReadFile("temp/profile.csv"),
              "Pos(mm or degree),Speed(rad/s),Time(ms),,Pos(mm or degree),Speed(rad/s),Time(ms),,\n"
              "1.000000,2.000000,5,,3.000000,0.000000,5,,\n"
              "-0.500000,0.000000,1200,,,,,,\n"); // the shorter axis keeps empty columns
}

TEST(MultiAxisPvtProfile, ExportOfNoAxesIsOneNewLineAndAnUnwritableFileIsSkipped)
{
    TempFolder folder;
    NMultiAxisPvtProfile empty;
    empty.ExportProfile(folder / "empty.csv");
    // The header row is written even without axes; with no columns, just its line end is left.
    EXPECT_EQ(folder.ReadFile("empty.csv"), "\n");
    // Output is captured to keep it out of the test log; its text is not checked.
    testing::internal::CaptureStdout();
    EXPECT_NO_THROW(empty.ExportProfile(folder / "missing/folder/x.csv"));
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(folder.Exists("missing"));
}
} // namespace
