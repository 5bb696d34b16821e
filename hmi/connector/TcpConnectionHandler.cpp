#include "hmi/connector/TcpConnectionHandler.h"

#include "hmi/connector/ConnectorLog.h"
#include "hmi/connector/QuintrelServiceException.h"
#include "nutils/thread/NThreadStart.h"

#include <amqp_tcp_socket.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace AMQP {

using Quintrel::Services::Connector::PrintLine;
using Quintrel::Services::Connector::QuintrelServiceException;

namespace {

constexpr int kConnectTimeoutMs = 5000;
// The handshake may take as long as the connection's two readiness checks
// of 5 s each: a loaded broker host can leave a new connection waiting for
// seconds before it answers.
constexpr int kHandshakeTimeoutMs = 10000;
constexpr int kReadPassMs = 100;

std::string Bytes(amqp_bytes_t b)
{
    return b.len == 0 ? std::string() : std::string(static_cast<const char*>(b.bytes), b.len);
}

std::string Identify(const addrinfo* ai)
{
    char host[NI_MAXHOST] = "?";
    char serv[NI_MAXSERV] = "?";
    getnameinfo(ai->ai_addr, ai->ai_addrlen, host, sizeof host, serv, sizeof serv, NI_NUMERICHOST | NI_NUMERICSERV);
    return std::string(host) + ":" + serv;
}

// Connects a non-blocking socket, waiting at most kConnectTimeoutMs.
bool ConnectWithTimeout(int fd, const addrinfo* ai)
{
    if (::connect(fd, ai->ai_addr, ai->ai_addrlen) == 0) {
        return true;
    }
    if (errno != EINPROGRESS) {
        return false;
    }
    pollfd p{fd, POLLOUT, 0};
    int n;
    do {
        n = ::poll(&p, 1, kConnectTimeoutMs);
    } while (n < 0 && errno == EINTR);
    if (n <= 0) {
        return false;
    }
    int err = 0;
    socklen_t len = sizeof err;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0;
}

timeval Millis(int ms) { return timeval{ms / 1000, (ms % 1000) * 1000}; }

void CopyProperties(const amqp_basic_properties_t& p, MetaData& m)
{
    if (p._flags & AMQP_BASIC_APP_ID_FLAG) m.appId = Bytes(p.app_id);
    if (p._flags & AMQP_BASIC_CONTENT_TYPE_FLAG) m.contentType = Bytes(p.content_type);
    if (p._flags & AMQP_BASIC_CONTENT_ENCODING_FLAG) m.contentEncoding = Bytes(p.content_encoding);
    if (p._flags & AMQP_BASIC_CORRELATION_ID_FLAG) m.correlationId = Bytes(p.correlation_id);
    if (p._flags & AMQP_BASIC_REPLY_TO_FLAG) m.replyTo = Bytes(p.reply_to);
    if (p._flags & AMQP_BASIC_DELIVERY_MODE_FLAG) m.deliveryMode = p.delivery_mode;
}

} // namespace

TcpConnectionHandler::TcpConnectionHandler(const Address& address, int heartbeatSeconds, int silentPeriods)
    : mAddress(address),
      mHeartbeatSeconds(heartbeatSeconds),
      mSilentPeriods(silentPeriods < kProtocolSilentPeriods ? kProtocolSilentPeriods : silentPeriods)
{
}

std::chrono::milliseconds TcpConnectionHandler::ToleratedSilence()
{
    std::lock_guard lock(mLock);
    if (mState == nullptr || !mReady) {
        return std::chrono::milliseconds(0);
    }
    return std::chrono::milliseconds(1000 * kProtocolSilentPeriods * amqp_get_heartbeat(mState));
}

TcpConnectionHandler::~TcpConnectionHandler()
{
    Disconnect();
}

void TcpConnectionHandler::Connect()
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(mAddress.port);
    if (::getaddrinfo(mAddress.hostname.c_str(), service.c_str(), &hints, &found) != 0) {
        throw QuintrelServiceException(QuintrelServiceException::CONNECTION_FAILED, "Unable to resolve the hostname");
    }
    std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> list(found, &::freeaddrinfo);

    int fd = -1;
    for (const addrinfo* ai = found; ai != nullptr; ai = ai->ai_next) {
        fd = ::socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
        if (fd < 0) {
            throw QuintrelServiceException(QuintrelServiceException::CONNECTION_FAILED, "Unable to create a socket.");
        }
        if (!ConnectWithTimeout(fd, ai)) {
            ::close(fd);
            fd = -1;
            continue;
        }
        PrintLine("Created tcp socket to " + std::to_string(fd) + " for " + Identify(ai));
        int one = 1;
        if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one) != 0) {
            PrintLine("setsockopt SO_REUSEADDR failed");
        }
        // Small messages go out at once; a peer that stops reading or
        // acknowledging ends the connection instead of blocking a writer.
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
        unsigned userTimeoutMs = 1000u * static_cast<unsigned>(mHeartbeatSeconds > 0 ? 3 * mHeartbeatSeconds : 30);
        ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeoutMs, sizeof userTimeoutMs);
        break;
    }
    if (fd < 0) {
        throw QuintrelServiceException(QuintrelServiceException::CONNECTION_FAILED, "Unable to connect to server!");
    }

    std::lock_guard lock(mLock);
    mState = amqp_new_connection();
    amqp_socket_t* socket = mState != nullptr ? amqp_tcp_socket_new(mState) : nullptr;
    if (socket == nullptr) {
        ::close(fd);
        if (mState != nullptr) {
            amqp_destroy_connection(mState);
            mState = nullptr;
        }
        throw QuintrelServiceException(QuintrelServiceException::CONNECTION_FAILED, "Unable to create a socket.");
    }
    amqp_tcp_socket_set_sockfd(socket, fd);  // the library closes it from now on
    mSocket = fd;
}

void TcpConnectionHandler::Login()
{
    Call([&](amqp_connection_state_t state) {
        timeval handshake = Millis(kHandshakeTimeoutMs);
        timeval rpc = Millis(kRpcTimeoutMs);
        amqp_set_handshake_timeout(state, &handshake);
        amqp_set_rpc_timeout(state, &rpc);
        amqp_rpc_reply_t r = amqp_login(state, mAddress.vhost.c_str(), 0, AMQP_DEFAULT_FRAME_SIZE, mHeartbeatSeconds,
                                        AMQP_SASL_METHOD_PLAIN, mAddress.user.c_str(), mAddress.password.c_str());
        if (r.reply_type != AMQP_RESPONSE_NORMAL) {
            ThrowReply(state, 0, r, "login");
        }
        mAgreedHeartbeatSeconds = amqp_get_heartbeat(state);
        if (mAgreedHeartbeatSeconds > 0 && mSilentPeriods > kProtocolSilentPeriods) {
            // The library gives up on a connection it has read nothing from
            // for two of its periods, the agreed tolerance. A longer one (a
            // test's, on a loaded host) gives the library a longer period;
            // the keeper beats to the agreed one whatever the library's.
            const int librarySeconds =
                (mSilentPeriods * mAgreedHeartbeatSeconds + kProtocolSilentPeriods - 1) / kProtocolSilentPeriods;
            const int status =
                amqp_tune_connection(state, amqp_get_channel_max(state), amqp_get_frame_max(state), librarySeconds);
            if (status != AMQP_STATUS_OK) {
                throw Error(Error::kConnectionLost, std::string("login: ") + amqp_error_string2(status));
            }
        }
    });
    PrintLine("TcpConnectionHandler::onReady() ");
    mReady = true;
}

void TcpConnectionHandler::SetRpcTimeout(int milliseconds)
{
    Call([&](amqp_connection_state_t state) {
        timeval rpc = Millis(milliseconds);
        amqp_set_rpc_timeout(state, &rpc);
    });
}

void TcpConnectionHandler::ThrowReply(amqp_connection_state_t state, uint16_t channel, const amqp_rpc_reply_t& r,
                                      const std::string& what)
{
    switch (r.reply_type) {
    case AMQP_RESPONSE_NONE:
        throw Error(Error::kConnectionLost, what + ": no reply");
    case AMQP_RESPONSE_LIBRARY_EXCEPTION:
        if (r.library_error == AMQP_STATUS_TIMEOUT) {
            throw Error(Error::kTimeout, what + ": timeout");
        }
        throw Error(Error::kConnectionLost, what + ": " + amqp_error_string2(r.library_error));
    case AMQP_RESPONSE_SERVER_EXCEPTION:
        if (r.reply.id == AMQP_CONNECTION_CLOSE_METHOD) {
            auto* m = static_cast<amqp_connection_close_t*>(r.reply.decoded);
            std::string text = Bytes(m->reply_text);
            amqp_connection_close_ok_t ok{};
            amqp_send_method(state, 0, AMQP_CONNECTION_CLOSE_OK_METHOD, &ok);
            throw Error(Error::kConnectionLost, what + ": " + text);
        }
        if (r.reply.id == AMQP_CHANNEL_CLOSE_METHOD) {
            auto* m = static_cast<amqp_channel_close_t*>(r.reply.decoded);
            std::string text = Bytes(m->reply_text);
            amqp_channel_close_ok_t ok{};
            if (amqp_send_method(state, channel, AMQP_CHANNEL_CLOSE_OK_METHOD, &ok) != AMQP_STATUS_OK) {
                throw Error(Error::kConnectionLost, what + ": " + text);
            }
            amqp_channel_open(state, channel);
            if (amqp_get_rpc_reply(state).reply_type != AMQP_RESPONSE_NORMAL) {
                throw Error(Error::kConnectionLost, what + ": " + text);
            }
            throw Error(Error::kChannel, text);
        }
        throw Error(Error::kConnectionLost, what + ": unexpected reply from the broker");
    default:
        throw Error(Error::kConnectionLost, what + ": unexpected reply");
    }
}

void TcpConnectionHandler::StartReading(DeliveryCallback onDelivery, LostCallback onLost)
{
    mOnDelivery = std::move(onDelivery);
    mOnLost = std::move(onLost);
    mReader = NUtils::StartThread(&TcpConnectionHandler::ThreadRun, this);
    if (mAgreedHeartbeatSeconds > 0) {
        mKeeper = NUtils::StartThread(&TcpConnectionHandler::KeepHeartbeats, this);
    }
}

void TcpConnectionHandler::Disconnect()
{
    if (mStop.exchange(true)) {
        return;
    }
    if (mReader.joinable()) {
        mReader.join();  // waits for a delivery in work, whose heartbeats go on meanwhile
    }
    {
        std::lock_guard lock(mKeeperMutex);
        mKeeperStop = true;
    }
    mKeeperWake.notify_all();
    if (mKeeper.joinable()) {
        mKeeper.join();
    }
    std::lock_guard lock(mLock);
    if (mState != nullptr) {
        if (!mBroken && mReady) {
            // A polite close; the broker answers within the rpc time-out or not at all.
            amqp_connection_close(mState, AMQP_REPLY_SUCCESS);
        }
        amqp_destroy_connection(mState);  // closes the socket
        mState = nullptr;
    }
    mSocket = -1;
    mReady = false;
}

void TcpConnectionHandler::MarkBroken(const std::string& reason)
{
    mBroken = true;
    if (!mLostReported.exchange(true) && mOnLost) {
        mOnLost(reason);
    }
}

void TcpConnectionHandler::ThreadRun(TcpConnectionHandler* handler)
{
    while (!handler->mStop) {
        bool buffered = false;
        {
            std::lock_guard lock(handler->mLock);
            buffered = handler->mState != nullptr && (amqp_frames_enqueued(handler->mState) != 0 ||
                                                      amqp_data_in_buffer(handler->mState) != 0);
        }
        if (!buffered) {
            pollfd p{handler->mSocket, POLLIN, 0};
            ::poll(&p, 1, kReadPassMs);
        }
        if (handler->mStop) {
            break;
        }
        try {
            if (!handler->ProcessIncomingData()) {
                break;
            }
        } catch (const std::exception& e) {
            PrintLine(std::string("TcpConnectionHandler::ThreadRun caught an error: ") + e.what());
        }
    }
}

// Sends a heartbeat every quarter of the agreed period, whatever the reader
// does: the library, told a longer period at login, beats too rarely for the
// broker, which drops a connection it has heard nothing from for two periods.
// Stops at the first failure (the loss is reported as any other).
void TcpConnectionHandler::KeepHeartbeats()
{
    const auto quarter = std::chrono::milliseconds(250 * mAgreedHeartbeatSeconds);
    std::unique_lock wait(mKeeperMutex);
    while (!mKeeperWake.wait_for(wait, quarter, [this] { return mKeeperStop; })) {
        if (mBroken) {
            continue;
        }
        wait.unlock();
        try {
            Call([](amqp_connection_state_t state) {
                amqp_frame_t beat{};
                beat.frame_type = AMQP_FRAME_HEARTBEAT;
                beat.channel = 0;
                const int status = amqp_send_frame(state, &beat);
                if (status != AMQP_STATUS_OK) {
                    throw Error(Error::kConnectionLost, std::string("heartbeat: ") + amqp_error_string2(status));
                }
            });
        } catch (const Error&) {
            return;
        }
        wait.lock();
    }
}

bool TcpConnectionHandler::ProcessIncomingData()
{
    for (;;) {
        Message message;
        bool got = false;
        try {
            got = Call([&](amqp_connection_state_t state) {
                amqp_maybe_release_buffers(state);
                // A short wait lets the library send and check heartbeats.
                timeval wait = Millis(1);
                amqp_envelope_t env;
                amqp_rpc_reply_t r = amqp_consume_message(state, &env, &wait, 0);
                if (r.reply_type == AMQP_RESPONSE_NORMAL) {
                    message.channel = env.channel;
                    message.consumerTag = Bytes(env.consumer_tag);
                    message.exchange = Bytes(env.exchange);
                    message.routingKey = Bytes(env.routing_key);
                    message.deliveryTag = env.delivery_tag;
                    message.redelivered = env.redelivered != 0;
                    CopyProperties(env.message.properties, message.meta);
                    message.body = Bytes(env.message.body);
                    amqp_destroy_envelope(&env);
                    return true;
                }
                if (r.reply_type == AMQP_RESPONSE_LIBRARY_EXCEPTION && r.library_error == AMQP_STATUS_TIMEOUT) {
                    return false;
                }
                if (r.reply_type != AMQP_RESPONSE_LIBRARY_EXCEPTION || r.library_error != AMQP_STATUS_UNEXPECTED_STATE) {
                    ThrowReply(state, 0, r, "read");
                }
                // Something other than a delivery is next.
                amqp_frame_t frame;
                int status = amqp_simple_wait_frame_noblock(state, &frame, &wait);
                if (status == AMQP_STATUS_TIMEOUT) {
                    return false;
                }
                if (status != AMQP_STATUS_OK) {
                    throw Error(Error::kConnectionLost, std::string("read: ") + amqp_error_string2(status));
                }
                if (frame.frame_type != AMQP_FRAME_METHOD) {
                    return false;
                }
                switch (frame.payload.method.id) {
                case AMQP_CONNECTION_CLOSE_METHOD: {
                    auto* m = static_cast<amqp_connection_close_t*>(frame.payload.method.decoded);
                    std::string text = Bytes(m->reply_text);
                    amqp_connection_close_ok_t ok{};
                    amqp_send_method(state, 0, AMQP_CONNECTION_CLOSE_OK_METHOD, &ok);
                    throw Error(Error::kConnectionLost, "connection closed by the broker: " + text);
                }
                case AMQP_CHANNEL_CLOSE_METHOD: {
                    auto* m = static_cast<amqp_channel_close_t*>(frame.payload.method.decoded);
                    std::string text = Bytes(m->reply_text);
                    amqp_channel_close_ok_t ok{};
                    amqp_send_method(state, frame.channel, AMQP_CHANNEL_CLOSE_OK_METHOD, &ok);
                    throw Error(Error::kConnectionLost, "channel closed by the broker: " + text);
                }
                case AMQP_BASIC_CANCEL_METHOD: {
                    auto* m = static_cast<amqp_basic_cancel_t*>(frame.payload.method.decoded);
                    Quintrel::Services::Connector::PrintColoured(
                        "31", "RegisterMessageConsumer.OnCancelled for :" + Bytes(m->consumer_tag));
                    throw Error(Error::kConnectionLost, "consumption cancelled by the broker");
                }
                case AMQP_BASIC_RETURN_METHOD: {
                    amqp_message_t returned;
                    amqp_rpc_reply_t rr = amqp_read_message(state, frame.channel, &returned, 0);
                    if (rr.reply_type != AMQP_RESPONSE_NORMAL) {
                        ThrowReply(state, frame.channel, rr, "read");
                    }
                    amqp_destroy_message(&returned);
                    return false;
                }
                default:
                    return false;
                }
            });
        } catch (const Error&) {
            return false;  // reported through the lost callback
        }
        if (!got) {
            return true;
        }
        if (mOnDelivery) {
            mOnDelivery(std::move(message));
        }
    }
}

} // namespace AMQP
