// The host session against a scripted laboratory host on loopback TCP: the
// edger as server and as client, initialisation, job download, the link's
// NAK/retry rules, CRC and status failures, a host that drops the line.

#include "dcs/link/NDcsConnectionToHost.h"

#include "HostLinkFixtures.h"
#include "ScriptedHost.h"
#include "SocketPeer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

using namespace dcstest;

namespace {

constexpr char ACK = NDcsElement::mACK;
constexpr char NAK = NDcsElement::mNACK;

NDcsLinkOptions EthernetOptions(int connection)
{
    NDcsLinkOptions o;
    o.mConnectionPortType = 8;
    o.mConnection = connection;
    o.mPort = 0; // the system picks the edger's listening port
    o.SetSerialNumber("A123");
    return o;
}

// A host that always answers: the edger's time-outs are only hang guards
// here, so a scripted host that a loaded machine runs late is never taken for
// a silent one.
NDcsEnvironment AnsweringHostEnvironment(int connectionType, int initType)
{
    NDcsEnvironment e = HostEnvironment(connectionType, initType);
    e.mResponseTimeout = 10000;
    e.mDataTimeout = 10000;
    return e;
}

std::vector<std::string> GoldenLines(const char* name)
{
    return ReadLines(std::filesystem::path(ARVEX_TEST_DATA) / name);
}

// What the host saw during an Auto initialisation.
struct IniTranscript {
    std::vector<std::string> request, answer;
    char ackFirst = 0, ackSecond = 0;
};

void HostInitialisation(ScriptedHost& host, IniTranscript& t, const std::string& secondAnswer)
{
    t.request = host.ReadRecords();
    host.SendByte(ACK);
    t.ackFirst = host.Exchange(ScriptedHost::Framed({"ANS=INI", "STATUS=0"}));
    t.answer = host.ReadRecords();
    host.SendByte(ACK);
    t.ackSecond = host.Exchange(secondAnswer);
}

unsigned short ServerPort(const NDcsConnectionToHost& c)
{
    return c.GetTcpChannel()->GetServer()->GetBoundPort();
}

} // namespace

TEST(DcsHostSession, EdgerAsServerInitialisesAndDownloadsAJob)
{
    TempFolder folder("dcs_host_server");
    auto options = EthernetOptions(4);
    NDcsConnectionToHost edger(AnsweringHostEnvironment(4, 0), options);
    edger.SetWorkingFolder(folder.Path().string());
    const unsigned short port = ServerPort(edger);

    IniTranscript ini;
    std::vector<std::string> jobRequest;
    char jobAck = 0;
    const std::string jobPacket = ScriptedHost::Framed({"JOB=4711", "STATUS=0", "LTYPE=SV"});
    std::thread hostThread([&] {
        Socket s = Connect(port);
        ScriptedHost host(s.Fd());
        HostInitialisation(host, ini, ScriptedHost::Framed({"ANS=INI", "STATUS=0", "DEF=FIRSTREQ;17", "TRCFMT=4;400;E;B"}));
        jobRequest = host.ReadRecords();
        host.SendByte(ACK);
        jobAck = host.Exchange(jobPacket);
    });
    FakeJob job;
    FakeLookup frames(FakeLookup::Knows);
    FakeLookup drills(FakeLookup::Knows);
    edger.ConnectToHost();
    edger.DownloadJob("4711", job, &frames, &drills);
    hostThread.join();

    EXPECT_EQ(ini.request, std::vector<std::string>{"REQ=INI"});
    EXPECT_EQ(ini.ackFirst, ACK);
    EXPECT_EQ(ini.answer, GoldenLines("ini_answer.txt"));
    EXPECT_EQ(ini.ackSecond, ACK);
    EXPECT_EQ(edger.GetDefinitionNumber(), 17u);
    EXPECT_EQ(edger.GetNegotiatedFormat(), 4);
    EXPECT_EQ(jobRequest, (std::vector<std::string>{"REQ=17", "JOB=4711"}));
    EXPECT_EQ(jobAck, ACK);

    EXPECT_TRUE(job.parsed);
    EXPECT_EQ(job.number, "4711 (ACME Air 52)");
    EXPECT_TRUE(job.merged);
    EXPECT_EQ(frames.calls, 1);
    EXPECT_EQ(drills.calls, 0); // a known frame leaves the drill database alone
    EXPECT_EQ(ReadFile(folder.Path() / "temp\\LastJobDownload.job"), jobPacket);
    EXPECT_EQ(ReadLines(folder.Path() / "temp\\LastJob.job"),
              (std::vector<std::string>{"JOB=4711", "STATUS=0", "LTYPE=SV", "FMFR=ACME", "FRAM=Air", "EYESIZ=52"}));
}

TEST(DcsHostSession, InitialisationAnswersThatFail)
{
    struct Case {
        const char* name;
        std::string secondAnswer;
        const char* key;
    };
    const Case cases[] = {
        {"no DEF record", ScriptedHost::Framed({"ANS=INI", "STATUS=0"}), "ERR_INVALID_DEF_RESPONSE"},
        {"DEF without number", ScriptedHost::Framed({"ANS=INI", "STATUS=0", "DEF=FIRSTREQ"}), "ERR_INVALID_INDEX"},
        {"status not 0", ScriptedHost::Framed({"ANS=INI", "STATUS=3", "DEF=FIRSTREQ;2"}), "ERR_STATUS"},
        {"no status", ScriptedHost::Framed({"ANS=INI", "DEF=FIRSTREQ;2"}), "ERR_STATUS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto options = EthernetOptions(4);
        NDcsConnectionToHost edger(AnsweringHostEnvironment(4, 0), options);
        const unsigned short port = ServerPort(edger);
        IniTranscript ini;
        std::thread hostThread([&] {
            Socket s = Connect(port);
            ScriptedHost host(s.Fd());
            HostInitialisation(host, ini, c.secondAnswer);
        });
        try {
            edger.ConnectToHost();
            ADD_FAILURE() << "initialisation passed";
        } catch (const NUtils::NWException& e) {
            EXPECT_EQ(KeyOf(e), c.key);
        }
        hostThread.join();
        EXPECT_EQ(ini.ackSecond, ACK); // the packet itself was sound
    }
}

TEST(DcsHostSession, AutoInitialisationWithoutHostIsReported)
{
    auto options = EthernetOptions(4);
    NDcsConnectionToHost edger(HostEnvironment(4, 0), options);
    EXPECT_FALSE(edger.IsReady());
    try {
        edger.ConnectToHost();
        FAIL() << "a link that never initialised was taken as connected";
    } catch (const NUtils::NWException& e) {
        EXPECT_EQ(KeyOf(e), "ERR_NO_RESPONSE_FROM_HOST");
    }
}

TEST(DcsHostSession, ServerRefusesPeersOtherThanTheHost)
{
    auto options = EthernetOptions(4);
    NDcsConnectionToHost edger(HostEnvironment(4, 2), options);
    const unsigned short port = ServerPort(edger);
    Socket stranger = Connect(port, "127.0.0.3");
    EXPECT_FALSE(WaitUntil([&] { return edger.IsReady(); }, 300));
    Socket host = Connect(port, "127.0.0.1");
    EXPECT_TRUE(WaitUntil([&] { return edger.IsReady(); }));
}

TEST(DcsHostSession, EdgerAsClientWithoutInitialisationRequestsWithIdentity)
{
    TempFolder folder("dcs_host_client");
    unsigned short port = 0;
    Socket listener = Listen(port);
    auto options = EthernetOptions(5);
    options.mPort = port;
    options.mStripLeadingZeros = true;
    std::vector<std::string> request;
    std::thread hostThread([&] {
        Socket s = Accept(listener);
        ScriptedHost host(s.Fd());
        request = host.ReadRecords();
        host.SendByte(ACK);
        host.Exchange(ScriptedHost::Framed({"JOB=7", "STATUS=0"}));
    });
    NDcsConnectionToHost edger(AnsweringHostEnvironment(5, 2), options);
    edger.SetWorkingFolder(folder.Path().string());
    EXPECT_TRUE(edger.IsReady());
    edger.ConnectToHost();
    FakeJob job;
    FakeLookup frames(FakeLookup::Throws);
    FakeLookup drills(FakeLookup::Knows);
    edger.DownloadJob("007", job, &frames, &drills);
    hostThread.join();

    EXPECT_EQ(request, (std::vector<std::string>{"REQ=EDG", "JOB=7", "DEV=EDG", "VEN=ZRV", "MODEL=Kv4",
                                                 "TRCFMT=1;400;E;B", "TRCFMT=1;400;U;B", "TRCFMT=1;400;C;B",
                                                 "TRCFMT=1;800;E;B", "TRCFMT=1;800;U;B", "TRCFMT=1;800;C;B",
                                                 "DRLFMT=C", "DRLFMT=E", "DRLFMT=B"}));
    // The frame database failed (counted as unknown); the drill database knew the frame.
    EXPECT_EQ(job.number, "7 (ACME Air 52)");
    EXPECT_FALSE(job.merged);
}

// The response time-out is for an answer that has not come. An answer that
// is in when the edger looks is taken, however late its thread comes to look:
// with no time at all allowed, every look is past the deadline.
TEST(DcsHostSession, AnAnswerThatIsInIsTakenHoweverLateTheEdgerLooks)
{
    unsigned short port = 0;
    Socket listener = Listen(port);
    auto options = EthernetOptions(5);
    options.mPort = port;
    NDcsEnvironment environment = HostEnvironment(5, 2);
    environment.mResponseTimeout = 0;
    NDcsConnectionToHost edger(environment, options);
    ASSERT_TRUE(edger.IsReady());
    Socket host = Accept(listener, 10000);
    SendAll(host, std::string(1, ACK));
    auto input = edger.GetActiveConnection(true)->GetInputStream();
    ASSERT_TRUE(WaitUntil(
        [&] {
            NUtils::NSemaphoreGuard lock(*input);
            return !input->IsEmpty();
        },
        std::chrono::seconds(30)));
    try {
        edger.WaitForResponse();
    } catch (const NUtils::NWException& e) {
        ADD_FAILURE() << "the answer in the input was refused: " << KeyOf(e);
    }
}

namespace {
// An edger calling a scripted host that answers each copy of a sent packet
// with the next byte of `replies` (no byte once they run out).
struct SendCase {
    const char* name;
    std::uint32_t retries;
    std::string replies;
    const char* key; // nullptr: the send succeeds
    std::size_t copiesSent;
};
} // namespace

TEST(DcsHostSession, SendRetriesAndConfirmations)
{
    const SendCase cases[] = {
        {"NAK without retries", 0, std::string(1, NAK), "ERR_RECEIVED_NAK_FROM_HOST", 1},
        {"NAK on every try", 2, std::string(3, NAK), "ERR_RECEIVED_NAK_FROM_HOST", 3},
        {"NAK then ACK", 2, std::string{NAK, ACK}, nullptr, 2},
        {"stray letter", 1, "xy", "ERR_UNRECOGNIZED_CONFIRMATION", 2},
        {"silence", 0, "", "ERR_NO_RESPONSE_FROM_HOST", 1},
    };
    for (const SendCase& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned short port = 0;
        Socket listener = Listen(port);
        auto options = EthernetOptions(5);
        options.mPort = port;
        // Where the host answers every copy, the edger's time-out is only a
        // hang guard; the silent host is the one that has to run it out.
        auto environment = c.replies.empty() ? HostEnvironment(5, 2) : AnsweringHostEnvironment(5, 2);
        environment.mRetryCount = c.retries;
        std::size_t copies = 0;
        // The host reads copies until the edger hangs up, once it is done.
        std::thread hostThread([&] {
            Socket s = Accept(listener, 30000);
            ScriptedHost host(s.Fd());
            for (std::size_t i = 0;; ++i) {
                const auto records = host.ReadRecords(60000);
                if (records.empty()) break;
                EXPECT_EQ(records, std::vector<std::string>{"REQ=INI"});
                ++copies;
                if (i < c.replies.size()) host.SendByte(c.replies[i]);
                if (i < c.replies.size() && c.replies[i] == ACK) break;
            }
        });
        {
            NDcsConnectionToHost edger(environment, options);
            NDcsPacket packet;
            packet.addRecord(std::make_unique<NDcsRecord>("REQ=INI"));
            try {
                edger.SendPacketAndGetAck(packet);
                EXPECT_EQ(c.key, nullptr);
            } catch (const NUtils::NWException& e) {
                EXPECT_NE(c.key, nullptr) << e.ToString();
                if (c.key)
                    EXPECT_EQ(KeyOf(e), c.key);
            }
        }
        hostThread.join();
        EXPECT_EQ(copies, c.copiesSent);
    }
}

namespace {
std::string WithWrongCrc(std::string framed)
{
    const auto at = framed.find("CRC=") + 4;
    framed[at] = framed[at] == '9' ? '1' : static_cast<char>(framed[at] + 1);
    return framed;
}

// Runs a None-init download against a host that answers the request with
// `reply` (and then closes when `dropAfter`); gives the host's bytes after it.
struct Download {
    std::string hostSaw;
    std::string errorKey;
    std::string errorText;
    FakeJob job;
};

// The edger's side of a download: its error, if any, goes into `d`.
void DownloadAsEdger(const NDcsEnvironment& environment, NDcsLinkOptions& options,
                     const std::filesystem::path& folder, Download& d)
{
    NDcsConnectionToHost edger(environment, options);
    edger.SetWorkingFolder(folder.string());
    try {
        edger.DownloadJob("4711", d.job, nullptr, nullptr);
    } catch (const NUtils::NWException& e) {
        d.errorKey = KeyOf(e);
        d.errorText = e.GetText().Str();
    }
}

Download RunDownload(const std::string& reply, const std::filesystem::path& folder, bool dropAfter = false)
{
    Download d;
    unsigned short port = 0;
    Socket listener = Listen(port);
    auto options = EthernetOptions(5);
    options.mPort = port;
    std::thread hostThread([&] {
        Socket s = Accept(listener);
        ScriptedHost host(s.Fd());
        host.ReadRecords();
        host.SendByte(ACK);
        host.Send(reply);
        if (dropAfter) {
            s.Reset();
            return;
        }
        // Everything the edger answers, up to its hang-up.
        d.hostSaw = host.Drain(60000);
    });
    {
        // After a refusal the edger waits its response time-out for a resend
        // that never comes: long enough that a host a busy machine runs late
        // is still in time, short enough for a test.
        NDcsEnvironment environment = HostEnvironment(5, 2);
        environment.mResponseTimeout = 3000;
        environment.mDataTimeout = 3000;
        DownloadAsEdger(environment, options, folder, d);
    }
    hostThread.join();
    return d;
}
} // namespace

TEST(DcsHostSession, WrongCrcIsAnsweredWithExactlyOneNak)
{
    TempFolder folder("dcs_host_crc");
    const Download d = RunDownload(WithWrongCrc(ScriptedHost::Framed({"JOB=4711", "STATUS=0"})), folder.Path());
    EXPECT_EQ(d.errorKey, "ERR_CRC_MISSMATCH");
    EXPECT_EQ(d.hostSaw, std::string(1, NAK));
    EXPECT_FALSE(d.job.parsed);
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "temp\\LastJobDownload.job"));
}

TEST(DcsHostSession, PacketWithoutCrcRecordIsRefused)
{
    TempFolder folder("dcs_host_nocrc");
    NDcsPacket bare;
    bare.addRecord(std::make_unique<NDcsRecord>("JOB=4711"));
    bare.addRecord(std::make_unique<NDcsRecord>("STATUS=0"));
    const Download d = RunDownload(bare.toBinary(false), folder.Path());
    EXPECT_EQ(d.errorKey, "ERR_CRC_MISSMATCH");
    EXPECT_EQ(d.hostSaw, std::string(1, NAK));
    EXPECT_FALSE(d.job.parsed);
}

TEST(DcsHostSession, HostDroppingTheLineMidPacketLeavesTheJobUntouched)
{
    TempFolder folder("dcs_host_drop");
    const std::string full = ScriptedHost::Framed({"JOB=4711", "STATUS=0", "LTYPE=SV"});
    const Download d = RunDownload(full.substr(0, full.size() / 2), folder.Path(), true);
    EXPECT_EQ(d.errorKey, "ERR_INVALID_DATA_FROM_HOST");
    EXPECT_FALSE(d.job.parsed);
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "temp\\LastJobDownload.job"));
}

TEST(DcsHostSession, NonZeroJobStatusFailsAfterKeepingThePacket)
{
    TempFolder folder("dcs_host_status");
    const std::string packet = ScriptedHost::Framed({"JOB=4711", "STATUS=4"});
    const Download d = RunDownload(packet, folder.Path());
    EXPECT_EQ(d.errorKey, "ERR_STATUS");
    EXPECT_EQ(d.errorText, "The response status returned from the host is STATUS=4");
    EXPECT_EQ(d.hostSaw, std::string(1, ACK));
    EXPECT_FALSE(d.job.parsed);
    EXPECT_EQ(ReadFile(folder.Path() / "temp\\LastJobDownload.job"), packet);
}

TEST(DcsHostSession, SetUpWithoutPortTypeFails)
{
    NDcsLinkOptions options; // port type None
    try {
        NDcsConnectionToHost edger(HostEnvironment(4, 0), options);
        FAIL() << "a connection without channel was built";
    } catch (const NUtils::NWException& e) {
        EXPECT_EQ(e.GetText().Str(), "ERR_NO_CONNECTION_SETUP");
    }
    EXPECT_EQ(options.GetNumberOfObserver(), 0u);
}

TEST(DcsHostSession, SendJobPacketIsNotAnEdgerOperation)
{
    auto options = EthernetOptions(4);
    NDcsConnectionToHost edger(HostEnvironment(4, 2), options);
    EXPECT_THROW(edger.SendJobPacket("1", NDcsPacket()), NUtils::NWException);
}

namespace {
// A None-init download whose host answers the request by running `answer`;
// the session has the given packet limits. The edger is gone before the host
// thread is joined, so a host still sending is cut off rather than waited on.
// Its silence limit is far beyond anything the host does here: on a busy
// machine a pause between two bytes must not pass for the host's silence.
Download RunLimitedDownload(const std::function<void(ScriptedHost&, int)>& answer, std::uint64_t packetTimeoutMs,
                            std::uint64_t maxPacketSize, const std::filesystem::path& folder)
{
    Download d;
    unsigned short port = 0;
    Socket listener = Listen(port);
    auto options = EthernetOptions(5);
    options.mPort = port;
    std::atomic<bool> done{false};
    std::thread hostThread([&] {
        Socket s = Accept(listener);
        ScriptedHost host(s.Fd());
        host.ReadRecords();
        host.SendByte(ACK);
        answer(host, s.Fd());
        while (!done.load()) {
            d.hostSaw += host.Drain(20);
        }
        d.hostSaw += host.Drain(50);
    });
    {
        NDcsEnvironment environment = HostEnvironment(5, 2);
        // Time for the host's first answer; after a refusal, the wait for a
        // resend that never comes.
        environment.mResponseTimeout = 3000;
        environment.mPacketTimeout = packetTimeoutMs;
        environment.mMaxPacketSize = maxPacketSize;
        environment.mDataTimeout = 60000;
        DownloadAsEdger(environment, options, folder, d);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        done = true;
    }
    hostThread.join();
    return d;
}
} // namespace

TEST(DcsHostSession, APacketMustArriveWithinItsTimeAndSizeLimits)
{
    TempFolder folder("dcs_host_limits");
    const std::string packet = ScriptedHost::Framed({"JOB=4711", "STATUS=0"});

    // Bytes that keep trickling in (one every 50 ms at best, never the last)
    // never let the silence limit run out; the packet's own limit of 600 ms
    // ends the download with one NAK.
    std::atomic<bool> stopTrickle{false};
    const auto started = std::chrono::steady_clock::now();
    Download slow = RunLimitedDownload(
        [&](ScriptedHost& host, int) {
            for (char c : packet.substr(0, packet.size() - 1)) {
                if (stopTrickle.load())
                    break;
                host.SendByte(c);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                // The edger gave up: a NAK came back.
                if (host.Drain(0).find(NAK) != std::string::npos) {
                    stopTrickle = true;
                }
            }
        },
        600, 1024 * 1024, folder.Path());
    EXPECT_EQ(slow.errorKey, "ERR_PACKET_TOO_SLOW");
    EXPECT_FALSE(slow.job.parsed);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
    EXPECT_FALSE(std::filesystem::exists(folder.Path() / "temp\\LastJobDownload.job"));

    // A packet that does not end within the size limit is refused at once;
    // the rest of it is dropped as it comes, up to its end, and nothing of it
    // is kept.
    NDcsPacket oversize;
    oversize.addRecord(std::make_unique<NDcsRecord>("JOB=4711"));
    oversize.addRecord(std::make_unique<NDcsRecord>("REM=" + std::string(300 * 1000, 'x')));
    Download large = RunLimitedDownload([&](ScriptedHost& host, int) { host.Send(oversize.toBinary(true)); }, 60000,
                                        64 * 1024, folder.Path());
    EXPECT_EQ(large.errorKey, "ERR_PACKET_TOO_LARGE");
    EXPECT_EQ(large.hostSaw, std::string(1, NAK));
    EXPECT_FALSE(large.job.parsed);

    // Within both limits the same packet is taken as usual.
    Download fine = RunLimitedDownload([&](ScriptedHost& host, int) { host.Send(packet); }, 60000,
                                       static_cast<std::uint64_t>(packet.size()), folder.Path());
    EXPECT_EQ(fine.errorKey, "");
    EXPECT_TRUE(fine.job.parsed);
    EXPECT_EQ(fine.hostSaw, std::string(1, ACK));
}
