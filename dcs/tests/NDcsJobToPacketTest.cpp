// The job tray written into a packet, and read back.

#include "dcs/protocol/NDcsPacket.h"
#include "dcs/protocol/records/NDcsRecordTRCFMT.h"
#include "dcs/tests/HostLinkFixtures.h"
#include "dcs/tests/JobPacketFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include "job/outline/NShape.h"
#include "job/tray/NTray.h"

using dcstest::Data;
using dcstest::Text;
using NJob::NTray;

namespace {

// The golden file's text; with ARVEX_UPDATE_GOLDEN set, writes it first.
std::string Golden(const std::string& name, const std::string& text)
{
    if (std::getenv("ARVEX_UPDATE_GOLDEN")) {
        // The temporary stream is closed at the end of this statement, so the read below gets the
        // whole text. Binary mode keeps the packet's CR LF line ends as they are.
        std::ofstream(Data(name), std::ios::binary) << text;
    }
    return dcstest::ReadFile(Data(name));
}

std::string Write(const NTray& tray, bool noLensData = false)
{
    // Parse works in both directions: given a tray by reference it fills the packet from the tray,
    // while given a tray pointer, as in the tests below, it fills the tray from the packet.
    NDcsPacket packet;
    packet.Parse(tray, noLensData);
    return packet.toString(false);
}

// Parses the text again instead of searching it, so a label is matched whole: looking for LTYP
// does not hit LTYPE, and AX is not found inside some value.
std::vector<std::string> PacketLabels(const std::string& text)
{
    NDcsPacket packet(text);
    std::vector<std::string> labels;
    for (const auto& record : packet.GetRecords()) {
        labels.push_back(record->GetLabel()->Get());
    }
    return labels;
}

bool Has(const std::vector<std::string>& labels, const std::string& label)
{
    return std::find(labels.begin(), labels.end(), label) != labels.end();
}

} // namespace

TEST(NDcsJobToPacketTest, FullJobWritesItsRecordsAndReadsBackUnchanged)
{
    NDcsPacket received = dcstest::FullJobPacket(400);
    NTray tray;
    received.Parse(&tray, nullptr);

    const std::string written = Write(tray);
    EXPECT_EQ(written, Golden("job_to_packet.txt", written));

    // What the packet says comes back into a fresh tray, which writes it alike.
    NTray again;
    // Only the written text links the two trays, so anything the packet failed to carry would be
    // missing from the second writing.
    NDcsPacket(written).Parse(&again, nullptr);
    EXPECT_EQ(Write(again), written);

    // Labels the job model keeps but the packet does not carry.
    const auto labels = PacketLabels(written);
    for (const char* absent : {"_ZRV_FINISH_TOOL", "_ZRV_BEVA", "_ZRV_GRVA", "_SHLFH", "SHLFFMT", "_USERBSIZ",
                               "LMFR", "LNAM", "LIND", "AR", "CPID", "POLAR", "GRADIENT", "TINT", "SPH", "CYL",
                               "TIND", "EROCIN", "ADD", "LDADD", "BCSGIN", "FBFCUP", "LTYP"}) {
        EXPECT_FALSE(Has(labels, absent)) << absent;
    }
}

TEST(NDcsJobToPacketTest, LensDataLeftOutOnRequest)
{
    NDcsPacket received = dcstest::FullJobPacket(100);
    NTray tray;
    received.Parse(&tray, nullptr);
    // Both texts come from the same tray, so the flag alone accounts for any difference between
    // them.
    const auto all = PacketLabels(Write(tray));
    const auto some = PacketLabels(Write(tray, true));
    for (const char* label : {"FRNT", "GBASE", "GCROS", "AX", "PRVM", "PRVA", "CTHICK", "DIA", "IPD", "NPD", "OCHT",
                              "SEGHT", "BCOCIN", "SGOCUP"}) {
        // Checking the full packet first gives the next check its meaning: a label that was never
        // written would otherwise pass as left out.
        EXPECT_TRUE(Has(all, label)) << label;
        EXPECT_FALSE(Has(some, label)) << label;
    }
    for (const char* label : {"JOB", "TRCFMT", "LTYPE", "CRIB", "BEVP", "SHLFC", "POLISH", "FPINB", "BSIZ",
                              "LMATID"}) {
        EXPECT_TRUE(Has(some, label)) << label;
    }
}

TEST(NDcsJobToPacketTest, EdgeCases)
{
    NTray tray;
    // Curve and thickness are each equal on both sides on purpose: the curve is written once, the
    // thickness still as a pair.
    tray.Frame.RightEye.Curve.SetValue(4.5);
    tray.Frame.LeftEye.Curve.SetValue(4.5);
    tray.RightLens.Thickness.SetValue(2.5);
    tray.LeftLens.Thickness.SetValue(2.5);
    tray.RightLens.Type.SetValue(1);
    tray.LeftLens.Type.SetValue(4);
    // The widths are set while the switches further down are off, which shows that a width alone
    // does not bring out FPINB.
    tray.RightLens.FrontSBWidth.SetValue(0.5);
    tray.LeftLens.FrontSBWidth.SetValue(0.7);
    tray.RightLens.Polish.SetValue(false);
    tray.LeftLens.Polish.SetValue(true);
    tray.RightLens.FrontSB.SetValue(false);
    tray.LeftLens.FrontSB.SetValue(false);
    tray.RightLens.BackSB.SetValue(false);
    tray.LeftLens.BackSB.SetValue(false);

    NDcsPacket packet;
    packet.Parse(tray, false);
    // Looks in the first packet only, and turns a missing record into a text that can be compared
    // like the others.
    auto line = [&packet](const char* label) {
        const NDcsRecord* record = packet.findRecord(label);
        return record ? record->ToString() : std::string("<none>");
    };
    EXPECT_EQ(line("FCRV"), "FCRV=4.500000"); // one value serves both eyes
    EXPECT_EQ(line("CTHICK"), "CTHICK=2.500000;2.500000");
    // Type 1 is written as SV and type 4 as PR, right lens first.
    EXPECT_EQ(line("LTYPE"), "LTYPE=SV;PR");
    EXPECT_EQ(line("LTYP"), "<none>");
    EXPECT_EQ(line("POLISH"), "POLISH=0"); // the left lens's switch never goes out
    EXPECT_EQ(line("FPINB"), "<none>");
    EXPECT_EQ(line("PINB"), "<none>");
    EXPECT_EQ(line("TRCFMT"), "<none>"); // no traces

    // One switch per record is enough: FrontSB on the right lens alone brings out FPINB with both
    // widths, 0.5 and 0.7, and BackSB on the left alone brings out PINB.
    tray.RightLens.FrontSB.SetValue(true);
    tray.LeftLens.BackSB.SetValue(true);
    // LTYP was absent while both lenses had a type; emptying one makes it appear beside LTYPE with
    // the same values.
    tray.LeftLens.Type.SetEmpty(true);
    // A new packet is used, so the records found in it come from the changed tray and not from the
    // first writing.
    NDcsPacket second;
    second.Parse(tray, false);
    EXPECT_EQ(second.findRecord("FPINB")->ToString(), "FPINB=0.500000;0.700000");
    ASSERT_NE(second.findRecord("PINB"), nullptr);
    ASSERT_NE(second.findRecord("LTYP"), nullptr);
    auto values = [](const NDcsRecord* record) {
        const std::string text = record->ToString();
        return text.substr(text.find('='));
    };
    EXPECT_EQ(values(second.findRecord("LTYP")), values(second.findRecord("LTYPE")));
}

namespace {

// The job packet without its traces, with binary trace blocks for both eyes.
std::string WithBinaryTraces(NDcsRecordTRCFMT::NTraceFormat format)
{
    // The job's trace blocks come last: keep what stands before them.
    const std::string job = dcstest::FullJobPacket(10).toString(false);
    NDcsPacket packet(job.substr(0, job.find("TRCFMT=")));
    // The two eyes get different ovals, so a trace stored under the wrong side would change the
    // packet.
    for (const auto& [side, a, b] : {std::tuple{'R', 25.0, 17.5}, std::tuple{'L', 25.5, 18.0}}) {
        NJob::NShape trace("", nullptr);
        const std::vector<int> radii = dcstest::OvalRadii(90, a, b);
        // The angles are deliberately uneven: 0, 4.5, 9, then 12 degrees, so the steps run 4.5,
        // 4.5, 3. They keep rising up to 357 at the last of the 90 points, short of a full turn.
        // The radii are whole hundredths, hence the division.
        for (size_t i = 0; i < radii.size(); ++i)
            trace.AddPoint(radii[i] / 100.0, NAngle(i * 4.0 + (i % 3) * 0.5, NAngle::DEGREES), 0.0);
        NDcsRecordTRCFMT writer("TRCFMT");
        // Adds this eye's trace to the packet in the requested format, after the job's own
        // records.
        writer.FormatShapeData(&packet, &trace, side == 'R' ? "R" : "L", format);
    }
    return packet.toString(false);
}

} // namespace

// Packet to job to packet to job to packet: the second and the third packet
// are the same, whatever the host sent, read into a new tray or into the
// tray that held the job before, emptied as for the next job.
TEST(NDcsJobToPacketTest, RoundTripsGiveTheSamePacketAgain)
{
    const std::string full = dcstest::FullJobPacket(60).toString(false);
    auto withTypes = [&full](const std::string& types) {
        std::string text = full;
        const size_t at = text.find("LTYPE=");
        // Cuts the LTYPE line together with its line end, which is the 2 added. The replacement
        // goes to the very end, behind the traces.
        text.erase(at, text.find("\r\n", at) + 2 - at);
        return text + types;
    };
    struct Case {
        const char* what;
        std::string packet;
    };
    const std::vector<Case> cases = {
        {"text traces, drills, both lens types", full},
        {"absolute binary traces", WithBinaryTraces(NDcsRecordTRCFMT::TRACE_FORMAT_ABSOLUTE)},
        {"differential binary traces", WithBinaryTraces(NDcsRecordTRCFMT::TRACE_FORMAT_DIFFERENTIAL)},
        {"packed binary traces", WithBinaryTraces(NDcsRecordTRCFMT::TRACE_FORMAT_PACKED)},
        {"right lens type under the older label only", withTypes("LTYP=PR\r\n")},
        {"one lens type names none", withTypes("LTYPE=XX;SV\r\n")},
        {"attributes without a lens type", withTypes("LTYPE=PR 60 CT;FT\r\n")},
        {"one value for both", withTypes("LTYPE=BI\r\n")},
        {"no lens type", withTypes("")},
    };
    for (const Case& c : cases) {
        for (bool fresh : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (fresh ? ", fresh trays" : ", one tray"));
            NTray first;
            NDcsPacket(c.packet).Parse(&first, nullptr);
            const std::string second = Write(first);

            NTray other;
            // In the second round this is another name for the first tray, so the packet is read
            // back into the object that wrote it.
            NTray& again = fresh ? other : first;
            if (!fresh)
                first.ClearData(true);
            // The text in second was taken before the tray was cleared, so clearing can't affect
            // what is read here.
            NDcsPacket(second).Parse(&again, nullptr);
            const std::string third = Write(again);
            // The host's packet is not part of the comparison, because the first writing may put
            // the same job differently, as with a type it does not know. From then on the text
            // must stay the same.
            EXPECT_EQ(third, second);
            // Two packets that had both lost their traces or drills would still be equal, so their
            // presence is checked separately.
            EXPECT_NE(second.find("TRCFMT="), std::string::npos);
            EXPECT_NE(second.find("DRILLE="), std::string::npos);
        }
    }
}
