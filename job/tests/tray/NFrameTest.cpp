#include "job/tray/NFrame.h"
#include "job/tests/JobTestUtil.h"

#include <gtest/gtest.h>

using jobtest::KeyOf;
using NJob::NFrame;

namespace {
int RightType(const NFrame& f) { return f.RightEye.EdgeStyle.Type.GetId(); }
int LeftType(const NFrame& f) { return f.LeftEye.EdgeStyle.Type.GetId(); }
} // namespace

TEST(NFrame, GroupParametersAndLinks)
{
    NSetupGroup tray("Tray");
    NFrame frame("Frame", &tray);
    EXPECT_EQ(tray.GetGroup("Frame"), frame.GetGroup());
    ASSERT_EQ(frame.GetGroup()->GetNbrOfGroup(), 2u);
    EXPECT_EQ(frame.GetGroup()->GetGroup(0u)->GetName(), "RightEye");
    EXPECT_EQ(frame.GetGroup()->GetGroup(1u)->GetName(), "LeftEye");
    std::vector<std::string> names;
    for (unsigned i = 0; i < frame.GetGroup()->GetNbrOfParam(); ++i)
        names.push_back(frame.GetGroup()->GetParam(i)->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"Manufacturer", "Model", "EyeSize", "DBL", "UPC", "Etyp", "Ftyp"}));
    EXPECT_TRUE(frame.DBL.IsEnabled());
    EXPECT_FALSE(frame.Model.IsEnabled());

    // The bridge helper reads this frame's DBL through this frame's manager.
    frame.DBL.SetValue(18);
    EXPECT_DOUBLE_EQ(frame.ChemistrieHelper.GetClipDBL(), 18.0);

    frame.DBL.SetValue(45);
    EXPECT_EQ(frame.DBL.GetRawValue(), 45);
    EXPECT_EQ(KeyOf([&] { frame.CheckIsJobValid(16); }), "ERR_DBL_INVALID");
    EXPECT_EQ(KeyOf([&] { frame.CheckIsJobValid(4); }), "");
}

TEST(NFrame, EdgeStyleAndHostTypeCodesFollowEachOther)
{
    NFrame f("Frame", nullptr);
    // Right eye drives the codes; the left eye follows only when Ftyp changes.
    ASSERT_EQ(RightType(f), NJob::FRAME_METAL); // a new edge style starts as metal
    f.LeftEye.EdgeStyle.Type.GoToID(NJob::FRAME_PLASTIC);
    f.RightEye.EdgeStyle.Type.GoToID(NJob::FRAME_RIMLESS);
    EXPECT_EQ(f.Etyp.GetValue(), 2);
    EXPECT_EQ(f.Ftyp.GetValue(), 3);
    EXPECT_EQ(LeftType(f), NJob::FRAME_RIMLESS);

    NFrame g("Frame", nullptr);
    g.RightEye.EdgeStyle.Type.GoToID(NJob::FRAME_GROOVE);
    EXPECT_EQ(LeftType(g), NJob::FRAME_GROOVE);
    g.RightEye.EdgeStyle.Type.GoToID(NJob::FRAME_RIMLESS);
    EXPECT_EQ(g.Etyp.GetValue(), 2);
    EXPECT_EQ(g.Ftyp.GetValue(), 3);
    EXPECT_EQ(LeftType(g), NJob::FRAME_GROOVE);
    // "?" leaves the codes; the left eye never drives them.
    g.RightEye.EdgeStyle.Type.GoToID(NJob::FRAME_NONE);
    EXPECT_EQ(g.Etyp.GetValue(), 2);
    g.LeftEye.EdgeStyle.Type.GoToID(NJob::FRAME_PLASTIC);
    EXPECT_EQ(g.Etyp.GetValue(), 2);
    EXPECT_EQ(RightType(g), NJob::FRAME_NONE);

    // Codes from the host, Etyp first, then Ftyp. The table's pairs give
    // their style; a pair it lacks takes the style an edge type names by
    // itself (2 rimless, 3 groove) and says so; any other pair is "?".
    const struct {
        int etyp, ftyp, type;
        bool fromEdgeType;
    } cases[] = {
        {3, 3, NJob::FRAME_GROOVE, false},  {1, 1, NJob::FRAME_PLASTIC, false}, {99, 99, NJob::FRAME_CUSTOM, false},
        {1, 2, NJob::FRAME_METAL, false},   {2, 3, NJob::FRAME_RIMLESS, false}, {3, 1, NJob::FRAME_GROOVE, true},
        {3, 2, NJob::FRAME_GROOVE, true},   {3, 7, NJob::FRAME_GROOVE, true},   {2, 1, NJob::FRAME_RIMLESS, true},
        {2, 0, NJob::FRAME_RIMLESS, true},  {1, 3, NJob::FRAME_NONE, false},    {1, 7, NJob::FRAME_NONE, false},
        {0, 3, NJob::FRAME_NONE, false},    {0, 1, NJob::FRAME_NONE, false},    {99, 1, NJob::FRAME_NONE, false},
        {4, 3, NJob::FRAME_NONE, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.etyp) + "/" + std::to_string(c.ftyp));
        NFrame h("Frame", nullptr);
        h.Etyp.SetValue(c.etyp);
        h.Ftyp.SetValue(c.ftyp);
        EXPECT_EQ(RightType(h), c.type);
        EXPECT_EQ(LeftType(h), c.type);
        EXPECT_EQ(h.Etyp.GetValue(), c.etyp);
        EXPECT_EQ(h.Ftyp.GetValue(), c.ftyp);
        const std::string note = h.EdgeStyleNote();
        if (c.fromEdgeType) {
            EXPECT_NE(note.find("ETYP " + std::to_string(c.etyp) + " and FTYP " + std::to_string(c.ftyp)),
                      std::string::npos)
                << note;
            EXPECT_NE(note.find(c.type == NJob::FRAME_GROOVE ? "Groove" : "Rimless"), std::string::npos) << note;
        } else {
            EXPECT_EQ(note, "");
        }
        // Only a lens without a style is refused, naming both codes and what to do.
        const std::string refusal = KeyOf([&] { h.CheckEdgeStyleChosen(h.RightEye); });
        EXPECT_EQ(refusal, c.type == NJob::FRAME_NONE ? "ERR_EDGE_STYLE_NOT_CHOSEN" : "");
    }

    // The style an edge type names by itself leaves the frame type as sent,
    // whichever code came first.
    NFrame first("Frame", nullptr);
    first.Ftyp.SetValue(1);
    first.Etyp.SetValue(3);
    EXPECT_EQ(RightType(first), NJob::FRAME_GROOVE);
    EXPECT_EQ(LeftType(first), NJob::FRAME_GROOVE);
    EXPECT_EQ(first.Etyp.GetValue(), 3);
    EXPECT_EQ(first.Ftyp.GetValue(), 1);
    // The operator's choice still sets the codes of its style.
    first.RightEye.EdgeStyle.Type.GoToID(NJob::FRAME_METAL);
    EXPECT_EQ(first.Etyp.GetValue(), 1);
    EXPECT_EQ(first.Ftyp.GetValue(), 2);
    EXPECT_EQ(first.EdgeStyleNote(), "");

    // A pair completed into the table's drops the note; a reset drops it too.
    NFrame k("Frame", nullptr);
    k.Etyp.SetValue(3);
    EXPECT_NE(k.EdgeStyleNote(), "");
    k.Ftyp.SetValue(3);
    EXPECT_EQ(k.EdgeStyleNote(), "");
    k.Ftyp.SetValue(1);
    EXPECT_NE(k.EdgeStyleNote(), "");
    NFrame kept(k);
    EXPECT_EQ(kept.EdgeStyleNote(), k.EdgeStyleNote());
    k.Reset();
    EXPECT_EQ(k.EdgeStyleNote(), "");

    // The refusal's words.
    NFrame r("Frame", nullptr);
    r.Etyp.SetValue(1);
    r.Ftyp.SetValue(3);
    try {
        r.CheckEdgeStyleChosen(r.LeftEye);
        ADD_FAILURE() << "not refused";
    } catch (const NUtils::NWException& e) {
        EXPECT_EQ(e.GetStringTranslatedForUI(false),
                  "The job's edge type ETYP 1 with frame type FTYP 3 names no edge style this machine knows: choose "
                  "the edge style of the lens, then start the job again.");
    }
    r.RightEye.EdgeStyle.Type.GoToID(NJob::FRAME_GROOVE);
    EXPECT_EQ(KeyOf([&] { r.CheckEdgeStyleChosen(r.RightEye); }), "");
}

TEST(NFrame, MatchCopyAndReset)
{
    NFrame f("Frame", nullptr);
    f.Manufacturer.SetValue(std::string("ACME"));
    f.Model.SetValue(std::string("M1"));
    f.EyeSize.SetValue(52);
    f.UPC.SetValue(std::string("0123"));
    EXPECT_TRUE(f.IsMatch("ACME", "M1", 52, "9999"));
    EXPECT_TRUE(f.IsMatch("OTHER", "M1", 52, "0123"));
    EXPECT_FALSE(f.IsMatch("acme", "M1", 52, "9999"));
    NFrame empty("Frame", nullptr);
    EXPECT_FALSE(empty.IsMatch("ACME", "M1", 52, "")); // empty UPCs alone do not match
    EXPECT_TRUE(empty.IsMatch("", "", 0, ""));

    f.RightEye.EdgeStyle.Type.GoToID(NJob::FRAME_GROOVE);
    f.DBL.SetValue(17);
    f.DBFileLoaded.SetValue(true);
    EXPECT_TRUE(f.RightEye.Drill.EdgeChemClip.IsVisible());
    NFrame copy(f);
    EXPECT_EQ(copy.Model.GetValue(), "M1");
    EXPECT_EQ(copy.DBL.GetValue(), 17);
    EXPECT_EQ(copy.Etyp.GetValue(), 3);
    EXPECT_EQ(RightType(copy), NJob::FRAME_GROOVE);
    EXPECT_EQ(LeftType(copy), NJob::FRAME_GROOVE);
    copy.Etyp.SetValue(1); // the copy is wired to itself: (1, 3) has no style
    EXPECT_EQ(RightType(copy), NJob::FRAME_NONE);
    EXPECT_EQ(RightType(f), NJob::FRAME_GROOVE);

    f.Reset();
    EXPECT_EQ(f.Manufacturer.GetValue(), "");
    EXPECT_EQ(f.UPC.GetValue(), "");
    EXPECT_EQ(f.EyeSize.GetValue(), 0);
    EXPECT_EQ(f.DBL.GetValue(), 0);
    EXPECT_EQ(f.Etyp.GetValue(), 0);
    EXPECT_FALSE(f.DBFileLoaded.GetValue());
    EXPECT_EQ(f.RightEye.EdgeStyle.GetSavedType(), -1);
}
