// TCP client, server and connection threads on loopback sockets, with a
// plain-socket peer in the test playing the laboratory host.

#include "dcs/link/transport/NDcsTcpServer.h"
#include "dcs/link/transport/NTcpConnection.h"

#include "DcsTestSupport.h"
#include "SocketPeer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "nutils/text/NWException.h"

using namespace dcstest;

namespace {

// What the host or the edger sends must come: a hang guard, not a verdict.
constexpr int kMustComeMs = 15000;

struct ClientLink {
    std::shared_ptr<NUtils::NInputStream> in = std::make_shared<NUtils::NInputStream>();
    std::shared_ptr<NUtils::NOutputStream> out = std::make_shared<NUtils::NOutputStream>();
    std::unique_ptr<NDcsTcpClient> client;

    void Open(unsigned short port)
    {
        client = std::make_unique<NDcsTcpClient>("127.0.0.1", std::to_string(port));
        client->Open("NDcsTcp", in, out);
    }
};

std::string Pattern(std::size_t size)
{
    std::string data(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        data[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    }
    return data;
}

} // namespace

TEST(NTcpClientTest, MovesBytesBothWaysWithTheHost)
{
    unsigned short port = 0;
    const Socket listener = Listen(port);
    ClientLink link;
    link.Open(port);
    const Socket host = Accept(listener);
    ASSERT_GE(host.Fd(), 0);
    EXPECT_TRUE(link.client->IsOpen());

    const std::string request = std::string("\x1CREQ=INI\r\n\x1D\0binary", 18);
    Put(link.out, request);
    EXPECT_EQ(Receive(host, request.size(), kMustComeMs), request);
    EXPECT_TRUE(WaitUntil([&] { return SizeOf(link.out) == 0; }));

    SendAll(host, std::string(1, '\x06') + "ANSWER");
    std::string received;
    EXPECT_TRUE(WaitUntil([&] {
        received += Drain(link.in);
        return received.size() >= 7;
    }));
    EXPECT_EQ(received, std::string(1, '\x06') + "ANSWER");
}

TEST(NTcpClientTest, ConnectAndResolveFailuresGiveKeyedErrors)
{
    unsigned short port = 0;
    {
        const Socket reserved = Listen(port); // a port nobody listens on once closed
    }
    NDcsTcpClient refused("127.0.0.1", std::to_string(port));
    try {
        refused.Open("NDcsTcp", std::make_shared<NUtils::NInputStream>(), std::make_shared<NUtils::NOutputStream>());
        FAIL();
    } catch (const NUtils::NWException& e) {
        EXPECT_EQ(KeyOf(e), "ETH_SOCKET_CONNECT_FAILED");
        EXPECT_STREQ(e.GetText().GetUTF8(), "Failed to connect to server.");
    }
    EXPECT_FALSE(refused.IsOpen());

    NDcsTcpClient unresolvable("127.0.0.1", "no-such-service-name");
    try {
        unresolvable.Open();
        FAIL();
    } catch (const NUtils::NWException& e) {
        EXPECT_EQ(KeyOf(e), "ETH_RESOLVER_FAILED");
    }
}

TEST(NTcpClientTest, PeerCloseEndsTheConnectionAndANewClientReconnects)
{
    unsigned short port = 0;
    const Socket listener = Listen(port);
    ClientLink link;
    link.Open(port);
    {
        Socket host = Accept(listener);
        ASSERT_GE(host.Fd(), 0);
        host.Reset(); // orderly close by the host
    }
    EXPECT_TRUE(WaitUntil([&] { return !link.client->IsOpen(); }));

    // The channel builds a new client for the next link; the streams live on.
    link.Open(port);
    const Socket host = Accept(listener);
    ASSERT_GE(host.Fd(), 0);
    Put(link.out, "JOB=1\r\n");
    EXPECT_EQ(Receive(host, 7, kMustComeMs), "JOB=1\r\n");
    SendAll(host, "ok");
    EXPECT_TRUE(WaitUntil([&] { return SizeOf(link.in) == 2; }));
}

TEST(NTcpClientTest, SendingToAVanishedPeerNeitherSignalsNorHangs)
{
    unsigned short port = 0;
    const Socket listener = Listen(port);
    ClientLink link;
    link.Open(port);
    {
        Socket host = Accept(listener);
        ASSERT_GE(host.Fd(), 0);
        linger hard{1, 0}; // reset instead of an orderly close
        setsockopt(host.Fd(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    // Without MSG_NOSIGNAL the broken pipe would end this process.
    for (int i = 0; i < 20 && link.client->IsOpen(); ++i) {
        Put(link.out, Pattern(64 * 1024));
        WaitUntil([&] { return SizeOf(link.out) == 0 || !link.client->IsOpen(); }, 200);
    }
    EXPECT_TRUE(WaitUntil([&] { return !link.client->IsOpen(); }));
    link.client.reset(); // deleting waits for the thread, within bounds
}

TEST(NTcpClientTest, AFullSendBufferIsWaitedOnNotFatal)
{
    unsigned short port = 0;
    const Socket listener = Listen(port);
    ClientLink link;
    link.Open(port);
    const Socket host = Accept(listener);
    ASSERT_GE(host.Fd(), 0);

    // More than one I/O batch, while the host reads nothing for a moment.
    const std::string data = Pattern(NUtils::NTcpConnection::mIoBufferSize + 300000);
    Put(link.out, data);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(link.client->IsOpen());
    const std::string received = Receive(host, data.size(), 20000);
    EXPECT_EQ(received.size(), data.size());
    EXPECT_TRUE(received == data);
    EXPECT_TRUE(link.client->IsOpen());
}

TEST(NDcsTcpServerTest, ServesTheHostBothWaysAndKeepsOneConnection)
{
    NDcsTcpServer server("127.0.0.1", "0");
    const unsigned short port = server.GetBoundPort();
    ASSERT_NE(port, 0);
    EXPECT_FALSE(server.HasConnection());

    Socket first = Connect(port);
    ASSERT_GE(first.Fd(), 0);
    EXPECT_TRUE(WaitUntil([&] { return server.HasConnection(); }));
    SendAll(first, "REQ=INI\r\n");
    EXPECT_TRUE(WaitUntil([&] { return SizeOf(server.GetInputStream()) == 9; }));
    EXPECT_EQ(Drain(server.GetInputStream()), "REQ=INI\r\n");
    Put(server.GetOutputStream(), "ANS=1\r\n");
    EXPECT_EQ(Receive(first, 7, kMustComeMs), "ANS=1\r\n");

    // A second client replaces the first one.
    const Socket second = Connect(port);
    ASSERT_GE(second.Fd(), 0);
    EXPECT_TRUE(SeesClose(first));
    EXPECT_TRUE(WaitUntil([&] { return server.GetNumberOfConnections() == 1; }));
    Put(server.GetOutputStream(), "TO=2\r\n");
    EXPECT_EQ(Receive(second, 6, kMustComeMs), "TO=2\r\n");
    SendAll(second, "FROM=2");
    EXPECT_TRUE(WaitUntil([&] { return SizeOf(server.GetInputStream()) == 6; }));
}

TEST(NDcsTcpServerTest, HostReconnectsAfterLosingTheConnection)
{
    NDcsTcpServer server("127.0.0.1", "0");
    const unsigned short port = server.GetBoundPort();
    {
        const Socket lost = Connect(port);
        ASSERT_GE(lost.Fd(), 0);
        EXPECT_TRUE(WaitUntil([&] { return server.HasConnection(); }));
    }
    const Socket again = Connect(port);
    ASSERT_GE(again.Fd(), 0);
    SendAll(again, "JOB=9");
    EXPECT_TRUE(WaitUntil([&] { return SizeOf(server.GetInputStream()) == 5; }));
    Put(server.GetOutputStream(), std::string(1, '\x06'));
    EXPECT_EQ(Receive(again, 1, kMustComeMs), std::string(1, '\x06'));
}

TEST(NDcsTcpServerTest, AcceptsOnlyTheConfiguredHost)
{
    NDcsTcpServer server("127.0.0.1", "0", "127.0.0.2");
    const unsigned short port = server.GetBoundPort();
    const Socket stranger = Connect(port, "127.0.0.1");
    ASSERT_GE(stranger.Fd(), 0);
    EXPECT_TRUE(SeesClose(stranger));
    EXPECT_EQ(server.GetNumberOfConnections(), 0u);

    const Socket host = Connect(port, "127.0.0.2");
    ASSERT_GE(host.Fd(), 0);
    EXPECT_TRUE(WaitUntil([&] { return server.HasConnection(); }));
    SendAll(host, "x");
    EXPECT_TRUE(WaitUntil([&] { return SizeOf(server.GetInputStream()) == 1; }));
}

TEST(NDcsTcpServerTest, ATakenPortGivesTheOpenError)
{
    unsigned short port = 0;
    const Socket taken = Listen(port);
    try {
        NDcsTcpServer server("127.0.0.1", std::to_string(port));
        FAIL();
    } catch (const NUtils::NWException& e) {
        EXPECT_EQ(KeyOf(e), "ETH_SOCKET_OPEN_FAILED");
    }
}

TEST(NTcpConnectionTest, WritingToAClosedPeerFailsWithoutSignal)
{
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    ::close(pair[1]);
    NUtils::NTcpConnection connection(pair[0], std::make_shared<NUtils::NInputStream>(),
                                      std::make_shared<NUtils::NOutputStream>(), "test", 3);
    try {
        connection.Write("data");
        FAIL();
    } catch (const NUtils::NWException& e) {
        EXPECT_EQ(KeyOf(e), "ETH_SOCKET_WRITE_FAILED");
    }
    EXPECT_TRUE(connection.IsOpen());
    connection.Close();
    EXPECT_FALSE(connection.IsOpen());
}

TEST(NTcpConnectionTest, ReadLineDropsTelnetCommandsAndLineEnds)
{
    int pair[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
    const Socket peer(pair[1]);
    NUtils::NTcpConnection connection(pair[0], std::make_shared<NUtils::NInputStream>(),
                                      std::make_shared<NUtils::NOutputStream>(), "test", 3);
    SendAll(peer, std::string("ab\xff\x01\x02" "c\r\nrest", 12));
    char line[32];
    EXPECT_EQ(connection.ReadLine(line, sizeof line, true), 3u);
    EXPECT_STREQ(line, "abc");
    char full[4];
    EXPECT_EQ(connection.ReadLine(full, sizeof full, false), 4u);
    EXPECT_EQ(std::string(full, 4), "rest");
}

TEST(NDcsTcpServerTest, EachClientStartsWithAnEmptyInput)
{
    // A client that sends half a packet and leaves must not prefix the next
    // client's packet with its bytes.
    NDcsTcpServer server("127.0.0.1", "0");
    const unsigned short port = server.GetBoundPort();
    {
        const Socket stray = Connect(port);
        ASSERT_GE(stray.Fd(), 0);
        SendAll(stray, "REM=first half");
        ASSERT_TRUE(WaitUntil([&] { return SizeOf(server.GetInputStream()) == 14; }));
    }
    const Socket host = Connect(port);
    ASSERT_GE(host.Fd(), 0);
    SendAll(host, "JOB=7\r\n");
    ASSERT_TRUE(WaitUntil([&] { return SizeOf(server.GetInputStream()) == 7; }));
    EXPECT_EQ(Drain(server.GetInputStream()), "JOB=7\r\n");
}

TEST(NDcsTcpServerTest, ServesANewClientAtOnceAfterManyQuickOnes)
{
    // Each new client replaces the one before; ending that one must not
    // make the next wait, or a burst of knocks delays the real host.
    NDcsTcpServer server("127.0.0.1", "0");
    const unsigned short port = server.GetBoundPort();
    for (int i = 0; i < 200; ++i) {
        Socket knock = Connect(port);
        ASSERT_GE(knock.Fd(), 0);
    }
    const Socket host = Connect(port);
    ASSERT_GE(host.Fd(), 0);
    SendAll(host, "JOB=9");
    // Well under a second in a plain build; the bound leaves room for the
    // sanitizers' cost per thread on a loaded machine (it was 20 s in a plain
    // build when each replacement waited).
    EXPECT_TRUE(WaitUntil([&] { return SizeOf(server.GetInputStream()) == 5; }, 15000))
        << SizeOf(server.GetInputStream()) << " bytes";
    Put(server.GetOutputStream(), std::string(1, '\x06'));
    EXPECT_EQ(Receive(host, 1, kMustComeMs), std::string(1, '\x06'));
}

TEST(NTcpConnectionTest, TakesInDataAtSocketSpeedAndHoldsThePeerBackAtTheInputLimit)
{
    const std::string flood = Pattern(4 * 1000 * 1000);
    {
        // Under a large limit a 4 MB flood arrives whole, at the socket's speed.
        NDcsTcpServer server("127.0.0.1", "0", "", 2 * flood.size());
        const Socket peer = Connect(server.GetBoundPort());
        ASSERT_GE(peer.Fd(), 0);
        std::thread sender([&] { SendAll(peer, flood); });
        EXPECT_TRUE(WaitUntil([&] { return SizeOf(server.GetInputStream()) == flood.size(); }, 10000));
        sender.join();
        EXPECT_TRUE(Drain(server.GetInputStream()) == flood);
    }
    {
        // With a limit the stream stops there and the peer waits; taking
        // bytes out lets the rest in, in order.
        const std::size_t limit = 64 * 1024;
        NDcsTcpServer server("127.0.0.1", "0", "", limit);
        const Socket peer = Connect(server.GetBoundPort());
        ASSERT_GE(peer.Fd(), 0);
        const std::string part = flood.substr(0, 1000 * 1000);
        std::thread sender([&] { SendAll(peer, part); });
        ASSERT_TRUE(WaitUntil([&] { return SizeOf(server.GetInputStream()) == limit; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(SizeOf(server.GetInputStream()), limit);
        std::string received;
        EXPECT_TRUE(WaitUntil(
            [&] {
                received += Drain(server.GetInputStream());
                EXPECT_LE(SizeOf(server.GetInputStream()), limit);
                return received.size() == part.size();
            },
            10000));
        sender.join();
        EXPECT_TRUE(received == part);
    }
}

TEST(NDcsTcpServerTest, InputIsBoundedToOnePacketUnlessToldOtherwise)
{
    // Garbage from a host that never ends a packet fills at most one packet's
    // worth of memory, whether the limit was left out or given as 0.
    const std::string flood = Pattern(4 * 1000 * 1000);
    for (const bool explicitZero : {false, true}) {
        SCOPED_TRACE(explicitZero ? "limit 0" : "no limit given");
        auto server = explicitZero ? std::make_unique<NDcsTcpServer>("127.0.0.1", "0", "", 0)
                                   : std::make_unique<NDcsTcpServer>("127.0.0.1", "0");
        Socket peer = Connect(server->GetBoundPort());
        ASSERT_GE(peer.Fd(), 0);
        std::thread sender([&] { SendAll(peer, flood); });
        ASSERT_TRUE(WaitUntil([&] { return SizeOf(server->GetInputStream()) == kDcsMaxPacketSize; }, 10000))
            << SizeOf(server->GetInputStream()) << " bytes";
        // The rest is still on its way in once the limit is taken out.
        std::string received = Drain(server->GetInputStream());
        EXPECT_TRUE(WaitUntil(
            [&] {
                received += Drain(server->GetInputStream());
                EXPECT_LE(SizeOf(server->GetInputStream()), kDcsMaxPacketSize);
                return received.size() == flood.size();
            },
            10000));
        sender.join();
        EXPECT_TRUE(received == flood);
    }
}
