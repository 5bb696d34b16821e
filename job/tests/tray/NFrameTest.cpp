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

    // Codes from the host, Etyp first, then Ftyp.
    const struct {
        int etyp, ftyp, type;
    } cases[] = {{3, 3, NJob::FRAME_GROOVE}, {1, 1, NJob::FRAME_PLASTIC}, {99, 99, NJob::FRAME_CUSTOM},
                 {1, 2, NJob::FRAME_METAL}, {2, 3, NJob::FRAME_RIMLESS}, {2, 1, NJob::FRAME_NONE}};
    for (const auto& c : cases) {
        NFrame h("Frame", nullptr);
        h.Etyp.SetValue(c.etyp);
        h.Ftyp.SetValue(c.ftyp);
        EXPECT_EQ(RightType(h), c.type) << c.etyp << "/" << c.ftyp;
        EXPECT_EQ(LeftType(h), c.type) << c.etyp << "/" << c.ftyp;
        EXPECT_EQ(h.Etyp.GetValue(), c.etyp);
        EXPECT_EQ(h.Ftyp.GetValue(), c.ftyp);
    }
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
    copy.Ftyp.SetValue(2); // the copy is wired to itself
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
