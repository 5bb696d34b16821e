#pragma once
// Byte streams over TCP. NTcpClient connects to a server, NTcpServer listens
// and accepts clients; each open socket is served by one NTcpConnection, a
// thread that pumps bytes between the socket and a pair of shared streams:
// whatever is written into the output stream is sent, whatever arrives is
// appended to the input stream. Nothing here knows the DCS protocol.

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "nutils/file/NIoStream.h"
#include "nutils/thread/NLog.h"
#include "nutils/thread/NThread.h"
#include "nutils/text/NWLanguage.h"

namespace NUtils {

// Texts of the TCP transport (project "NUtils", class "NTcpConnection").
class NTcpConnection_Language : public NWLanguageDefinition {
public:
    NTcpConnection_Language();
    void DefineText() override;
};

class NTcpConnection : public NThread, public NWLanguage {
public:
    static constexpr unsigned long long mIoBufferSize = 4096000;

    // Takes over the socket (it closes it), shares the two streams, switches
    // the socket to non-blocking mode. The thread starts with Resume.
    NTcpConnection(int socket, std::shared_ptr<NInputStream> input, std::shared_ptr<NOutputStream> output,
                   const std::string& name, int logCategory);
    // A connection without streams: it cannot pump and ends at once.
    NTcpConnection(int socket, const std::string& name, int logCategory);
    // Stops the pump and waits until it has closed the socket.
    ~NTcpConnection() override;

    void Open() { OnOpening(); }
    // The pump: sends the output stream, fills the input stream, until a stop
    // request, a socket error or the peer's close; then closes the socket.
    void Execute() override;

    // One receive of up to `size` bytes; 0 at once when nothing is waiting
    // (or the peer has closed its end, see PeerClosed). Raises
    // "ETH_SOCKET_READ_FAILED".
    unsigned long Read(char* buffer, unsigned long size);
    // One line without CR and LF (telnet commands dropped when asked); waits
    // until a line feed came, the buffer is full or the connection ends.
    unsigned long ReadLine(char* buffer, unsigned long size, bool skipTelnetCommands);
    // Sends every byte, waiting while the kernel buffer is full. Raises
    // "ETH_SOCKET_WRITE_FAILED" when the socket fails or the peer is gone.
    unsigned long Write(const char* data, unsigned long length);
    unsigned long Write(const char* text);

    bool IsOpen() const { return mSocket.load() != -1; }
    bool PeerClosed() const { return mPeerClosed.load(); }
    // True once the pump has ended and closed the socket.
    bool HasEnded() const { return mPumpEnded.load(); }
    // Stops the pump; a pump waiting for the socket wakes at once.
    void StopRequested();
    // The most bytes the input stream may hold: while it is that full the
    // pump receives nothing more and the peer waits (its TCP window closes).
    // 0, the default, sets no limit. Set it before Resume.
    void SetInputLimit(std::size_t bytes) { mInputLimit = bytes; }
    // Shuts down and closes the socket (once).
    void Close();

protected:
    virtual void OnOpening() {}
    virtual void OnClosing() {}

    void LogLine(int level, const char* format, ...) const;
    // Waits up to timeoutMs for the socket to become readable (when asked) or
    // for a stop request.
    void WaitForWork(bool readable, int timeoutMs);

    std::atomic<int> mSocket;
    // Written by StopRequested to wake the pump from its wait.
    int mWakeFd = -1;
    std::size_t mInputLimit = 0;
    std::atomic<bool> mStop{false};
    std::atomic<bool> mClosed{false};
    std::atomic<bool> mPeerClosed{false};
    std::atomic<bool> mPumpEnded{false};
    std::mutex mCloseMutex;
    std::unique_ptr<char[]> mIoBuffer;
    NLogSource mLogSource;
    int mLogCategory;
    std::shared_ptr<NInputStream> mInputStream;
    std::shared_ptr<NOutputStream> mOutputStream;
};

class NTcpClient : public NWLanguage {
public:
    NTcpClient(const std::string& address, const std::string& port, const std::string& logName, int logCategory);
    virtual ~NTcpClient();
    NTcpClient(const NTcpClient&) = delete;
    NTcpClient& operator=(const NTcpClient&) = delete;

    // Stores the name and the streams, then connects (Open()).
    void Open(const std::string& name, std::shared_ptr<NInputStream> input, std::shared_ptr<NOutputStream> output);
    // Connects and starts one connection; raises "ETH_RESOLVER_FAILED",
    // "ETH_SOCKET_CREATE_FAILED" or "ETH_SOCKET_CONNECT_FAILED".
    void Open();
    void StartNewConnection(int socket);
    virtual NTcpConnection* CreateNewConnection(int socket);
    // Asks every connection to stop; does not wait.
    void Close();
    bool IsOpen() const;
    void ClearConnectionList();
    // The input limit of the connections started from now on.
    void SetInputLimit(std::size_t bytes) { mInputLimit = bytes; }

    std::shared_ptr<NInputStream> GetInputStream() const { return mInputStream; }
    std::shared_ptr<NOutputStream> GetOutputStream() const { return mOutputStream; }

protected:
    std::string mAddress;
    std::string mPort;
    std::vector<std::unique_ptr<NTcpConnection>> mConnections;
    std::shared_ptr<NInputStream> mInputStream;
    std::shared_ptr<NOutputStream> mOutputStream;
    std::string mConnectionName = "(no name)";
    NLogSource mLogSource;
    int mLogCategory;
    std::size_t mInputLimit = 0;
};

class NTcpServer : public NThread, public NWLanguage {
public:
    NTcpServer(const std::string& address, const std::string& port, const std::string& logName, int logCategory);
    ~NTcpServer() override;

    // Binds and listens, then starts the accept thread; raises
    // "ETH_RESOLVER_FAILED", "ETH_SOCKET_CREATE_FAILED",
    // "ETH_SOCKET_SO_REUSEADDR_FAILED", "ETH_SOCKET_OPEN_FAILED" (port taken)
    // or "ETH_SOCKET_LISTEN_FAILED".
    void Open();
    void Execute() override;
    void StartNewConnection(int socket);
    virtual NTcpConnection* CreateNewConnection(int socket) = 0;
    // Removes and deletes closed connections, or all of them (the retired
    // ones included; waits for their pumps).
    void CleanupConnection(bool all);
    // Asks every held connection to stop and sets it aside without waiting,
    // so that a new client is served at once; retired connections whose pump
    // has ended are deleted.
    void RetireConnections();
    // Ends the accept loop (at once; it is woken).
    void Stop();
    // Ends the accept loop, deletes every connection, closes the listening socket.
    void Close();
    bool HasConnection() const;

    // Only clients from this IPv4 address are accepted (empty: any client).
    void SetAllowedPeer(const std::string& address);
    // With true, a newly accepted client replaces the connections held.
    void SetSingleConnection(bool single) { mSingleConnection = single; }
    // The input limit of every connection accepted from now on (see
    // NTcpConnection::SetInputLimit).
    void SetInputLimit(std::size_t bytes) { mInputLimit = bytes; }
    // The port the listening socket is bound to (useful with port "0").
    unsigned short GetBoundPort() const { return mBoundPort; }
    std::size_t GetNumberOfConnections() const;

protected:
    void LogLine(int level, const char* format, ...) const;

    std::string mAddress;
    std::string mPort;
    std::atomic<int> mSocket{-1};
    int mWakeFd = -1;
    std::atomic<bool> mStop{false};
    std::atomic<bool> mLoopEnded{false};
    NLogSource mLogSource;
    int mLogCategory;
    mutable std::mutex mConnectionsMutex;
    std::vector<std::unique_ptr<NTcpConnection>> mConnections;
    // Replaced connections still ending; not counted as connections.
    std::vector<std::unique_ptr<NTcpConnection>> mRetired;
    std::string mAllowedPeer;
    bool mSingleConnection = false;
    std::atomic<std::size_t> mInputLimit{0};
    unsigned short mBoundPort = 0;
};

} // namespace NUtils
