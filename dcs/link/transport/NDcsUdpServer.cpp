/*
 * Gives each UDP connection the streams it works on. CreateNewConnection hands the server's own
 * pair to the first sender and notes that connection in mStreamUser; while the note stands,
 * further senders get a fresh pair. OnConnectionRemoved clears the note, so the next new sender
 * gets the server's pair again.
 */
#include "dcs/link/transport/NDcsUdpServer.h"

NDcsUdpServer::NDcsUdpServer(const std::string& address, const std::string& port)
    : NUtils::NUdpServer(address, port, "DCS_Udp_Server", NLog::LOG_COMM),
      mInputStream(std::make_shared<NUtils::NInputStream>()),
      mOutputStream(std::make_shared<NUtils::NOutputStream>())
{
    // Comes last because connections made from here on are handed the two streams.
    Open();
}

NDcsUdpServer::~NDcsUdpServer()
{
    // The receive loop and the connections use this object: end them first.
    Stop();
    CleanupConnection(true);
}

NUtils::NUdpConnection* NDcsUdpServer::CreateNewConnection(int socket, const sockaddr_in& peer)
{
    // Runs on the receive thread with the connection list locked.
    if (!mStreamUser) {
        auto* connection = new NUtils::NUdpConnection(socket, peer, mInputStream, mOutputStream, "DcsUdpServer",
                                                      NLog::LOG_COMM, NUtils::NUdpConnection::SERVER_SOCKET);
        mStreamUser = connection;
        return connection;
    }
    return new NUtils::NUdpConnection(socket, peer, std::make_shared<NUtils::NInputStream>(),
                                      std::make_shared<NUtils::NOutputStream>(), "DcsUdpServer", NLog::LOG_COMM,
                                      NUtils::NUdpConnection::SERVER_SOCKET);
}

void NDcsUdpServer::OnConnectionRemoved(NUtils::NUdpConnection* connection)
{
    // A connection with a pair of its own leaves the note untouched.
    if (connection == mStreamUser) {
        mStreamUser = nullptr;
    }
}

NDcsUdpClient::NDcsUdpClient(const std::string& address, const std::string& port)
    : NUtils::NUdpClient(address, port, "DCS_Udp_Client", NLog::LOG_COMM)
{
}
