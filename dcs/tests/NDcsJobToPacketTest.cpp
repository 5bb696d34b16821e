// The job tray written into a packet, and read back.

#include "dcs/protocol/NDcsPacket.h"
#include "dcs/tests/HostLinkFixtures.h"
#include "dcs/tests/JobPacketFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "job/tray/NTray.h"

using dcstest::Text;
using NJob::NTray;

namespace {

std::string Data(const std::string& name)
{
    return (std::filesystem::path(ARVEX_TEST_DATA) / name).string();
}

// The golden file's text; with ARVEX_UPDATE_GOLDEN set, writes it first.
std::string Golden(const std::string& name, const std::string& text)
{
    if (std::getenv("ARVEX_UPDATE_GOLDEN")) {
        std::ofstream(Data(name), std::ios::binary) << text;
    }
    return dcstest::ReadFile(Data(name));
}

std::string Write(const NTray& tray, bool noLensData = false)
{
    NDcsPacket packet;
    packet.Parse(tray, noLensData);
    return packet.toString(false);
}

std::vector<std::string> Labels(const std::string& text)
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
    NDcsPacket(written).Parse(&again, nullptr);
    EXPECT_EQ(Write(again), written);

    // Labels the job model keeps but the packet does not carry.
    const auto labels = Labels(written);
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
    const auto all = Labels(Write(tray));
    const auto some = Labels(Write(tray, true));
    for (const char* label : {"FRNT", "GBASE", "GCROS", "AX", "PRVM", "PRVA", "CTHICK", "DIA", "IPD", "NPD", "OCHT",
                              "SEGHT", "BCOCIN", "SGOCUP"}) {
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
    tray.Frame.RightEye.Curve.SetValue(4.5);
    tray.Frame.LeftEye.Curve.SetValue(4.5);
    tray.RightLens.Thickness.SetValue(2.5);
    tray.LeftLens.Thickness.SetValue(2.5);
    tray.RightLens.Type.SetValue(1);
    tray.LeftLens.Type.SetValue(4);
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
    auto line = [&packet](const char* label) {
        const NDcsRecord* record = packet.findRecord(label);
        return record ? record->ToString() : std::string("<none>");
    };
    EXPECT_EQ(line("FCRV"), "FCRV=4.500000"); // one value serves both eyes
    EXPECT_EQ(line("CTHICK"), "CTHICK=2.500000;2.500000");
    EXPECT_EQ(line("LTYPE"), "LTYPE=SV;PR");
    EXPECT_EQ(line("LTYP"), "<none>");
    EXPECT_EQ(line("POLISH"), "POLISH=0"); // the left lens's switch never goes out
    EXPECT_EQ(line("FPINB"), "<none>");
    EXPECT_EQ(line("PINB"), "<none>");
    EXPECT_EQ(line("TRCFMT"), "<none>"); // no traces

    tray.RightLens.FrontSB.SetValue(true);
    tray.LeftLens.BackSB.SetValue(true);
    tray.LeftLens.Type.SetEmpty(true);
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
