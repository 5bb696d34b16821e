#pragma once
// Named values of the data tree. Each value is mirrored to one MQTT topic by
// MqttClient: local changes are published, remote writes are stored and
// flagged for the owner. One lock for the whole process guards the values
// and their two change flags.

#include "data/DataVariant.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

class MqttClient;

// How a message reached the link.
struct DataReceipt {
    // When the link took it from the broker, before any queue of this
    // process: the time a reading is judged by, however long the owners
    // then took to get to it.
    std::chrono::steady_clock::time_point mArrived = std::chrono::steady_clock::now();
    // A copy the broker kept (retained) and handed over for a subscription:
    // something said before this link subscribed, maybe long before, maybe
    // by a program no longer running. A live message has it false.
    bool mRetained = false;
};

class DataValue {
public:
    explicit DataValue(std::string aName);
    DataValue(const DataValue& aOther);
    DataValue& operator=(const DataValue&) = delete;
    virtual ~DataValue();

    // Text form of the value for the broker; clears the changed-locally flag.
    virtual std::string SerializeForRemote() = 0;
    // Reads a payload from the broker. A text the value cannot read changes
    // nothing and gives false, so the link can report it.
    virtual bool DeserializeFromRemote(const std::string& aText) = 0;
    // What the link calls for a message from the broker: the payload with
    // how it arrived. A value that judges its messages by their age or by
    // who said them overrides it; by default the payload is read.
    virtual bool ReceiveFromRemote(const std::string& aText, const DataReceipt& aReceipt) {
        (void)aReceipt;
        return DeserializeFromRemote(aText);
    }
#if defined(ARVEX_DATA_APP)
    // Marks the value to be published again with its current content.
    virtual void ForceUpdate() = 0;
#endif

    const std::string& GetName() const { return mName; }

    bool HasChangedLocally() const { return mHasChangedLocally; }
    bool HasChangeRemotely() const { return mHasChangedRemotely; }

    bool IsConnected() const { return mIsConnected; }
    void SetIsConnected(bool aConnected) {
        mIsConnected = aConnected;
        if (!aConnected)
            mIsSubscribed = false;
    }

    void ListenToRemoteChanges(bool aListen) { mListenForRemoteChanges = aListen; }
    bool IsListeningToRemoteChanges() const { return mListenForRemoteChanges; }

    // A time-critical value (a safety reading): the link hands its messages
    // over on a delivery thread of their own, so that they never wait behind
    // the other values' owners, and does not log them one by one (such a
    // value is republished every few hundred milliseconds; it reports what
    // matters itself). Set before the link subscribes the value.
    void SetTimeCritical(bool aTimeCritical) { mTimeCritical = aTimeCritical; }
    bool IsTimeCritical() const { return mTimeCritical; }

#if defined(ARVEX_DATA_APP)
    void SetMaster(bool aMaster) { mIsMaster = aMaster; }
#else
    void SetNotMaster() { mIsMaster = false; }
#endif
    bool IsMaster() const { return mIsMaster; }

    void SetTopicLink(const std::string& aTopic) { mTopicLink = aTopic; }
    const std::string& GetTopicLink() const { return mTopicLink; }
    bool HasTopicLink() const { return !mTopicLink.empty(); }

    // The one lock of all values of the process.
    static std::mutex gDataLock;

protected:
    std::string mName;
    std::string mTopicLink;
    std::atomic<bool> mListenForRemoteChanges{false};
    std::atomic<bool> mIsMaster{true};
    std::atomic<bool> mHasChangedLocally{false};
    std::atomic<bool> mHasChangedRemotely{false};
    std::atomic<bool> mIsConnected{false};
    std::atomic<bool> mTimeCritical{false};

private:
    friend class MqttClient;
    // A publication that could not be started is tried again on the next walk.
    void RestoreChangedLocally() { mHasChangedLocally = true; }

    // Set by the link when it subscribes the value's topics on a connection.
    std::atomic<bool> mIsSubscribed{false};
    // Whether the value had its own content to publish when the link
    // subscribed (a master, or changed locally): a retained copy that the
    // broker hands over for that subscription is older than the value then.
    std::atomic<bool> mOwnsTopicAtConnection{false};
};

namespace DataValueDetail {

// Text form and reading rules of the four kinds.
std::string ToText(bool aValue);
std::string ToText(double aValue);
std::string ToText(std::int32_t aValue);
inline std::string ToText(const std::string& aValue) { return aValue; }

// Each returns false (and leaves aValue alone) when the text cannot be read.
// A boolean is "true", "1" or "yes", or "false", "0" or "no"; any other text
// (another case, blanks) is refused rather than read as false.
bool FromText(const std::string& aText, bool& aValue);
bool FromText(const std::string& aText, double& aValue);
bool FromText(const std::string& aText, std::int32_t& aValue);
inline bool FromText(const std::string& aText, std::string& aValue) { aValue = aText; return true; }

inline bool Same(bool a, bool b) { return a == b; }
inline bool Same(std::int32_t a, std::int32_t b) { return a == b; }
inline bool Same(const std::string& a, const std::string& b) { return a == b; }
// Reals count as equal when their values in millionths, truncated toward
// zero, are equal.
bool Same(double a, double b);

} // namespace DataValueDetail

// Common body of the four kinds.
template <typename T>
class DataValueKind : public DataValue {
public:
    DataValueKind(std::string aName, T aValue) : DataValue(std::move(aName)), mValue(std::move(aValue)) {
#if defined(ARVEX_DATA_APP)
        // In the edger a value publishes at connection only once its owner
        // calls SetMaster(true).
        mIsMaster = false;
#endif
    }

    DataValueKind(const DataValueKind& aOther) : DataValueKind(aOther, std::lock_guard<std::mutex>(gDataLock)) {}
    DataValueKind& operator=(const DataValueKind&) = delete;

    T Get() {
        std::lock_guard<std::mutex> lock(gDataLock);
        mHasChangedRemotely = false;
        return mValue;
    }

    void Set(const T& aValue, bool aForce = false) {
        std::lock_guard<std::mutex> lock(gDataLock);
        if (!aForce && DataValueDetail::Same(mValue, aValue))
            return;
        mValue = aValue;
        mHasChangedLocally = true;
    }

    std::string SerializeForRemote() override {
        std::lock_guard<std::mutex> lock(gDataLock);
        mHasChangedLocally = false;
        return DataValueDetail::ToText(mValue);
    }

    bool DeserializeFromRemote(const std::string& aText) override {
        std::lock_guard<std::mutex> lock(gDataLock);
        if (!DataValueDetail::FromText(aText, mValue))
            return false;
        mHasChangedRemotely = true;
        return true;
    }

#if defined(ARVEX_DATA_APP)
    void ForceUpdate() override {
        std::lock_guard<std::mutex> lock(gDataLock);
        mHasChangedLocally = true;
    }
#endif

protected:
    T mValue;

private:
    // Copies under the data lock, held for the whole construction.
    DataValueKind(const DataValueKind& aOther, const std::lock_guard<std::mutex>&)
        : DataValue(aOther), mValue(aOther.mValue) {}
};

class DataValueBoolean : public DataValueKind<bool> {
public:
    using DataValueKind::DataValueKind;
};

class DataValueDouble : public DataValueKind<double> {
public:
    using DataValueKind::DataValueKind;
};

class DataValueInteger : public DataValueKind<std::int32_t> {
public:
    using DataValueKind::DataValueKind;
};

class DataValueString : public DataValueKind<std::string> {
public:
    using DataValueKind::DataValueKind;

    // Whether the stored text equals aText exactly.
    bool EqualTo(const std::string& aText) {
        std::lock_guard<std::mutex> lock(gDataLock);
        return mValue == aText;
    }
};
