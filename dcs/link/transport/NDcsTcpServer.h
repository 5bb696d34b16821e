#pragma once
// The TCP ends of the DCS link: the edger connecting to the laboratory host
// (NDcsTcpClient) or waiting for it (NDcsTcpServer).

#include "dcs/link/NDcsEnvironment.h"
#include "dcs/link/transport/NTcpConnection.h"

#include <cstddef>
#include <memory>
#include <string>

class NDcsTcpServer : public NUtils::NTcpServer {
public:
    // Listens on the address and port at once; set-up errors leave the
    // constructor. With `allowedHost` set, only that IPv4 address may
    // connect. The server keeps one connection: a new client replaces it, and
    // starts with an empty input stream (nothing an earlier client left can
    // run into its packets). `inputLimit` bounds the input stream; it is
    // never unbounded: 0 stands for the default, one packet's limit.
    NDcsTcpServer(const std::string& address, const std::string& port, const std::string& allowedHost = "",
                  std::size_t inputLimit = kDcsMaxPacketSize);
    ~NDcsTcpServer() override;

    NUtils::NTcpConnection* CreateNewConnection(int socket) override;
    // True from the first accepted client until its connection was removed.
    bool HasConnection() const;

    std::shared_ptr<NUtils::NInputStream> GetInputStream() const { return mInputStream; }
    std::shared_ptr<NUtils::NOutputStream> GetOutputStream() const { return mOutputStream; }

private:
    std::shared_ptr<NUtils::NInputStream> mInputStream;
    std::shared_ptr<NUtils::NOutputStream> mOutputStream;
};

class NDcsTcpClient : public NUtils::NTcpClient {
public:
    NDcsTcpClient(const std::string& address, const std::string& port);
    ~NDcsTcpClient() override;
};
