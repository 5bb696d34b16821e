/*
 * Wraps the socket system calls so that setup errors become exceptions while the per-connection
 * calls hand back the raw result. A listening socket is created, given its options, bound and then
 * listened on; a step that fails closes the descriptor and throws, so the caller must not close it
 * again. Accept, read, send and poll leave errno for the caller to look at.
 */
#include "ui/graphics/mjpeg/Socket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace brenlow::net {

void panicIfUnexpected(bool condition, const std::string& message, int fd)
{
    if (!condition)
        return;
    // errno is saved first because close may overwrite it, and the text must name the first
    // failure.
    const int error = errno;
    if (fd != -1)
        ::close(fd);
    throw std::runtime_error(message + " - Error Code: " + std::to_string(error));
}

void initSocket() {}

int createSocket(int domain, int type, int protocol)
{
    const int fd = ::socket(domain, type | SOCK_CLOEXEC, protocol);
    panicIfUnexpected(fd == -1, "createSocket() failed", -1);
    return fd;
}

void setSocketReuseAddress(int fd)
{
    const int on = 1;
    panicIfUnexpected(::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) < 0,
                      "setSocketReuseAddress() failed", fd);
}

void setSocketNonblock(int fd)
{
    int on = 1;
    panicIfUnexpected(::ioctl(fd, FIONBIO, &on) < 0, "setSocketNonblock() failed", fd);
}

void bindSocket(int fd, const std::string& address, int port)
{
    sockaddr_in socketAddress{};
    socketAddress.sin_family = AF_INET;
    socketAddress.sin_port = htons(static_cast<uint16_t>(port));
    panicIfUnexpected(::inet_pton(AF_INET, address.c_str(), &socketAddress.sin_addr) <= 0, "inet_pton() failed", fd);
    panicIfUnexpected(::bind(fd, reinterpret_cast<const sockaddr*>(&socketAddress), sizeof socketAddress) == -1,
                      "bindSocket() failed", fd);
}

void listenOnSocket(int fd, int backlog)
{
    panicIfUnexpected(::listen(fd, backlog) < 0, "listenOnSocket() failed", fd);
}

int acceptNewSocket(int fd) { return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC); }

ssize_t readFromSocket(int fd, char* buffer, size_t size, int flags) { return ::recv(fd, buffer, size, flags); }

ssize_t sendViaSocket(int fd, const char* data, size_t length, int flags)
{
    return ::send(fd, data, length, flags | MSG_NOSIGNAL);
}

int pollSockets(pollfd* fds, size_t count, int timeoutMs) { return ::poll(fds, count, timeoutMs); }

void closeSocket(int fd) { ::close(fd); }

void destroySocket() {}

bool isLoopbackAddress(const sockaddr* address)
{
    if (address == nullptr)
        return false;
    if (address->sa_family == AF_INET) {
        const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
        // In host order the first octet is the top byte: 0x7F000001 shifted right by 24 leaves
        // 0x7F, which is 127.
        return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
    }
    if (address->sa_family == AF_INET6) {
        const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
        if (IN6_IS_ADDR_LOOPBACK(&v6->sin6_addr))
            return true;
        // A mapped address keeps its IPv4 octets in bytes 12 to 15, so byte 12 is the one to
        // compare with 127.
        if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr))
            return v6->sin6_addr.s6_addr[12] == 127;
    }
    return false;
}

bool isLoopbackPeer(int fd)
{
    // sockaddr_storage has room for either address family. A failed lookup, such as on a socket
    // that is no longer connected, counts as not loopback.
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        return false;
    return isLoopbackAddress(reinterpret_cast<const sockaddr*>(&peer));
}

} // namespace brenlow::net
