// The tray's side link, field visibility by edge style, syncing one side onto
// the other and the polish switch that follows the finishing tool.

#include "job/outline/NJobTypes.h"
#include "job/lens/NLensToolSelection.h"
#include "job/tray/NTray.h"
#include "job/tests/JobTestUtil.h"
#include "job/tests/TrayTestUtil.h"
#include "nutils/testing/TempFolder.h"
#include "tooling/NTool.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>

using NJob::NTray;
using traytest::Counter;

namespace {
// Joins the pairs of the side link as the production page does: once, without
// enabling them, all but the surface and blank pairs (19 to 28).
void JoinLikeThePage(NTray& tray)
{
    // The indexes are zero-based while the numbers above count from one: 18 to 27 are pairs 19 to
    // 28. Of the 42 pairs without tool lists, 32 get joined. Any change to the order of
    // GetSideLinkPairs shifts which pairs are skipped here.
    const std::vector<NTray::ParamPair> pairs = tray.GetSideLinkPairs();
    for (size_t i = 0; i < pairs.size(); ++i)
        if (i < 18 || i > 27)
            pairs[i].first->LinkWith(pairs[i].second, false);
}

// True only for an enabled link. A pair joined with false, as JoinLikeThePage does it, has a
// partner but still reads as not linked.
bool Linked(const NUtils::NParam& p) { return p.IsLinkEnabled(); }
} // namespace

// Pins positions as well as members of the table, since callers such as JoinLikeThePage pick pairs
// by index. The size is asserted first because index 41 is read below.
TEST(NTrayLink, SideLinkTable)
{
    NTray tray;
    const auto pairs = tray.GetSideLinkPairs();
    ASSERT_EQ(pairs.size(), 42u); // no tool selections attached: the nine tool lists are left out
    EXPECT_EQ(pairs[0], NTray::ParamPair(&tray.RightLens.UserBoxSize, &tray.LeftLens.UserBoxSize));
    EXPECT_EQ(pairs[2].first, &tray.Frame.RightEye.EdgeStyle.Type);
    NJob::NStepBevel& r = tray.RightLens.ShelfPosition;
    NJob::NStepBevel& l = tray.LeftLens.ShelfPosition;
    // The heights join their mirror positions.
    EXPECT_EQ(pairs[33], NTray::ParamPair(&r.HeightTop, &l.HeightTop));
    // Left and right swap between the eyes: the top left height of the right lens belongs to the
    // top right height of the left lens. HeightTop and HeightAll have no side and join their
    // namesakes.
    EXPECT_EQ(pairs[34], NTray::ParamPair(&r.HeightTopLeft, &l.HeightTopRight));
    EXPECT_EQ(pairs[36], NTray::ParamPair(&r.HeightLeft, &l.HeightRight));
    EXPECT_EQ(pairs[39], NTray::ParamPair(&r.HeightBotRight, &l.HeightBotLeft));
    EXPECT_EQ(pairs[41], NTray::ParamPair(&r.HeightAll, &l.HeightAll));
}

TEST(NTrayLink, LinkSidesJoinsOnlyWhatAgrees)
{
    NTray tray;
    JoinLikeThePage(tray);
    NJob::NLens& r = tray.RightLens;
    NJob::NLens& l = tray.LeftLens;
    // The left value is still 0, so 0.5 against 0 keeps this pair apart. Once the left side gets
    // 0.5 as well, a second LinkSides call enables the link, and only then does an edit to 1.0
    // reach the other lens.
    r.UserBoxSize.SetValue(0.5);
    tray.LinkSides();
    EXPECT_FALSE(Linked(r.UserBoxSize));
    EXPECT_TRUE(Linked(r.UserCircSize)); // both 0
    l.UserBoxSize.SetValue(0.5);
    tray.LinkSides();
    EXPECT_TRUE(Linked(r.UserBoxSize));
    r.UserBoxSize.SetValue(1.0);
    EXPECT_DOUBLE_EQ(l.UserBoxSize.GetValue(), 1.0);

    // Pairs the page never joined stay apart.
    EXPECT_FALSE(Linked(r.Thickness));
}

TEST(NTrayLink, LinkSidesJoinsMirroredShelfHeightsAndKeepsThem)
{
    NTray tray;
    JoinLikeThePage(tray);
    NJob::NStepBevel& r = tray.RightLens.ShelfPosition;
    NJob::NStepBevel& l = tray.LeftLens.ShelfPosition;
    // Three situations are set up. Right HeightLeft and left HeightRight agree at 1.0 and must
    // link. Right HeightRight 2.0 and left HeightLeft 0.5 differ and must stay apart. The corner
    // pair agrees at 3.0 and must keep that value.
    r.HeightLeft.SetValue(1.0);
    l.HeightRight.SetValue(1.0);
    r.HeightRight.SetValue(2.0);
    l.HeightLeft.SetValue(0.5);
    r.HeightTopLeft.SetValue(3.0); // a corner set on its own
    l.HeightTopRight.SetValue(3.0);
    tray.LinkSides();
    EXPECT_TRUE(Linked(r.HeightLeft));
    EXPECT_EQ(r.HeightLeft.GetLinkPartner(), &l.HeightRight);
    EXPECT_FALSE(Linked(r.HeightRight));
    // HeightAll agrees at 0 and gets linked although single heights are set. The checks after it
    // make sure that this does not spread its 0 over those heights.
    EXPECT_TRUE(Linked(r.HeightAll)); // both 0
    // Linking changes no height on either side.
    EXPECT_DOUBLE_EQ(l.HeightLeft.GetValue(), 0.5);
    EXPECT_DOUBLE_EQ(r.HeightRight.GetValue(), 2.0);
    EXPECT_DOUBLE_EQ(r.HeightTopLeft.GetValue(), 3.0);
    EXPECT_DOUBLE_EQ(l.HeightTopRight.GetValue(), 3.0);
    EXPECT_DOUBLE_EQ(r.HeightLeft.GetValue(), 1.0);

    // Linked, an edit carries over to the mirrored height.
    r.HeightLeft.SetValue(1.5);
    EXPECT_DOUBLE_EQ(l.HeightRight.GetValue(), 1.5);
}

// LinkSides treats two equal AR switches as a known value even when both are marked empty and
// invalid: it marks them valid and filled, and observers hear of it. When the switches differ, the
// flags stay as they were and nobody is notified.
TEST(NTrayLink, LinkSidesMarksAgreeingARValid)
{
    for (const bool agree : {true, false}) {
        SCOPED_TRACE(agree);
        NTray tray;
        JoinLikeThePage(tray);
        tray.RightLens.AR.SetValue(true);
        tray.LeftLens.AR.SetValue(agree);
        for (NJob::NLens* lens : {&tray.RightLens, &tray.LeftLens}) {
            // The flags are set after the values, so each switch holds a value while it still
            // counts as empty and invalid.
            lens->AR.SetEmpty(true); // never sent by the host
            lens->AR.SetValid(false);
        }
        Counter right(tray.RightLens.AR);
        Counter left(tray.LeftLens.AR);
        tray.LinkSides();
        for (NJob::NLens* lens : {&tray.RightLens, &tray.LeftLens}) {
            EXPECT_EQ(lens->AR.IsValid(), agree);
            EXPECT_EQ(lens->AR.IsEmpty(), !agree);
        }
        // Compares two booleans, so the number of notifications is left open: at least one if the
        // sides agree, none if they do not.
        EXPECT_EQ(right.count > 0, agree);
        EXPECT_EQ(left.count > 0, agree);
    }
}

TEST(NTrayLink, UnlinkSidesKeepsStyleAndEdgeAnglePairs)
{
    NTray tray;
    JoinLikeThePage(tray);
    tray.LinkSides();
    NJob::NLens& r = tray.RightLens;
    // Asserted before the unlinking, so that the style and edge angle type links found afterwards
    // are known to have been kept.
    ASSERT_TRUE(Linked(r.UserBoxSize));
    ASSERT_TRUE(Linked(tray.Frame.RightEye.EdgeStyle.Type));
    ASSERT_TRUE(Linked(r.BevelPosition.EdgeAngle.Type));
    tray.UnlinkSides();
    // The list type is written out because the addresses have different parameter types, and a
    // bare braced list could not be deduced.
    for (const NUtils::NParam* p : std::initializer_list<const NUtils::NParam*>{
             &r.UserBoxSize, &r.UserCircSize, &tray.Frame.RightEye.Groove.Width, &r.Material, &r.AR,
             &r.BevelPosition.Type, &r.BevelPosition.Curve, &r.FrontSBWidth, &r.ShelfPosition.Type,
             &r.UserShelfBoxSize, &r.StepBevel, &r.ShelfPosition.HeightAll, &r.ShelfPosition.HeightBotLeft})
        EXPECT_FALSE(Linked(*p)) << p->GetName();
    EXPECT_TRUE(Linked(tray.Frame.RightEye.EdgeStyle.Type));
    EXPECT_TRUE(Linked(r.BevelPosition.EdgeAngle.Type));
    EXPECT_TRUE(Linked(r.BevelPosition.EdgeAngle.Modifier));
}

TEST(NTrayLink, StepBevelSwitchLinkWithShelfData)
{
    NTray tray;
    JoinLikeThePage(tray);
    jobtest::MakePolygon(tray.Frame.RightEye.ShelfTrace, 8, 20.0);
    // Only the right switch is on and only the right eye has a shelf trace, so the pair differs at
    // the first LinkSides call.
    tray.RightLens.StepBevel.SetValue(true);
    tray.LinkSides();
    EXPECT_FALSE(Linked(tray.RightLens.StepBevel)); // they differ: left as it was
    tray.LeftLens.StepBevel.SetValue(true);
    // Attached after the left switch has been set, so a count of 0 speaks for the second LinkSides
    // call alone.
    Counter left(tray.LeftLens.StepBevel);
    tray.LinkSides();
    EXPECT_TRUE(Linked(tray.RightLens.StepBevel));
    EXPECT_EQ(left.count, 0); // enabled without copying
}

// SideToEdit names the source: R copies right onto left, L copies left onto right, and B changes
// neither. The two eyes start with different outlines, styles and feature counts, so the direction
// of the copy can be read from the result.
TEST(NTrayLink, SyncSidesCopiesOneSideMirrored)
{
    const struct {
        const char* side;
        bool rightToLeft;
        bool leftToRight;
    } cases[] = {{"R", true, false}, {"L", false, true}, {"B", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        NTray tray;
        NJob::NEye& re = tray.Frame.RightEye;
        NJob::NEye& le = tray.Frame.LeftEye;
        // This outline has no left-right symmetry, so a plain copy cannot pass for a mirrored one.
        jobtest::AddXY(re.EdgeTrace, {{25, 0}, {5, 20}, {-22, 3}, {-4, -19}});
        jobtest::AddXY(le.EdgeTrace, {{21, 0}, {0, 21}, {-21, 0}, {0, -21}});
        re.Drill.AddFeature(traytest::Hole(18.0, 2.0));
        le.Drill.AddFeature(traytest::Hole(-10.0, 1.0));
        le.Drill.AddFeature(traytest::Hole(-11.0, 1.0));
        re.EdgeStyle.Type.GoToID(NJob::FRAME_GROOVE);
        le.EdgeStyle.Type.GoToID(NJob::FRAME_METAL);
        // Kept from before the sync, for the B case, where both traces must come out identical to
        // these.
        NJob::NShape rightBefore(re.EdgeTrace);
        NJob::NShape leftBefore(le.EdgeTrace);
        tray.SideToEdit = c.side;
        tray.SyncSides();

        if (c.rightToLeft) {
            EXPECT_TRUE(le.EdgeTrace.IsFlippedShape(re.EdgeTrace));
            // The left eye had two features and the right one had one. One afterwards means the
            // list was replaced; adding to it would give 3.
            ASSERT_EQ(le.Drill.GetNumFeatures(), 1);
            // The hole at 18.0 on the right lands at -18.0 on the left, because X changes sign
            // when a side is mirrored.
            EXPECT_DOUBLE_EQ(le.Drill[0].StartX.GetValue(), -18.0);
            EXPECT_EQ(le.EdgeStyle.Type.GetId(), NJob::FRAME_GROOVE);
            // Right after SyncSides the copied drill measures against the eye's trace.
            // AdjustPointers is the step that turns it to the lens outline, so code that needs the
            // outline has to call it after a sync.
            EXPECT_EQ(le.Drill.GetShapePointer(), &le.EdgeTrace);
            tray.AdjustPointers();
            EXPECT_EQ(le.Drill.GetShapePointer(), &tray.LeftLens.EdgeShape);
        } else if (c.leftToRight) {
            EXPECT_TRUE(re.EdgeTrace.IsFlippedShape(le.EdgeTrace));
            ASSERT_EQ(re.Drill.GetNumFeatures(), 2);
            // The second left hole, at -11.0, becomes 11.0 and keeps its index, so the order of
            // the features survives the mirroring.
            EXPECT_DOUBLE_EQ(re.Drill[1].StartX.GetValue(), 11.0);
            EXPECT_EQ(re.EdgeStyle.Type.GetId(), NJob::FRAME_METAL);
        } else {
            EXPECT_TRUE(re.EdgeTrace.IsIdenticalShape(rightBefore));
            EXPECT_TRUE(le.EdgeTrace.IsIdenticalShape(leftBefore));
            EXPECT_EQ(re.Drill.GetNumFeatures(), 1);
            EXPECT_EQ(le.Drill.GetNumFeatures(), 2);
            EXPECT_EQ(le.EdgeStyle.Type.GetId(), NJob::FRAME_METAL);
        }
    }
}

TEST(NTrayLink, EdgeStyleSetsRequiredFieldsAndLabels)
{
    NTray tray;
    NJob::NEye& eye = tray.Frame.LeftEye;
    NJob::NLens& lens = tray.LeftLens;
    eye.EdgeStyle.Type.GoToID(NJob::FRAME_GROOVE);
    EXPECT_TRUE(eye.Groove.Width.IsValueRequired());
    EXPECT_TRUE(eye.Groove.Depth.IsValueRequired());
    EXPECT_EQ(lens.BevelPosition.Type.GetUILabel(), "Groove");
    EXPECT_FALSE(lens.ShelfPosition.Type.IsValueRequired()); // no shelf outline

    // Both flags are forced by hand so that the change to rimless has something to undo. The curve
    // must come back as not required and also valid again, or a hidden field could go on blocking
    // the job.
    lens.BevelPosition.Curve.SetValueRequired(true);
    lens.BevelPosition.Curve.SetValid(false);
    eye.EdgeStyle.Type.GoToID(NJob::FRAME_RIMLESS);
    EXPECT_FALSE(eye.Groove.Width.IsValueRequired());
    EXPECT_FALSE(eye.Groove.Depth.IsValueRequired());
    EXPECT_EQ(lens.BevelPosition.Type.GetUILabel(), "Bevel");
    EXPECT_FALSE(lens.BevelPosition.Curve.IsValueRequired());
    EXPECT_TRUE(lens.BevelPosition.Curve.IsValid());

    // With a shelf outline the shelf fields are required.
    jobtest::MakePolygon(lens.ShelfShape, 8, 20.0);
    Counter modifier(lens.ShelfPosition.Modifier);
    eye.EdgeStyle.Type.GoToID(NJob::FRAME_METAL);
    for (const NUtils::NParam* p : std::initializer_list<const NUtils::NParam*>{
             &lens.ShelfPosition.Type, &lens.ShelfPosition.Modifier, &lens.ShelfPosition.Curve,
             &lens.ShelfPosition.EdgeAngle.Type, &lens.ShelfPosition.EdgeAngle.Modifier})
        EXPECT_TRUE(p->IsValueRequired()) << p->GetName();
    EXPECT_GE(modifier.count, 1);
}

namespace {
// A tool store stand-in whose finishing tools are real tools.
struct Store {
    // The list items hand out pointers to these two members, so a Store has to outlive the lists
    // and selections filled from it.
    NCylinderTool polishing{"F10"};
    NCylinderTool notPolishing{"F11"};
    int calls = 0;
    Store() { notPolishing.SetMatchesPolishGeometry(false); }
    void GetListOfTool(NUtils::NListParam& list, const std::string&, const std::string& phase, bool, bool, bool)
    {
        // Counted before the phase is looked at, so requests for phases that get an empty list
        // count as well.
        ++calls;
        if (phase != "Finishing")
            return;
        list.AddItem(std::make_unique<NUtils::NListItem>("F10", "", 10, true, &polishing));
        list.AddItem(std::make_unique<NUtils::NListItem>("F11", "", 11, true, &notPolishing));
    }
};
} // namespace

TEST(NTrayLink, PolishFollowsTheFinishingTool)
{
    // Declared first and so destroyed last, after the tray and the selections that point into it.
    Store store;
    NTray tray;
    // The selections are declared after the tray and are destroyed before it. That is why the tray
    // has to let go of them at the end of the test.
    std::unique_ptr<NJob::NLensToolSelection> right;
    std::unique_ptr<NJob::NLensToolSelection> left;
    NUtils::NListParam materials;
    materials.AddItem(std::make_unique<NUtils::NListItem>("CR39", "", 1, true));
    for (NJob::NLens* lens : {&tray.RightLens, &tray.LeftLens}) {
        lens->UpdateMaterialList(materials);
        lens->Material.GoToID(1);
    }
    right = std::make_unique<NJob::NLensToolSelection>(&store, &tray.RightLens.Material,
                                                       &tray.Frame.RightEye.EdgeStyle.Type);
    left = std::make_unique<NJob::NLensToolSelection>(&store, &tray.LeftLens.Material,
                                                      &tray.Frame.LeftEye.EdgeStyle.Type);
    tray.Frame.RightEye.SetToolSelection(right.get());
    tray.Frame.LeftEye.SetToolSelection(left.get());
    // AddToolObserver prints a line to standard output. GoogleTest allows one capture at a time,
    // and GetCapturedStdout ends it, so the two calls must stay paired.
    testing::internal::CaptureStdout();
    tray.AddToolObserver();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Observer of finishing tools\n"), std::string::npos);
    // The 42 pairs of SideLinkTable plus the nine tool lists, which join the table now that both
    // eyes have a selection.
    EXPECT_EQ(tray.GetSideLinkPairs().size(), 51u);

    // A new edge style refills the side's tool lists.
    const int before = store.calls;
    tray.Frame.RightEye.EdgeStyle.Type.GoToID(NJob::FRAME_PLASTIC);
    EXPECT_GT(store.calls, before);
    // F10 must be the current tool here; otherwise choosing ID 11 below would not be a change of
    // tool.
    ASSERT_EQ(right->GetFinishingTool(), &store.polishing);

    NJob::NLens& lens = tray.RightLens;
    // Switched on first, so that the false found after the tool change is the work of the observer
    // and not the starting value.
    lens.Polish.SetValue(true);
    right->GetList(NJob::NLensToolSelection::FINISHING).GoToID(11);
    EXPECT_FALSE(lens.Polish.GetValue());
    EXPECT_FALSE(lens.Polish.IsEnabled());
    EXPECT_TRUE(tray.LeftLens.Polish.IsEnabled());

    // Going back to F10 only unlocks the switch. The value that was cleared is not remembered.
    right->GetList(NJob::NLensToolSelection::FINISHING).GoToID(10);
    EXPECT_TRUE(lens.Polish.IsEnabled());
    EXPECT_FALSE(lens.Polish.GetValue()); // not switched back on

    // As at shutdown: the tray lets go of the selections before they go.
    tray.RemoveObservers();
    tray.Frame.RightEye.SetToolSelection(nullptr);
    tray.Frame.LeftEye.SetToolSelection(nullptr);
}

// A machine that starts again gives the eyes new tool selections and drops
// the old ones: the tray saves the new selections' tools and nothing of the
// old.
TEST(NTrayLink, ReplacedToolSelectionsSaveTheNewTools)
{
    Store store;
    NTray tray;
    auto first = std::make_unique<NJob::NLensToolSelection>(&store, &tray.RightLens.Material,
                                                            &tray.Frame.RightEye.EdgeStyle.Type);
    tray.Frame.RightEye.SetToolSelection(first.get());
    auto second = std::make_unique<NJob::NLensToolSelection>(&store, &tray.RightLens.Material,
                                                             &tray.Frame.RightEye.EdgeStyle.Type);
    tray.Frame.RightEye.SetToolSelection(second.get());
    // The first selection is freed while the tray lives on, so the save below must not reach it in
    // any way.
    first.reset();
    // A number that is easy to find in the file text.
    second->mRoughUID.SetValue(4242);

    TempFolder folder;
    const std::string path = (folder.Path() / "tray.xml").string();
    ASSERT_TRUE(tray.SaveToXml(path));
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t count = 0;
    for (size_t at = text.find("4242"); at != std::string::npos; at = text.find("4242", at + 1))
        ++count;
    // Zero would mean the new selection was not saved, and two that its number was written twice.
    EXPECT_EQ(count, 1u) << text;
    // The second selection is destroyed before the tray, so the eye must drop its pointer first.
    tray.Frame.RightEye.SetToolSelection(nullptr);
}
