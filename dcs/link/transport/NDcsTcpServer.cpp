#include "dcs/link/transport/NDcsTcpServer.h"

#include <iostream>

NDcsTcpServer::NDcsTcpServer(const std::string& address, const std::string& port, const std::string& allowedHost,
                             std::size_t inputLimit)
    : NUtils::NTcpServer(address, port, "Dcs_Tcp_Server", NLog::LOG_COMM),
      mInputStream(std::make_shared<NUtils::NInputStream>()),
      mOutputStream(std::make_shared<NUtils::NOutputStream>())
{
    SetAllowedPeer(allowedHost);
    SetSingleConnection(true);
    SetInputLimit(inputLimit == 0 ? static_cast<std::size_t>(kDcsMaxPacketSize) : inputLimit);
    Open();
}

NDcsTcpServer::~NDcsTcpServer()
{
    // The accept loop and the connections use this object's streams and its
    // CreateNewConnection: end them before this part goes.
    Stop();
    Close();
}

NUtils::NTcpConnection* NDcsTcpServer::CreateNewConnection(int socket)
{
    // The connection held before was ended first: whatever its client left
    // half-sent goes, and the new client's packets start clean.
    mInputStream->P();
    mInputStream->Clear();
    mInputStream->V();
    return new NUtils::NTcpConnection(socket, mInputStream, mOutputStream, "DcsTcpServer", NLog::LOG_COMM);
}

bool NDcsTcpServer::HasConnection() const
{
    return GetNumberOfConnections() > 0;
}

NDcsTcpClient::NDcsTcpClient(const std::string& address, const std::string& port)
    : NUtils::NTcpClient(address, port, "DCS_Tcp_Client", NLog::LOG_COMM)
{
}

NDcsTcpClient::~NDcsTcpClient()
{
    std::cout << "~NDcsTcpClient() " << std::endl;
}
