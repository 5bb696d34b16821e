#pragma once
// The I/O channels of a DCS connection: a pair of shared byte streams kept
// connected to a local job file (NDcsFile), a serial port (NDcsSerial), a TCP
// client or server (NDcsTcp) or a UDP broadcast client or server (NDcsUdp).
// The constructor opens the medium, the destructor closes it.

#include "dcs/link/NDcsEnvironment.h"
#include "dcs/link/transport/NDcsTcpServer.h"
#include "dcs/link/transport/NDcsUdpServer.h"

#include <memory>
#include <string>

#include "nutils/file/NIoStream.h"
#include "nutils/file/NSerialPort.h"

class NDcsIo {
public:
    explicit NDcsIo(const NDcsEnvironment& environment);
    NDcsIo(const NDcsIo&) = delete;
    NDcsIo& operator=(const NDcsIo&) = delete;
    virtual ~NDcsIo();

    // Reads a local source into the input stream; nothing for a live medium.
    virtual void Read(const std::string& path);
    // Whether a peer is attached.
    virtual bool HasConnection() const;
    virtual std::shared_ptr<NUtils::NInputStream> GetInputStream() const;
    virtual std::shared_ptr<NUtils::NOutputStream> GetOutputStream() const;

    const NDcsEnvironment& GetEnvironment() const { return mEnvironment; }

protected:
    NDcsEnvironment mEnvironment;
    std::shared_ptr<NUtils::NInputStream> mInputStream;
    std::shared_ptr<NUtils::NOutputStream> mOutputStream;
};

class NDcsFile : public NDcsIo {
public:
    explicit NDcsFile(const NDcsEnvironment& environment);
    // Appends every byte of the file to the input stream (backslashes in the
    // path read as slashes); a file that cannot be opened appends nothing.
    void Read(const std::string& path) override;
};

class NDcsSerial : public NDcsIo {
public:
    // Opens the device named by the environment's address with its settings.
    // A device that cannot be opened raises NUtils::NWException.
    explicit NDcsSerial(const NDcsEnvironment& environment);
    ~NDcsSerial() override;

private:
    std::unique_ptr<NUtils::NSerialPort> mPort;
};

class NDcsTcp : public NDcsIo {
public:
    // Role 0 with type 3 or 4, and role 1 with type 5: a server; role 0 with
    // type 5 and role 1 with type 3 or 4: a client; anything else: nothing.
    // A server with a known peer address (type 4 in role 0, type 5 in role 1)
    // listens on every interface and accepts only that peer.
    explicit NDcsTcp(const NDcsEnvironment& environment);
    ~NDcsTcp() override;

    bool HasConnection() const override;
    std::shared_ptr<NUtils::NInputStream> GetInputStream() const override;
    std::shared_ptr<NUtils::NOutputStream> GetOutputStream() const override;

    const std::shared_ptr<NDcsTcpClient>& GetClient() const { return mClient; }
    const std::shared_ptr<NDcsTcpServer>& GetServer() const { return mServer; }

    // Ends the line to the peer without waiting: a client's connection
    // closes (the client no longer reads as open), a server lets its host go
    // and goes on listening for it.
    void HangUp();

private:
    std::shared_ptr<NDcsTcpClient> mClient;
    std::shared_ptr<NDcsTcpServer> mServer;
};

class NDcsUdp : public NDcsIo {
public:
    static constexpr const char* mAutoConnectPort = "33511";

    explicit NDcsUdp(const NDcsEnvironment& environment);
    ~NDcsUdp() override;

    bool HasConnection() const override;
    std::shared_ptr<NUtils::NInputStream> GetInputStream() const override;
    std::shared_ptr<NUtils::NOutputStream> GetOutputStream() const override;

    // The local IPv4 address (empty without client and server); kept as the
    // channel's address.
    std::string GetLocalIpAddress();
    // Sends REQ=CON with IP, PORT and the identity texts that are not empty.
    void BroadcastAutoconnectPacket();
    bool HasClient() const { return mClient != nullptr; }

    const std::shared_ptr<NDcsUdpClient>& GetClient() const { return mClient; }
    const std::shared_ptr<NDcsUdpServer>& GetServer() const { return mServer; }

private:
    std::shared_ptr<NDcsUdpClient> mClient;
    std::shared_ptr<NDcsUdpServer> mServer;
};
