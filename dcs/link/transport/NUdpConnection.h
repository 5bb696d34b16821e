#pragma once
// Byte streams over UDP. NUdpClient sends datagrams to the broadcast address
// of the local network; NUdpServer receives datagrams on a port and answers
// connection requests ("REQ=CON"); NUdpConnection is the thread that moves
// bytes between a socket and a pair of shared streams.

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "nutils/file/NIoStream.h"
#include "nutils/thread/NLog.h"
#include "nutils/thread/NThread.h"
#include "nutils/text/NWLanguage.h"

namespace NUtils {

// Texts of the UDP transport (project "NUtils", class "NUdpConnection").
class NUdpConnection_Language : public NWLanguageDefinition {
public:
    NUdpConnection_Language();
    void DefineText() override;
};

class NUdpConnection : public NThreadNew, public NWLanguage {
public:
    static constexpr unsigned long long mIoBufferSize = 4096000;

    // How a connection uses its socket.
    enum SocketUse {
        // Its own socket (a client's): it closes it, reads replies unless the
        // peer is the broadcast address, and each reply's sender becomes the peer.
        OWN_SOCKET = 0,
        // A server's socket: the server reads it and hands this connection the
        // datagrams of its peer (Deliver); the peer stays fixed and the socket
        // is left for the server to close.
        SERVER_SOCKET = 1,
    };

    NUdpConnection(int socket, const sockaddr_in& peer, std::shared_ptr<NInputStream> input,
                   std::shared_ptr<NOutputStream> output, const std::string& name, int logCategory,
                   SocketUse use = OWN_SOCKET);
    // A connection without streams: it cannot pump and ends at once.
    NUdpConnection(int socket, const sockaddr_in& peer, const std::string& name, int logCategory,
                   SocketUse use = OWN_SOCKET);
    // Stops the pump, waits for its thread, closes what it owns.
    ~NUdpConnection() override;

    void Open() { OnOpening(); }
    void Execute() override;

    // One receive from the connection's own socket; 0 when nothing waits.
    // Raises "ETH_SOCKET_READ_FAILED".
    unsigned long Read(char* buffer, unsigned long size);
    unsigned long ReadLine(char* buffer, unsigned long size, bool skipTelnetCommands);
    // Sends the bytes as one datagram to the peer, waiting while the socket's
    // buffer is full. Raises "ETH_SOCKET_WRITE_FAILED".
    unsigned long Write(const char* data, unsigned long length);
    unsigned long Write(const std::string& text) { return Write(text.data(), static_cast<unsigned long>(text.size())); }
    // Appends a datagram the server received from this connection's peer.
    void Deliver(const char* data, unsigned long length);

    bool IsOpen() const { return mSocket.load() != -1; }
    void StopRequested();
    void Close();

    sockaddr_in GetPeer() const;
    std::shared_ptr<NInputStream> GetInputStream() const { return mInputStream; }
    std::shared_ptr<NOutputStream> GetOutputStream() const { return mOutputStream; }

protected:
    virtual void OnOpening() {}
    virtual void OnClosing() {}
    bool IsBroadcastPeer() const;

    std::atomic<int> mSocket;
    SocketUse mUse;
    mutable std::mutex mPeerMutex;
    sockaddr_in mPeer;
    std::atomic<bool> mClosed{false};
    std::mutex mCloseMutex;
    std::unique_ptr<char[]> mIoBuffer;
    NLogSource mLogSource;
    int mLogCategory;
    std::shared_ptr<NInputStream> mInputStream;
    std::shared_ptr<NOutputStream> mOutputStream;
};

// One IPv4 address of a network interface, as the system lists them.
struct NInterfaceAddress {
    std::string mName;
    std::string mAddress; // dotted text
    uint32_t mNetmask;    // network byte order
};

class NUdpClient : public NWLanguage {
public:
    NUdpClient(const std::string& address, const std::string& port, const std::string& logName, int logCategory);
    virtual ~NUdpClient();
    NUdpClient(const NUdpClient&) = delete;
    NUdpClient& operator=(const NUdpClient&) = delete;

    void Open(const std::string& name, std::shared_ptr<NInputStream> input, std::shared_ptr<NOutputStream> output);
    // Opens the broadcast socket and starts one connection to the destination
    // (255.255.255.255 on the client's port). Never raises: a socket failure
    // leaves a connection whose sends fail.
    void Open();
    void StartNewConnection(int socket, const sockaddr_in& peer);
    virtual NUdpConnection* CreateNewConnection(int socket, const sockaddr_in& peer);
    void Close();
    bool IsOpen() const;
    void ClearConnectionList();

    // Replaces the broadcast destination (tests keep datagrams on the machine).
    void SetDestination(const std::string& address) { mDestination = address; }

    // Fills the buffer (16 characters at least) with the local IPv4 address.
    // Raises NWException "unabe to get local ip" when the interfaces cannot be read.
    static bool GetLocalIPAddress(char* buffer);
    static std::string GetLocalIPAddress();
    // The mask of the interface that has the address (network byte order);
    // all bits set when none has it.
    static uint32_t GetSubnetMask(const std::string& address);

    // The rules on a given interface list: the last wired interface, else the
    // last "lo" or "wlan0" one; `address` is left alone without any.
    static bool SelectLocalIPAddress(const std::vector<NInterfaceAddress>& interfaces, std::string& address);
    static uint32_t SelectSubnetMask(const std::vector<NInterfaceAddress>& interfaces, const std::string& address);
    // The IPv4 interfaces of the machine, in the system's order.
    static std::vector<NInterfaceAddress> ListInterfaces();

protected:
    std::string mAddress;
    std::string mPort;
    std::string mDestination = "255.255.255.255";
    std::vector<std::unique_ptr<NUdpConnection>> mConnections;
    std::shared_ptr<NInputStream> mInputStream;
    std::shared_ptr<NOutputStream> mOutputStream;
    std::string mConnectionName = "(no name)";
    NLogSource mLogSource;
    int mLogCategory;
};

class NUdpServer : public NThreadNew, public NWLanguage {
public:
    static constexpr std::size_t mMaxDatagram = 65536;
    static constexpr std::size_t mDefaultMaxConnections = 16;

    NUdpServer(const std::string& address, const std::string& port, const std::string& logName, int logCategory);
    ~NUdpServer() override;

    // Binds to the port on every local address and starts the receive loop;
    // raises "ETH_SOCKET_CREATE_FAILED" or "ETH_SOCKET_OPEN_FAILED" (port taken).
    void Open();
    void Execute() override;
    void StartNewConnection(int socket, const sockaddr_in& peer);
    virtual NUdpConnection* CreateNewConnection(int socket, const sockaddr_in& peer) = 0;
    void CleanupConnection(bool all);
    // Ends the receive loop, stops and deletes the connections, closes the socket.
    void Close();
    void Stop();

    void SetMaxConnections(std::size_t count) { mMaxConnections = count; }
    unsigned short GetBoundPort() const { return mBoundPort; }
    std::size_t GetNumberOfConnections() const;

protected:
    void LogLine(int level, const char* format, ...) const;
    // Called on the receive thread for each connection it removes.
    virtual void OnConnectionRemoved(NUdpConnection*) {}

    std::string mAddress;
    std::string mPort;
    std::atomic<int> mSocket{-1};
    int mWakeFd = -1;
    NLogSource mLogSource;
    int mLogCategory;
    mutable std::mutex mConnectionsMutex;
    std::vector<std::unique_ptr<NUdpConnection>> mConnections;
    // Set from any thread, read by the server thread.
    std::atomic<std::size_t> mMaxConnections{mDefaultMaxConnections};
    unsigned short mBoundPort = 0;
};

} // namespace NUtils
