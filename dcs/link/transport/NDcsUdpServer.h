#pragma once
// The UDP ends of the DCS auto-connect: the edger broadcasting its "REQ=CON"
// packet (NDcsUdpClient) and the host side answering it (NDcsUdpServer).

#include "dcs/link/transport/NUdpConnection.h"

#include <memory>
#include <string>

class NDcsUdpServer : public NUtils::NUdpServer {
public:
    // Binds the port at once; set-up errors leave the constructor.
    NDcsUdpServer(const std::string& address, const std::string& port);
    ~NDcsUdpServer() override;

    // One connection per sender. The first sender's connection uses the
    // server's own streams; connections of further senders (at the same
    // time) get a stream pair of their own, so no two peers share streams.
    NUtils::NUdpConnection* CreateNewConnection(int socket, const sockaddr_in& peer) override;
    bool HasConnection() const { return GetNumberOfConnections() > 0; }

    std::shared_ptr<NUtils::NInputStream> GetInputStream() const { return mInputStream; }
    std::shared_ptr<NUtils::NOutputStream> GetOutputStream() const { return mOutputStream; }

protected:
    void OnConnectionRemoved(NUtils::NUdpConnection* connection) override;

private:
    std::shared_ptr<NUtils::NInputStream> mInputStream;
    std::shared_ptr<NUtils::NOutputStream> mOutputStream;
    NUtils::NUdpConnection* mStreamUser = nullptr;
};

class NDcsUdpClient : public NUtils::NUdpClient {
public:
    NDcsUdpClient(const std::string& address, const std::string& port);
};
