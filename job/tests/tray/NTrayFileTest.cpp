// The job file: a whole tray written as one setup file and read back in two
// passes; what the file holds for switched-off safety bevels; refused files.

#include "job/outline/NJobTypes.h"
#include "job/tray/NTray.h"
#include "job/tests/JobTestUtil.h"
#include "job/tests/TrayTestUtil.h"
#include "nutils/system/NCommandRunner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using jobtest::KeyOf;
using NJob::NTray;
using traytest::Counter;

using jobtest::ReadAll;

namespace {

void WriteText(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Both lenses get the same two materials, with IDs 1 and 2. A material can only be picked by ID
// from this list, so Fill calls this before GoToID(2), and the tests that check LMATTYPE after a
// read call it on the fresh tray before ReadFromXml.
void GiveMaterials(NTray& tray)
{
    NUtils::NListParam materials;
    materials.AddItem(std::make_unique<NUtils::NListItem>("CR39", "", 1, true));
    materials.AddItem(std::make_unique<NUtils::NListItem>("POLY", "", 2, true));
    tray.RightLens.UpdateMaterialList(materials);
    tray.LeftLens.UpdateMaterialList(materials);
}

// A job with drill features on both eyes, a side drill, a groove-angle
// segment, a 400-point left trace and a short right trace.
void Fill(NTray& tray)
{
    GiveMaterials(tray);
    tray.Number = "J-1001";
    tray.DO = "B";
    tray.Remarks = "rush";
    tray.SideToEdit = "R";
    tray.Status.SetValue(3);
    tray.StatusText = "Ready";
    tray.MergedWithFrameFile.SetValue(true);
    NJob::NFrame& f = tray.Frame;
    f.Manufacturer = "Acme";
    f.Model = "M1";
    f.EyeSize = 52;
    f.DBL = 18;
    f.RightEye.EdgeStyle.Type.GoToID(NJob::FRAME_METAL);
    f.LeftEye.EdgeStyle.Type.GoToID(NJob::FRAME_METAL);
    // The sizes used here are tied to RefusedFilesLeaveThePreviousJob, which searches the saved
    // text for these counts: 12 points in this trace, 400 in the left one and 3 features in the
    // right drill. Change a number here and the search strings there, as well as the golden file,
    // must change with it.
    jobtest::MakePolygon(f.RightEye.EdgeTrace, 12, 25.0);
    traytest::MakeTrace(f.LeftEye.EdgeTrace, 400);
    f.RightEye.Drill.AddFeature(traytest::Hole(18.0, 2.0));
    // The one feature given in box coordinates. At index 1 with StartX 19.5 it lets the read test
    // tell a value taken as it stands from one converted a second time.
    f.RightEye.Drill.AddFeature(traytest::Hole(19.5, -2.0, NJob::DRILL_SYSTEM_BOX, 1.2));
    f.RightEye.Drill.AddFeature(traytest::Hole(-20.0, 0.5));
    f.LeftEye.Drill.AddFeature(traytest::Hole(-18.0, 2.0));
    NJob::NSideDrillFeature side("Source", nullptr);
    side.Diameter.SetValue(1.0);
    side.Depth.SetValue(2.0);
    f.RightEye.SideDrill.AddFeature(side);
    for (NJob::NLens* lens : {&tray.RightLens, &tray.LeftLens}) {
        lens->Manufacturer = "Maker";
        lens->Thickness = 3.5;
        lens->Material.GoToID(2);
    }
    // The two lenses differ on purpose. The right switch is on, so its width of 0.8 must survive a
    // save and a read. The left switch stays off, so its 1.5 lives in memory only and reads back
    // as 0.0.
    tray.RightLens.FrontSB.SetValue(true);
    tray.RightLens.FrontSBWidth.SetValue(0.8);
    tray.LeftLens.FrontSBWidth.SetValue(1.5); // its switch is off
    NJob::NEdgeAngleSegment s("Source", nullptr);
    s.Modifier.SetDegrees(12.0);
    s.StartAngleMin.SetDegrees(-10);
    s.StartAngleMax.SetDegrees(0);
    s.EndAngleMax.SetDegrees(40);
    s.EndAngleMin.SetDegrees(50);
    tray.RightLens.GrooveAngle.AddSegment(s);
}
} // namespace

// GoogleTest builds a new fixture object for each test, so no test sees files left by another.
// Members are destroyed in reverse order, so the fake command runner is still in place while the
// folder object goes away.
struct NTrayFile : ::testing::Test {
    NUtils::NScopedCommandRunner commands{std::make_shared<NUtils::NFakeCommandRunner>()};
    jobtest::TempDir dir;
};

TEST_F(NTrayFile, WholeJobSavesAsTheGoldenFileAndReadsBackEqual)
{
    NTray tray;
    Fill(tray);
    const std::string path = dir / "J-1001.xml";
    ASSERT_TRUE(tray.SaveToXml(path));

    // The path is joined by string literal concatenation, so ARVEX_TEST_DATA must expand to a
    // quoted literal.
    const std::string golden = ARVEX_TEST_DATA "/tray_job.xml";
    // The variable only has to exist; even an empty value or 0 counts. The file just written then
    // replaces the golden one and the comparison below passes whatever it holds, so the changed
    // golden file has to be judged by reading its difference.
    if (std::getenv("ARVEX_UPDATE_GOLDEN"))
        std::filesystem::copy_file(path, golden, std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(ReadAll(path), ReadAll(golden));

    NTray fresh;
    GiveMaterials(fresh);
    fresh.ReadFromXml(path);
    NJob::NFrame& f = fresh.Frame;
    EXPECT_EQ(fresh.Number.GetValue(), "J-1001");
    EXPECT_EQ(fresh.StatusText.GetValue(), "Ready");
    EXPECT_TRUE(fresh.MergedWithFrameFile.GetValue());
    // An ASSERT, because Drill[1] is indexed further down and a short list must stop the test
    // before that.
    ASSERT_EQ(f.RightEye.Drill.GetNumFeatures(), 3);
    EXPECT_EQ(f.LeftEye.Drill.GetNumFeatures(), 1);
    EXPECT_EQ(f.RightEye.SideDrill.GetNumFeatures(), 1);
    ASSERT_EQ(f.LeftEye.EdgeTrace.GetNumPoints(), 400);
    EXPECT_TRUE(f.LeftEye.EdgeTrace == tray.Frame.LeftEye.EdgeTrace);
    EXPECT_TRUE(f.RightEye.EdgeTrace == tray.Frame.RightEye.EdgeTrace);
    EXPECT_DOUBLE_EQ(f.RightEye.Drill[1].StartX.GetValue(), 19.5);
    // Loaded coordinates are taken as they stand, not converted again.
    EXPECT_EQ(f.RightEye.Drill[1].GetValueCoordSystem(), NJob::DRILL_SYSTEM_BOX);
    EXPECT_EQ(f.RightEye.Drill[0].GetValueCoordSystem(), NJob::DRILL_SYSTEM_CENTER);
    // The groove angle's segments are rebuilt as well.
    ASSERT_EQ(fresh.RightLens.GrooveAngle.GetNumSegments(), 1);
    EXPECT_NEAR(fresh.RightLens.GrooveAngle[0].EndAngleMin.GetDegrees(), 50.0, 1e-9);
    EXPECT_EQ(fresh.RightLens.LMATTYPE.GetValue(), 2);
    // Fill gave this lens a width of 1.5 with the switch off, so 0.0 shows that the saved width
    // follows the switch and not the live value.
    EXPECT_DOUBLE_EQ(fresh.LeftLens.FrontSBWidth.GetValue(), 0.0);
    EXPECT_DOUBLE_EQ(fresh.RightLens.FrontSBWidth.GetValue(), 0.8);
    // The drills of the read job still measure against its own lens outlines.
    EXPECT_EQ(f.RightEye.Drill.GetShapePointer(), &fresh.RightLens.EdgeShape);

    // The job read back writes the same file.
    const std::string again = dir / "again.xml";
    // A second save catches what the single expectations above do not name: a value that is in the
    // first file but gets lost or altered while loading makes the two texts differ.
    ASSERT_TRUE(fresh.SaveToXml(again));
    EXPECT_EQ(ReadAll(again), ReadAll(path));
}

TEST_F(NTrayFile, SavingLeavesTheLiveJobAndItsObserversAlone)
{
    NTray tray;
    Fill(tray);
    // Both widths linked, as after LinkSides on equal values.
    tray.RightLens.FrontSBWidth.SetValue(1.5);
    // Both widths are 1.5 before the link is enabled, so linking itself changes nothing. The link
    // matters for the save: if SaveToXml blanked the live left width for a moment, the right one
    // would follow and its switched-on 1.5 would be lost from the file too.
    tray.RightLens.FrontSBWidth.LinkWith(&tray.LeftLens.FrontSBWidth, true);
    // Taken before the save, because the file must carry material type 2 while the live raw value
    // stays whatever it was.
    const int liveMaterialType = tray.LeftLens.LMATTYPE.GetRawValue();
    // The counters are attached after the setup, so their counts start at zero and can only grow
    // through what SaveToXml does to the live job.
    Counter leftWidth(tray.LeftLens.FrontSBWidth);
    Counter rightWidth(tray.RightLens.FrontSBWidth);
    Counter materialType(tray.LeftLens.LMATTYPE);

    const std::string path = dir / "job.xml";
    ASSERT_TRUE(tray.SaveToXml(path));

    NTray fresh;
    GiveMaterials(fresh);
    fresh.ReadFromXml(path);
    EXPECT_DOUBLE_EQ(fresh.LeftLens.FrontSBWidth.GetValue(), 0.0);  // switch off: no width in the file
    EXPECT_DOUBLE_EQ(fresh.RightLens.FrontSBWidth.GetValue(), 1.5); // switch on: the width
    EXPECT_EQ(fresh.LeftLens.LMATTYPE.GetValue(), 2);

    EXPECT_DOUBLE_EQ(tray.LeftLens.FrontSBWidth.GetValue(), 1.5);
    EXPECT_FALSE(tray.LeftLens.FrontSBWidth.IsEmpty());
    EXPECT_TRUE(tray.LeftLens.FrontSBWidth.IsValid());
    EXPECT_TRUE(tray.LeftLens.FrontSBWidth.HasValueChanged()); // memory differs from the file
    EXPECT_DOUBLE_EQ(tray.RightLens.FrontSBWidth.GetValue(), 1.5);
    EXPECT_EQ(tray.LeftLens.LMATTYPE.GetRawValue(), liveMaterialType);
    EXPECT_EQ(leftWidth.count, 0);
    EXPECT_EQ(rightWidth.count, 0);
    EXPECT_EQ(materialType.count, 0);
    // HasChanged stays false while HasValueChanged above is true. A save must not raise the first
    // one, even though the file and the memory hold different widths.
    EXPECT_FALSE(tray.LeftLens.FrontSBWidth.HasChanged());
}

// Each case takes the text of one good file, spoils a single thing in it and reads it into a tray
// that already holds a job. The read must fail with the expected key and leave number, trace and
// drills as they were, without telling the observers.
TEST_F(NTrayFile, RefusedFilesLeaveThePreviousJob)
{
    NTray good;
    Fill(good);
    const std::string goodPath = dir / "good.xml";
    ASSERT_TRUE(good.SaveToXml(goodPath));
    const std::string text = ReadAll(goodPath);
    const std::string numberElement = "<Number valid=\"yes\" empty=\"no\">J-1001</Number>";
    // withNumber hands the result of find straight to replace, which throws on npos. This check
    // makes a changed element format fail here with a clear message.
    ASSERT_NE(text.find(numberElement), std::string::npos);
    // Replaces the whole element, tags included, so an empty argument removes the number from the
    // file altogether.
    auto withNumber = [&](const std::string& element) {
        std::string t = text;
        t.replace(t.find(numberElement), numberElement.size(), element);
        return t;
    };
    // Only the first match is replaced. A missing text is reported and the content returned
    // unchanged. EXPECT is used because ASSERT needs a function that returns void. The 2000000000
    // points still fit a 32-bit int (limit 2147483647), so a plain range check on the type would
    // let them through, and 4 features against 3 stored ones tests a count that is off by just
    // one.
    auto withCount = [&](const std::string& from, const std::string& to) {
        std::string t = text;
        const size_t at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        if (at != std::string::npos)
            t.replace(at, from.size(), to);
        return t;
    };

    const struct {
        const char* name;
        std::string content; // none: no file at all
        bool write;
        const char* key;
    } cases[] = {
        {"missing", "", false, "ERR_TRAY_FILE_NOT_FOUND"},
        {"damaged", "<?xml version=\"1.0\"?><root><Number>J", true, "ERR_TRAY_FILE_DAMAGED"},
        {"no root", "<?xml version=\"1.0\"?><job/>", true, "ERR_TRAY_FILE_DAMAGED"},
        {"path in number", withNumber("<Number valid=\"yes\" empty=\"no\">../../etc/x</Number>"), true,
         "ERR_JOB_NUMBER_INVALID"},
        {"empty number", withNumber("<Number valid=\"yes\" empty=\"yes\"></Number>"), true, "ERR_JOB_NUMBER_INVALID"},
        {"no number", withNumber(""), true, "ERR_JOB_NUMBER_INVALID"},
        // Counts the file's groups do not back: refused before any storage is made.
        {"points it cannot hold", withCount("<NumPoints valid=\"yes\" empty=\"no\" min=\"0\" max=\"2147483647\">400<",
                                            "<NumPoints valid=\"yes\" empty=\"no\">2000000000<"),
         true, "ERR_TRAY_FILE_DAMAGED"},
        {"features it cannot hold", withCount(">3</NumFeatures>", ">4</NumFeatures>"), true, "ERR_TRAY_FILE_DAMAGED"},
        {"negative count", withCount(">12</NumPoints>", ">-5</NumPoints>"), true, "ERR_TRAY_FILE_DAMAGED"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        NTray tray;
        tray.Number = "PREV-1";
        // Eight points here against 400 in the file, and no drill features against 3, so even a
        // partly applied file would show in the checks below.
        jobtest::MakePolygon(tray.Frame.LeftEye.EdgeTrace, 8, 20.0);
        const std::string path = dir / (std::string(c.name) + ".xml");
        if (c.write)
            WriteText(path, c.content);
        // Attached after the number is set, so that assignment is not counted and any call seen
        // comes from the refused read.
        Counter number(tray.Number);
        EXPECT_EQ(KeyOf([&] { tray.ReadFromXml(path); }), c.key);
        EXPECT_EQ(tray.Number.GetValue(), "PREV-1");
        EXPECT_EQ(tray.Frame.LeftEye.EdgeTrace.GetNumPoints(), 8);
        EXPECT_EQ(tray.Frame.RightEye.Drill.GetNumFeatures(), 0);
        EXPECT_EQ(number.count, 0);
    }

    // A quoted number in a file is read without its quotes.
    WriteText(dir / "quoted.xml", withNumber("<Number valid=\"yes\" empty=\"no\">&quot;J-7&quot;</Number>"));
    NTray tray;
    tray.ReadFromXml(dir / "quoted.xml");
    EXPECT_EQ(tray.Number.GetValue(), "J-7");
}

TEST_F(NTrayFile, AFileReplacesTheWholeJobNeverMixesTwo)
{
    // The previous job: a full one.
    NTray tray;
    Fill(tray);
    // Proves that there is an old job to lose; without it the zero counts below would pass on an
    // empty tray as well.
    ASSERT_EQ(tray.Frame.LeftEye.EdgeTrace.GetNumPoints(), 400);

    // A file that holds a job number and nothing else: the new number must
    // not come with the old job's traces, drills, frame and lenses.
    const std::string path = dir / "number-only.xml";
    WriteText(path, "<?xml version=\"1.0\"?>\n<root><Number valid=\"yes\" empty=\"no\">J-2</Number>"
                    "<Remarks valid=\"yes\" empty=\"no\">from file</Remarks></root>\n");
    tray.ReadFromXml(path);
    EXPECT_EQ(tray.Number.GetValue(), "J-2");
    EXPECT_EQ(tray.Remarks.GetValue(), "from file");
    // Fill had set this to B. The file does not mention it, so it must fall back to empty instead
    // of keeping the old value, and the same goes for the fields checked after it.
    EXPECT_EQ(tray.DO.GetValue(), "");
    EXPECT_EQ(tray.StatusText.GetValue(), "");
    EXPECT_FALSE(tray.MergedWithFrameFile.GetValue());
    EXPECT_EQ(tray.Frame.LeftEye.EdgeTrace.GetNumPoints(), 0);
    EXPECT_EQ(tray.Frame.RightEye.EdgeTrace.GetNumPoints(), 0);
    EXPECT_EQ(tray.Frame.RightEye.Drill.GetNumFeatures(), 0);
    EXPECT_EQ(tray.Frame.RightEye.SideDrill.GetNumFeatures(), 0);
    EXPECT_EQ(tray.RightLens.GrooveAngle.GetNumSegments(), 0);
    EXPECT_EQ(tray.Frame.Manufacturer.GetValue(), "");
    EXPECT_EQ(tray.RightLens.Manufacturer.GetValue(), "");

    // And a whole job read over another one is that job alone, as saved.
    NTray other;
    Fill(other);
    other.Number = "J-3";
    other.Remarks = "second job";
    // Nine points against the 400 that the reader holds from Fill. Points left over from the
    // reader's own job would end up in its second save and break the comparison at the end.
    jobtest::MakePolygon(other.Frame.LeftEye.EdgeTrace, 9, 22.0);
    const std::string otherPath = dir / "J-3.xml";
    ASSERT_TRUE(other.SaveToXml(otherPath));
    NTray reader;
    Fill(reader);
    reader.ReadFromXml(otherPath);
    const std::string again = dir / "J-3-again.xml";
    ASSERT_TRUE(reader.SaveToXml(again));
    EXPECT_EQ(ReadAll(again), ReadAll(otherPath));
}
