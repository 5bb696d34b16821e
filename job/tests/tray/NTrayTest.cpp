// The whole job: its tree, checks, clearing, copying and the job number.

#include "job/outline/NJobTypes.h"
#include "job/tray/NTray.h"
#include "job/tests/JobTestUtil.h"
#include "job/tests/TrayTestUtil.h"
#include "nutils/system/NCommandRunner.h"

#include <gtest/gtest.h>

using jobtest::KeyOf;
using NJob::NTray;
using traytest::Counter;

namespace {
// The names come in the order the group stores them, so a comparison with a list checks the order
// too.
std::vector<std::string> ParamNames(const NSetupGroup& g)
{
    std::vector<std::string> names;
    for (unsigned i = 0; i < g.GetNbrOfParam(); ++i)
        names.push_back(g.GetParam(i)->GetName());
    return names;
}

std::vector<std::string> ItemLabels(const NUtils::NListParam& list)
{
    std::vector<std::string> labels;
    // The count is unsigned while GetListItem takes an int here, hence the cast.
    for (unsigned i = 0; i < list.GetItemCount(); ++i)
        labels.push_back(list.GetListItem(static_cast<int>(i))->GetLabel());
    return labels;
}

// A job with traces, lens outlines and drill features on the right eye.
void FillSome(NTray& tray)
{
    tray.Number = "J-1";
    tray.DO = "B";
    tray.MergedWithFrameFile.SetValue(true);
    tray.LastJobDuration = "01:02";
    tray.Source.GoToID(NTray::SOURCE_HOST);
    jobtest::MakePolygon(tray.Frame.RightEye.EdgeTrace, 16, 25.0);
    jobtest::MakePolygon(tray.Frame.LeftEye.EdgeTrace, 16, 25.0);
    // Works from the right eye's trace, so it must follow the polygon above. The left lens outline
    // is left empty.
    tray.RightLens.EdgeShape.UpdateFromFrame();
    tray.Frame.RightEye.Drill.AddFeature(traytest::Hole(18.0, 2.0));
    tray.Frame.RightEye.Drill.AddFeature(traytest::Hole(19.0, -2.0));
}
} // namespace

TEST(NTray, TreeParametersAndPointers)
{
    NTray tray;
    const NSetupFile& root = tray.GetSetupFile();
    // The order counts as well as the names. Source, SizingMethod and LastJobDuration are fields
    // of the tray but not parameters of this root.
    EXPECT_EQ(ParamNames(root), (std::vector<std::string>{"Number", "DO", "Remarks", "SideToEdit", "Status",
                                                          "StatusText", "MergedWithFrameFile"}));
    ASSERT_EQ(root.GetNbrOfGroup(), 3u);
    // Pointers are compared, so the tree must hold the groups of the tray's own frame and lenses
    // and not copies of them.
    EXPECT_EQ(root.GetGroup(0u), tray.Frame.GetGroup());
    EXPECT_EQ(root.GetGroup(1u), tray.RightLens.GetGroup());
    EXPECT_EQ(root.GetGroup(2u), tray.LeftLens.GetGroup());

    EXPECT_EQ(ItemLabels(tray.Source), (std::vector<std::string>{"Local File", "Host", "Recut"}));
    EXPECT_EQ(ItemLabels(tray.SizingMethod), (std::vector<std::string>{"Box", "Circumference"}));
    EXPECT_EQ(tray.SizingMethod.GetUILabel(), "Default Sizing Method");
    EXPECT_EQ(tray.Source.GetId(), NTray::SOURCE_LOCAL_FILE);
    EXPECT_EQ(tray.SizingMethod.GetId(), NJob::SIZING_BOX);
    EXPECT_EQ(tray.SideToEdit.GetValue(), "B");
    EXPECT_EQ(tray.Status.GetMaxRange(), 2048);
    EXPECT_FALSE(tray.Remarks.IsEnabled());
    EXPECT_EQ(tray.LastJobDuration.GetUILabel(), "Last Cycle Time");
    EXPECT_EQ(tray.LinkSidesSwitch.GetName(), "LinkSides");
    EXPECT_EQ(tray.LinkSidesSwitch.GetUILabel(), "Link Sides");
    EXPECT_FALSE(tray.LinkSidesSwitch.GetValue());

    // Both lenses refer to the one DBL of the frame, so a change to it is seen from either side.
    EXPECT_EQ(tray.RightLens.GetFrameDBL(), &tray.Frame.DBL);
    EXPECT_EQ(tray.LeftLens.GetFrameDBL(), &tray.Frame.DBL);
    EXPECT_EQ(tray.RightLens.EdgeShape.GetFrameShape(), &tray.Frame.RightEye.EdgeTrace);
    EXPECT_EQ(tray.LeftLens.ShelfShape.GetFrameShape(), &tray.Frame.LeftEye.ShelfTrace);
    EXPECT_EQ(tray.LeftLens.EdgeShape.GetFrameSide(), 'L');
    EXPECT_EQ(tray.Frame.LeftEye.Drill.GetShapePointer(), &tray.LeftLens.EdgeShape);
    EXPECT_EQ(tray.Frame.RightEye.SideDrill.GetShapePointer(), &tray.RightLens.EdgeShape);
    EXPECT_EQ(tray.Frame.GetDrillFeatureMgr().GetActiveLensShape(), &tray.RightLens.EdgeShape);
}

TEST(NTray, ChecksByMask)
{
    NTray tray;
    // Lens outlines with points: no check of the tree fires under mask 0.
    jobtest::MakePolygon(tray.RightLens.EdgeShape, 8, 20.0);
    jobtest::MakePolygon(tray.LeftLens.EdgeShape, 8, 20.0);
    EXPECT_NO_THROW(tray.CheckLeftEyeIsJobValid(0));
    EXPECT_NO_THROW(tray.CheckIsJobValid(0));
    EXPECT_NO_THROW(tray.CheckRightEyeIsJobValid(0));
    // With the number empty, each of these masks stops at the number, whichever of the three
    // checks is called.
    for (uint32_t mask : {1u, 4u, 16u, 0x80000000u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(mask);
        EXPECT_EQ(KeyOf([&] { tray.CheckIsJobValid(mask); }), "ERR_JOB_NUMBER_INVALID");
        EXPECT_EQ(KeyOf([&] { tray.CheckRightEyeIsJobValid(mask); }), "ERR_JOB_NUMBER_INVALID");
        EXPECT_EQ(KeyOf([&] { tray.CheckLeftEyeIsJobValid(mask); }), "ERR_JOB_NUMBER_INVALID");
    }
    tray.Number = "J1";
    // With the number filled in, the next fault is reported. The test walks through the order this
    // way: number, DO, side to edit, then the manufacturer. A job with several faults shows only
    // the first, and each step here mends one to reach the next.
    EXPECT_EQ(KeyOf([&] { tray.CheckIsJobValid(2); }), "ERR_DO_INVALID");
    tray.DO = "R";
    tray.SideToEdit = "";
    EXPECT_EQ(KeyOf([&] { tray.CheckIsJobValid(2); }), "ERR_SIDE_TO_EDIT_INVALID");
    tray.SideToEdit = "B";
    // The remarks are never checked; the lenses' checks come next.
    EXPECT_EQ(KeyOf([&] { tray.CheckIsJobValid(16); }), "ERR_MANUFACTURER_INVALID");
    EXPECT_EQ(tray.Number.GetValue(), "J1"); // checks change nothing
}

// Run once quietly and once not. The quiet form sends no notification for the number, the other
// sends exactly one although the number keeps its value, and JobDataReady stays silent in both.
TEST(NTray, ClearDataEmptiesTheJobAndKeepsTheTrayFields)
{
    for (const bool quiet : {true, false}) {
        SCOPED_TRACE(quiet);
        NTray tray;
        FillSome(tray);
        // Attached after FillSome, so the assignment of the number there is not counted.
        Counter number(tray.Number);
        Counter dataReady(tray.JobDataReady);
        tray.ClearData(quiet);
        EXPECT_EQ(number.count, quiet ? 0 : 1);
        EXPECT_EQ(dataReady.count, 0);
        EXPECT_EQ(tray.Number.GetValue(), "J-1");
        EXPECT_EQ(tray.DO.GetValue(), "B");
        EXPECT_EQ(tray.Frame.RightEye.EdgeTrace.GetNumPoints(), 0);
        EXPECT_EQ(tray.RightLens.EdgeShape.GetNumPoints(), 0);
        EXPECT_EQ(tray.Frame.RightEye.Drill.GetNumFeatures(), 0);
        // The selection must go with the features: an index kept from before would point into an
        // empty list. -1 stands for no selection.
        EXPECT_EQ(tray.Frame.RightEye.Drill.SelectedIndex.GetValue(), -1);
    }
}

TEST(NTray, CopiesPointAtTheirOwnTree)
{
    NTray source;
    FillSome(source);
    // The drills and lens outlines hold pointers to other parts of the same tray. A plain member
    // by member copy would leave them pointing into the source, and they would dangle once the
    // source is gone.
    auto checkOwnTree = [](NTray& t) {
        EXPECT_EQ(t.Frame.RightEye.Drill.GetShapePointer(), &t.RightLens.EdgeShape);
        EXPECT_EQ(t.Frame.LeftEye.Drill.GetShapePointer(), &t.LeftLens.EdgeShape);
        EXPECT_EQ(t.Frame.RightEye.SideDrill.GetShapePointer(), &t.RightLens.EdgeShape);
        EXPECT_EQ(t.RightLens.EdgeShape.GetFrameShape(), &t.Frame.RightEye.EdgeTrace);
        EXPECT_EQ(t.LeftLens.ShelfShape.GetFrameShape(), &t.Frame.LeftEye.ShelfTrace);
    };

    NTray copy(source);
    checkOwnTree(copy);
    // Built first and assigned afterwards, so that operator= is tested as well as the copy
    // constructor.
    NTray assigned;
    assigned = source;
    checkOwnTree(assigned);
    for (NTray* t : {&copy, &assigned}) {
        EXPECT_EQ(t->Number.GetValue(), "J-1");
        EXPECT_EQ(t->LastJobDuration.GetValue(), "01:02");
        EXPECT_EQ(t->Frame.RightEye.Drill.GetNumFeatures(), 2);
        EXPECT_EQ(t->RightLens.EdgeShape.GetNumPoints(), 16);
        // Machine preferences and job state stay the copy's own.
        EXPECT_FALSE(t->MergedWithFrameFile.GetValue());
        EXPECT_EQ(t->Source.GetId(), NTray::SOURCE_LOCAL_FILE);
    }
    // The copy reacts to its own fields only.
    copy.Number = "\"J-2\"";
    EXPECT_EQ(copy.Number.GetValue(), "J-2");
    EXPECT_EQ(source.Number.GetValue(), "J-1");
}

// The accepted examples use letters, digits, hyphen and underscore. The length limit is tested
// from both sides: 64 characters pass and 65 do not. A dot is refused even inside a name, as in
// a.xml, and so are separators, spaces, quotes, line breaks and bytes outside ASCII.
TEST(NTray, JobNumbersThatCanNameAFile)
{
    const struct {
        std::string number;
        bool valid;
    } cases[] = {
        {"J-1001", true},  {"abc_XYZ-09", true},       {std::string(64, '7'), true}, {"", false},
        {".", false},      {"..", false},              {"../etc", false},            {"a/b", false},
        {"a\\b", false},   {"a b", false},             {"J\"1", false},              {std::string(65, '7'), false},
        {"j\n1", false},   {"\xC3\xA9t\xC3\xA9", false}, {"*", false},              {"a.xml", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NTray::IsValidJobNumber(c.number), c.valid) << '"' << c.number << '"';
}

TEST(NTray, JobNumberIsCleanedOrRefusedWhereItIsWritten)
{
    NTray tray;
    Counter number(tray.Number);
    tray.Number = "12\"34";
    EXPECT_EQ(tray.Number.GetValue(), "1234");
    EXPECT_EQ(number.count, 2); // once for the written text, once for the cleaned one
    EXPECT_EQ(number.seen.back(), "1234");

    // The third entry is a slash between quotes. Removing the quotes leaves a bare slash, so the
    // cleaned text has to be checked and not only the written one.
    for (const char* bad : {"../../tmp/x", "a/b", "\"/\"", "..", "a b"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(KeyOf([&] { tray.Number = bad; }), "ERR_JOB_NUMBER_INVALID");
        // The assignment throws, yet the field must hold the last accepted number again, so a
        // caller that catches the error still has a usable job.
        EXPECT_EQ(tray.Number.GetValue(), "1234");
        EXPECT_EQ(number.seen.back(), "1234"); // observers end with the accepted number
    }
    // No number is the cleared job's state: written without complaint, refused by the checks.
    EXPECT_NO_THROW(tray.Number = "");
    EXPECT_EQ(KeyOf([&] { tray.CheckIsJobValid(16); }), "ERR_JOB_NUMBER_INVALID");
    EXPECT_EQ(KeyOf([&] { tray.Number = "x/y"; }), "ERR_JOB_NUMBER_INVALID");
    // The number before this refused write was empty, so empty is what comes back, not the older
    // 1234.
    EXPECT_EQ(tray.Number.GetValue(), "");
}

TEST(NTray, RebuildingTheDrillsDropsTheManagersSelection)
{
    // Each step deletes the drill features the manager may be working on.
    NUtils::NScopedCommandRunner commands(std::make_shared<NUtils::NFakeCommandRunner>());
    jobtest::TempDir dir;
    NTray source;
    FillSome(source);
    // Three features in the source against the two in each tray under test, so a rebuilt list also
    // differs in length from the old one.
    source.Frame.RightEye.Drill.AddFeature(traytest::Hole(-19.0, 1.0));
    ASSERT_TRUE(source.SaveToXml(dir / "J-1.xml"));
    // Two of the steps leave the right drill empty: clear, and sync, which copies the left eye,
    // where FillSome adds no features. Assign and read rebuild the list with three features.
    const struct {
        const char* name;
        std::function<void(NTray&)> step;
    } steps[] = {
        {"clear", [](NTray& t) { t.ClearData(true); }},
        {"assign", [&](NTray& t) { t = source; }},
        {"read", [&](NTray& t) { t.ReadFromXml(dir / "J-1.xml"); }},
        {"sync", [](NTray& t) {
             t.SideToEdit = "L";
             t.SyncSides();
         }},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        NTray tray;
        FillSome(tray);
        NJob::NDrillFeatureMgr& manager = tray.Frame.GetDrillFeatureMgr();
        // Selecting index 1 makes the manager hold the address of that feature, which is the
        // pointer that must not outlive the step.
        tray.Frame.RightEye.Drill.SelectedIndex.SetValue(1);
        ASSERT_EQ(manager.GetActiveFeature(), &tray.Frame.RightEye.Drill[1]);
        s.step(tray);
        NJob::NDrill& drill = tray.Frame.RightEye.Drill;
        const int index = drill.SelectedIndex.GetValue();
        // The test does not fix which selection a step leaves behind. It only asks that the
        // manager agrees with it: a valid index means the feature now stored there, anything else
        // means no feature at all.
        if (index >= 0 && index < drill.GetNumFeatures())
            EXPECT_EQ(manager.GetActiveFeature(), &drill[index]);
        else
            EXPECT_EQ(manager.GetActiveFeature(), nullptr);
        // Clearing must also release a feature that the manager took up after the rebuild, as
        // assign and read may have left it with one.
        tray.ClearData(true); // lets go of whatever it holds
        EXPECT_EQ(manager.GetActiveFeature(), nullptr);
    }
}
