// UDP client, server and connection threads on loopback sockets. The client's
// broadcast goes to an injected loopback destination so nothing leaves the
// machine.

#include "dcs/link/transport/NDcsUdpServer.h"
#include "dcs/link/transport/NUdpConnection.h"

#include "DcsTestSupport.h"
#include "SocketPeer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "nutils/text/NWException.h"

using namespace dcstest;

namespace {

// Sends one datagram per call from the given socket, so the server sees that socket's address as
// the sender. The result is not looked at: a datagram that fails to go out shows up as a wait that
// runs out.
void SendTo(const Socket& s, unsigned short port, const std::string& data)
{
    const sockaddr_in to = Loopback(port);
    ::sendto(s.Fd(), data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

// The escape \x1C ends at the R, which is no hex digit. The whole request is 37 bytes long, and
// the sizes awaited below build on that.
const std::string kRequest = "\x1CREQ=CON\r\nIP=127.0.0.1\r\nPORT=33512\r\n\x1D";

} // namespace

TEST(NDcsUdpServerTest, AnswersAConnectionRequestAndPinsThePeer)
{
    // Port 0 lets the system pick a free port, which GetBoundPort then reports, so tests can run
    // side by side without clashing.
    NDcsUdpServer server("", "0");
    const unsigned short port = server.GetBoundPort();
    ASSERT_NE(port, 0);
    EXPECT_FALSE(server.HasConnection());

    unsigned short devicePort = 0;
    const Socket device = Udp(devicePort);
    SendTo(device, port, "hello"); // no request: nothing happens
    SendTo(device, port, kRequest);
    EXPECT_TRUE(WaitUntil([&] { return server.HasConnection(); }));
    // Waiting for exactly the request's size also shows that the earlier "hello" left no bytes in
    // the stream.
    EXPECT_TRUE(WaitUntil([&] { return SizeOf(server.GetInputStream()) == kRequest.size(); }));
    EXPECT_EQ(Drain(server.GetInputStream()), kRequest);

    // The answer goes to the requesting device.
    Put(server.GetOutputStream(), "ANSWER");
    EXPECT_EQ(ReceiveDatagram(device), "ANSWER");

    // Its further datagrams reach the same connection; a repeated request
    // makes no second connection.
    SendTo(device, port, kRequest);
    SendTo(device, port, "JOB=1");
    // The repeated request is passed on as ordinary data: 37 bytes plus the 5 of "JOB=1" make 42.
    // The connections are counted only after that, when the repeat has been taken in.
    EXPECT_TRUE(WaitUntil([&] { return SizeOf(server.GetInputStream()) == kRequest.size() + 5; }));
    EXPECT_EQ(server.GetNumberOfConnections(), 1u);

    // Another device gets a connection of its own; the answer on the server's
    // streams still goes to the first device only.
    unsigned short otherPort = 0;
    const Socket other = Udp(otherPort);
    SendTo(other, port, kRequest);
    EXPECT_TRUE(WaitUntil([&] { return server.GetNumberOfConnections() == 2; }));
    Drain(server.GetInputStream());
    Put(server.GetOutputStream(), "SECOND");
    EXPECT_EQ(ReceiveDatagram(device), "SECOND");
    // Nothing is expected here, so the wait runs its full length and is kept to 200 ms. An empty
    // string means that no datagram came.
    EXPECT_EQ(ReceiveDatagram(other, 200), "");
    EXPECT_TRUE(server.GetInputStream()->IsEmpty());
}

TEST(NDcsUdpServerTest, KeepsLongDatagramsWholeAndCapsTheConnections)
{
    NDcsUdpServer server("", "0");
    server.SetMaxConnections(2);
    const unsigned short port = server.GetBoundPort();

    unsigned short p1 = 0;
    const Socket d1 = Udp(p1);
    std::string big = kRequest + std::string(1500, 'x');
    // With 37 bytes of request and 1500 of filler the datagram has 1537 bytes, and the zero byte
    // sits at index 47. Code that treated the data as a C string would cut it there.
    big[kRequest.size() + 10] = '\0';
    SendTo(d1, port, big);
    EXPECT_TRUE(WaitUntil([&] { return SizeOf(server.GetInputStream()) == big.size(); }));
    EXPECT_EQ(Drain(server.GetInputStream()), big);

    unsigned short p2 = 0;
    unsigned short p3 = 0;
    const Socket d2 = Udp(p2);
    const Socket d3 = Udp(p3);
    SendTo(d2, port, kRequest);
    EXPECT_TRUE(WaitUntil([&] { return server.GetNumberOfConnections() == 2; }));
    SendTo(d3, port, kRequest);
    SendTo(d1, port, "marker");
    // Exactly the 6 bytes of "marker" are awaited: neither the second device's request nor the
    // third's, which is over the limit of two, may add to the server's input.
    EXPECT_TRUE(WaitUntil([&] { return SizeOf(server.GetInputStream()) == 6; }));
    EXPECT_EQ(server.GetNumberOfConnections(), 2u);
}

TEST(NDcsUdpServerTest, ATakenPortGivesTheOpenError)
{
    unsigned short port = 0;
    // Taken on all interfaces, so the clash does not depend on which local address the server
    // binds.
    const Socket taken = Udp(port, "0.0.0.0");
    try {
        // The constructor itself binds the port, so the error comes from here and no server object
        // is left to close.
        NDcsUdpServer server("", std::to_string(port));
        FAIL();
    } catch (const NUtils::NWException& e) {
        EXPECT_EQ(e.GetErrorID().GetID().GetKey(), "ETH_SOCKET_OPEN_FAILED");
    }
}

TEST(NDcsUdpClientTest, SendsTheOutputStreamAsOneDatagram)
{
    unsigned short hostPort = 0;
    const Socket host = Udp(hostPort);
    auto in = std::make_shared<NUtils::NInputStream>();
    auto out = std::make_shared<NUtils::NOutputStream>();
    NDcsUdpClient client("", std::to_string(hostPort));
    client.SetDestination("127.0.0.1");
    client.Open("NDcsUdp", in, out);
    EXPECT_TRUE(client.IsOpen());

    Put(out, kRequest);
    EXPECT_EQ(ReceiveDatagram(host), kRequest);
    // The connection's thread empties the stream in its own time, and the datagram may arrive
    // before that, hence a wait and not a direct check.
    EXPECT_TRUE(WaitUntil([&] { return out->IsEmpty(); }));

    // More than a datagram can carry ends the connection with a write failure.
    Put(out, std::string(70000, 'y'));
    // An IPv4 datagram carries at most 65507 bytes of data (65535 less 20 for the IP and 8 for the
    // UDP header), so 70000 cannot go out as one and is not split.
    EXPECT_TRUE(WaitUntil([&] { return !client.IsOpen(); }));
}

TEST(NUdpClientTest, LocalAddressRuleOnAnInterfaceList)
{
    using NUtils::NInterfaceAddress;
    using NUtils::NUdpClient;
    // Masks are kept in network byte order, hence htonl: 0xFF000000 stands for 255.0.0.0.
    const NInterfaceAddress lo{"lo", "127.0.0.1", htonl(0xFF000000u)};
    const NInterfaceAddress eth0{"eth0", "192.168.1.20", htonl(0xFFFFFF00u)};
    const NInterfaceAddress eth1{"enp3s0", "10.1.2.3", htonl(0xFFFF0000u)};
    const NInterfaceAddress wlan{"wlan0", "10.0.0.5", htonl(0xFFFFFF00u)};

    struct Case {
        std::vector<NInterfaceAddress> list;
        std::string expected;
    };
    // The order of the list matters. A wired address is kept over a wireless one listed after it,
    // the later of two wired ones wins, and a loop-back listed after the wireless one replaces it.
    const std::vector<Case> cases = {
        {{lo, eth0, wlan}, "192.168.1.20"},
        {{lo, wlan}, "10.0.0.5"},
        {{wlan, lo}, "127.0.0.1"},
        {{eth0, lo, eth1, wlan}, "10.1.2.3"},
        {{}, "unchanged"},
    };
    for (const auto& c : cases) {
        std::string address = "unchanged";
        // The call reports success even for an empty list and then leaves the address alone, which
        // is why it is preset to a recognisable text.
        EXPECT_TRUE(NUdpClient::SelectLocalIPAddress(c.list, address));
        EXPECT_EQ(address, c.expected);
    }
    EXPECT_EQ(NUdpClient::SelectSubnetMask({lo, eth0, wlan}, "192.168.1.20"), htonl(0xFFFFFF00u));
    // An address that no interface holds gives a mask of all ones. That value is the same in
    // either byte order, so it needs no htonl.
    EXPECT_EQ(NUdpClient::SelectSubnetMask({lo, eth0}, "1.2.3.4"), 0xFFFFFFFFu);

    // The machine's own list always holds the loop-back interface.
    char buffer[16] = "";
    // The buffer's 16 bytes fit the longest dotted address, 15 characters, and its terminator.
    EXPECT_TRUE(NUdpClient::GetLocalIPAddress(buffer));
    EXPECT_NE(std::string(buffer), "");
    EXPECT_EQ(NUdpClient::GetSubnetMask("127.0.0.1"), htonl(0xFF000000u));
}
