#pragma once
// Carries value changes from the widgets to the HMI server, one value
// address at a time.
//
// A widget whose field changed hands over the field's value address and the
// new value. At most one value per address waits: a newer value replaces a
// waiting one and keeps its place. The broker's thread sends the oldest
// address's value every 10 ms through UxConnector::SetValue, with "amqp://"
// put in front of an address that lacks it. Until a connector is given the
// values wait.
//
// The last value sent to each address is kept: an HMI server that lost its
// state (a broker restart) gets all of them again (PublishAgain), so it shows
// what the pages show now, not what they showed when first published.

#include "nutils/thread/NSemaphore.h"
#include "nutils/thread/NThread.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

namespace Quintrel::Services::UXaaS {
class UxConnector;
}

class ParamToHmiBroker : public NThreadNew {
public:
    using EventQueue = std::deque<std::pair<std::string, std::string>>;
    // Where a value goes: (address, value text); may throw.
    using Sender = std::function<void(const std::string& address, const std::string& value)>;

    static constexpr unsigned kPassMs = 10;
    // The pause of the first GetInstance, which the application shell makes
    // on its main thread at the start of building the HMI.
    static constexpr unsigned kFirstUsePauseMs = 1000;

    // The process's broker, made on first use (its thread not yet running).
    static ParamToHmiBroker* GetInstance();
    // Puts another broker in place (tests) and hands back the previous one.
    static std::unique_ptr<ParamToHmiBroker> ReplaceInstance(std::unique_ptr<ParamToHmiBroker> replacement);

    ParamToHmiBroker();
    ~ParamToHmiBroker() override;

    // The connector to send through; none stops the sending (values wait).
    void SetConnector(Quintrel::Services::UXaaS::UxConnector* connector);
    // Any other receiver of the values (tests); none stops the sending.
    void SetSender(Sender sender);

    void PublishEvent(const std::string& address, const std::string& value);
    void PublishEvent(const std::string& address, const char* value);
    void PublishEvent(const std::string& address, int value);
    void PublishEvent(const std::string& address, double value);
    void PublishEvent(const std::string& address, bool value);

    // The texts in which values travel.
    static std::string ToText(bool value);
    static std::string ToText(int value);
    static std::string ToText(double value);

    EventQueue GetEventQueue() const;
    // Sends the last value of every address again at once, except where a
    // newer value waits (it goes out in its turn).
    void PublishAgain();

    // One pass of the thread: sends the oldest waiting value, if any and if
    // there is a receiver.
    void Pass();
    void Execute() override;

private:
    NUtils::NSemaphore mSemaphore{"ParamToHmiBrokerSema", 1, 1};
    EventQueue mEventQueue;
    Sender mSender;
    std::map<std::string, std::string> mLastSent;

    static std::unique_ptr<ParamToHmiBroker> mInstance;
    static std::mutex mInstanceMutex;
};
