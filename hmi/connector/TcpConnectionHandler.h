#pragma once
// The TCP side of one AMQP connection: the socket to the broker, the
// rabbitmq-c connection state over it, the one lock that every call into that
// state takes, the reader thread that takes deliveries off the socket, and the
// heartbeat keeper that beats for the reader while it is held up.
//
// Deliveries are handed over on the reader thread, and the broker's next
// ones wait until the callback returns. The library sends its heartbeats only
// from inside its calls, so a consumer that works for longer than two
// heartbeat periods would cost the connection: the keeper sends them instead,
// under the connection lock, every quarter period. The connection counts as
// lost once the broker has sent nothing for four periods (the library judges
// that when it reads, so a reader held up in a consumer or a process held
// back by a busy host does not count as silence: what the broker sent waits
// in the socket).

#include "hmi/connector/AmqpTypes.h"

#include <amqp.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace AMQP {

class TcpConnectionHandler {
public:
    using DeliveryCallback = std::function<void(Message&&)>;
    using LostCallback = std::function<void(const std::string& reason)>;

    // heartbeatSeconds is what the connection proposes to the broker (0:
    // none); silentPeriods the agreed periods without a byte from the broker
    // after which the connection counts as lost (2, the protocol's own, or more).
    TcpConnectionHandler(const Address& address, int heartbeatSeconds, int silentPeriods = kProtocolSilentPeriods);
    virtual ~TcpConnectionHandler();
    TcpConnectionHandler(const TcpConnectionHandler&) = delete;
    TcpConnectionHandler& operator=(const TcpConnectionHandler&) = delete;

    // Opens the socket to the broker. Throws QuintrelServiceException
    // (CONNECTION_FAILED) when the host does not resolve or nothing accepts.
    void Connect();
    // Stops the reader thread and closes the socket; a second call does nothing.
    void Disconnect();

    // The AMQP handshake on the socket (login, virtual host). Throws Error.
    void Login();
    // Starts the reader thread, and the heartbeat keeper when the connection
    // has heartbeats. Deliveries and the loss of the connection are reported
    // through the callbacks, outside the connection lock.
    void StartReading(DeliveryCallback onDelivery, LostCallback onLost);

    // The periods of silence after which the protocol (and the library) give a connection up.
    static constexpr int kProtocolSilentPeriods = 2;

    // How long the broker may say nothing before the connection counts as
    // lost (twice the library's heartbeat period); 0 before login or without heartbeats.
    std::chrono::milliseconds ToleratedSilence();

    // How long a call waits for the broker's answer (5000 ms from login on).
    static constexpr int kRpcTimeoutMs = 5000;
    void SetRpcTimeout(int milliseconds);

    bool IsReady() const { return mReady; }
    bool IsBroken() const { return mBroken; }

    // Runs f(state) under the connection lock. The callable reports failures
    // with Error; a failure of kind kConnectionLost or kTimeout marks the
    // connection broken and reports the loss once.
    template <class F>
    auto Call(F&& f) -> decltype(f(amqp_connection_state_t{}))
    {
        std::string lost;
        try {
            std::lock_guard lock(mLock);
            if (mBroken || mState == nullptr) {
                throw Error(Error::kConnectionLost, "connection lost");
            }
            return f(mState);
        } catch (const Error& e) {
            if (e.GetKind() != Error::kChannel) {
                MarkBroken(e.what());
            }
            throw;
        }
    }

    // Turns a failed rabbitmq-c reply into an Error, answering a close of the
    // broker first (and reopening a closed channel). Call under the lock.
    [[noreturn]] static void ThrowReply(amqp_connection_state_t state, uint16_t channel,
                                        const amqp_rpc_reply_t& reply, const std::string& what);

    // One pass of reading: takes every complete message that is there.
    // Returns false once the connection is lost.
    bool ProcessIncomingData();

private:
    using Clock = std::chrono::steady_clock;

    static void ThreadRun(TcpConnectionHandler* handler);
    void KeepHeartbeats();
    void MarkBroken(const std::string& reason);

    const Address& mAddress;
    int mHeartbeatSeconds;
    int mSilentPeriods;
    int mSocket = -1;
    amqp_connection_state_t mState = nullptr;
    std::mutex mLock;
    std::thread mReader;
    std::atomic<bool> mStop{false};
    std::atomic<bool> mReady{false};
    std::atomic<bool> mBroken{false};
    std::atomic<bool> mLostReported{false};
    int mAgreedHeartbeatSeconds = 0;  // set at login
    std::thread mKeeper;
    std::mutex mKeeperMutex;
    std::condition_variable mKeeperWake;
    bool mKeeperStop = false;  // under mKeeperMutex
    DeliveryCallback mOnDelivery;
    LostCallback mOnLost;
};

} // namespace AMQP
