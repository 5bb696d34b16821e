#pragma once
// A plain blocking-with-deadline HTTP client for the stream tests, and a free
// loopback port.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>

namespace StreamTest {

using namespace std::chrono_literals;

// How long a wait for something that is to come may last: only a guard
// against a hang, never a verdict on how fast a loaded machine serves.
inline constexpr std::chrono::milliseconds kHangGuard = 30000ms;

// A port nothing listens on right now.
inline int FreePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

class StreamClient {
public:
    // Connects to the loopback port (a small receive buffer when asked, so
    // that a client that does not read fills up fast).
    explicit StreamClient(int port, int receiveBuffer = 0)
    {
        mFd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (receiveBuffer > 0)
            ::setsockopt(mFd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        mConnected = ::connect(mFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~StreamClient() { Close(); }
    StreamClient(const StreamClient&) = delete;
    StreamClient& operator=(const StreamClient&) = delete;

    bool Connected() const { return mConnected; }
    int Fd() const { return mFd; }

    void Send(const std::string& bytes)
    {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(mFd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0)
                return;
            done += static_cast<size_t>(n);
        }
    }
    void Get(const std::string& target, const std::string& version = "HTTP/1.1")
    {
        Send("GET " + target + " " + version + "\r\nHost: localhost\r\n\r\n");
    }

    // Reads until n bytes are buffered, the peer closed or the deadline passed.
    bool Fill(size_t n, std::chrono::milliseconds timeout = kHangGuard)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        char buffer[65536];
        while (mBuffer.size() < n && !mClosed) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd p{mFd, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
                continue;
            const ssize_t got = ::recv(mFd, buffer, sizeof buffer, 0);
            if (got > 0)
                mBuffer.append(buffer, static_cast<size_t>(got));
            else
                mClosed = true;
        }
        return mBuffer.size() >= n;
    }
    // Everything up to and including the first empty line.
    std::optional<std::string> ReadHead(std::chrono::milliseconds timeout = kHangGuard)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const size_t end = mBuffer.find("\r\n\r\n");
            if (end != std::string::npos)
                return Take(end + 4);
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !Fill(mBuffer.size() + 1, left))
                return std::nullopt;
        }
    }
    // One part of the stream: checks its header and returns its frame bytes.
    // Nothing is taken when the part is not complete in time.
    std::optional<std::string> ReadPart(std::chrono::milliseconds timeout = kHangGuard)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        const std::string prefix = "--brenlowmjpegstreamer\r\nContent-Type: image/jpeg\r\nContent-Length: ";
        size_t headEnd = std::string::npos;
        while ((headEnd = mBuffer.find("\r\n\r\n")) == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0 || !Fill(mBuffer.size() + 1, left))
                return std::nullopt;
        }
        if (mBuffer.compare(0, prefix.size(), prefix) != 0)
            return std::nullopt;
        const std::string lengthText = mBuffer.substr(prefix.size(), headEnd - prefix.size());
        if (lengthText.empty() || lengthText.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        const size_t length = std::stoul(lengthText);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (!Fill(headEnd + 4 + length, std::max(left, 1ms)))
            return std::nullopt;
        Take(headEnd + 4);
        return Take(length);
    }
    // Waits for the peer to close; true when it did (with nothing more read).
    bool WaitClosed(std::chrono::milliseconds timeout = kHangGuard)
    {
        Fill(mBuffer.size() + (1u << 30), timeout);
        return mClosed;
    }
    const std::string& Buffered() const { return mBuffer; }
    // Everything received so far, and what is still to come until the close.
    std::string ReadToClose(std::chrono::milliseconds timeout = kHangGuard)
    {
        WaitClosed(timeout);
        return Take(mBuffer.size());
    }
    // Closes with a reset (no orderly shutdown).
    void Abort()
    {
        linger hard{1, 0};
        ::setsockopt(mFd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        Close();
    }
    void Close()
    {
        if (mFd >= 0)
            ::close(mFd);
        mFd = -1;
    }

private:
    std::string Take(size_t n)
    {
        std::string out = mBuffer.substr(0, n);
        mBuffer.erase(0, n);
        return out;
    }

    int mFd = -1;
    bool mConnected = false;
    bool mClosed = false;
    std::string mBuffer;
};

} // namespace StreamTest
