/*
 * Carries byte streams over UDP and finds local interface addresses and netmasks. A client gives
 * its connection a socket of its own; the connection's thread sends the output stream as datagrams
 * and appends what it receives to the input stream. A server has one socket for its peers: its
 * thread receives, looks up the connection by sender or creates one on a connection request, and
 * hands the bytes over through Deliver. Streams are used under their semaphore guards, the peer
 * address and the server's list under mutexes. Threads are joined before the objects and the
 * shared socket they use go away.
 */
#include "dcs/link/transport/NUdpConnection.h"

#include "dcs/link/transport/NSocketUtil.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "nutils/text/NWException.h"

namespace NUtils {

namespace {

// Used twice in a pass: the pump sleeps this long after every round, and Read sleeps it too when
// nothing is waiting, so an idle pass with an own socket takes about 20 ms.
constexpr unsigned long kPassSleepMs = 10;

// Connection, client and server all pass this ID to their NWLanguage base, so the three share one
// table of texts.
NWClassID UdpClassId()
{
    NUdpConnection_Language table;
    return table.GetClassID();
}

// A port text read as a decimal number from 0 to 65535; false otherwise.
bool ParsePort(const std::string& text, unsigned short& port)
{
    // Without this test strtol would turn an empty text into 0 with end at the terminator, and it
    // would pass as port 0.
    if (text.empty()) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // The whole text must be a number: "70000" fails the range, "80x" fails because end stops at
    // the x. On failure port is left untouched.
    if (errno != 0 || *end != '\0' || value < 0 || value > 65535) {
        return false;
    }
    port = static_cast<unsigned short>(value);
    return true;
}

// Address and port must both match, so two programs on one host count as different senders. Both
// sides are in network byte order, which is enough for a test of equality.
bool SameSender(const sockaddr_in& a, const sockaddr_in& b)
{
    return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

} // namespace

NUdpConnection_Language::NUdpConnection_Language() : NWLanguageDefinition("NUtils", "NUdpConnection")
{
    LoadText();
}

// The keys are those given to NWException in this code; a key changed here must be changed at its
// throw as well.
void NUdpConnection_Language::DefineText()
{
    SetText("ETH_LIBRARY_STARTUP", "Failed to start WINSOCK API.");
    SetText("ETH_RESOLVER_FAILED", "Failed to resolve server name.");
    SetText("ETH_SOCKET_CREATE_FAILED", "Failed to create a socket.");
    SetText("ETH_SOCKET_OPEN_FAILED", "Failed to create a socket.");
    SetText("ETH_SOCKET_LISTEN_FAILED", "Failed to listen with this socket.");
    SetText("ETH_SOCKET_CONNECT_FAILED", "Failed to connect to server.");
    SetText("ETH_SOCKET_CLOSE_FAILED", "Failed to close active connection.");
    SetText("ETH_SOCKET_READ_FAILED", "Broken pipe. Failed to read on the socket.");
    SetText("ETH_SOCKET_WRITE_FAILED", "Broken pipe. Failed to write on the socket.");
}

// ---------------------------------------------------------------- connection

NUdpConnection::NUdpConnection(int socket, const sockaddr_in& peer, std::shared_ptr<NInputStream> input,
                               std::shared_ptr<NOutputStream> output, const std::string& name, int logCategory,
                               SocketUse use)
    : NThreadNew("UDP/IP SERVER - CONNECTION"),
      NWLanguage(UdpClassId()),
      mSocket(socket),
      mUse(use),
      mPeer(peer),
      mIoBuffer(new char[mIoBufferSize]),
      mLogSource(name),
      mLogCategory(logCategory),
      mInputStream(std::move(input)),
      mOutputStream(std::move(output))
{
}

// Leaves the streams and the buffer null. Execute then skips its loop and only closes, while Read,
// ReadLine and Write still work on a buffer of the caller.
NUdpConnection::NUdpConnection(int socket, const sockaddr_in& peer, const std::string& name, int logCategory,
                               SocketUse use)
    : NThreadNew("UDP/IP SERVER - CONNECTION"),
      NWLanguage(UdpClassId()),
      mSocket(socket),
      mUse(use),
      mPeer(peer),
      mLogSource(name),
      mLogCategory(logCategory)
{
}

// The order matters: the pump is told to stop, then waited for, and only then is Close called, so
// the socket is not taken from a running pass. If the pump has already closed, the last call just
// logs.
NUdpConnection::~NUdpConnection()
{
    Stop();
    Join();
    Close();
}

// Returns a copy made under the lock, because Read may replace the peer from another thread;
// address and port thus come from the same sender.
sockaddr_in NUdpConnection::GetPeer() const
{
    std::lock_guard<std::mutex> lock(mPeerMutex);
    return mPeer;
}

bool NUdpConnection::IsBroadcastPeer() const
{
    return GetPeer().sin_addr.s_addr == htonl(INADDR_BROADCAST);
}

// Alternates between sending and receiving in one thread. An exception from either side ends the
// loop and is logged, and the socket is closed on every way out.
void NUdpConnection::Execute()
{
    const bool canPump = mInputStream && mOutputStream && mIoBuffer;
    if (!canPump) {
        std::cout << "NUdpConnection cannot pump without streams" << std::endl;
    }
    try {
        while (canPump && !mStop.load()) {
            {
                // The guard stays held until the datagram is sent, so code that writes to the
                // output stream waits while Write waits for a full kernel buffer.
                NSemaphoreGuard lock(*mOutputStream);
                if (!mOutputStream->IsEmpty()) {
                    // Whatever has gathered since the last pass, up to the buffer size, leaves as
                    // one datagram. Two messages of 20 and 30 bytes written between passes arrive
                    // as one of 50, so receivers can't rely on datagram borders.
                    const auto count = static_cast<unsigned>(
                        std::min<unsigned long long>(mIoBufferSize, mOutputStream->GetSize()));
                    const unsigned taken = mOutputStream->Read(mIoBuffer.get(), count);
                    try {
                        Write(mIoBuffer.get(), taken);
                    } catch (const NWException& e) {
                        std::cout << "UdpConnection Write error " << e.GetText().GetUTF8() << std::endl;
                        // Goes on to the outer handler, so a failed send ends this connection
                        // instead of being tried again in the next pass.
                        throw;
                    }
                }
            }
            // A connection on the server's socket must not read here, or it would take datagrams
            // meant for other peers; the server thread delivers its input. A broadcast connection
            // only sends: Read would replace the broadcast address with that of whoever answered.
            if (mUse == OWN_SOCKET && !IsBroadcastPeer()) {
                const unsigned long received = Read(mIoBuffer.get(), mIoBufferSize);
                if (received > 0) {
                    NSemaphoreGuard lock(*mInputStream);
                    mInputStream->Write(mIoBuffer.get(), received);
                }
            }
            // Both stream guards are released by now, which gives other threads time to fill and
            // empty the streams.
            NThreadNew::Sleep(kPassSleepMs);
        }
    } catch (const NWException& e) {
        std::cout << "NUdpConnection Exceute error " << std::endl;
        NLog::Log(&mLogSource, mLogCategory, NLog::LEVEL_ERR, "Exception occurs in NUdpConnection: %s",
                  e.GetText().GetUTF8());
    } catch (const std::exception& e) {
        std::cout << "NUdpConnection Exceute error " << std::endl;
        NLog::Log(&mLogSource, mLogCategory, NLog::LEVEL_ERR, "Exception occurs in NUdpConnection: %s", e.what());
    } catch (...) {
        std::cout << "NUdpConnection Exceute error " << std::endl;
        NLog::Log(&mLogSource, mLogCategory, NLog::LEVEL_ERR, "Unknown Exception occurs in NUdpConnection");
    }
    if (mStop.load()) {
        NLog::Log(&mLogSource, mLogCategory, NLog::LEVEL_ERR, "NUdpConnection thread stop requested");
    }
    // Nothing may leave the thread body, so an exception from closing ends here.
    try {
        Close();
    } catch (...) {
    }
}

// Takes one datagram and makes its sender the new peer, so later writes answer whoever was heard
// last. The result 0 can mean nothing waiting, an empty datagram, a closed socket or size 0. A
// datagram longer than size is cut and its rest is lost.
unsigned long NUdpConnection::Read(char* buffer, unsigned long size)
{
    const int socket = mSocket.load();
    if (socket < 0 || size == 0) {
        return 0;
    }
    sockaddr_in sender{};
    socklen_t length = sizeof sender;
    const ssize_t result = recvfrom(socket, buffer, size, 0, reinterpret_cast<sockaddr*>(&sender), &length);
    if (result >= 0) {
        {
            std::lock_guard<std::mutex> lock(mPeerMutex);
            mPeer = sender;
        }
        // The terminator is added only if there is room: 10 bytes read into a buffer of 10 have
        // none. Callers must go by the returned count.
        if (static_cast<unsigned long>(result) < size) {
            buffer[result] = '\0';
        }
        return static_cast<unsigned long>(result);
    }
    const int error = errno;
    // An idle non-blocking socket is no error. The short sleep keeps callers that ask in a loop,
    // such as ReadLine, from using a whole processor.
    if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR) {
        NThreadNew::Sleep(kPassSleepMs);
        return 0;
    }
    NLog::Log(&mLogSource, mLogCategory, NLog::LEVEL_ERR, "Failed to read data. WSAGetLastError()=%d", error);
    std::cout << "udpconnection::Read() recv Returned " << result << " Error was " << NSocketUtil::ErrnoText(error)
              << std::endl;
    throw NWException(this, "ETH_SOCKET_READ_FAILED");
}

// Collects characters over as many datagrams as needed until a line feed, a full buffer, a stop or
// a closed socket. The buffer is zeroed first, so the text is terminated unless it fills all of
// size. Bytes that follow the line feed in the same datagram are not kept for the next call.
unsigned long NUdpConnection::ReadLine(char* buffer, unsigned long size, bool skipTelnetCommands)
{
    std::memset(buffer, 0, size);
    unsigned long length = 0;
    int skip = 0;
    // A datagram has to be fetched whole, since recvfrom drops what doesn't fit; reading byte by
    // byte, as on a TCP stream, would lose all but the first.
    std::vector<char> datagram(NUdpServer::mMaxDatagram);
    while (length < size && !mStop.load() && IsOpen()) {
        const unsigned long received = Read(datagram.data(), static_cast<unsigned long>(datagram.size()));
        bool done = false;
        for (unsigned long i = 0; i < received && !done && length < size; ++i) {
            const char c = datagram[i];
            if (skip > 0) {
                --skip;
            } else if (skipTelnetCommands && static_cast<unsigned char>(c) == 255) {
                skip = 2;
            } else if (c == '\n') {
                done = true;
            } else if (c != '\r') {
                buffer[length++] = c;
            }
        }
        if (done) {
            break;
        }
    }
    return length;
}

// Sends the bytes as a single datagram, all or nothing, and returns only on success. The peer is
// read once, so retries go to the same address even if Read meanwhile learns another. A length
// beyond what one datagram can hold is refused by the kernel and raises the write error.
unsigned long NUdpConnection::Write(const char* data, unsigned long length)
{
    const sockaddr_in peer = GetPeer();
    while (true) {
        const int socket = mSocket.load();
        const ssize_t result = socket < 0 ? -1
                                          : sendto(socket, data, length, MSG_NOSIGNAL,
                                                   reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
        if (result >= 0 && static_cast<unsigned long>(result) == length) {
            return length;
        }
        // With a closed socket sendto was not called and errno would be left from some earlier
        // call, so the error is set by hand.
        const int error = socket < 0 ? EBADF : errno;
        if (result < 0 && error == EINTR) {
            continue;
        }
        // A full send buffer is waited out and tried again, but only until a stop is requested;
        // after that the same condition raises the write error, so the pump can end.
        if (result < 0 && (error == EAGAIN || error == EWOULDBLOCK || error == ENOBUFS) && !mStop.load()) {
            NSocketUtil::WaitWritable(socket, 100);
            continue;
        }
        NLog::Log(&mLogSource, mLogCategory, NLog::LEVEL_ERR, "Failed to write data. Broken pipe.");
        throw NWException(this, "ETH_SOCKET_WRITE_FAILED");
    }
}

// Called from the server thread for connections that share its socket. Empty datagrams, and data
// for a connection without an input stream, are dropped.
void NUdpConnection::Deliver(const char* data, unsigned long length)
{
    if (!mInputStream || length == 0) {
        return;
    }
    NSemaphoreGuard lock(*mInputStream);
    mInputStream->Write(data, length);
}

// Returns without joining the pump; that wait is left to the destructor.
void NUdpConnection::StopRequested()
{
    NLog::Log(&mLogSource, mLogCategory, NLog::LEVEL_USR2, "Stop requested");
    Stop();
}

// May be called from the pump and from the destructor; the mutex and mClosed let the work be done
// once. OnClosing runs with the mutex held and must not call Close itself, but the socket is still
// there for it to use.
void NUdpConnection::Close()
{
    std::lock_guard<std::mutex> lock(mCloseMutex);
    if (mClosed.load()) {
        NLog::Log(&mLogSource, mLogCategory, NLog::LEVEL_USR2, "Closing already closed");
        return;
    }
    OnClosing();
    NLog::Log(&mLogSource, mLogCategory, NLog::LEVEL_USR2, "Closing connection");
    // The number is withdrawn before the descriptor is closed, so that later calls see -1 and not
    // a number the system may have given to another file. A shared socket is only let go of,
    // because the server closes it.
    const int socket = mSocket.exchange(-1);
    if (socket >= 0 && mUse == OWN_SOCKET) {
        close(socket);
    }
    NLog::Log(&mLogSource, mLogCategory, NLog::LEVEL_USR2, "Connection closed");
    mClosed.store(true);
}

// -------------------------------------------------------------------- client

NUdpClient::NUdpClient(const std::string& address, const std::string& port, const std::string& logName,
                       int logCategory)
    : NWLanguage(UdpClassId()), mAddress(address), mPort(port), mLogSource(logName), mLogCategory(logCategory)
{
}

// Close first asks all connections to stop, so they wind down side by side; clearing the list then
// waits for each in turn.
NUdpClient::~NUdpClient()
{
    Close();
    ClearConnectionList();
}

// The name and streams must be stored before connecting, because CreateNewConnection passes them
// to the new connection.
void NUdpClient::Open(const std::string& name, std::shared_ptr<NInputStream> input,
                      std::shared_ptr<NOutputStream> output)
{
    mConnectionName = name;
    mInputStream = std::move(input);
    mOutputStream = std::move(output);
    Open();
}

// UDP has no handshake, so coming back from here doesn't show that a peer exists. Problems are
// printed, not raised: if the socket can't be made, the connection starts with -1, its Read
// returns 0 and its first Write raises the write error.
void NUdpClient::Open()
{
    int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (socket >= 0) {
        int on = 1;
        // Without this option the kernel refuses to send to a broadcast address.
        if (setsockopt(socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0) {
            std::cout << "setsockopt failed" << std::endl;
            close(socket);
            socket = -1;
        }
    }
    if (socket >= 0) {
        // The pump receives and sends in one thread; a blocking receive would hold back output
        // until the peer sent something.
        NSocketUtil::SetNonBlocking(socket);
    }
    sockaddr_in destination{};
    destination.sin_family = AF_INET;
    unsigned short port = 0;
    if (!ParsePort(mPort, port)) {
        std::cout << "invalid port " << mPort << std::endl;
    }
    destination.sin_port = htons(port);
    // Accepts numeric IPv4 text only; host names are not looked up.
    if (inet_aton(mDestination.c_str(), &destination.sin_addr) == 0) {
        std::cout << "inet_aton failed" << std::endl;
        if (socket >= 0) {
            close(socket);
            socket = -1;
        }
    }
    NLog::Log(&mLogSource, mLogCategory, NLog::LEVEL_USR2,
              "Create a new udp connection thread for socket #%u at address %s", static_cast<unsigned>(socket),
              NSocketUtil::AddressText(destination).c_str());
    StartNewConnection(socket, destination);
}

// Takes over the socket: it passes to the new connection, or is closed here when
// CreateNewConnection returns null.
void NUdpClient::StartNewConnection(int socket, const sockaddr_in& peer)
{
    std::unique_ptr<NUdpConnection> connection(CreateNewConnection(socket, peer));
    if (!connection) {
        if (socket >= 0) {
            close(socket);
        }
        return;
    }
    connection->Resume();
    connection->Open();
    mConnections.push_back(std::move(connection));
    NLog::Log(&mLogSource, mLogCategory, NLog::LEVEL_USR2, "New udp connection thread started for socket #%u",
              static_cast<unsigned>(socket));
}

// The caller owns the returned object. OWN_SOCKET makes the connection read from the socket itself
// and close it at the end. All connections of this client use the same pair of streams.
NUdpConnection* NUdpClient::CreateNewConnection(int socket, const sockaddr_in& peer)
{
    return new NUdpConnection(socket, peer, mInputStream, mOutputStream, mConnectionName, mLogCategory,
                              NUdpConnection::OWN_SOCKET);
}

// Only asks; the pumps close their sockets a little later, so IsOpen may stay true for a moment.
// The connections remain in the list until ClearConnectionList.
void NUdpClient::Close()
{
    for (auto& connection : mConnections) {
        connection->StopRequested();
    }
    NLog::Log(&mLogSource, mLogCategory, NLog::LEVEL_USR2, "Closing socket");
}

bool NUdpClient::IsOpen() const
{
    return std::any_of(mConnections.begin(), mConnections.end(), [](const auto& c) { return c->IsOpen(); });
}

// Deletes from the newest to the oldest. Each deletion waits for that connection's pump to end.
void NUdpClient::ClearConnectionList()
{
    std::cout << "UpdClient::ClearConnectionList " << mConnections.size() << std::endl;
    while (!mConnections.empty()) {
        mConnections.pop_back();
    }
    std::cout << "UpdClient::ClearConnectionList " << mConnections.size() << std::endl;
}

// Gives one item per IPv4 address, so an interface with two addresses appears twice. Masks stay in
// network byte order; an entry without one gets all ones, that is, a network of a single host.
std::vector<NInterfaceAddress> NUdpClient::ListInterfaces()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        std::cout << "getifaddrs " << NSocketUtil::ErrnoText(errno) << std::endl;
        throw NWException(std::string("unabe to get local ip"));
    }
    std::vector<NInterfaceAddress> result;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // The system also lists interfaces that have no address, with a null pointer here, so that
        // test must come first.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_INET) {
            continue;
        }
        NInterfaceAddress item;
        item.mName = entry->ifa_name ? entry->ifa_name : "";
        item.mAddress = NSocketUtil::AddressText(*reinterpret_cast<const sockaddr_in*>(entry->ifa_addr));
        item.mNetmask = entry->ifa_netmask
                            ? reinterpret_cast<const sockaddr_in*>(entry->ifa_netmask)->sin_addr.s_addr
                            : 0xFFFFFFFFu;
        result.push_back(item);
    }
    freeifaddrs(list);
    return result;
}

// Any name other than "lo" and "wlan0" counts as wired. The last wired entry wins; the other two
// count only while none has been found, and the later replaces the earlier. So lo, eth0, wlan0
// gives the address of eth0, and lo, wlan0 that of wlan0. An empty list leaves address as it was,
// and the result is true even then.
bool NUdpClient::SelectLocalIPAddress(const std::vector<NInterfaceAddress>& interfaces, std::string& address)
{
    bool wired = false;
    for (const auto& item : interfaces) {
        if (item.mName == "lo") {
            std::cout << "Found local host" << std::endl;
            if (!wired) {
                address = item.mAddress;
            }
        } else if (item.mName == "wlan0") {
            std::cout << "Found wireless " << std::endl;
            if (!wired) {
                address = item.mAddress;
            }
        } else {
            std::cout << "Found ethernet" << std::endl;
            address = item.mAddress;
            wired = true;
        }
    }
    return true;
}

// An address that is not in the list yields all ones. If it occurs more than once, the last entry
// counts.
uint32_t NUdpClient::SelectSubnetMask(const std::vector<NInterfaceAddress>& interfaces, const std::string& address)
{
    uint32_t mask = 0xFFFFFFFFu;
    for (const auto& item : interfaces) {
        if (item.mAddress == address) {
            mask = item.mNetmask;
        }
    }
    return mask;
}

// The buffer needs 16 bytes, enough for the longest dotted IPv4 text of 15 characters and its
// terminator. It is also input: its old text is read first and stays if no interface is found, so
// it must hold a valid string beforehand. With null nothing is written.
bool NUdpClient::GetLocalIPAddress(char* buffer)
{
    std::string address = buffer ? std::string(buffer, strnlen(buffer, 16)) : std::string();
    const std::string before = address;
    SelectLocalIPAddress(ListInterfaces(), address);
    if (buffer && address != before) {
        std::strncpy(buffer, address.c_str(), 15);
        buffer[15] = '\0';
    }
    return true;
}

// Returns an empty string when no IPv4 interface is found.
std::string NUdpClient::GetLocalIPAddress()
{
    std::string address;
    SelectLocalIPAddress(ListInterfaces(), address);
    return address;
}

uint32_t NUdpClient::GetSubnetMask(const std::string& address)
{
    std::cout << "Look for subnetmask for " << address << std::endl;
    return SelectSubnetMask(ListInterfaces(), address);
}

// -------------------------------------------------------------------- server

NUdpServer::NUdpServer(const std::string& address, const std::string& port, const std::string& logName,
                       int logCategory)
    : NThreadNew("UDP SERVER"),
      NWLanguage(UdpClassId()),
      mAddress(address),
      mPort(port),
      mLogSource(logName),
      mLogCategory(logCategory)
{
}

// Stop does nothing on a server without a socket, so the list is cleared here as well. The wake
// descriptor goes last, since Close writes to it and the server thread polls it.
NUdpServer::~NUdpServer()
{
    std::cout << "~NUdpServer" << std::endl;
    Stop();
    CleanupConnection(true);
    if (mWakeFd >= 0) {
        close(mWakeFd);
        mWakeFd = -1;
    }
}

// Text beyond 2047 characters is cut. The finished line is passed on as an argument of "%s", so
// percent signs inside it are not taken as format codes.
void NUdpServer::LogLine(int level, const char* format, ...) const
{
    char buffer[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    NLog::Log(&mLogSource, mLogCategory, level, "%s", buffer);
}

void NUdpServer::Open()
{
    std::cout << "NUdpServer::Open" << std::endl;
    NThreadNew::Sleep(1000);
    std::cout << "Start udpserver for " << mAddress << ":" << mPort << std::endl;
    LogLine(NLog::LEVEL_USR2, "(UDP) TCP/IP server starting <%s:%s>", mAddress.c_str(), mPort.c_str());

    const int socket = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (socket < 0) {
        std::cout << "Unable to create udp socket" << std::endl;
        std::cout << "Error " << NSocketUtil::ErrnoText(errno) << std::endl;
        LogLine(NLog::LEVEL_ERR, "Failed to create a socket");
        throw NWException(this, "ETH_SOCKET_CREATE_FAILED");
    }
    // poll can report a datagram that the kernel then discards, for instance for a bad checksum; a
    // blocking recvfrom would hang there and miss the stop request.
    NSocketUtil::SetNonBlocking(socket);
    // No SO_REUSEADDR: on a datagram socket it would let a second server
    // share the port and take part of the datagrams.
    unsigned short port = 0;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    int bound = -1;
    // Reported when the port text is not a number and bind is never reached. Otherwise errno is
    // copied right after bind, before close and the output can change it.
    int error = EINVAL;
    if (ParsePort(mPort, port)) {
        local.sin_port = htons(port);
        bound = bind(socket, reinterpret_cast<const sockaddr*>(&local), sizeof local);
        error = errno;
    }
    if (bound != 0) {
        close(socket);
        std::cout << "failure to open the socket " << bound << std::endl;
        std::cout << "Error " << NSocketUtil::ErrnoText(error) << std::endl;
        LogLine(NLog::LEVEL_ERR, "Failed to open the socket");
        throw NWException(this, "ETH_SOCKET_OPEN_FAILED");
    }
    socklen_t length = sizeof local;
    // With port "0" the kernel picks a free port, and only this call tells which.
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) == 0) {
        mBoundPort = ntohs(local.sin_port);
    }
    if (mWakeFd < 0) {
        // Lets Close interrupt the poll in Execute. If it can't be created, the value is -1,
        // Execute polls the socket alone and notices a stop at the next timeout.
        mWakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    }
    // Must precede Resume: the new thread loads mSocket, and Stop takes -1 to mean that there is
    // nothing to close.
    mSocket.store(socket);
    LogLine(NLog::LEVEL_USR2, "Server created");
    Resume();
}

// Handles one datagram per round and gives it to the connection of its sender. Exceptions are
// caught inside the loop, so a datagram that causes one doesn't end the server.
void NUdpServer::Execute()
{
    bool first = true;
    std::unique_ptr<char[]> datagram(new char[mMaxDatagram + 1]);
    while (!mStop.load()) {
        try {
            if (first) {
                LogLine(NLog::LEVEL_USR2, "Check for incoming connection request");
                first = false;
            }
            const int socket = mSocket.load();
            pollfd fds[2]{};
            fds[0].fd = socket;
            fds[0].events = POLLIN;
            fds[1].fd = mWakeFd;
            fds[1].events = POLLIN;
            const int ready = poll(fds, mWakeFd >= 0 ? 2 : 1, 100);
            if (ready < 0) {
                if (errno != EINTR) {
                    std::cout << "poll error" << std::endl;
                }
                continue;
            }
            if (mStop.load()) {
                break;
            }
            if (ready == 0 || !(fds[0].revents & POLLIN)) {
                continue;
            }
            sockaddr_in sender{};
            socklen_t length = sizeof sender;
            const ssize_t received =
                recvfrom(socket, datagram.get(), mMaxDatagram, 0, reinterpret_cast<sockaddr*>(&sender), &length);
            if (received < 0) {
                const int error = errno;
                if (error == EAGAIN || error == EWOULDBLOCK) {
                    std::cout << "nothing received on udp (recvfrom)" << std::endl;
                } else {
                    std::cout << "udpserver recvfrom error " << NSocketUtil::ErrnoText(error) << std::endl;
                }
                continue;
            }
            // Built with the received length, so zero bytes inside the datagram are kept.
            const std::string text(datagram.get(), static_cast<std::size_t>(received));
            std::cout << std::endl
                      << "Received from client " << NSocketUtil::AddressText(sender) << ":" << ntohs(sender.sin_port)
                      << " : " << text << std::endl;

            NUdpConnection* connection = nullptr;
            bool refused = false;
            {
                // Held from the search to the insertion, so the list can't change between finding
                // no connection, checking the limit and adding the new one.
                std::lock_guard<std::mutex> lock(mConnectionsMutex);
                for (auto& c : mConnections) {
                    const sockaddr_in peer = c->GetPeer();
                    if (SameSender(peer, sender)) {
                        connection = c.get();
                        break;
                    }
                }
                // Unknown senders get a connection only with this text in the datagram; anything
                // else from them is dropped. A repeated request from a known sender was matched
                // above and goes to its existing connection.
                if (!connection && text.find("REQ=CON") != std::string::npos) {
                    // Connections that have closed but are not yet cleaned up still take a place.
                    // With a limit of 2 and two entries, a third sender is refused until
                    // CleanupConnection removes one.
                    if (mConnections.size() >= mMaxConnections.load()) {
                        refused = true;
                    } else {
                        // The connection gets the server's own socket and so must not be created
                        // with OWN_SOCKET: it would read other peers' datagrams and close the
                        // socket for all of them.
                        std::unique_ptr<NUdpConnection> created(CreateNewConnection(socket, sender));
                        if (created) {
                            created->Open();
                            created->Resume();
                            connection = created.get();
                            mConnections.push_back(std::move(created));
                        }
                    }
                }
            }
            if (refused) {
                LogLine(NLog::LEVEL_ERR, "Too many udp connections: request from %s refused",
                        NSocketUtil::AddressText(sender).c_str());
                continue;
            }
            // The datagram that created the connection is delivered too, so the connection sees
            // the request itself.
            if (connection) {
                connection->Deliver(text.data(), static_cast<unsigned long>(text.size()));
            }
        } catch (const std::exception& e) {
            std::cout << "Error during poll " << e.what() << std::endl;
        } catch (...) {
            std::cout << "Error during poll " << std::endl;
        }
    }
    LogLine(NLog::LEVEL_USR2, "Stop checking for incoming connection request");
}

void NUdpServer::StartNewConnection(int socket, const sockaddr_in& peer)
{
    LogLine(NLog::LEVEL_USR2, "Create a new connection thread for socket #%u", static_cast<unsigned>(socket));
    std::unique_ptr<NUdpConnection> connection(CreateNewConnection(socket, peer));
    // The socket is not closed here, unlike in the client, because the server and its other
    // connections go on using it.
    if (!connection) {
        return;
    }
    connection->Open();
    connection->Resume();
    {
        std::lock_guard<std::mutex> lock(mConnectionsMutex);
        mConnections.push_back(std::move(connection));
    }
    LogLine(NLog::LEVEL_USR2, "New connection thread started for socket #%u", static_cast<unsigned>(socket));
}

// Entries are moved into a local vector and deleted after the lock is released, because a
// destructor waits for its pump; the server thread and the count are not held up meanwhile. All
// pumps are asked to stop before the first wait begins.
void NUdpServer::CleanupConnection(bool all)
{
    std::vector<std::unique_ptr<NUdpConnection>> removed;
    {
        std::lock_guard<std::mutex> lock(mConnectionsMutex);
        for (auto it = mConnections.begin(); it != mConnections.end();) {
            if (all || !(*it)->IsOpen()) {
                std::cout << "UDPServer Erasing one dead connection" << std::endl;
                (*it)->StopRequested();
                // Runs with the list locked and the connection still alive. It must not call
                // GetNumberOfConnections, which would lock the same mutex again.
                OnConnectionRemoved(it->get());
                removed.push_back(std::move(*it));
                it = mConnections.erase(it);
            } else {
                ++it;
            }
        }
    }
    removed.clear();
}

// The flag is set before the wake-up, or the woken loop could find it still false and go back to
// waiting. Joining comes before the cleanup so that no new connection can be added behind it. In a
// second call the exchange yields -1 and nothing is closed twice.
void NUdpServer::Close()
{
    // Everything that uses the socket ends before it is closed.
    mStop.store(true);
    if (mWakeFd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(mWakeFd, &one, sizeof one);
    }
    Join();
    CleanupConnection(true);
    LogLine(NLog::LEVEL_USR2, "Closing server listening socket");
    const int socket = mSocket.exchange(-1);
    if (socket >= 0) {
        close(socket);
    }
}

// More than a request: it runs the whole Close and returns when the thread and the connections
// have ended. Without a socket, never opened or already closed, it returns at once.
void NUdpServer::Stop()
{
    std::cout << "NUdpServer::Stop()" << std::endl;
    if (mSocket.load() == -1) {
        return;
    }
    Close();
    mStop.store(true);
}

// Also counts connections that have closed but were not yet removed by CleanupConnection.
std::size_t NUdpServer::GetNumberOfConnections() const
{
    std::lock_guard<std::mutex> lock(mConnectionsMutex);
    return mConnections.size();
}

} // namespace NUtils
