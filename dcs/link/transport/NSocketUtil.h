#pragma once
// Small helpers shared by the TCP and UDP transports.

#include <netinet/in.h>

#include <string>

namespace NUtils {
namespace NSocketUtil {

// Switches a descriptor to non-blocking mode; prints the system error and
// returns false when that fails.
bool SetNonBlocking(int socket);
// "text (number)" of the current errno.
std::string ErrnoText(int error);
// The IPv4 address of a socket address as dotted text.
std::string AddressText(const sockaddr_in& address);
// Waits until the socket can take more bytes (or `timeoutMs` passed).
void WaitWritable(int socket, int timeoutMs);

} // namespace NSocketUtil
} // namespace NUtils
