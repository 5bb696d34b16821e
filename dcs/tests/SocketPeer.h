/*
 * Gives tests small TCP and UDP helpers built on a Socket object that owns one descriptor. Listen
 * and Udp bind to port 0 and report the port the system picked, which the test then hands to
 * Connect or to the code under test. The waiting calls poll first, so a silent peer costs at most
 * the timeout. Failures show in the return value: a Socket holding -1, a short or empty string, or
 * false.
 */
#pragma once
// A plain-socket peer on 127.0.0.x playing the laboratory host in transport tests.

#include "nutils/testing/TestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace dcstest {

using ArvexTest::WaitUntil;

// Port 0 leaves the choice of port to bind. The address must be numeric IPv4 text, since inet_pton
// resolves no host names.
inline sockaddr_in Loopback(unsigned short port, const char* address = "127.0.0.1")
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, address, &a.sin_addr);
    return a;
}

// Asks the system for the socket's local address, so it gives a useful port only after bind or
// connect; if the query fails, the zeroed structure yields 0.
inline unsigned short PortOf(int socket)
{
    sockaddr_in a{};
    socklen_t length = sizeof a;
    getsockname(socket, reinterpret_cast<sockaddr*>(&a), &length);
    return ntohs(a.sin_port);
}

// A socket closed with the object.
class Socket {
public:
    explicit Socket(int fd = -1) : mFd(fd) {}
    ~Socket() { Reset(); }
    // The source is set to -1 so that its destructor does not close the descriptor now owned here.
    Socket(Socket&& other) noexcept : mFd(other.mFd) { other.mFd = -1; }
    Socket& operator=(Socket&& other) noexcept
    {
        // The descriptor held so far is closed first; overwriting it would leak it.
        Reset();
        mFd = other.mFd;
        other.mFd = -1;
        return *this;
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int Fd() const { return mFd; }
    void Reset()
    {
        // 0 is a valid descriptor, so only negative values mean empty.
        if (mFd >= 0) {
            ::close(mFd);
        }
        // Makes a second Reset, such as the destructor's after an explicit one, do nothing.
        mFd = -1;
    }

private:
    int mFd;
};

// A TCP listener on 127.0.0.1 with a port chosen by the system.
inline Socket Listen(unsigned short& port)
{
    Socket s(::socket(AF_INET, SOCK_STREAM, 0));
    const sockaddr_in a = Loopback(0);
    ::bind(s.Fd(), reinterpret_cast<const sockaddr*>(&a), sizeof a);
    ::listen(s.Fd(), 8);
    // The number exists only once bind has run. Because the socket already listens, a test may
    // call Connect before Accept in the same thread.
    port = PortOf(s.Fd());
    return s;
}

inline Socket Accept(const Socket& listener, int timeoutMs = 5000)
{
    pollfd fd{listener.Fd(), POLLIN, 0};
    if (::poll(&fd, 1, timeoutMs) <= 0) {
        return Socket();
    }
    // A failed accept returns -1, which gives the same empty Socket as a timeout.
    return Socket(::accept(listener.Fd(), nullptr, nullptr));
}

inline Socket Connect(unsigned short port, const char* from = nullptr)
{
    Socket s(::socket(AF_INET, SOCK_STREAM, 0));
    if (from) {
        const sockaddr_in local = Loopback(0, from);
        ::bind(s.Fd(), reinterpret_cast<const sockaddr*>(&local), sizeof local);
    }
    const sockaddr_in a = Loopback(port);
    if (::connect(s.Fd(), reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
        return Socket();
    }
    return s;
}

// Receives until `count` bytes came, the peer closed or the time is up.
inline std::string Receive(const Socket& s, std::size_t count, int timeoutMs = 5000)
{
    std::string data;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buffer[65536];
    // The count is a minimum, not a limit: asking for 4 bytes when 10 have already arrived can
    // return all 10.
    while (data.size() < count && std::chrono::steady_clock::now() < deadline) {
        pollfd fd{s.Fd(), POLLIN, 0};
        // Short 20 ms waits let the loop check the deadline again even when nothing arrives.
        if (::poll(&fd, 1, 20) <= 0) {
            continue;
        }
        const ssize_t n = ::recv(s.Fd(), buffer, sizeof buffer, 0);
        if (n <= 0) {
            break;
        }
        data.append(buffer, static_cast<std::size_t>(n));
    }
    return data;
}

// True when the peer closed its end within the time.
inline bool SeesClose(const Socket& s, int timeoutMs = 5000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buffer[4096];
    while (std::chrono::steady_clock::now() < deadline) {
        // Data sent before the close is read and dropped, because the end of the stream shows only
        // after it.
        pollfd fd{s.Fd(), POLLIN, 0};
        if (::poll(&fd, 1, 20) <= 0) {
            continue;
        }
        const ssize_t n = ::recv(s.Fd(), buffer, sizeof buffer, 0);
        // 0 is an orderly close; a receive error such as a reset counts as closed too.
        if (n <= 0) {
            return true;
        }
    }
    return false;
}

inline void SendAll(const Socket& s, const std::string& data)
{
    std::size_t sent = 0;
    while (sent < data.size()) {
        // send may take only part of the data, so the loop goes on from `sent`. MSG_NOSIGNAL turns
        // a write to a closed peer into an error instead of a SIGPIPE that would end the test
        // process.
        const ssize_t n = ::send(s.Fd(), data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return;
        }
        sent += static_cast<std::size_t>(n);
    }
}

// A UDP socket on 127.0.0.x with a port chosen by the system.
inline Socket Udp(unsigned short& port, const char* address = "127.0.0.1")
{
    Socket s(::socket(AF_INET, SOCK_DGRAM, 0));
    const sockaddr_in a = Loopback(0, address);
    ::bind(s.Fd(), reinterpret_cast<const sockaddr*>(&a), sizeof a);
    port = PortOf(s.Fd());
    return s;
}

inline std::string ReceiveDatagram(const Socket& s, int timeoutMs = 5000)
{
    pollfd fd{s.Fd(), POLLIN, 0};
    if (::poll(&fd, 1, timeoutMs) <= 0) {
        return {};
    }
    // Larger than the biggest IPv4 UDP payload (65507 bytes), so no datagram is cut.
    static char buffer[70000];
    const ssize_t n = ::recv(s.Fd(), buffer, sizeof buffer, 0);
    // An empty datagram looks the same as a timeout or an error.
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

} // namespace dcstest
