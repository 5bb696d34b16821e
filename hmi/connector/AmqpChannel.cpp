#include "hmi/connector/AmqpChannel.h"

#include <amqp.h>

namespace AMQP {

namespace {

amqp_bytes_t View(const std::string& s)
{
    amqp_bytes_t b;
    b.len = s.size();
    b.bytes = const_cast<char*>(s.data());
    return b;
}

void CheckStatus(int status, const char* what)
{
    if (status != AMQP_STATUS_OK) {
        throw Error(status == AMQP_STATUS_TIMEOUT ? Error::kTimeout : Error::kConnectionLost,
                    std::string(what) + ": " + amqp_error_string2(status));
    }
}

} // namespace

Connection::Connection(TcpConnectionHandler& handler) : mHandler(handler)
{
    mHandler.Login();
}

Connection::~Connection() = default;

Channel::Channel(Connection& connection, uint16_t id) : mHandler(connection.handler()), mId(id)
{
    mHandler.Call([&](amqp_connection_state_t state) {
        amqp_channel_open(state, mId);
        amqp_rpc_reply_t r = amqp_get_rpc_reply(state);
        if (r.reply_type != AMQP_RESPONSE_NORMAL) {
            TcpConnectionHandler::ThrowReply(state, mId, r, "channel open");
        }
    });
    mReady = true;
}

Channel::~Channel() = default;

std::string Channel::declareQueue(const std::string& name, int flags)
{
    return mHandler.Call([&](amqp_connection_state_t state) {
        amqp_queue_declare_ok_t* ok = amqp_queue_declare(state, mId, View(name), 0, 0, 0,
                                                         (flags & autodelete) ? 1 : 0, amqp_empty_table);
        amqp_rpc_reply_t r = amqp_get_rpc_reply(state);
        if (ok == nullptr || r.reply_type != AMQP_RESPONSE_NORMAL) {
            TcpConnectionHandler::ThrowReply(state, mId, r, "queue declare");
        }
        return std::string(static_cast<const char*>(ok->queue.bytes), ok->queue.len);
    });
}

std::string Channel::consume(const std::string& queue)
{
    return mHandler.Call([&](amqp_connection_state_t state) {
        amqp_basic_consume_ok_t* ok =
            amqp_basic_consume(state, mId, View(queue), amqp_empty_bytes, 0, 0, 0, amqp_empty_table);
        amqp_rpc_reply_t r = amqp_get_rpc_reply(state);
        if (ok == nullptr || r.reply_type != AMQP_RESPONSE_NORMAL) {
            TcpConnectionHandler::ThrowReply(state, mId, r, "consume");
        }
        return std::string(static_cast<const char*>(ok->consumer_tag.bytes), ok->consumer_tag.len);
    });
}

void Channel::publish(const std::string& exchange, const std::string& routingKey, const Envelope& envelope)
{
    mHandler.Call([&](amqp_connection_state_t state) {
        amqp_basic_properties_t p{};
        const MetaData& m = envelope.meta;
        if (m.appId) { p._flags |= AMQP_BASIC_APP_ID_FLAG; p.app_id = View(*m.appId); }
        if (m.contentType) { p._flags |= AMQP_BASIC_CONTENT_TYPE_FLAG; p.content_type = View(*m.contentType); }
        if (m.contentEncoding) { p._flags |= AMQP_BASIC_CONTENT_ENCODING_FLAG; p.content_encoding = View(*m.contentEncoding); }
        if (m.correlationId) { p._flags |= AMQP_BASIC_CORRELATION_ID_FLAG; p.correlation_id = View(*m.correlationId); }
        if (m.replyTo) { p._flags |= AMQP_BASIC_REPLY_TO_FLAG; p.reply_to = View(*m.replyTo); }
        CheckStatus(amqp_basic_publish(state, mId, View(exchange), View(routingKey), 0, 0, &p, View(envelope.body)),
                    "publish");
    });
}

void Channel::ack(uint64_t deliveryTag)
{
    mHandler.Call([&](amqp_connection_state_t state) { CheckStatus(amqp_basic_ack(state, mId, deliveryTag, 0), "ack"); });
}

void Channel::reject(uint64_t deliveryTag, bool requeue)
{
    mHandler.Call([&](amqp_connection_state_t state) {
        CheckStatus(amqp_basic_reject(state, mId, deliveryTag, requeue ? 1 : 0), "reject");
    });
}

void Channel::close()
{
    if (!mReady.exchange(false)) {
        return;
    }
    try {
        mHandler.Call([&](amqp_connection_state_t state) { amqp_channel_close(state, mId, AMQP_REPLY_SUCCESS); });
    } catch (const Error&) {
        // the connection is gone already
    }
}

} // namespace AMQP
