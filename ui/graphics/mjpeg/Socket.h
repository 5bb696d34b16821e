#pragma once
// Thin wrappers over the BSD socket calls the streamer uses. The functions
// that can fail raise std::runtime_error with their message, " - Error Code: "
// and errno, after closing the descriptor they were given.

#include <poll.h>
#include <sys/socket.h>

#include <cstddef>
#include <string>

namespace brenlow::net {

// Prepares the process for the streamer's sockets. Sends use MSG_NOSIGNAL,
// so a peer that has gone away gives an error on the send and the process's
// own signal handling (inherited by the programs it starts) stays untouched.
void initSocket();
// New descriptors are close-on-exec: programs the application starts never
// hold the stream's port or its clients.
int createSocket(int domain, int type, int protocol);
void setSocketReuseAddress(int fd);
void setSocketNonblock(int fd);
void bindSocket(int fd, const std::string& address, int port);
void listenOnSocket(int fd, int backlog);
// The new descriptor (close-on-exec), or -1 with errno set.
int acceptNewSocket(int fd);
ssize_t readFromSocket(int fd, char* buffer, size_t size, int flags);
// Never raises SIGPIPE.
ssize_t sendViaSocket(int fd, const char* data, size_t length, int flags);
int pollSockets(pollfd* fds, size_t count, int timeoutMs);
void closeSocket(int fd);
void destroySocket();

// Raises "<message> - Error Code: <errno>" when the condition holds, closing
// the descriptor first unless it is -1.
void panicIfUnexpected(bool condition, const std::string& message, int fd);

// Whether an address is a loopback one (127.0.0.0/8, ::1, or an IPv4
// loopback address mapped into IPv6).
bool isLoopbackAddress(const sockaddr* address);
// Whether the peer of a connected socket is on this machine's loopback.
bool isLoopbackPeer(int fd);

} // namespace brenlow::net
