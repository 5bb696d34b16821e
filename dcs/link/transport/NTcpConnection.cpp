/*
 * Moves bytes between TCP sockets and a pair of in-memory streams. Each connection has a pump
 * thread, NTcpConnection::Execute, which sends what the output stream holds, appends what arrives
 * to the input stream, and closes the socket when it ends. NTcpClient connects in the caller's
 * thread, while NTcpServer accepts in a thread of its own; both pass the socket to
 * CreateNewConnection and keep the result in a list. Stopping sets a flag and then writes to an
 * eventfd that wakes the waiting thread. Destroying a connection waits for its pump, so the server
 * does that outside its list lock.
 */
#include "dcs/link/transport/NTcpConnection.h"

#include "dcs/link/transport/NSocketUtil.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <iostream>

#include "nutils/text/NWException.h"

namespace NUtils {

namespace {

constexpr unsigned long kIdleSleepMs = 10;

// A temporary table is built just for its ID, which connection, client and server pass to
// NWLanguage so that all three look up the same texts.
NWClassID TcpClassId()
{
    NTcpConnection_Language table;
    return table.GetClassID();
}

std::string Format(const char* format, va_list args)
{
    char buffer[2048];
    // Text beyond 2047 characters is cut; the last byte is kept for the closing zero.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    return buffer;
}

} // namespace

NTcpConnection_Language::NTcpConnection_Language() : NWLanguageDefinition("NUtils", "NTcpConnection")
{
    LoadText();
}

// The keys are the strings the throw statements below pass to NWException, so a key renamed here
// must be renamed there too.
void NTcpConnection_Language::DefineText()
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

NTcpConnection::NTcpConnection(int socket, std::shared_ptr<NInputStream> input,
                               std::shared_ptr<NOutputStream> output, const std::string& name, int logCategory)
    : NThread(this, NThread::NORMAL, "TCP/IP SERVER - CONNECTION"),
      NWLanguage(TcpClassId()),
      mSocket(socket),
      // Not zero-filled: only the part a receive or send uses is ever touched,
      // which keeps making a connection cheap when clients come in bursts.
      mIoBuffer(new char[mIoBufferSize]),
      mLogSource(name),
      mLogCategory(logCategory),
      mInputStream(std::move(input)),
      mOutputStream(std::move(output))
{
    // One thread serves both directions: a recv that blocked on a silent peer would hold up the
    // output as well.
    NSocketUtil::SetNonBlocking(socket);
    // The smallest send buffer: a packet leaves when it is written. The
    // receive buffer keeps the system's size, so that the link takes in data
    // as fast as the peer sends it.
    int size = 0;
    // Linux raises the 0 to its own minimum. Larger writes therefore leave in pieces, with Write
    // waiting in between.
    setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    // The counter is never read back, so after a stop request each later poll on it returns at
    // once.
    mWakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

// Sets neither streams nor an I/O buffer; Execute skips its loop when one of them is missing.
NTcpConnection::NTcpConnection(int socket, const std::string& name, int logCategory)
    : NThread(this, NThread::NORMAL, "TCP/IP SERVER - CONNECTION"),
      NWLanguage(TcpClassId()),
      mSocket(socket),
      mLogSource(name),
      mLogCategory(logCategory)
{
}

NTcpConnection::~NTcpConnection()
{
    std::cout << "~NTcpConnection()" << std::endl;
    // Has to come before the wait below, because the pump loop runs until it is told to stop, the
    // peer closes or an error occurs.
    StopRequested();
    if (IsSuspended()) {
        // The pump never ran: nobody else will close the socket.
        Close();
    } else if (!mPumpEnded.load()) {
        // The stop request woke the pump; it closes the socket as it ends. No
        // polling here: a server replacing its connection serves the next
        // client at once.
        std::cout << "Waiting for cleanup to finish" << std::endl;
        WaitForEnd();
    }
    // Closed only after the pump is done with it: the number could otherwise be reused for another
    // descriptor while the pump still polls it.
    if (mWakeFd >= 0) {
        close(mWakeFd);
        mWakeFd = -1;
    }
}

// Sleeps until a stop request, incoming bytes or the time-out. With `readable` false the socket is
// left out, since unread data the caller has no room for would end each wait at once and make the
// pump spin.
void NTcpConnection::WaitForWork(bool readable, int timeoutMs)
{
    pollfd fds[2]{};
    nfds_t count = 0;
    if (mWakeFd >= 0) {
        fds[count].fd = mWakeFd;
        fds[count].events = POLLIN;
        ++count;
    }
    const int socket = mSocket.load();
    if (readable && socket >= 0) {
        fds[count].fd = socket;
        fds[count].events = POLLIN;
        ++count;
    }
    // With nothing to poll, a plain sleep still paces the caller's loop.
    if (count == 0) {
        NThread::Sleep(static_cast<unsigned long>(timeoutMs));
        return;
    }
    // The result is not needed: callers check the stop flag and try the socket again whatever
    // ended the wait.
    poll(fds, count, timeoutMs);
}

void NTcpConnection::LogLine(int level, const char* format, ...) const
{
    va_list args;
    va_start(args, format);
    const std::string text = Format(format, args);
    va_end(args);
    // The finished text goes through "%s", so a percent sign inside it is not taken for a format
    // again.
    NLog::Log(&mLogSource, mLogCategory, level, "%s", text.c_str());
}

void NTcpConnection::Execute()
{
    if (!mOutputStream) {
        std::cout << "NTcpConnection no output stream!" << std::endl;
    }
    if (!mInputStream) {
        std::cout << "NTcpConnection no input stream!" << std::endl;
    }
    if (!mIoBuffer) {
        std::cout << "NTcpConnection no io buffer!" << std::endl;
    }
    // If a part is missing, the loop is skipped and the thread goes straight to closing the
    // socket.
    const bool canPump = mOutputStream && mInputStream && mIoBuffer;

    try {
        while (canPump && !mStop.load()) {
            bool busy = false;
            {
                // Held until the chunk is sent, so code that takes this lock to add output waits
                // while the peer is slow.
                NSemaphoreGuard lock(*mOutputStream);
                // Checked again under the lock: once stopped, a connection
                // that is being replaced takes nothing meant for its successor.
                if (mStop.load()) {
                    break;
                }
                if (!mOutputStream->IsEmpty()) {
                    // One round sends at most one buffer full; the rest stays in the stream for
                    // the next round, after a turn at receiving.
                    const auto count = static_cast<unsigned>(
                        std::min<unsigned long long>(mIoBufferSize, mOutputStream->GetSize()));
                    const unsigned taken = mOutputStream->Read(mIoBuffer.get(), count);
                    Write(mIoBuffer.get(), taken);
                    busy = true;
                }
            }
            // Room left in the input stream: a reader that falls behind holds
            // the peer back instead of letting the stream grow without end.
            unsigned long room = static_cast<unsigned long>(mIoBufferSize);
            // A limit of 0 means no bound: each round may then receive a full buffer.
            if (mInputLimit > 0) {
                NSemaphoreGuard lock(*mInputStream);
                const std::size_t held = mInputStream->GetSize();
                // With a limit of 100 and 70 bytes held, at most 30 are received; with 100 held,
                // none. Unread bytes then fill the kernel's buffer, and TCP makes the peer slow
                // down.
                room = held >= mInputLimit ? 0 : static_cast<unsigned long>(std::min<std::size_t>(room, mInputLimit - held));
            }
            if (room > 0) {
                const unsigned long received = Read(mIoBuffer.get(), room);
                if (received > 0) {
                    NSemaphoreGuard lock(*mInputStream);
                    // A replaced connection is stopped before its successor is created, and
                    // NDcsTcpServer empties the shared input stream at that point. Bytes written
                    // before that are cleared, and bytes received later are dropped here, so none
                    // reach the new client's packets.
                    if (mStop.load()) {
                        break;
                    }
                    mInputStream->Write(mIoBuffer.get(), received);
                    busy = true;
                }
            }
            // Checked after the received bytes are stored. recv reports the end only once earlier
            // data has been read, so the peer's last bytes are kept.
            if (mPeerClosed.load()) {
                LogLine(NLog::LEVEL_USR2, "Connection closed by the peer");
                break;
            }
            // A round that moved data goes on without a pause, as more may be waiting.
            if (!busy) {
                // Wakes as soon as bytes arrive or a stop is asked for; the
                // time-out bounds how long bytes written to the output stream wait.
                WaitForWork(room > 0, static_cast<int>(kIdleSleepMs));
            }
        }
    } catch (const NWException& e) {
        // An exception ends this connection only: it is logged here, and control goes on to the
        // close below instead of leaving the thread function.
        LogLine(NLog::LEVEL_ERR, "Exception occurs in NTcpConnection: %s", e.GetText().GetUTF8());
        std::cout << "NTcpConnection::Exeception " << e.GetText().GetUTF8() << std::endl;
    } catch (const std::exception& e) {
        LogLine(NLog::LEVEL_ERR, "Exception occurs in NTcpConnection: %s", e.what());
        std::cout << "NTcpConnection::Exeception " << e.what() << std::endl;
    } catch (...) {
        LogLine(NLog::LEVEL_ERR, "Unknown Exception occurs in NTcpConnection");
        std::cout << "NTcpConnection:: unknown exception " << std::endl;
    }

    if (mStop.load()) {
        LogLine(NLog::LEVEL_ERR, "NTcpConnection thread stop requested");
    }
    std::cout << "NTcpConnection::Execute() end so cleanup connection" << std::endl;
    try {
        Close();
    } catch (...) {
    }
    // Must stay the last statement: the destructor does not wait once this is true, so the members
    // may be gone right after.
    mPumpEnded.store(true);
}

// Returns 0 when nothing has arrived yet, and also when the peer has closed; only mPeerClosed
// tells the two apart. Errors other than "try again" are thrown.
unsigned long NTcpConnection::Read(char* buffer, unsigned long size)
{
    const int socket = mSocket.load();
    if (socket < 0) {
        return 0;
    }
    const ssize_t result = recv(socket, buffer, size, 0);
    if (result > 0) {
        return static_cast<unsigned long>(result);
    }
    if (result == 0) {
        // A recv for zero bytes returns 0 too, which says nothing about the peer.
        if (size > 0) {
            mPeerClosed.store(true);
        }
        return 0;
    }
    // Saved at once, because the logging below may change errno.
    const int error = errno;
    if (error == EAGAIN || error == EWOULDBLOCK || error == EINTR) {
        return 0;
    }
    LogLine(NLog::LEVEL_ERR, "Failed to read data. WSAGetLastError()=%d", error);
    std::cout << "NTcpConnection::Read() recv Returned " << result << " Error was "
              << NSocketUtil::ErrnoText(error) << std::endl;
    throw NWException(this, "ETH_SOCKET_READ_FAILED");
}

// Reads one byte at a time so that nothing after the line end is taken from the socket. "AB\r\n"
// gives "AB" and returns 2. A stop, a close or a full buffer also ends the line, and the part read
// so far is returned. Text that fills all `size` bytes has no closing zero, so callers must go by
// the returned length.
unsigned long NTcpConnection::ReadLine(char* buffer, unsigned long size, bool skipTelnetCommands)
{
    std::memset(buffer, 0, size);
    unsigned long length = 0;
    int skip = 0;
    while (length < size && !mStop.load() && IsOpen() && !mPeerClosed.load()) {
        char c = 0;
        if (Read(&c, 1) != 1) {
            WaitForWork(true, static_cast<int>(kIdleSleepMs));
            continue;
        }
        if (skip > 0) {
            --skip;
            continue;
        }
        // Drops the Telnet command byte 255 and the two bytes after it: 255, 251, 1, 'A' leaves
        // just 'A'.
        if (skipTelnetCommands && static_cast<unsigned char>(c) == 255) {
            skip = 2;
            continue;
        }
        if (c == '\n') {
            break;
        }
        if (c == '\r') {
            continue;
        }
        buffer[length++] = c;
    }
    return length;
}

// Returns only when all bytes are sent, otherwise throws. If send takes 4 of 10 bytes, the next
// pass offers the remaining 6, starting at data + 4.
unsigned long NTcpConnection::Write(const char* data, unsigned long length)
{
    unsigned long sent = 0;
    while (sent < length) {
        const int socket = mSocket.load();
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; without it, SIGPIPE
        // would by default end the whole process.
        const ssize_t result = socket < 0 ? -1 : send(socket, data + sent, length - sent, MSG_NOSIGNAL);
        if (result > 0) {
            sent += static_cast<unsigned long>(result);
            continue;
        }
        // Without a socket no send took place and errno would be left over from some other call,
        // so EBADF is put in its place.
        const int error = socket < 0 ? EBADF : errno;
        if (result < 0 && error == EINTR) {
            continue;
        }
        // Once a stop is requested, a full buffer counts as a failure. A pump stuck on a peer that
        // reads nothing thus gets out within about one 100 ms wait.
        if (result < 0 && (error == EAGAIN || error == EWOULDBLOCK) && !mStop.load()) {
            // The kernel buffer is full: wait until the peer has taken some.
            NSocketUtil::WaitWritable(socket, 100);
            continue;
        }
        LogLine(NLog::LEVEL_ERR, "Failed to write data. Broken pipe.");
        throw NWException(this, "ETH_SOCKET_WRITE_FAILED");
    }
    return length;
}

// The text must be zero-terminated; the zero itself is not sent.
unsigned long NTcpConnection::Write(const char* text)
{
    return Write(text, static_cast<unsigned long>(std::strlen(text)));
}

void NTcpConnection::StopRequested()
{
    std::cout << "NTcpConnection::StopRequested" << std::endl;
    // Set before the wake-up below, so that the woken pump finds the flag and does not go back to
    // waiting.
    mStop.store(true);
    if (mWakeFd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(mWakeFd, &one, sizeof one);
    }
    LogLine(NLog::LEVEL_USR2, "Stop requested");
}

// May be called repeatedly: the mutex lets one caller at a time in, and after the first full close
// mClosed reduces further calls to a log line.
void NTcpConnection::Close()
{
    std::lock_guard<std::mutex> lock(mCloseMutex);
    const int socket = mSocket.load();
    std::cout << "NTcpConnection::Close() for socket " << socket << std::endl;
    if (mClosed.load()) {
        LogLine(NLog::LEVEL_USR2, "Closing already closed");
    } else if (socket >= 0) {
        // Called while the descriptor is still open; after the next steps the socket is of no more
        // use.
        OnClosing();
        LogLine(NLog::LEVEL_USR2, "Closing connection");
        std::cout << "NTcpConnection::Close() shutdown socket " << socket << std::endl;
        shutdown(socket, SHUT_RDWR);
        std::cout << "NTcpConnection::Close() close socket " << socket << std::endl;
        close(socket);
        LogLine(NLog::LEVEL_USR2, "Connection closed");
        mClosed.store(true);
        std::cout << "NTcpConnection::Close() finish closing " << socket << std::endl;
    }
    // From here on Read returns 0 and Write throws, instead of using a number the system may
    // already have given to another socket.
    mSocket.store(-1);
}

// -------------------------------------------------------------------- client

NTcpClient::NTcpClient(const std::string& address, const std::string& port, const std::string& logName,
                       int logCategory)
    : NWLanguage(TcpClassId()), mAddress(address), mPort(port), mLogSource(logName), mLogCategory(logCategory)
{
}

NTcpClient::~NTcpClient()
{
    std::cout << "~NTcpClient()" << std::endl;
    // Asks all pumps to stop before the first one is waited for, so they wind down side by side
    // rather than one after another.
    Close();
    ClearConnectionList();
}

void NTcpClient::Open(const std::string& name, std::shared_ptr<NInputStream> input,
                      std::shared_ptr<NOutputStream> output)
{
    // Stored first because the Open below reaches CreateNewConnection, which takes the name and
    // both streams from these members.
    mConnectionName = name;
    mInputStream = std::move(input);
    mOutputStream = std::move(output);
    Open();
}

// Tries the resolved addresses in order and keeps the first that connects. It runs in the caller's
// thread, which waits through each attempt; failures to resolve, to create a socket or to connect
// are thrown.
void NTcpClient::Open()
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* results = nullptr;
    if (getaddrinfo(mAddress.c_str(), mPort.c_str(), &hints, &results) != 0 || !results) {
        NLog::Log(&mLogSource, mLogCategory, NLog::LEVEL_ERR, "Failed to resolve server name");
        throw NWException(this, "ETH_RESOLVER_FAILED");
    }
    int connected = -1;
    for (addrinfo* entry = results; entry; entry = entry->ai_next) {
        const int socket = ::socket(entry->ai_family, entry->ai_socktype | SOCK_CLOEXEC, entry->ai_protocol);
        if (socket < 0) {
            freeaddrinfo(results);
            NLog::Log(&mLogSource, mLogCategory, NLog::LEVEL_ERR, "Failed to create a socket");
            throw NWException(this, "ETH_SOCKET_CREATE_FAILED");
        }
        int result;
        do {
            result = connect(socket, entry->ai_addr, entry->ai_addrlen);
        } while (result < 0 && errno == EINTR);
        if (result == 0) {
            std::cout << "NTcpClient::Connected to a server " << std::endl;
            // Done only after connecting: on a non-blocking socket, connect would return before
            // its outcome is known.
            NSocketUtil::SetNonBlocking(socket);
            connected = socket;
            break;
        }
        // A failed attempt gives its descriptor back before the next address gets a new socket.
        close(socket);
    }
    freeaddrinfo(results);
    if (connected < 0) {
        NLog::Log(&mLogSource, mLogCategory, NLog::LEVEL_ERR, "Failed to connect to the server");
        throw NWException(this, "ETH_SOCKET_CONNECT_FAILED");
    }
    StartNewConnection(connected);
}

void NTcpClient::StartNewConnection(int socket)
{
    NLog::Log(&mLogSource, mLogCategory, NLog::LEVEL_USR2, "Create a new connection thread for socket #%u",
              static_cast<unsigned>(socket));
    // Takes ownership of the raw pointer, so the connection is deleted if a step before the
    // push_back throws.
    std::unique_ptr<NTcpConnection> connection(CreateNewConnection(socket));
    // Null means no connection took the socket over, so it is still this function's to close.
    if (!connection) {
        close(socket);
        return;
    }
    // Set before Resume because the pump reads the limit in each round.
    connection->SetInputLimit(mInputLimit);
    connection->Resume();
    connection->Open();
    mConnections.push_back(std::move(connection));
    NLog::Log(&mLogSource, mLogCategory, NLog::LEVEL_USR2, "New connection thread started for socket #%u",
              static_cast<unsigned>(socket));
}

// Relies on the streams given to the three-argument Open. If either is null, the pump loop is
// skipped and the new connection closes its socket.
NTcpConnection* NTcpClient::CreateNewConnection(int socket)
{
    return new NTcpConnection(socket, mInputStream, mOutputStream, mConnectionName, mLogCategory);
}

// Only requests the stop and does not wait; the connections stay in the list until
// ClearConnectionList.
void NTcpClient::Close()
{
    std::cout << "NTcpClient::Close()" << std::endl;
    for (auto& connection : mConnections) {
        connection->StopRequested();
    }
    NLog::Log(&mLogSource, mLogCategory, NLog::LEVEL_USR2, "Closing socket");
}

// One open connection is enough; an empty list gives false.
bool NTcpClient::IsOpen() const
{
    return std::any_of(mConnections.begin(), mConnections.end(), [](const auto& c) { return c->IsOpen(); });
}

void NTcpClient::ClearConnectionList()
{
    // Destroying the entries waits for each pump thread that is still running.
    mConnections.clear();
}

// -------------------------------------------------------------------- server

NTcpServer::NTcpServer(const std::string& address, const std::string& port, const std::string& logName,
                       int logCategory)
    : NThread(this, NThread::NORMAL, "TCP/IP SERVER"),
      NWLanguage(TcpClassId()),
      mAddress(address),
      mPort(port),
      mLogSource(logName),
      mLogCategory(logCategory)
{
}

NTcpServer::~NTcpServer()
{
    std::cout << "~NTcpServer" << std::endl;
    // A derived class that overrides CreateNewConnection must already have done both calls in its
    // own destructor, as its part is gone by now. Repeating them does no harm: the loop has ended,
    // the list is empty and the socket is -1.
    Stop();
    Close();
    if (mWakeFd >= 0) {
        close(mWakeFd);
        mWakeFd = -1;
    }
}

void NTcpServer::LogLine(int level, const char* format, ...) const
{
    va_list args;
    va_start(args, format);
    const std::string text = Format(format, args);
    va_end(args);
    NLog::Log(&mLogSource, mLogCategory, level, "%s", text.c_str());
}

void NTcpServer::SetAllowedPeer(const std::string& address)
{
    // Compared as text with the client's dotted IPv4 form, so a host name never matches; an empty
    // string admits every client. Set it before Open, because the accept thread reads it without a
    // lock.
    mAllowedPeer = address;
}

void NTcpServer::Open()
{
    std::cout << "NTcpServer::Open" << std::endl;
    NThread::Sleep(1000);
    LogLine(NLog::LEVEL_USR2, "(TCP) TCP/IP server starting <%s:%s>", mAddress.c_str(), mPort.c_str());

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_PASSIVE;
    addrinfo* results = nullptr;
    // An empty address becomes null, which together with AI_PASSIVE means listening on all local
    // interfaces.
    const int resolved =
        getaddrinfo(mAddress.empty() ? nullptr : mAddress.c_str(), mPort.c_str(), &hints, &results);
    if (resolved != 0 || !results) {
        std::cout << "Error resolving server name " << resolved << " " << NSocketUtil::ErrnoText(errno) << std::endl;
        LogLine(NLog::LEVEL_ERR, "Failed to resolve server name");
        throw NWException(this, "ETH_RESOLVER_FAILED");
    }
    const int socket = ::socket(results->ai_family, results->ai_socktype | SOCK_CLOEXEC, results->ai_protocol);
    if (socket < 0) {
        freeaddrinfo(results);
        std::cout << "failure to create socket " << std::endl;
        LogLine(NLog::LEVEL_ERR, "Failed to create a socket");
        throw NWException(this, "ETH_SOCKET_CREATE_FAILED");
    }
    NSocketUtil::SetNonBlocking(socket);
    int on = 1;
    // Lets a restarted server bind its port while old connections on it are still in TIME_WAIT.
    if (setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) {
        freeaddrinfo(results);
        close(socket);
        std::cout << "setsockopt SO_REUSEADDR failed" << std::endl;
        throw NWException(this, "ETH_SOCKET_SO_REUSEADDR_FAILED");
    }
    const int bound = bind(socket, results->ai_addr, results->ai_addrlen);
    // Freed only now because bind takes its address from this list.
    freeaddrinfo(results);
    if (bound != 0) {
        // Saved before close, which may overwrite errno.
        const int error = errno;
        close(socket);
        std::cout << "failure to open the socket " << bound << " " << NSocketUtil::ErrnoText(error) << std::endl;
        LogLine(NLog::LEVEL_ERR, "Failed to open the socket");
        throw NWException(this, "ETH_SOCKET_OPEN_FAILED");
    }
    // Listening here rather than in the thread lets a port that another
    // socket already holds fail this call instead of the thread.
    if (listen(socket, 4096) != 0) {
        close(socket);
        LogLine(NLog::LEVEL_ERR, "Failed to listen with this socket");
        throw NWException(this, "ETH_SOCKET_LISTEN_FAILED");
    }
    sockaddr_in local{};
    socklen_t length = sizeof local;
    // Reads back the actual port: for port "0" the system picks a free one, known only after bind.
    // It arrives in network byte order, hence ntohs.
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&local), &length) == 0) {
        mBoundPort = ntohs(local.sin_port);
    }
    mWakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    mSocket.store(socket);
    LogLine(NLog::LEVEL_USR2, "Server created");
    // Last, because the accept loop uses mSocket and mWakeFd from its first pass.
    Resume();
}

void NTcpServer::Execute()
{
    // Close waits for this flag, however the loop ends.
    struct LoopEnd {
        std::atomic<bool>& mFlag;
        ~LoopEnd() { mFlag.store(true); }
    } loopEnd{mLoopEnded};
    LogLine(NLog::LEVEL_USR2, "Start listening for incoming connection");
    unsigned counter = 0;
    while (!mStop.load()) {
        if (counter == 0) {
            LogLine(NLog::LEVEL_USR2, "Check for incoming connection request");
        }
        ++counter;
        pollfd fds[2]{};
        fds[0].fd = mSocket.load();
        fds[0].events = POLLIN;
        fds[1].fd = mWakeFd;
        fds[1].events = POLLIN;
        // The wake descriptor sits in the second slot, so a count of 1 leaves it out when there is
        // none; a stop is then noticed after at most a second.
        const int ready = poll(fds, mWakeFd >= 0 ? 2 : 1, 1000);
        if (ready < 0) {
            if (errno == EINTR) {
                continue;
            }
            std::cout << "poll error" << std::endl;
            break;
        }
        // Checked again because the stop request itself may have ended the poll; no client is
        // accepted after it.
        if (mStop.load()) {
            break;
        }
        if (ready == 0 || !(fds[0].revents & POLLIN)) {
            continue;
        }
        // The counter grows with each pass, time-outs included, and restarts after an accepted
        // client. If a client arrives after 50 quiet passes, pass 51 gets here and closed
        // connections are removed first; with one-second time-outs that is after about 50 seconds.
        if (counter > 50) {
            counter = 0;
            CleanupConnection(false);
        }
        sockaddr_in client{};
        socklen_t length = sizeof client;
        const int socket = accept4(mSocket.load(), reinterpret_cast<sockaddr*>(&client), &length, SOCK_CLOEXEC);
        if (socket < 0) {
            // The waiting client keeps the listening socket readable, so without this pause a
            // lasting accept failure would make the loop spin.
            NThread::Sleep(100);
            continue;
        }
        const std::string clientAddress = NSocketUtil::AddressText(client);
        if (!mAllowedPeer.empty() && clientAddress != mAllowedPeer) {
            std::cout << "Refusing client " << clientAddress << std::endl;
            LogLine(NLog::LEVEL_ERR, "Refused a connection from %s", clientAddress.c_str());
            close(socket);
            continue;
        }
        std::printf("Handling client %s\n", clientAddress.c_str());
        std::fflush(stdout);
        if (mSingleConnection) {
            // Must come before StartNewConnection: the old pump has to be marked as stopped before
            // CreateNewConnection prepares the shared streams for the new client.
            RetireConnections();
        }
        StartNewConnection(socket);
        counter = 0;
    }
    LogLine(NLog::LEVEL_USR2, "Stop checking for incoming connection request");
}

void NTcpServer::StartNewConnection(int socket)
{
    LogLine(NLog::LEVEL_USR2, "Create a new connection thread for socket #%u", static_cast<unsigned>(socket));
    std::unique_ptr<NTcpConnection> connection(CreateNewConnection(socket));
    if (!connection) {
        close(socket);
        return;
    }
    // The limit has to be in place before Resume starts the pump.
    connection->SetInputLimit(mInputLimit.load());
    connection->Open();
    connection->Resume();
    {
        // Only the insertion is locked, so creating a connection does not hold up threads that
        // query the list.
        std::lock_guard<std::mutex> lock(mConnectionsMutex);
        mConnections.push_back(std::move(connection));
    }
    LogLine(NLog::LEVEL_USR2, "New connection thread started for socket #%u", static_cast<unsigned>(socket));
}

// Moves connections aside instead of deleting them, since deleting waits for the pump and would
// delay the new client. When B replaces A while A's pump is still ending, A stays in mRetired
// until C arrives or the server closes.
void NTcpServer::RetireConnections()
{
    std::cout << "NTcpServer::CleanupConnection" << std::endl;
    std::vector<std::unique_ptr<NTcpConnection>> ended;
    {
        std::lock_guard<std::mutex> lock(mConnectionsMutex);
        for (auto& connection : mConnections) {
            if (connection) {
                std::cout << "TCPServer retiring one connection" << std::endl;
                connection->StopRequested();
                mRetired.push_back(std::move(connection));
            }
        }
        mConnections.clear();
        // Those whose pump has ended go now; the others at a later accept.
        for (auto it = mRetired.begin(); it != mRetired.end();) {
            if ((*it)->HasEnded()) {
                ended.push_back(std::move(*it));
                it = mRetired.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Destroyed after the lock is released; their pumps have ended, so there is nothing to wait
    // for.
    ended.clear();
}

// With `all` false only closed connections go, and mRetired is left to RetireConnections; with
// `all` true both lists are emptied, open connections included.
void NTcpServer::CleanupConnection(bool all)
{
    std::cout << "NTcpServer::CleanupConnection" << std::endl;
    std::vector<std::unique_ptr<NTcpConnection>> removed;
    {
        std::lock_guard<std::mutex> lock(mConnectionsMutex);
        if (all) {
            for (auto& retired : mRetired)
                removed.push_back(std::move(retired));
            mRetired.clear();
        }
        for (auto it = mConnections.begin(); it != mConnections.end();) {
            if (!*it || all || !(*it)->IsOpen()) {
                if (*it) {
                    std::cout << ((*it)->IsOpen() ? "TCPServer erasing one connection that is alive"
                                                  : "TCPServer erasing one connection that is dead")
                              << std::endl;
                }
                removed.push_back(std::move(*it));
                it = mConnections.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Deleting waits for each connection's thread; done outside the lock.
    removed.clear();
}

// Only ends the accept loop, and does not wait for it; the connections keep running until Close.
void NTcpServer::Stop()
{
    std::cout << "NTcpServer::Stop()" << std::endl;
    mStop.store(true);
    if (mWakeFd >= 0) {
        const uint64_t one = 1;
        [[maybe_unused]] const ssize_t written = write(mWakeFd, &one, sizeof one);
    }
}

void NTcpServer::Close()
{
    // The accept loop must be over before the list and the socket go.
    if (!IsSuspended()) {
        Stop();
        // Waits for the accept loop, so Close must not be called from that thread: it would wait
        // for itself forever. A server whose Open failed was never resumed and skips this.
        while (!mLoopEnded.load()) {
            NThread::Sleep(5);
        }
    }
    std::cout << "NTcpServer::Close " << GetNumberOfConnections() << std::endl;
    try {
        CleanupConnection(true);
    } catch (const std::exception& e) {
        std::cout << e.what() << std::endl;
    }
    std::cout << "NTcpServer::Close (Delete any connections) " << std::endl;
    LogLine(NLog::LEVEL_USR2, "Closing server listening socket");
    std::cout << "NTcpServer::Close (Close the socket) " << std::endl;
    // The exchange leaves -1 behind, so a second Close finds nothing to close.
    const int socket = mSocket.exchange(-1);
    if (socket >= 0) {
        close(socket);
    }
}

bool NTcpServer::HasConnection() const
{
    std::lock_guard<std::mutex> lock(mConnectionsMutex);
    return std::any_of(mConnections.begin(), mConnections.end(), [](const auto& c) { return c && c->IsOpen(); });
}

// Counts closed connections that have not been removed yet as well, so it can be above zero while
// HasConnection is false.
std::size_t NTcpServer::GetNumberOfConnections() const
{
    std::lock_guard<std::mutex> lock(mConnectionsMutex);
    return mConnections.size();
}

} // namespace NUtils
