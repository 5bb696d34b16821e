/*
 * Binds a pair of byte streams to a file, serial port, TCP end or UDP end chosen from the
 * environment. The base class creates the pair, and each live channel hands it to its transport in
 * the constructor, except where a server supplies streams of its own. Callers therefore reach the
 * streams through the virtual getters, which pick the right pair. The connection type and role
 * decide which end NDcsTcp and NDcsUdp open, and some combinations open none.
 */
#include "dcs/link/NDcsIo.h"

#include "dcs/protocol/NDcsPacket.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>

#include "nutils/text/NWException.h"

// The environment is copied, so a later change to the caller's settings does not reach an open
// channel.
NDcsIo::NDcsIo(const NDcsEnvironment& environment)
    : mEnvironment(environment),
      mInputStream(std::make_shared<NUtils::NInputStream>()),
      mOutputStream(std::make_shared<NUtils::NOutputStream>())
{
}

NDcsIo::~NDcsIo() = default;

void NDcsIo::Read(const std::string& /*path*/) {}

bool NDcsIo::HasConnection() const
{
    // The file and serial channels keep this answer: they have no notion of an attached peer.
    return true;
}

std::shared_ptr<NUtils::NInputStream> NDcsIo::GetInputStream() const
{
    return mInputStream;
}

std::shared_ptr<NUtils::NOutputStream> NDcsIo::GetOutputStream() const
{
    return mOutputStream;
}

// ---------------------------------------------------------------- file

NDcsFile::NDcsFile(const NDcsEnvironment& environment) : NDcsIo(environment) {}

void NDcsFile::Read(const std::string& path)
{
    std::string name = path;
    std::replace(name.begin(), name.end(), '\\', '/');
    // Binary mode keeps line ends and trace bytes exactly as stored, which the packet's CRC check
    // relies on.
    std::ifstream file(name, std::ios::binary);
    if (!file) {
        return;
    }
    const std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The stream is held for the whole write, so a reader that also acquires it sees all of the
    // file or none.
    mInputStream->Acquire();
    mInputStream->Write(content.data(), static_cast<unsigned long>(content.size()));
    mInputStream->V();
}

// ---------------------------------------------------------------- serial

NDcsSerial::NDcsSerial(const NDcsEnvironment& environment) : NDcsIo(environment)
{
    mPort = std::make_unique<NUtils::NSerialPort>(mEnvironment.mAddress, mInputStream, mOutputStream);
    mPort->SetLoggingEnabled(true);
    mPort->Open();
    if (!mPort->IsOpen()) {
        // A channel on a port that is not there would only run into time-outs
        // later; the caller learns it here.
        mPort.reset();
        throw NUtils::NWException("Unable to open serial port " + mEnvironment.mAddress);
    }
    // The settings go in after the port is open and before Resume lets it run.
    mPort->SetPortSetting(mEnvironment.mSerialPortSetting);
    mPort->Resume();
}

NDcsSerial::~NDcsSerial()
{
    mPort.reset();
}

// ---------------------------------------------------------------- TCP

namespace {
enum class NetEnd { None, Client, Server };

// The two roles mirror each other for the same connection type, so that one listens while the
// other dials. With type 5, role 0 is the client and role 1 the server; with types 3 and 4 it is
// the other way round. Other values give None.
NetEnd TcpEnd(const NDcsEnvironment& e)
{
    if (e.mRollType == 0) {
        if (e.mConnectionType == 3 || e.mConnectionType == 4) return NetEnd::Server;
        if (e.mConnectionType == 5) return NetEnd::Client;
    } else if (e.mRollType == 1) {
        if (e.mConnectionType == 3 || e.mConnectionType == 4) return NetEnd::Client;
        if (e.mConnectionType == 5) return NetEnd::Server;
    }
    return NetEnd::None;
}

// A server whose peer is known from the settings refuses every other peer.
bool ServerKnowsPeer(const NDcsEnvironment& e)
{
    // Type 3 is left out: in auto-connect the server has no peer address beforehand, and its
    // configured address is the one it listens on.
    return (e.mRollType == 0 && e.mConnectionType == 4) || (e.mRollType == 1 && e.mConnectionType == 5);
}
} // namespace

NDcsTcp::NDcsTcp(const NDcsEnvironment& environment) : NDcsIo(environment)
{
    switch (TcpEnd(mEnvironment)) {
    case NetEnd::Client: {
        std::cout << "Create NDcsTcpClient for " << mEnvironment.mAddress << " " << mEnvironment.mPort << std::endl;
        auto client = std::make_shared<NDcsTcpClient>(mEnvironment.mAddress, mEnvironment.mPort);
        // The limit is set before Open, so it already holds when the first bytes arrive.
        client->SetInputLimit(static_cast<std::size_t>(mEnvironment.mMaxPacketSize));
        try {
            client->Open("NDcsTcp", mInputStream, mOutputStream);
        } catch (const NUtils::NWException& e) {
            std::cout << "Unable to open tcp client because of " << e.GetStringTranslatedForUI(false) << std::endl;
            // The constructor must not complete without a line: mClient is still empty here, and
            // the caller gets the error instead of a channel.
            throw NUtils::NWException(e);
        }
        mClient = std::move(client);
        break;
    }
    case NetEnd::Server: {
        std::cout << "Create NDcsTcpServer for " << mEnvironment.mAddress << " : " << mEnvironment.mPort << std::endl;
        const auto limit = static_cast<std::size_t>(mEnvironment.mMaxPacketSize);
        if (ServerKnowsPeer(mEnvironment)) {
            // The configured address is the peer's: listen everywhere, let only it in.
            mServer = std::make_shared<NDcsTcpServer>("", mEnvironment.mPort, mEnvironment.mAddress, limit);
        } else {
            mServer = std::make_shared<NDcsTcpServer>(mEnvironment.mAddress, mEnvironment.mPort, "", limit);
        }
        break;
    }
    // No transport is made: the getters return the base streams and HasConnection answers true.
    case NetEnd::None:
        break;
    }
}

NDcsTcp::~NDcsTcp()
{
    std::cout << "~NDcsTcp()" << std::endl;
    mClient.reset();
    mServer.reset();
}

// The objects stay in place after this; only the destructor lets go of them.
void NDcsTcp::HangUp()
{
    if (mClient) {
        mClient->Close();
    }
    if (mServer) {
        mServer->RetireConnections();
    }
}

bool NDcsTcp::HasConnection() const
{
    // Only a server tracks whether a peer is there. A client's answer is true even after its line
    // has closed, so its state has to be asked of the client itself.
    return mServer ? mServer->HasConnection() : true;
}

std::shared_ptr<NUtils::NInputStream> NDcsTcp::GetInputStream() const
{
    // With a server the base class's own pair is not the one in use; the same choice must be made
    // in GetOutputStream, or the two directions would belong to different pairs.
    return mServer ? mServer->GetInputStream() : mInputStream;
}

std::shared_ptr<NUtils::NOutputStream> NDcsTcp::GetOutputStream() const
{
    return mServer ? mServer->GetOutputStream() : mOutputStream;
}

// ---------------------------------------------------------------- UDP

NDcsUdp::NDcsUdp(const NDcsEnvironment& environment) : NDcsIo(environment)
{
    // UDP serves auto-connect alone; for other types the channel stays without client and server.
    if (mEnvironment.mConnectionType != 3) {
        return;
    }
    // Role 0 sends the announcement and role 1 listens for it, both on the fixed auto-connect
    // port.
    if (mEnvironment.mRollType == 0) {
        mClient = std::make_shared<NDcsUdpClient>("", mAutoConnectPort);
        mClient->Open("NDcsUdp", mInputStream, mOutputStream);
    } else if (mEnvironment.mRollType == 1) {
        mServer = std::make_shared<NDcsUdpServer>(mEnvironment.mAddress, mAutoConnectPort);
    }
}

NDcsUdp::~NDcsUdp()
{
    mClient.reset();
    mServer.reset();
}

bool NDcsUdp::HasConnection() const
{
    return mServer ? mServer->HasConnection() : true;
}

std::shared_ptr<NUtils::NInputStream> NDcsUdp::GetInputStream() const
{
    return mServer ? mServer->GetInputStream() : mInputStream;
}

std::shared_ptr<NUtils::NOutputStream> NDcsUdp::GetOutputStream() const
{
    return mServer ? mServer->GetOutputStream() : mOutputStream;
}

std::string NDcsUdp::GetLocalIpAddress()
{
    std::string address;
    if (mClient || mServer) {
        address = NUtils::NUdpClient::GetLocalIPAddress();
    }
    // The stored address is replaced even when the result is empty.
    mEnvironment.mAddress = address;
    return address;
}

void NDcsUdp::BroadcastAutoconnectPacket()
{
    // An empty or loopback address would tell another machine nothing about where to connect, so
    // the local one is looked up first.
    if (mEnvironment.mAddress.empty() || mEnvironment.mAddress == "127.0.0.1") {
        GetLocalIpAddress();
    }
    NDcsPacket packet;
    packet.addRecord(std::make_unique<NDcsRecord>("REQ=CON"));
    auto add = [&packet](const char* label, const std::string& value) {
        auto record = std::make_unique<NDcsRecord>(label);
        record->AddValue(std::make_unique<NDcsFieldValue>(value));
        packet.addRecord(std::move(record));
    };
    // IP and PORT go out even when empty, unlike the identity texts below. In role 0 they name the
    // TCP server that NDcsTcp opens for type 3.
    add("IP", mEnvironment.mAddress);
    add("PORT", mEnvironment.mPort);
    const std::pair<const char*, const std::string*> identity[] = {
        {"DEV", &mEnvironment.mDeviceType}, {"VEN", &mEnvironment.mVendor},  {"MODEL", &mEnvironment.mModel},
        {"MNAME", &mEnvironment.mModelName}, {"SN", &mEnvironment.mSerialNumber},
    };
    for (const auto& [label, value] : identity) {
        if (!value->empty()) {
            add(label, *value);
        }
    }
    packet.SendPacket(mOutputStream, true);
}
