// The host link with its real neighbours: a download from a scripted host
// through the frame database and the operator's rules into a job tray, and
// the link settings following the host-link settings group.

#include "dcs/link/NDcsConnectionToHost.h"
#include "dcs/convert/NDcsInterpreter.h"
#include "dcs/link/NDcsJobLink.h"
#include "dcs/convert/NDcsOptions.h"
#include "dcs/protocol/records/NDcsRecordTRCFMT.h"

#include "HostLinkFixtures.h"
#include "JobPacketFixtures.h"
#include "LensDbFixture.h"
#include "ScriptedHost.h"
#include "SocketPeer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "job/tray/NTray.h"
#include "nutils/testing/ErrorKeys.h"

using namespace dcstest;

namespace {

struct Wake : NUtils::NObserver {
    void UpdateObserver(NUtils::NObservable*, void*) override { ++count; }
    int count = 0;
};

} // namespace

using DcsTrayLink = LensDbFixture;

TEST_F(DcsTrayLink, HostDownloadFillsARealTray)
{
    NDcsFrameDatabase frames("frames", 10000);
    ASSERT_TRUE(frames.SaveInfo(NDcsPacket("FMFR=Acme\r\nFRAM=Air 2\r\nEYESIZ=52\r\nDBL=19\r\n"), false));
    frames.RefreshDataBaseContents();
    NDcsDatabaseLookup<NDcsFrameDatabase> frameLookup(frames);

    NDcsInterpreter interpreter("DCSInterpreter.xml");
    interpreter.GetSupressionList()->GetDcsSuppressValue("REM", true, false);
    interpreter.GetOverrideList()->GetDcsOverrideValue("TINT", "brown", true, false);
    NJob::NTray tray;
    tray.Remarks.SetValue("from the operator");
    NDcsTrayTarget target(tray, &interpreter);

    const std::string reply = FullJobPacket(400).toBinary(true);
    unsigned short port = 0;
    Socket listener = Listen(port);
    NDcsLinkOptions options;
    options.mConnectionPortType = 8;
    options.mConnection = 5;
    options.mPort = port;
    char hostAck = 0;
    std::thread hostThread([&] {
        Socket s = Accept(listener);
        ScriptedHost host(s.Fd());
        host.ReadRecords();
        host.SendByte(NDcsElement::mACK);
        hostAck = host.Exchange(reply);
    });
    NDcsConnectionToHost edger(HostEnvironment(5, 2), options);
    edger.SetWorkingFolder(std::filesystem::current_path().string());
    edger.DownloadJob("J-1042", target, &frameLookup, nullptr);
    hostThread.join();

    EXPECT_EQ(hostAck, NDcsElement::mACK);
    // The frame description does not fit a job number (a file name): kept.
    EXPECT_EQ(tray.Number.GetValue(), "J-1042");
    EXPECT_EQ(target.GetFrameDescription(), "ACME AIR 2 52");
    EXPECT_TRUE(tray.MergedWithFrameFile.GetValue());
    EXPECT_EQ(tray.Frame.DBL.GetValue(), 19); // from the frame database
    EXPECT_EQ(tray.Remarks.GetValue(), "from the operator");
    EXPECT_EQ(tray.RightLens.Tint.GetValue(), "BROWN");
    EXPECT_EQ(Text(tray.LeftLens.Sphere), "-1.5");
    for (NJob::NEye* eye : {&tray.Frame.RightEye, &tray.Frame.LeftEye}) {
        EXPECT_EQ(eye->EdgeTrace.GetNumPoints(), 400);
        EXPECT_TRUE(eye->ReceivedFromHost.GetValue());
    }
    EXPECT_EQ(tray.Frame.RightEye.Drill.GetNumFeatures(), 2);
    EXPECT_EQ(tray.Frame.LeftEye.Drill.GetNumFeatures(), 1);
    EXPECT_FALSE(tray.RightLens.DownloadingFromJob.GetValue());
    // The link's copy of the packet is what the host sent, rules not applied.
    EXPECT_NE(ReadFile(std::filesystem::current_path() / "temp\\LastJob.job").find("REM=rush"), std::string::npos);

    // A number of letters, digits and dashes is taken.
    target.SetNumber("J-1043");
    EXPECT_EQ(target.GetNumber(), "J-1043");
}

// A host's job with a frame maker of 300,000 characters comes through the
// link whole (it is within the packet limit) and is ACKed, but the job is
// refused where the packet is parsed: the tray keeps what it held and no copy
// of the job is written. The next job on the same line comes through.
TEST_F(DcsTrayLink, AJobWithAnOverlongRecordIsRefusedAndTheNextComesThrough)
{
    NDcsPacket overlong("JOB=J-1\r\nSTATUS=0\r\nFRAM=Air\r\n");
    overlong.addRecord(std::make_unique<NDcsRecord>("FMFR=" + std::string(300000, 'A')));
    const std::string replies[] = {overlong.toBinary(true), NDcsPacket("JOB=J-2\r\nSTATUS=0\r\nFMFR=Acme\r\n").toBinary(true)};
    unsigned short port = 0;
    Socket listener = Listen(port);
    NDcsLinkOptions options;
    options.mConnectionPortType = 8;
    options.mConnection = 5;
    options.mPort = port;
    std::string hostAcks;
    std::thread hostThread([&] {
        Socket s = Accept(listener);
        ScriptedHost host(s.Fd());
        for (const std::string& reply : replies) {
            host.ReadRecords();
            host.SendByte(NDcsElement::mACK);
            hostAcks += host.Exchange(reply);
        }
    });
    NDcsConnectionToHost edger(HostEnvironment(5, 2), options);
    const std::filesystem::path folder = std::filesystem::current_path();
    edger.SetWorkingFolder(folder.string());
    NJob::NTray tray;
    tray.Number.SetValue("J-0");
    tray.Frame.Manufacturer.SetValue("BEFORE");
    NDcsTrayTarget target(tray, nullptr);
    std::vector<std::string> keys;
    try {
        edger.DownloadJob("J-1", target, nullptr, nullptr);
    } catch (const NUtils::NWException& e) {
        keys = ArvexTest::KeyChain(e);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"ERR_RECORD_REFUSED", "ERR_RECORD_TOO_LONG"}));
    EXPECT_EQ(tray.Number.GetValue(), "J-0");
    EXPECT_EQ(tray.Frame.Manufacturer.GetValue(), "BEFORE");
    EXPECT_FALSE(std::filesystem::exists(folder / "temp\\LastJob.job"));

    edger.DownloadJob("J-2", target, nullptr, nullptr);
    hostThread.join();
    EXPECT_EQ(hostAcks, std::string(2, NDcsElement::mACK));
    EXPECT_EQ(tray.Number.GetValue(), "J-2");
    EXPECT_EQ(tray.Frame.Manufacturer.GetValue(), "ACME");
}

TEST(DcsOptionsLink, FollowsTheSettingsGroupAndWakesTheLink)
{
    NDcsOptions options;
    NDcsOptionsLink link(options);
    Wake wake;
    link.AddObserver(&wake);

    options.ConnectionPortType.GoToID(NDcsOptions::PORT_ETHERNET);
    options.Connection.GoToID(NDcsOptions::CONNECTION_REMOTE);
    options.Port.SetValue(40000);
    options.StripLeadingZeros.SetValue(true);
    options.SerialNumber.SetValue("SN-9");
    EXPECT_EQ(link.mConnectionPortType, NDcsOptions::PORT_ETHERNET);
    EXPECT_EQ(link.mConnection, NDcsOptions::CONNECTION_REMOTE);
    EXPECT_EQ(link.mPort, 40000);
    EXPECT_TRUE(link.mStripLeadingZeros);
    EXPECT_EQ(link.GetSerialNumber(), "SN-9");
    EXPECT_GE(wake.count, 5);
    link.RemoveObserver(&wake);

    // The settings page writes while the link thread reads: every read is one
    // whole value that was written.
    const std::string shortSerial = "S";
    const std::string longSerial(200, 'L');
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done) {
            const std::string serial = link.GetSerialNumber();
            ASSERT_TRUE(serial == shortSerial || serial == longSerial || serial == "SN-9") << serial.size();
        }
    });
    for (int i = 0; i < 2000; ++i)
        options.SerialNumber.SetValue(i % 2 ? shortSerial : longSerial);
    done = true;
    reader.join();
}

TEST(DcsTrayTarget, BinaryTracesSurviveTheCopyOfThePacket)
{
    // An outline whose binary forms hold separators and blanks inside their payload.
    NJob::NTray source;
    NDcsPacket traced("JOB=B-1\r\n");
    const std::vector<int> radii = OvalRadii(400, 25.92, 18.68);
    traced.addShape("R", 400, radii.data(), nullptr);
    traced.addShape("L", 400, radii.data(), nullptr);
    traced.Parse(&source, nullptr);
    for (auto format : {NDcsRecordTRCFMT::TRACE_FORMAT_ABSOLUTE, NDcsRecordTRCFMT::TRACE_FORMAT_DIFFERENTIAL,
                        NDcsRecordTRCFMT::TRACE_FORMAT_PACKED}) {
        NDcsPacket written("JOB=B-1\r\n");
        NDcsRecordTRCFMT("TRCFMT")
            .Parse(&written, &source.Frame.RightEye.EdgeTrace, &source.Frame.LeftEye.EdgeTrace, format);
        const NDcsPacket received(written.toBinary(true));

        NJob::NTray tray;
        NDcsTrayTarget(tray, nullptr).Parse(received);
        for (int i = 0; i < 400; i += 7) {
            EXPECT_NEAR(tray.Frame.RightEye.EdgeTrace[i].R.GetValue(), source.Frame.RightEye.EdgeTrace[i].R.GetValue(), 0.006)
                << format << " " << i;
            EXPECT_NEAR(tray.Frame.LeftEye.EdgeTrace[i].R.GetValue(), source.Frame.LeftEye.EdgeTrace[i].R.GetValue(), 0.006)
                << format << " " << i;
        }
    }
}

// Job numbers compare as labs write them; the tray target tells the JOB the
// host's packet carried, before any rule of the operator changed it.
TEST(DcsTrayTarget, JobNumbersAndTheJobThePacketCarried)
{
    struct Case {
        const char* first;
        const char* second;
        bool same;
    };
    for (const Case& c : {Case{"0042", "42", true}, Case{" 42 ", "042", true}, Case{"42", "420", false},
                          Case{"4711", "4712", false}, Case{"A7", "a7", false}, Case{"0", "000", true},
                          Case{"J-1042", "J-1042", true}, Case{"\t7", "7", true}}) {
        EXPECT_EQ(NDcsSameJobNumber(c.first, c.second), c.same) << c.first << " / " << c.second;
        EXPECT_EQ(NDcsSameJobNumber(c.second, c.first), c.same) << c.second << " / " << c.first;
    }
    EXPECT_FALSE(NDcsHasJobNumber(""));
    EXPECT_FALSE(NDcsHasJobNumber("  "));
    EXPECT_TRUE(NDcsHasJobNumber("0"));

    dcstest::TempFolder folder("dcs_tray_target_job");
    NJob::NTray tray;
    NDcsInterpreter interpreter((folder.Path() / "DCSInterpreter.xml").string());
    interpreter.GetOverrideList()->GetDcsOverrideValue("JOB", "9999", true, false);
    NDcsTrayTarget target(tray, &interpreter);
    EXPECT_EQ(target.GetPacketJob(), std::nullopt);
    target.Parse(NDcsPacket("JOB=0815\r\nDO=B\r\n"));
    EXPECT_EQ(tray.Number.GetValue(), "9999");
    EXPECT_EQ(target.GetPacketJob(), std::optional<std::string>("0815"));
    target.Parse(NDcsPacket("DO=B\r\n"));
    EXPECT_EQ(target.GetPacketJob(), std::nullopt);
}
