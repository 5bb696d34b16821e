/*
 * Wraps the fcntl, inet_ntop and poll calls that the transports need. Failures come back as false
 * or an empty string, or are not reported.
 */
#include "dcs/link/transport/NSocketUtil.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>

#include <cerrno>
#include <cstring>
#include <iostream>

namespace NUtils {
namespace NSocketUtil {

bool SetNonBlocking(int socket)
{
    const int flags = fcntl(socket, F_GETFL, 0);
    if (flags < 0) {
        std::cout << "fcntl F_GETFL " << ErrnoText(errno) << std::endl;
        return false;
    }
    // The flags read above are passed back in, so only O_NONBLOCK changes.
    if (fcntl(socket, F_SETFL, flags | O_NONBLOCK) < 0) {
        std::cout << "fcntl F_SETFL " << ErrnoText(errno) << std::endl;
        return false;
    }
    return true;
}

std::string ErrnoText(int error)
{
    return std::string(std::strerror(error)) + " (" + std::to_string(error) + ")";
}

std::string AddressText(const sockaddr_in& address)
{
    char text[INET_ADDRSTRLEN] = {0};
    if (!inet_ntop(AF_INET, &address.sin_addr, text, sizeof text)) {
        return {};
    }
    return text;
}

void WaitWritable(int socket, int timeoutMs)
{
    pollfd fd{};
    fd.fd = socket;
    fd.events = POLLOUT;
    // Ready, timed out and failed look alike to the caller, which has to retry its send to find
    // out.
    poll(&fd, 1, timeoutMs);
}

} // namespace NSocketUtil
} // namespace NUtils
