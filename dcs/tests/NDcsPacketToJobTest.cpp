// Packets from the host and from files into the job tray.

#include "dcs/convert/NDcsInterpreter.h"
#include "dcs/protocol/NDcsPacket.h"
#include "dcs/protocol/NDcsParser.h"
#include "dcs/tests/HostLinkFixtures.h"
#include "dcs/tests/JobPacketFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "job/outline/NJobTypes.h"
#include "job/lens/NLensToolSelection.h"
#include "nutils/geometry/NAngle.h"
#include "job/tray/NTray.h"
#include "nutils/file/NIoStream.h"
#include "nutils/testing/ErrorKeys.h"
#include "nutils/text/NWException.h"

using dcstest::Text;
using NJob::NLens;
using NJob::NTray;

namespace {

using LensParam = std::function<NUtils::NParam&(NLens&)>;

// One row of the label table: the value as the host writes it, and the text the right and left
// lens parameters must show afterwards. A "#n" stands for the id of a list entry, and "<empty>"
// for a parameter without a value.
struct LensCase {
    const char* label;
    const char* value;
    // A function and not a plain member pointer, because some rows reach a parameter nested in a
    // curve or position of the lens, which one pointer to a member of NLens cannot express.
    LensParam param;
    const char* right;
    const char* left;
};

// Turns a pointer to a lens member of whatever parameter type into the common accessor type. The
// pointer is captured by value, so the result can be stored in a table; the lens is supplied at
// each call.
template <class T>
LensParam Member(T NLens::*member)
{
    return [member](NLens& lens) -> NUtils::NParam& { return lens.*member; };
}

// Parses the lines into the given tray without resetting it first, so consecutive calls show what
// one packet leaves of the state before it. Exceptions from the conversion pass through to the
// caller.
void ParseLines(NTray& tray, const std::string& lines, NDcsInterpreter* interpreter = nullptr)
{
    NDcsPacket packet(lines);
    packet.Parse(&tray, interpreter);
}

// Records the downloading flag each time the watched parameter notifies.
struct FlagWatch : NUtils::NObserver {
    // Keeps a reference to the flag, so the lens that owns it must outlive the watch.
    explicit FlagWatch(NUtils::NBoolParam& flag) : flag(flag) {}
    // Samples the flag at the moment of the notification; reading it after the parse would only
    // show its final state. The sender is ignored, so the watch may be attached to a parameter
    // other than the flag.
    void UpdateObserver(NUtils::NObservable*, void*) override { seen.push_back(flag.GetValue()); }
    NUtils::NBoolParam& flag;
    // One entry per notification, so comparing the whole vector checks the number of notifications
    // as well as the flag's state.
    std::vector<bool> seen;
};

} // namespace

// Takes a packet through the whole route: text to bytes, bytes through a stream into a second
// packet, the rules applied to that packet, and the result filled into a tray that already holds
// values.
TEST(NDcsPacketToJobTest, HostBytesPassValidationRulesAndFillTheTray)
{
    dcstest::TempFolder folder("dcs_packet_to_job");
    const NDcsPacket sent(
        "JOB=J-7\r\nDO=B\r\nFMFR=Acme\r\nFRAM=Air\r\nEYESIZ=52\r\nLMFR=Acme Optics\r\nLNAM=Clear;Sky\r\n"
        "SPH=-2.25;-1.5\r\nCYL=-0.5;-0.75\r\nTINT=GRAY\r\n");
    auto stream = std::make_shared<NUtils::NInputStream>();
    stream->Write(sent.toBinary(true));
    NDcsPacket packet;
    packet.RecvPacket(stream);
    ASSERT_TRUE(packet.IsValid());

    // Suppress DO and TINT; equate LNAM into LMFR, SPH into CYL and TINT into
    // REM; override LNAM. The equate copies what the host sent, before the
    // override.
    NDcsInterpreter interpreter((folder.Path() / "DCSInterpreter.xml").string());
    interpreter.GetSupressionList()->GetDcsSuppressValue("DO", true, false);
    interpreter.GetSupressionList()->GetDcsSuppressValue("TINT", true, false);
    interpreter.GetEquateList()->GetDcsEquateValue("LNAM", "LMFR", true, false);
    interpreter.GetEquateList()->GetDcsEquateValue("SPH", "CYL", true, false);
    interpreter.GetEquateList()->GetDcsEquateValue("TINT", "REM", true, false); // idle: its source is suppressed
    interpreter.GetOverrideList()->GetDcsOverrideValue("LNAM", "Custom", true, false);

    NTray tray;
    // These starting values differ from what the packet carries, so a kept value, an emptied one
    // and an overwritten one can be told apart after the parse.
    tray.DO.SetValue("L");
    tray.RightLens.Tint.SetValue("BROWN");
    tray.Remarks.SetValue("operator's note");
    packet.Parse(&tray, &interpreter);

    EXPECT_EQ(tray.Number.GetValue(), "J-7");
    EXPECT_EQ(tray.DO.GetValue(), "L"); // single-valued and absent: kept
    EXPECT_EQ(Text(tray.RightLens.Tint), "<empty>"); // per-eye and absent: emptied
    // Suppression comes before the equates: TINT is already gone when its equate looks for it, so
    // no REM arises. In the other order the remark would read GRAY.
    EXPECT_EQ(tray.Remarks.GetValue(), "operator's note");
    // Frame maker and model are stored in capitals, whereas the lens manufacturer checked further
    // down keeps the case the host sent.
    EXPECT_EQ(tray.Frame.Manufacturer.GetValue(), "ACME");
    EXPECT_EQ(tray.Frame.Model.GetValue(), "AIR");
    EXPECT_EQ(tray.Frame.EyeSize.GetValue(), 52);
    for (NLens* lens : {&tray.RightLens, &tray.LeftLens}) {
        // The override replaces both values of "Clear;Sky" by one, which then serves both eyes.
        // LNAM sent without rules keeps its case, as the label table shows with "Air" and "Sky",
        // so the capitals come with the rule.
        EXPECT_EQ(lens->Name.GetValue(), "CUSTOM");
        EXPECT_FALSE(lens->DownloadingFromJob.GetValue());
    }
    // LNAM's original "Clear;Sky" has replaced "Acme Optics" in LMFR. Had the override run first,
    // both manufacturers would be the custom name.
    EXPECT_EQ(tray.RightLens.Manufacturer.GetValue(), "Clear");
    EXPECT_EQ(tray.LeftLens.Manufacturer.GetValue(), "Sky");
    // The sphere pair -2.25;-1.5 has taken the place of the -0.5;-0.75 the host sent for CYL.
    EXPECT_EQ(Text(tray.RightLens.Cylinder), "-2.25");
    EXPECT_EQ(Text(tray.LeftLens.Cylinder), "-1.5");
    // A packet parsed with rules is therefore altered for good: parsing it again without an
    // interpreter would still find no DO.
    EXPECT_EQ(packet.findRecord("DO"), nullptr); // the rules changed the packet itself
}

// Two passes over one table: first each label is sent and must land in its own parameter on the
// proper side, then the labels are left out and the parameters must lose the values they were
// given.
TEST(NDcsPacketToJobTest, EveryLensLabelReachesItsParameter)
{
    // Where a pair differs, swapped eyes would show; a single value must reach both. Some results
    // are derived: DIA 65;70 with CRIB -2;-3 gives 65-2=63 and 70-3=67, and host codes for bevel
    // and shelf become list ids, such as BEVP 7 to #1. "?" means no value. The empty second field
    // of "TIND=1.5;" yields 1.53, yet without a TIND record both sides end empty.
    const std::vector<LensCase> cases = {
        {"LMFR", "Acme", Member(&NLens::Manufacturer), "Acme", "Acme"},
        {"LNAM", "Air;Sky", Member(&NLens::Name), "Air", "Sky"},
        {"LTYPE", "SV;TR 60 FT", Member(&NLens::Type), "1", "16899"},
        {"LIND", "1.5;1.6", Member(&NLens::Index), "1.5", "1.6"},
        {"AR", "1", Member(&NLens::AR), "1", "1"},
        {"CPID", "7", Member(&NLens::CPID), "7", "7"},
        {"POLAR", "1", Member(&NLens::Polarized), "1", "1"},
        {"GRADIENT", "1", Member(&NLens::GradientTinted), "1", "1"},
        {"TINT", "GRAY", Member(&NLens::Tint), "GRAY", "GRAY"},
        {"FRNT", "4.25;4.5", [](NLens& l) -> NUtils::NParam& { return l.FrontCurve.BaseCurve; }, "4.25", "4.5"},
        {"GBASE", "6;6.25", [](NLens& l) -> NUtils::NParam& { return l.BackCurve.BaseCurve; }, "6", "6.25"},
        {"GCROS", "7;7.5", [](NLens& l) -> NUtils::NParam& { return l.BackCurve.CrossCurve; }, "7", "7.5"},
        {"AX", "90;45", [](NLens& l) -> NUtils::NParam& { return l.BackCurve.LayoutAxis; }, "90", "45"},
        {"PRVM", "1;2", [](NLens& l) -> NUtils::NParam& { return l.BackCurve.Prism; }, "1", "2"},
        {"PRVA", "180;270", [](NLens& l) -> NUtils::NParam& { return l.BackCurve.PrismAxis; }, "180", "270"},
        {"CTHICK", "2.5;3", Member(&NLens::Thickness), "2.5", "3"},
        {"DIA", "65;70", Member(&NLens::Diameter), "63", "67"}, // less the negative crib below
        {"CRIB", "-2;-3", Member(&NLens::Crib), "-2", "-3"},
        {"SPH", "-2.25;-1.5", Member(&NLens::Sphere), "-2.25", "-1.5"},
        {"CYL", "-0.5;?", Member(&NLens::Cylinder), "-0.5", "<empty>"},
        {"BEVP", "7;3", [](NLens& l) -> NUtils::NParam& { return l.BevelPosition.Type; }, "#1", "#4"},
        {"BEVM", "0.5;0.6", [](NLens& l) -> NUtils::NParam& { return l.BevelPosition.Modifier; }, "0.5", "0.6"},
        {"BEVC", "5;5.5", [](NLens& l) -> NUtils::NParam& { return l.BevelPosition.Curve; }, "5", "5.5"},
        {"SHLFP", "1;6", [](NLens& l) -> NUtils::NParam& { return l.ShelfPosition.Type; }, "#6", "#8"},
        {"SHLFM", "0.3;0.4", [](NLens& l) -> NUtils::NParam& { return l.ShelfPosition.Modifier; }, "0.3", "0.4"},
        {"SHLFC", "4;4.5", [](NLens& l) -> NUtils::NParam& { return l.ShelfPosition.Curve; }, "4", "4.5"},
        {"POLISH", "1", Member(&NLens::Polish), "1", "1"},
        {"FPINB", "0.5;0.7", Member(&NLens::FrontSBWidth), "0.5", "0.7"},
        {"PINB", "0.4;0", Member(&NLens::BackSBWidth), "0.4", "0"},
        {"BSIZ", "0.1;-0.2", Member(&NLens::BoxSize), "0.1", "-0.2"},
        {"CSIZ", "0.3;0.4", Member(&NLens::CircSize), "0.3", "0.4"},
        {"_USERBSIZ", "0.5;0.6", Member(&NLens::UserBoxSize), "0.5", "0.6"},
        {"LMATTYPE", "2;3", Member(&NLens::LMATTYPE), "2", "3"},
        {"LMATID", "11;12", Member(&NLens::LMATID), "11", "12"},
        {"IPD", "31.5;32", Member(&NLens::IPD), "31.5", "32"},
        {"NPD", "30;30.5", Member(&NLens::NPD), "30", "30.5"},
        {"OCHT", "22;22.5", Member(&NLens::OCHT), "22", "22.5"},
        {"SEGHT", "18;18.5", Member(&NLens::SEGHT), "18", "18.5"},
        {"SWIDTH", "28;25", Member(&NLens::SEGWIDTH), "28", "25"},
        {"TIND", "1.5;", Member(&NLens::TIND), "1.5", "1.53"},
    };
    // The measurements that go one to one into the lens parameter of their name.
    const std::vector<std::pair<const char*, NUtils::NDoubleParam NLens::*>> same = {
        {"BCOCIN", &NLens::BCOCIN}, {"BCOCUP", &NLens::BCOCUP},   {"FBOCIN", &NLens::FBOCIN},
        {"FBOCUP", &NLens::FBOCUP}, {"FBERIN", &NLens::FBERIN},   {"FBERUP", &NLens::FBERUP},
        {"FBSGIN", &NLens::FBSGIN}, {"FBSGUP", &NLens::FBSGUP},   {"SGOCIN", &NLens::SGOCIN},
        {"SGOCUP", &NLens::SGOCUP}, {"EROCIN", &NLens::EROCIN},   {"EROCUP", &NLens::EROCUP},
        {"ERDRIN", &NLens::ERDRIN}, {"ERDRUP", &NLens::ERDRUP},   {"ERNRIN", &NLens::ERNRIN},
        {"ERNRUP", &NLens::ERNRUP}, {"ADD", &NLens::ADD},         {"ADD2", &NLens::ADD2},
        {"LDDRSPH", &NLens::LDDRSPH}, {"LDDRCYL", &NLens::LDDRCYL}, {"LDNRSPH", &NLens::LDNRSPH},
        {"LDNRCYL", &NLens::LDNRCYL}, {"LDSPH", &NLens::LDSPH},   {"LDCYL", &NLens::LDCYL},
        {"LDADD", &NLens::LDADD},   {"BCSGIN", &NLens::BCSGIN},   {"BCSGUP", &NLens::BCSGUP},
        {"FCOCIN", &NLens::FCOCIN}, {"FCOCUP", &NLens::FCOCUP},   {"FBFCIN", &NLens::FBFCIN},
        {"FBFCUP", &NLens::FBFCUP},
    };
    // Both tables are merged so that they travel in one packet and share the same checks.
    std::vector<LensCase> all = cases;
    for (const auto& [label, member] : same) {
        // The negative left value shows that the sign survives and that the sides are not swapped.
        all.push_back({label, "1.25;-0.75", Member(member), "1.25", "-0.75"});
    }

    // One packet carries the labels together, since some results depend on a neighbour: DIA comes
    // out as expected only if CRIB is in the same packet. A new row must therefore not disturb the
    // others.
    std::string lines;
    for (const auto& c : all) {
        lines += std::string(c.label) + "=" + c.value + "\r\n";
    }
    NTray tray;
    ParseLines(tray, lines);
    for (const auto& c : all) {
        EXPECT_EQ(Text(c.param(tray.RightLens)), c.right) << c.label;
        EXPECT_EQ(Text(c.param(tray.LeftLens)), c.left) << c.label;
    }

    // Each label absent: both sides empty (the per-lens fallbacks aside).
    NTray empty;
    // Without these values a parameter that the parse never touches would look the same as one it
    // cleared.
    for (const auto& c : all) {
        c.param(empty.RightLens).SetValueAsString("1");
        c.param(empty.LeftLens).SetValueAsString("1");
    }
    ParseLines(empty, "JOB=1\r\n");
    for (const auto& c : all) {
        const std::string label = c.label;
        if (label == "AR" || label == "CPID" || label == "POLAR" || label == "GRADIENT" || label == "POLISH" ||
            label == "DIA") {
            continue; // single values are kept when absent; the diameter follows the crib
        }
        // Without SHLFP or _SHLFP the shelf type falls back to list id 0 and not to empty, so it
        // needs its own expectation.
        if (label == "SHLFP") {
            EXPECT_EQ(Text(c.param(empty.RightLens)), "#0");
            continue;
        }
        EXPECT_EQ(Text(c.param(empty.RightLens)), "<empty>") << c.label;
        EXPECT_EQ(Text(c.param(empty.LeftLens)), "<empty>") << c.label;
    }
}

// The labels outside the lens table. Pairs such as FCRV, GWIDTH and GDEPTH split into right and
// left eye, while the two fields of STATUS are a number and its text.
TEST(NDcsPacketToJobTest, JobFrameAndEyeLabels)
{
    NTray tray;
    ParseLines(tray, "JOB=A-1\r\nSTATUS=12;Busy\r\nDO=R\r\nREM=rush job\r\nFMFR=x\r\nFRAM=y\r\nEYESIZ=52\r\n"
                     "DBL=17.5\r\nFUPC=0012\r\nETYP=2\r\nFTYP=3\r\nFCRV=4;5\r\nGWIDTH=0.6;0.7\r\nGDEPTH=0.3;0.4\r\n");
    EXPECT_EQ(tray.Number.GetValue(), "A-1");
    EXPECT_EQ(tray.Status.GetValue(), 12);
    EXPECT_EQ(tray.StatusText.GetValue(), "Busy");
    EXPECT_EQ(tray.DO.GetValue(), "R");
    EXPECT_EQ(tray.Remarks.GetValue(), "rush job");
    EXPECT_EQ(tray.Frame.EyeSize.GetValue(), 52);
    // The UPC is held as text; as a number, 0012 would lose its leading zeros.
    EXPECT_EQ(tray.Frame.UPC.GetValue(), "0012");
    // An edge type sent by the host stays as it is, even beside FTYP=3, which sets the edge type
    // to 3 when the tray holds 0.
    EXPECT_EQ(tray.Frame.Etyp.GetValue(), 2);
    EXPECT_EQ(tray.Frame.Ftyp.GetValue(), 3);
    EXPECT_EQ(Text(tray.Frame.RightEye.Curve), "4");
    EXPECT_EQ(Text(tray.Frame.LeftEye.Curve), "5");
    EXPECT_EQ(Text(tray.Frame.RightEye.Groove.Width), "0.6");
    EXPECT_EQ(Text(tray.Frame.LeftEye.Groove.Depth), "0.4");
}

// Labels whose result depends on another label being absent or having no value: the fallbacks from
// BEVC to FCRV, SHLFP to _SHLFP, SHLFM to _SHLFM and LTYPE to LTYP.
TEST(NDcsPacketToJobTest, SpecialCases)
{
    // One FCRV value: both eyes, and both bevel curves when BEVC is absent.
    NTray tray;
    ParseLines(tray, "FCRV=4.5\r\n");
    for (NJob::NEye* eye : {&tray.Frame.RightEye, &tray.Frame.LeftEye}) {
        EXPECT_EQ(Text(eye->Curve), "4.5");
    }
    // The lens takes the frame's curve here because the packet has no BEVC.
    EXPECT_EQ(Text(tray.RightLens.BevelPosition.Curve), "4.5");
    EXPECT_EQ(Text(tray.LeftLens.BevelPosition.Curve), "4.5");
    // BEVC wins where it has a value; FCRV fills the lens where it has none.
    ParseLines(tray, "FCRV=4;4.25\r\nBEVC=6;?\r\n");
    // The fallback is decided for each eye on its own: the right takes 6 from BEVC, while the
    // left, with "?", takes the second FCRV value, 4.25.
    EXPECT_EQ(Text(tray.RightLens.BevelPosition.Curve), "6");
    EXPECT_EQ(Text(tray.LeftLens.BevelPosition.Curve), "4.25");

    // No JOB keeps the number; no CTHICK empties both thicknesses.
    tray.Number.SetValue("KEEP-1");
    tray.RightLens.Thickness.SetValue(2.0);
    // Two packets in a row on the same tray, one with an empty CTHICK and one with none at all.
    // Neither carries JOB, so the number must survive both.
    ParseLines(tray, "CTHICK=\r\n");
    ParseLines(tray, "DO=B\r\n");
    EXPECT_EQ(tray.Number.GetValue(), "KEEP-1");
    EXPECT_EQ(Text(tray.RightLens.Thickness), "<empty>");
    EXPECT_EQ(Text(tray.LeftLens.Thickness), "<empty>");

    // The shelf position from SHLFP, else _SHLFP, else list id 0.
    struct Shelf {
        const char* lines;
        const char* right;
        const char* left;
    };
    // In the first row SHLFP gives 3 to #4 and 6 to #8, and the _SHLFP beside it is ignored. In
    // the second a single _SHLFP of 6 serves both lenses. In the third only a modifier is sent, so
    // the type gets id 0.
    for (const Shelf& s : {Shelf{"SHLFP=3;6\r\n_SHLFP=1\r\n", "#4", "#8"}, Shelf{"_SHLFP=6\r\n", "#8", "#8"},
                           Shelf{"SHLFM=1\r\n", "#0", "#0"}}) {
        NTray shelf;
        ParseLines(shelf, s.lines);
        EXPECT_EQ(Text(shelf.RightLens.ShelfPosition.Type), s.right) << s.lines;
        EXPECT_EQ(Text(shelf.LeftLens.ShelfPosition.Type), s.left) << s.lines;
    }
    NTray modifier;
    // The underscored modifier is used when SHLFM is absent, and it splits into right and left
    // like any pair.
    ParseLines(modifier, "_SHLFM=0.25;0.5\r\n");
    EXPECT_EQ(Text(modifier.LeftLens.ShelfPosition.Modifier), "0.5");

    // LTYP stands in for a lens whose LTYPE gave nothing.
    NTray types;
    // LTYP is consulted for a lens without a type, so the left one is emptied first; the "?" in
    // LTYPE then gives it nothing.
    types.LeftLens.Type.SetEmpty(true);
    ParseLines(types, "LTYPE=SV;?\r\nLTYP=BI;PR\r\n");
    // The right lens already has SV from LTYPE, which gives 1, so the BI in LTYP is ignored. The
    // left takes PR from LTYP, which gives 4.
    EXPECT_EQ(types.RightLens.Type.GetValue(), 1);
    EXPECT_EQ(types.LeftLens.Type.GetValue(), 4);
}

// The safety bevel flags follow from the widths: 0 turns the flag off, a positive width turns it
// on, and no value leaves it empty. The saved copies are expected to hold the same as the flags.
TEST(NDcsPacketToJobTest, SafetyBevelAndPolishFlags)
{
    NTray tray;
    ParseLines(tray, "FPINB=0;1.5\r\nPINB=?;0.4\r\nPOLISH=1\r\n");
    // References into the tray, so the checks after the second parse see the new state without
    // fetching the lenses again.
    const NLens& r = tray.RightLens;
    const NLens& l = tray.LeftLens;
    EXPECT_EQ(Text(r.FrontSB), "0");
    EXPECT_EQ(Text(l.FrontSB), "1");
    EXPECT_EQ(Text(r.SavedFrontSB), "0");
    EXPECT_EQ(Text(l.SavedFrontSB), "1");
    EXPECT_EQ(Text(r.BackSB), "<empty>");
    EXPECT_EQ(Text(r.SavedBackSB), "<empty>");
    EXPECT_EQ(Text(l.BackSB), "1");
    EXPECT_EQ(Text(l.SavedPolish), "1");

    // This packet has no FPINB, so the front flags set by the first packet must be emptied along
    // with their saved copies.
    ParseLines(tray, "POLISH=0\r\n");
    for (const NLens* lens : {&r, &l}) {
        EXPECT_EQ(Text(lens->FrontSB), "<empty>");
        EXPECT_EQ(Text(lens->SavedFrontSB), "<empty>");
        EXPECT_EQ(Text(lens->Polish), "0");
        // The saved polish flag is 1 after POLISH=1 but empty after POLISH=0, unlike the saved
        // front bevel, which holds 0 for a width of 0.
        EXPECT_EQ(Text(lens->SavedPolish), "<empty>");
    }
}

// When the tray's edge type is 0 and the host sends none, the frame type supplies both the edge
// type and the right eye's edge style. An edge type already in the tray blocks this.
TEST(NDcsPacketToJobTest, FrameTypeWithoutEdgeType)
{
    struct Case {
        // The edge type the tray holds before the parse. No row sends ETYP, so this value decides
        // whether the frame type may fill in.
        int etypBefore;
        const char* lines;
        int style; // the right eye's edge style afterwards
        int etyp;
    };
    const std::string leftDrill = "DRILLE=L;C;20;3;1.2;20;3;0;1;F;0;;;;;;0\r\n";
    // Frame type 3 has two outcomes: alone it means a groove and edge type 3, but with a drill
    // record it means rimless and edge type 2. The drill is on the left eye while the style is
    // checked on the right, so a drill on the other eye counts too.
    const Case cases[] = {
        {0, "FTYP=1\r\n", NJob::FRAME_PLASTIC, 1},
        {0, "FTYP=2\r\n", NJob::FRAME_METAL, 1},
        {0, "FTYP=3\r\n", NJob::FRAME_GROOVE, 3},
        {0, nullptr, NJob::FRAME_RIMLESS, 2}, // frame type 3 with a left drill
        {0, "FTYP=4\r\n", NJob::FRAME_NONE, 0},
        {1, "FTYP=3\r\n", NJob::FRAME_NONE, 1}, // an edge type of its own: no style from the frame type
    };
    for (const Case& c : cases) {
        NTray tray;
        tray.Frame.Etyp.SetValue(c.etypBefore);
        // A null entry stands for the row that joins two records and so cannot be a plain literal.
        const std::string lines = c.lines ? std::string(c.lines) : "FTYP=3\r\n" + leftDrill;
        ParseLines(tray, lines);
        EXPECT_EQ(tray.Frame.RightEye.EdgeStyle.Type.GetId(), c.style) << lines;
        EXPECT_EQ(tray.Frame.LeftEye.EdgeStyle.Type.GetId(), NJob::FRAME_NONE) << lines; // only the right eye moves
        EXPECT_EQ(tray.Frame.Etyp.GetValue(), c.etyp) << lines;
    }
}

// Frame maker and model lose characters that have a meaning in a path, such as separators,
// wildcards and control characters, and also leading dots.
TEST(NDcsPacketToJobTest, FrameNamesBecomeSafeFolderNames)
{
    struct Case {
        const char* sent;
        const char* kept;
    };
    // "../x" ends as "X", for both the slash and the leading dots go. In "a\..\b" the dots are
    // inside the name and stay, giving "A..B". A name made up only of dropped characters becomes
    // empty.
    const Case cases[] = {
        {"a/b:c", "ABC"},     {"Air 2", "AIR 2"},   {"..", ""},         {"../x", "X"},
        {"a\\..\\b", "A..B"}, {".hidden", "HIDDEN"}, {"*?\"<>|", ""},    {"tab\there", "TABHERE"},
    };
    for (const Case& c : cases) {
        NTray tray;
        ParseLines(tray, std::string("FMFR=") + c.sent + "\r\nFRAM=" + c.sent + "\r\n");
        EXPECT_EQ(tray.Frame.Manufacturer.GetValue(), c.kept) << c.sent;
        EXPECT_EQ(tray.Frame.Model.GetValue(), c.kept) << c.sent;
    }
    EXPECT_EQ(NDcsParser::SafeFolderName("..."), "");
    EXPECT_EQ(NDcsParser::SafeFolderName("ACME"), "ACME");
}

// ReceivedFromHost tells which eyes the host really traced, although a single trace supplies the
// outline of both. The four cases are both eyes, each eye alone, and none.
TEST(NDcsPacketToJobTest, TracesMarkTheEyesReceivedFromHost)
{
    // The packet's radii are whole hundredths of a millimetre, so 2500 stands for 25 mm.
    const std::vector<int> radii = dcstest::OvalRadii(100, 25.0, 17.5);
    struct Case {
        std::vector<const char*> sides;
        bool right, left;
    };
    for (const Case& c : {Case{{"R", "L"}, true, true}, Case{{"R"}, true, false}, Case{{"L"}, false, true},
                          Case{{}, false, false}}) {
        NDcsPacket packet("JOB=1\r\n_SHLFH=1.5\r\n");
        for (const char* side : c.sides) {
            packet.addShape(side, 100, radii.data(), nullptr);
        }
        NTray tray;
        // Raised beforehand, so the cases without a left trace prove that the parse also lowers
        // the flag.
        tray.Frame.LeftEye.ReceivedFromHost.SetValue(true);
        // Every trace the host sends passes here: nothing goes to standard output.
        testing::internal::CaptureStdout();
        packet.Parse(&tray, nullptr);
        const std::string name = std::to_string(c.sides.size()) + (c.sides.empty() ? "" : c.sides[0]);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << name;
        EXPECT_EQ(tray.Frame.RightEye.ReceivedFromHost.GetValue(), c.right) << name;
        EXPECT_EQ(tray.Frame.LeftEye.ReceivedFromHost.GetValue(), c.left) << name;
        // The right eye has 100 points even when only the left was sent; the flag alone shows that
        // its outline came from the other side.
        EXPECT_EQ(tray.Frame.RightEye.EdgeTrace.GetNumPoints(), c.sides.empty() ? 0 : 100) << name;
        // An outline copied across must carry the letter of the eye it now belongs to, not of the
        // eye it came from.
        EXPECT_EQ(tray.Frame.RightEye.EdgeTrace.GetFrameSide(), 'R');
        EXPECT_EQ(tray.Frame.LeftEye.EdgeTrace.GetFrameSide(), 'L');
        EXPECT_EQ(tray.RightLens.EdgeShape.GetFrameSide(), 'R');
        EXPECT_EQ(tray.LeftLens.EdgeShape.GetFrameSide(), 'L');
        EXPECT_EQ(Text(tray.RightLens.ShelfPosition.HeightAll), "1.5");
    }

    // A shelf trace on either eye leaves the shelf height alone.
    NTray shelved;
    // Ten points at steps of 36 degrees make one full turn with a radius of 20. They are on the
    // left eye while the height is checked on the right lens.
    for (int i = 0; i < 10; ++i) {
        shelved.Frame.LeftEye.ShelfTrace.AddPoint(20.0, NAngle(36.0 * i, NAngle::DEGREES), 0.0);
    }
    // A value different from the 1.5 in the packet, so an overwrite would show.
    shelved.RightLens.ShelfPosition.HeightAll.SetValue(0.75);
    ParseLines(shelved, "_SHLFH=1.5\r\n");
    EXPECT_EQ(Text(shelved.RightLens.ShelfPosition.HeightAll), "0.75");
}

// Parsing without rules leaves the packet unchanged, which is why it can be parsed three times
// here. Tool numbers reach the selections only once both eyes have one.
TEST(NDcsPacketToJobTest, InterpreterIsOptionalAndToolsNeedBothSelections)
{
    const std::string lines = "JOB=1\r\nSPH=1;2\r\n_ZRV_FINISH_TOOL=7;8\r\n_ZRV_DRILL_TOOL=5\r\n";
    NDcsPacket packet(lines);
    NTray tray;
    packet.Parse(&tray, nullptr);
    EXPECT_EQ(packet.toString(false), lines);

    // The selection holds pointers to the material and edge style of this tray, so the tray has to
    // outlive it.
    NJob::NLensToolSelection right(NJob::NLensToolSelection::ToolSource{}, &tray.RightLens.Material,
                                   &tray.Frame.RightEye.EdgeStyle.Type);
    NJob::NLensToolSelection left(NJob::NLensToolSelection::ToolSource{}, &tray.LeftLens.Material,
                                  &tray.Frame.LeftEye.EdgeStyle.Type);
    // Looks a tool number up by its parameter name. The -99 for an unknown name cannot be confused
    // with the 0 of a tool that was not set.
    auto uid = [](NJob::NLensToolSelection& selection, const std::string& name) {
        for (auto* parameter : selection.UIDs()) {
            if (parameter->GetName() == name) {
                return parameter->GetValue();
            }
        }
        return -99;
    };
    tray.Frame.RightEye.SetToolSelection(&right);
    packet.Parse(&tray, nullptr);
    EXPECT_EQ(uid(right, "_ZRV_FINISH_TOOL"), 0); // one eye without a selection: no tools at all

    tray.Frame.LeftEye.SetToolSelection(&left);
    packet.Parse(&tray, nullptr);
    // The pair 7;8 is divided between the eyes, while the single drill tool 5 goes to both.
    EXPECT_EQ(uid(right, "_ZRV_FINISH_TOOL"), 7);
    EXPECT_EQ(uid(left, "_ZRV_FINISH_TOOL"), 8);
    EXPECT_EQ(uid(right, "_ZRV_DRILL_TOOL"), 5);
    EXPECT_EQ(uid(left, "_ZRV_DRILL_TOOL"), 5);
    // The selections are destroyed before the tray, in reverse order of declaration, so the eyes
    // must let go of them first.
    tray.Frame.RightEye.SetToolSelection(nullptr);
    tray.Frame.LeftEye.SetToolSelection(nullptr);
}

// While the flag is up, code that observes a lens parameter can tell a download from an operator's
// change. It has to be lowered again when the conversion throws, or later edits would be taken for
// part of a download.
TEST(NDcsPacketToJobTest, DownloadingFlagIsUpWhileFillingAndDownOnEveryWayOut)
{
    NTray tray;
    FlagWatch watch(tray.RightLens.DownloadingFromJob);
    // The watch sits on the sphere and not on the flag, so it samples the flag while a lens value
    // is being written.
    tray.RightLens.Sphere.AddObserver(&watch);
    ParseLines(tray, "SPH=1;2\r\n");
    // Exactly one entry: the flag was already up when the sphere was set, and the sphere notified
    // once.
    EXPECT_EQ(watch.seen, std::vector<bool>{true});
    EXPECT_FALSE(tray.RightLens.DownloadingFromJob.GetValue());
    // The watch is declared after the tray and so is destroyed first; it must not stay registered
    // until then.
    tray.RightLens.Sphere.RemoveObserver(&watch);

    // A job number the tray refuses, and a trace longer than any outline.
    for (const char* lines : {"JOB=bad number!\r\nSPH=1\r\n", "JOB=7\r\nTRCFMT=1;20000;E;R;F\r\n"}) {
        NTray refused;
        // The first packet fails on its job number, the second on the announced 20000 points,
        // which are refused even though no radius record follows.
        EXPECT_ANY_THROW(ParseLines(refused, lines)) << lines;
        EXPECT_FALSE(refused.RightLens.DownloadingFromJob.GetValue()) << lines;
        EXPECT_FALSE(refused.LeftLens.DownloadingFromJob.GetValue()) << lines;
    }
}

// A packet that fails conversion leaves each outline of the tray as it was or
// cleared, never half-filled (an outline of the announced size with radii of
// -1), whether it fails in its trace or after it.
TEST(NDcsPacketToJobTest, FailedConversionLeavesOutlinesAsTheyWereOrCleared)
{
    // Put in front of each failing trace, so that the failure comes in an otherwise ordinary job.
    const std::string job = "JOB=J-2\r\nFTYP=1\r\n";
    std::string hugeRadius = job + "TRCFMT=1;40;E;R;F\r\n";
    // Four records of ten radii make the 40 points announced, so the trace itself is read and the
    // failure comes later, when the lens outlines are built.
    for (int r = 0; r < 4; ++r) {
        hugeRadius += "R=5000;5000;5000;5000;5000;5000;5000;5000;5000;5000\r\n"; // 50 mm: not valid
    }
    struct Case {
        const char* what;
        std::string packet;
        const char* key;
    };
    // TRCFMT announces the format, the number of points and the side. The counts are off in both
    // directions: 400 announced with three radii sent, or 2 announced with three sent. In the row
    // with two traces the right one is complete with 4 points, yet those must not remain in the
    // tray either.
    const std::vector<Case> cases = {
        {"binary trace shorter than announced", job + "TRCFMT=2;400;E;R;F\r\nR=\xC4\x09\xCE\x09\r\n",
         "ERR_TRACE_DATA_TOO_SHORT"},
        {"point count above the cap", job + "TRCFMT=1;10001;E;R;F\r\nR=2500;2510\r\n", "ERR_TRACE_POINT_COUNT"},
        {"text trace shorter than announced", job + "TRCFMT=1;400;E;L;F\r\nR=2500;2510;2520\r\n",
         "ERR_TRACE_DATA_TOO_SHORT"},
        {"text trace longer than announced", job + "TRCFMT=1;2;E;L;F\r\nR=2500;2510;2520\r\n",
         "ERR_TRACE_DATA_TOO_LONG"},
        {"good right trace, broken left one",
         job + "TRCFMT=1;4;E;R;F\r\nR=2500;2510;2520;2530\r\nTRCFMT=3;300;E;L;F\r\nR=\x01\x02\r\n",
         "ERR_TRACE_DATA_TOO_SHORT"},
        {"trace read, lens outlines refuse its radii", hugeRadius, "ERR_R_INVALID"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The tray holds the previous job's traces and lens outlines.
        NTray tray;
        const std::vector<int> radii = dcstest::OvalRadii(200, 24.0, 16.0);
        NDcsPacket previous("JOB=J-1\r\n");
        // Only the right eye is sent; the left outlines of the previous job are filled from it.
        previous.addShape("R", 200, radii.data(), nullptr);
        previous.Parse(&tray, nullptr);
        ASSERT_EQ(tray.RightLens.EdgeShape.GetNumPoints(), 200);
        // A copy, because the trace in the tray may be cleared by the failing packet.
        const NJob::NShape before(tray.Frame.RightEye.EdgeTrace);

        // Stays "none" if nothing is thrown, so a packet that is wrongly accepted shows up as a
        // key that does not match.
        std::string key = "none";
        try {
            NDcsPacket(c.packet).Parse(&tray, nullptr);
        } catch (const NUtils::NWException& e) {
            key = e.GetErrorID().GetID().GetKey();
        }
        EXPECT_EQ(key, c.key);
        for (const NJob::NShape* outline : {&tray.Frame.RightEye.EdgeTrace, &tray.Frame.LeftEye.EdgeTrace,
                                            &tray.RightLens.EdgeShape, &tray.LeftLens.EdgeShape}) {
            SCOPED_TRACE(outline->GetGroup()->GetName());
            const int n = outline->GetNumPoints();
            if (n == 0)
                continue; // cleared
            // 200 is the previous job's size. A count from the failing packet, such as 4, 40 or
            // 400, would mean that part of it was left behind.
            ASSERT_EQ(n, 200);
            // The previous job came from one right trace, so an outline of the other side is its
            // mirror image.
            EXPECT_TRUE(outline->IsIdenticalShape(before) || outline->IsFlippedShape(before));
        }
    }
}

// An edge-style segment the style cannot hold (a whole turn or more, or an end
// before its start) is refused with a keyed error that names the host's
// record and carries the style's own reason; no segment of it is kept. A
// segment just short of a whole turn is taken on both eyes.
TEST(NDcsPacketToJobTest, AnEdgeStyleSegmentTheStyleCannotHoldIsRefusedNamingItsRecord)
{
    struct Case {
        const char* record;
        const char* reason; // nullptr: taken
    };
    // The last two fields are start and end in hundredths of a degree. 0 to 36000 is exactly a
    // whole turn, -1000 to 35500 spans 365 degrees, -36000 to 36000 two turns, and 9000 to 4500
    // runs backwards. 0 to 35999 is just short of a turn and fits.
    const std::vector<Case> cases = {
        {"_BEVEL=B;7;0;36000", "ERR_EDGE_STYLE_RANGE_ERROR"},
        {"_BEVEL=R;6;-1000;35500", "ERR_EDGE_STYLE_RANGE_ERROR"},
        {"_BEVEL=L;7;-36000;36000", "ERR_EDGE_STYLE_RANGE_ERROR"},
        {"_BEVEL=B;7;9000;4500", "ERR_EDGE_STYLE_ANGLE_ERROR"},
        {"_BEVEL=B;7;0;35999", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        NTray tray;
        std::vector<std::string> keys;
        std::string text;
        try {
            ParseLines(tray, std::string("JOB=7\r\nFTYP=2\r\n") + c.record + "\r\n");
        } catch (const NUtils::NWException& e) {
            keys = ArvexTest::KeyChain(e);
            text = e.GetText().GetUTF8();
        }
        const NJob::NEdgeStyle& right = tray.Frame.RightEye.EdgeStyle;
        const NJob::NEdgeStyle& left = tray.Frame.LeftEye.EdgeStyle;
        if (c.reason == nullptr) {
            EXPECT_TRUE(keys.empty()) << testing::PrintToString(keys);
            // The side letter B puts one segment on each eye.
            EXPECT_EQ(right.GetNumSegments(), 1);
            EXPECT_EQ(left.GetNumSegments(), 1);
            continue;
        }
        // Must stop here on a wrong count, because the next lines index into the chain. The outer
        // error comes first, followed by its cause.
        ASSERT_EQ(keys.size(), 2u) << testing::PrintToString(keys);
        EXPECT_EQ(keys[0], "ERR_RECORD_REFUSED");
        EXPECT_EQ(keys[1], c.reason);
        EXPECT_NE(text.find(c.record), std::string::npos) << text;
        // Both eyes are checked even for a record meant for one, so a segment on the wrong side
        // would also be noticed.
        EXPECT_EQ(right.GetNumSegments(), 0);
        EXPECT_EQ(left.GetNumSegments(), 0);
    }
}

// The frame's DBL is whole millimetres; a lab writing it with decimals sends
// a number all the same: it is taken rounded to the nearest millimetre, and
// the frame-to-block decentration follows from it.
TEST(NDcsPacketToJobTest, ADecimalDblIsTakenRoundedAndTheDecentrationFollows)
{
    struct Case {
        const char* dbl;
        int expected;
    };
    // Halves go up: 18.5 gives 19 and 17.50 gives 18, whereas rounding to even would give 18 for
    // both. 18.49 stays at 18, and blanks around the number are ignored.
    for (const Case& c : {Case{"18", 18}, Case{"18.5", 19}, Case{"18.49", 18}, Case{"17.50", 18}, Case{" 20.7 ", 21}}) {
        SCOPED_TRACE(c.dbl);
        NTray tray;
        NDcsPacket packet(std::string("JOB=D1\r\nDO=B\r\nDBL=") + c.dbl + "\r\nIPD=31.5;31.5\r\n");
        const std::vector<int> radii = dcstest::OvalRadii(100, 25.0, 17.5);
        packet.addShape("R", 100, radii.data(), nullptr);
        packet.Parse(&tray, nullptr);
        EXPECT_EQ(tray.Frame.DBL.GetValue(), c.expected);
        EXPECT_TRUE(tray.Frame.DBL.IsValid());
        const double a = tray.Frame.RightEye.EdgeTrace.GetA();
        // Without a traced outline the expected decentration below would have no meaning.
        ASSERT_GT(a, 0.0);
        // (the right lens keeps it with the sign of its side)
        EXPECT_NEAR(std::fabs(tray.RightLens.GetFrameToBlockX()), c.expected / 2.0 + a / 2.0 - 31.5, 1e-9);
    }
    // Text that is no number is still refused, whatever the DBL held.
    NTray tray;
    ParseLines(tray, "DBL=18\r\n");
    // Unlike a refused groove size, this does not throw: the value is dropped and the 18 from the
    // packet before stays.
    ParseLines(tray, "DBL=wide\r\n");
    EXPECT_EQ(tray.Frame.DBL.GetValue(), 18);
}

// A groove size the host sent that the groove cannot take (out of its range,
// or no number) is refused with a keyed error that names the host's record
// and carries the groove's own reason, whichever eye it is for; sizes in the
// range are taken as sent, 0 (the request for the default size) included.
TEST(NDcsPacketToJobTest, AGrooveSizeTheGrooveCannotTakeIsRefusedNamingItsRecord)
{
    struct Case {
        const char* records;
        const char* refused; // the record named, nullptr: taken
        const char* reason;
    };
    // A width of 1.25 is taken and 1.3 refused, also when only the left eye has it. "nan" counts
    // as no number, while "?" means that the host gives no value and is accepted.
    const std::vector<Case> cases = {
        {"GWIDTH=0;0\r\nGDEPTH=-0.3;-0.3", "GDEPTH=-0.3;-0.3", "ERR_DEPTH_INVALID"},
        {"GWIDTH=0.6;0.6\r\nGDEPTH=-0.3;-0.3", "GDEPTH=-0.3;-0.3", "ERR_DEPTH_INVALID"},
        {"GWIDTH=5;5\r\nGDEPTH=3;3", "GWIDTH=5;5", "ERR_WIDTH_INVALID"},
        {"GWIDTH=0.6;1.3\r\nGDEPTH=0.4;0.4", "GWIDTH=0.6;1.3", "ERR_WIDTH_INVALID"},
        {"GWIDTH=0.6;0.6\r\nGDEPTH=0.4;nan", "GDEPTH=0.4;nan", "ERR_DEPTH_INVALID"},
        {"GWIDTH=0;0\r\nGDEPTH=0;0", nullptr, nullptr},
        {"GWIDTH=1.25;0.6\r\nGDEPTH=1.25;0.4", nullptr, nullptr},
        {"GWIDTH=?;0.6", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.records);
        NTray tray;
        std::vector<std::string> keys;
        std::string text;
        try {
            ParseLines(tray, std::string("JOB=7\r\nETYP=3\r\nFTYP=3\r\n") + c.records + "\r\n");
        } catch (const NUtils::NWException& e) {
            keys = ArvexTest::KeyChain(e);
            text = e.GetText().GetUTF8();
        }
        if (c.refused == nullptr) {
            EXPECT_TRUE(keys.empty()) << testing::PrintToString(keys);
            continue;
        }
        EXPECT_EQ(keys, (std::vector<std::string>{"ERR_RECORD_REFUSED", c.reason}));
        // The message quotes the whole record between angle brackets, both eyes' values included.
        EXPECT_NE(text.find(std::string("<") + c.refused + ">"), std::string::npos) << text;
    }

    // Sizes in range arrive as sent, for both eyes.
    NTray tray;
    ParseLines(tray, "JOB=7\r\nETYP=3\r\nFTYP=3\r\nGWIDTH=0;1.25\r\nGDEPTH=0.3;0.6\r\n");
    // The 0 is stored as sent; the parse does not replace it with a default size.
    EXPECT_DOUBLE_EQ(tray.Frame.RightEye.Groove.Width.GetValue(), 0.0);
    EXPECT_DOUBLE_EQ(tray.Frame.LeftEye.Groove.Width.GetValue(), 1.25);
    EXPECT_DOUBLE_EQ(tray.Frame.RightEye.Groove.Depth.GetValue(), 0.3);
    EXPECT_DOUBLE_EQ(tray.Frame.LeftEye.Groove.Depth.GetValue(), 0.6);
}

// Records are bounded where they enter the job: one longer than a job's record
// may be (a frame maker of 300,000 characters from a host) refuses the job
// before anything of it reaches the tray, and the error names the record by
// its beginning only. A record at the bound is taken; so are a trace's
// radius records past it, which the trace's point count bounds.
TEST(NDcsPacketToJobTest, ARecordPastTheLengthBoundRefusesTheJob)
{
    const std::size_t bound = NDcsParser::kMaxRecordLength;
    struct Case {
        const char* name;
        std::string record;
        bool refused;
    };
    // The bound counts the whole record, label and equals sign included. "REM=" has 4 characters,
    // so bound - 4 letters reach it exactly and bound - 3 go one past. A label that no parameter
    // uses is held to the same bound.
    const Case cases[] = {
        {"frame maker of 300,000 characters", "FMFR=" + std::string(300000, 'A'), true},
        {"remark one past the bound", "REM=" + std::string(bound - 3, 'r'), true},
        {"remark at the bound", "REM=" + std::string(bound - 4, 'r'), false},
        {"a label the edger does not use", "ZZNOTE=" + std::string(bound, 'z'), true},
        {"binary bytes past the bound", "LNAM=" + std::string(2 * bound, '\x1b'), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NTray tray;
        // JOB and FMFR stand before the long record in the packet. If records were taken one by
        // one, the tray would already read 7 and ACME when the refusal comes.
        tray.Number.SetValue("OLD");
        tray.Frame.Manufacturer.SetValue("KEPT");
        std::vector<std::string> keys;
        std::string text;
        try {
            ParseLines(tray, "JOB=7\r\nFMFR=ACME\r\n" + c.record + "\r\n");
        } catch (const NUtils::NWException& e) {
            keys = ArvexTest::KeyChain(e);
            text = e.GetText().GetUTF8();
        }
        if (!c.refused) {
            EXPECT_TRUE(keys.empty()) << testing::PrintToString(keys);
            // Drops the 4 characters of "REM=" and shows that the remark arrives uncut.
            EXPECT_EQ(tray.Remarks.GetValue(), c.record.substr(4));
            continue;
        }
        EXPECT_EQ(keys, (std::vector<std::string>{"ERR_RECORD_REFUSED", "ERR_RECORD_TOO_LONG"}));
        // The label with its equals sign, which must still open the quoted record although the
        // rest is shortened.
        const std::string head = c.record.substr(0, c.record.find('=') + 1);
        EXPECT_NE(text.find("<" + head), std::string::npos) << text;
        // Even for the record of 300,000 characters the message stays this short.
        EXPECT_LT(text.size(), 200u);
        EXPECT_EQ(tray.Number.GetValue(), "OLD");
        EXPECT_EQ(tray.Frame.Manufacturer.GetValue(), "KEPT");
    }

    // A binary trace of 1,000 points is one record of some 2,000 bytes.
    NTray source;
    NDcsPacket text("JOB=T-1\r\n");
    const std::vector<int> radii = dcstest::OvalRadii(1000, 25.0, 17.5);
    text.addShape("R", 1000, radii.data(), nullptr);
    // Parsing the text trace is a way to get outlines into a tray, from which the binary form is
    // then written.
    text.Parse(&source, nullptr);
    NDcsPacket binary("JOB=T-1\r\n");
    // Works in the other direction from a tray parse: it writes trace records for the two outlines
    // into the packet.
    NDcsRecordTRCFMT("TRCFMT").Parse(&binary, &source.Frame.RightEye.EdgeTrace, &source.Frame.LeftEye.EdgeTrace,
                                     NDcsRecordTRCFMT::TRACE_FORMAT_ABSOLUTE);
    const NDcsRecord* r = binary.findRecord("R");
    ASSERT_NE(r, nullptr);
    // Makes sure the trace record really is past the bound; otherwise its acceptance below would
    // prove nothing.
    ASSERT_GT(r->mLine.size(), bound);
    NTray tray;
    NDcsPacket received(binary.toBinary(true));
    received.Parse(&tray, nullptr);
    EXPECT_EQ(tray.Frame.RightEye.EdgeTrace.GetNumPoints(), 1000);
    // Back from hundredths to millimetres. Half a hundredth, 0.005, can be lost to rounding, so
    // the tolerance is slightly wider.
    EXPECT_NEAR(tray.Frame.RightEye.EdgeTrace[250].R.GetValue(), radii[250] / 100.0, 0.006);
}
