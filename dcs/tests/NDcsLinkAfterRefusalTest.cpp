// The host link after a packet the edger refused, against a host on loopback
// TCP that answers as a lab's host does: after a NAK it sends its packet
// again, three times in all (as the project's lab host does). The edger reads
// those resends, drains the rest of a packet too large to take, and leaves
// the line clean for the next exchange; a line it cannot make clean is dropped.

#include "dcs/link/NDcsConnectionToHost.h"

#include "HostLinkFixtures.h"
#include "ScriptedHost.h"
#include "SocketPeer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace dcstest;

namespace {

constexpr char kAck = NDcsElement::mACK;
constexpr char kNak = NDcsElement::mNACK;

std::string HostPacket(const std::vector<std::string>& records)
{
    NDcsPacket packet;
    for (const std::string& text : records) {
        packet.addRecord(std::make_unique<NDcsRecord>(text));
    }
    return packet.toBinary(true);
}

std::string Job(const std::string& number)
{
    return HostPacket({"JOB=" + number, "STATUS=0", "LTYPE=SV"});
}

std::string SpoiltCrc(std::string framed)
{
    const auto at = framed.find("CRC=") + 4;
    framed[at] = framed[at] == '9' ? '1' : static_cast<char>(framed[at] + 1);
    return framed;
}

// How the host answers a request for one job.
struct Answer {
    // The packet of each try; the last one serves every later try.
    std::vector<std::string> copies;
    // Tries in all: the first send and the resends after a NAK.
    int tries = 3;
    // Instead of the copies: bytes without end, as long as the line takes them
    // (a trickle of one byte every 20 ms, or a flood).
    enum Endless { None, Trickle, Flood } endless = None;
};

// A lab's host on one TCP line, on a thread of its own: it reads each
// request, ACKs it and answers with the job's packet, which it sends again
// after every NAK until it is ACKed or its tries are used. It keeps the
// edger's answer to each packet it sent (0 where none came).
class LabHost {
public:
    LabHost(std::map<std::string, Answer> jobs, std::function<Socket()> line) : mJobs(std::move(jobs))
    {
        mThread = std::thread([this, line] { Serve(line()); });
    }
    ~LabHost() { Join(); }
    LabHost(const LabHost&) = delete;
    LabHost& operator=(const LabHost&) = delete;

    void Join()
    {
        if (mThread.joinable()) {
            mThread.join();
        }
    }
    std::string AnswersTo(const std::string& job)
    {
        std::lock_guard lock(mMutex);
        return mAnswers[job];
    }
    bool SawTheEdgerHangUp() const { return mHungUp.load(); }

private:
    void Serve(Socket s)
    {
        ScriptedHost host(s.Fd());
        while (true) {
            const std::vector<std::string> request = host.ReadRecords(30000);
            if (request.empty()) {
                break;
            }
            host.SendByte(kAck);
            std::string number;
            for (const std::string& record : request) {
                if (record.rfind("JOB=", 0) == 0) {
                    number = record.substr(4);
                }
            }
            const auto found = mJobs.find(number);
            if (found == mJobs.end()) {
                break;
            }
            const Answer& answer = found->second;
            if (answer.endless != Answer::None) {
                // Sent until the line fails: the edger has hung up.
                SendEndlessly(s.Fd(), answer.endless);
                mHungUp = true;
                return;
            }
            for (int i = 0; i < answer.tries; ++i) {
                host.Send(answer.copies[std::min<std::size_t>(i, answer.copies.size() - 1)]);
                const char reply = host.ReadByte(30000);
                {
                    std::lock_guard lock(mMutex);
                    mAnswers[number].push_back(reply);
                }
                if (reply != kNak) {
                    break;
                }
            }
        }
        mHungUp = host.PeerClosed();
    }

    static void SendEndlessly(int fd, Answer::Endless how)
    {
        const std::string chunk = how == Answer::Trickle ? std::string(1, 'x') : std::string(64 * 1024, 'x');
        ::send(fd, "\x1cREM=", 5, MSG_NOSIGNAL);
        while (::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0) {
            if (how == Answer::Trickle) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
    }

    std::map<std::string, Answer> mJobs;
    std::mutex mMutex;
    std::map<std::string, std::string> mAnswers;
    std::atomic<bool> mHungUp{false};
    std::thread mThread;
};

NDcsLinkOptions LinkOptions(int connection, unsigned short port)
{
    NDcsLinkOptions o;
    o.mConnectionPortType = 8;
    o.mConnection = connection;
    o.mPort = port;
    return o;
}

// The edger without initialisation, with time-outs that a busy machine does
// not run out while the host is answering: its silence after the edger's
// last NAK, or in the middle of a packet, is what ends them here.
NDcsEnvironment LinkEnvironment(int connection)
{
    NDcsEnvironment e = HostEnvironment(connection, 2);
    e.mResponseTimeout = 3000;
    e.mDataTimeout = 5000;
    return e;
}

struct Fetched {
    std::string errorKey;
    FakeJob job;
};

Fetched Fetch(NDcsConnectionToHost& edger, const std::string& number)
{
    Fetched d;
    try {
        edger.DownloadJob(number, d.job, nullptr, nullptr);
    } catch (const NUtils::NWException& e) {
        d.errorKey = KeyOf(e);
    }
    return d;
}

} // namespace

// A 10 MB packet against the 1 MiB limit, sent three times by its host.
// Each copy is refused with a NAK and drained to its end; once the host has
// given up, the next job on the same line comes through.
TEST(DcsLinkAfterRefusal, AfterAnOversizePacketTheNextJobComesThrough)
{
    TempFolder folder("dcs_refusal_oversize");
    const std::string huge = HostPacket({"JOB=1", "STATUS=0", "REM=" + std::string(10 * 1000 * 1000, 'x')});
    unsigned short port = 0;
    Socket listener = Listen(port);
    LabHost host({{"1", Answer{{huge}}}, {"2", Answer{{Job("2")}}}}, [&] { return Accept(listener, 10000); });
    auto options = LinkOptions(5, port);
    {
        NDcsConnectionToHost edger(LinkEnvironment(5), options);
        edger.SetWorkingFolder(folder.Path().string());

        const Fetched first = Fetch(edger, "1");
        EXPECT_EQ(first.errorKey, "ERR_PACKET_TOO_LARGE");
        EXPECT_FALSE(first.job.parsed);

        const Fetched second = Fetch(edger, "2");
        EXPECT_EQ(second.errorKey, "");
        EXPECT_TRUE(second.job.parsed);
        EXPECT_EQ(second.job.number, "2");
        EXPECT_FALSE(edger.IsLineLost());
    }
    host.Join();
    EXPECT_EQ(host.AnswersTo("1"), std::string(3, kNak));
    EXPECT_EQ(host.AnswersTo("2"), std::string(1, kAck));
}

// A GS behind an ESC does not end a packet: in a packet too large, refused
// and drained, such a byte (in the part read before the refusal, or in the
// rest drained after it) is passed over like any other, and the drain goes
// on to the packet's real end. The host's three copies are each refused once
// and the next job on the line comes through.
TEST(DcsLinkAfterRefusal, AnEscapedEndByteInsideAnOversizePacketDoesNotEndItsDrain)
{
    const std::string escapedEnd{NDcsElement::mESC, NDcsElement::mEndOfMessage};
    const std::string filler(300 * 1000, 'x');
    struct Case {
        const char* name;
        std::string remark;
    };
    const Case cases[] = {
        {"before the size limit", "a" + escapedEnd + filler + filler},
        {"in the rest past the limit", filler + escapedEnd + filler},
        {"several, and next to the end", escapedEnd + filler + escapedEnd + filler + escapedEnd},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder("dcs_refusal_escaped_end");
        const std::string huge = HostPacket({"JOB=1", "STATUS=0", "REM=" + c.remark});
        ASSERT_NE(huge.find(escapedEnd), std::string::npos) << "the packet lost its escaped end byte";
        unsigned short port = 0;
        Socket listener = Listen(port);
        LabHost host({{"1", Answer{{huge}}}, {"2", Answer{{Job("2")}}}}, [&] { return Accept(listener, 10000); });
        auto options = LinkOptions(5, port);
        NDcsEnvironment environment = LinkEnvironment(5);
        environment.mMaxPacketSize = 64 * 1024;
        {
            NDcsConnectionToHost edger(environment, options);
            edger.SetWorkingFolder(folder.Path().string());

            const Fetched first = Fetch(edger, "1");
            EXPECT_EQ(first.errorKey, "ERR_PACKET_TOO_LARGE");
            EXPECT_FALSE(first.job.parsed);

            const Fetched second = Fetch(edger, "2");
            EXPECT_EQ(second.errorKey, "");
            EXPECT_TRUE(second.job.parsed);
            EXPECT_EQ(second.job.number, "2");
            EXPECT_FALSE(edger.IsLineLost());
        }
        host.Join();
        EXPECT_EQ(host.AnswersTo("1"), std::string(3, kNak));
        EXPECT_EQ(host.AnswersTo("2"), std::string(1, kAck));
    }
}

// A packet refused for what arrived (a wrong or missing CRC, cut off, bytes
// that are no packet) gets a NAK, and the host's resend is read as the same
// answer: a good resend is the job; when every copy is refused, the download
// fails once the host has given up, and the next job comes through.
TEST(DcsLinkAfterRefusal, TheHostsResendAfterANakIsReadAsTheSameAnswer)
{
    const std::string one = Job("1");
    NDcsPacket bare;
    bare.addRecord(std::make_unique<NDcsRecord>("JOB=1"));
    bare.addRecord(std::make_unique<NDcsRecord>("STATUS=0"));
    struct Case {
        const char* name;
        std::vector<std::string> copies;
        const char* key; // the first download's error; "" when the job came
        std::string answers;
    };
    const Case cases[] = {
        {"wrong CRC, then right", {SpoiltCrc(one), one}, "", {kNak, kAck}},
        {"wrong CRC every time", {SpoiltCrc(one)}, "ERR_CRC_MISSMATCH", std::string(3, kNak)},
        {"no CRC, then with it", {bare.toBinary(false), one}, "", {kNak, kAck}},
        {"cut off, then whole", {one.substr(0, one.size() / 2), one}, "", {kNak, kAck}},
        {"no packet at all, then one", {"garbage\r\n\x1d", one}, "", {kNak, kAck}},
        {"no packet at all every time", {"garbage\r\n\x1d"}, "ERR_INVALID_DATA_FROM_HOST", std::string(3, kNak)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder("dcs_refusal_resend");
        unsigned short port = 0;
        Socket listener = Listen(port);
        LabHost host({{"1", Answer{c.copies}}, {"2", Answer{{Job("2")}}}}, [&] { return Accept(listener, 10000); });
        auto options = LinkOptions(5, port);
        {
            NDcsConnectionToHost edger(LinkEnvironment(5), options);
            edger.SetWorkingFolder(folder.Path().string());
            const Fetched first = Fetch(edger, "1");
            EXPECT_EQ(first.errorKey, c.key);
            EXPECT_EQ(first.job.parsed, std::string(c.key).empty());
            if (first.job.parsed) {
                // The good copy alone: nothing of a refused one is kept.
                EXPECT_EQ(first.job.records, (std::vector<std::string>{"JOB=1", "STATUS=0", "LTYPE=SV"}));
            }
            const Fetched second = Fetch(edger, "2");
            EXPECT_EQ(second.errorKey, "");
            EXPECT_EQ(second.job.number, "2");
        }
        host.Join();
        EXPECT_EQ(host.AnswersTo("1"), c.answers);
        EXPECT_EQ(host.AnswersTo("2"), std::string(1, kAck));
    }
}

// A line that cannot be made clean is dropped, so that nothing of it reaches
// a later exchange: a host that goes on sending its packet after the edger's
// last allowed NAK (three resends are read), a packet that does not end within
// its time, or a packet too large that never ends. The edger as TCP client
// then has lost its line (the cycle connects anew); as server it has no host.
TEST(DcsLinkAfterRefusal, ALineThatCannotBeMadeCleanIsDropped)
{
    struct Case {
        const char* name;
        bool edgerListens;
        Answer answer;
        const char* key;
        std::string answers; // the first ones, as far as the host read them
    };
    const Case cases[] = {
        {"resends past the count, edger calls", false, Answer{{SpoiltCrc(Job("1"))}, 10}, "ERR_CRC_MISSMATCH",
         std::string(4, kNak)},
        {"resends past the count, edger listens", true, Answer{{SpoiltCrc(Job("1"))}, 10}, "ERR_CRC_MISSMATCH",
         std::string(4, kNak)},
        {"a packet that never ends in time", false, Answer{{}, 1, Answer::Trickle}, "ERR_PACKET_TOO_SLOW", ""},
        {"a packet too large that never ends", false, Answer{{}, 1, Answer::Flood}, "ERR_PACKET_TOO_LARGE", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NDcsEnvironment environment = LinkEnvironment(c.edgerListens ? 4 : 5);
        environment.mPacketTimeout = 600;
        environment.mMaxPacketSize = 64 * 1024;
        Fetched d;
        bool lost = false;
        bool hungUp = false;
        std::unique_ptr<LabHost> host;
        {
            unsigned short port = 0;
            Socket listener;
            if (!c.edgerListens) {
                listener = Listen(port);
            }
            auto options = LinkOptions(c.edgerListens ? 4 : 5, port);
            std::unique_ptr<NDcsConnectionToHost> edger;
            if (c.edgerListens) {
                edger = std::make_unique<NDcsConnectionToHost>(environment, options);
                const unsigned short server = edger->GetTcpChannel()->GetServer()->GetBoundPort();
                host = std::make_unique<LabHost>(std::map<std::string, Answer>{{"1", c.answer}},
                                                 [server] { return Connect(server); });
                ASSERT_TRUE(WaitUntil([&] { return edger->IsReady(); }));
            } else {
                host = std::make_unique<LabHost>(std::map<std::string, Answer>{{"1", c.answer}},
                                                 [&] { return Accept(listener, 10000); });
                edger = std::make_unique<NDcsConnectionToHost>(environment, options);
            }
            d = Fetch(*edger, "1");
            // Both looked at while the edger still holds its connection.
            lost = WaitUntil([&] { return c.edgerListens ? !edger->IsReady() : edger->IsLineLost(); });
            hungUp = WaitUntil([&] { return host->SawTheEdgerHangUp(); });
        }
        host->Join();
        EXPECT_EQ(d.errorKey, c.key);
        EXPECT_FALSE(d.job.parsed);
        EXPECT_TRUE(lost);
        EXPECT_TRUE(hungUp);
        EXPECT_EQ(host->AnswersTo("1").substr(0, c.answers.size()), c.answers);
    }
}
